// The asset builder: rasterises the vector art of the main atlas at every scale, packs the country
// flags into the flags atlas and synthesises the sound effects. The build runs it; its outputs go to
// the build's resources folder next to the game.
//
//   zarnick_assetbuilder atlas  --frames <frames.json> --art <dir> --out <dir>
//   zarnick_assetbuilder flags  --source <dir of 16x11 PNGs> --name atlasFlags --out <dir>
//   zarnick_assetbuilder sounds --out <dir>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <librsvg/rsvg.h>
#include <nlohmann/json.hpp>

#include "atlasWriter.hpp"
#include "packer.hpp"
#include "soundSynth.hpp"

namespace fs = std::filesystem;
using namespace zarnick::assets;

namespace {

std::map<std::string, std::string> parseFlags(int argc, char** argv) {
  std::map<std::string, std::string> flags;
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string key = argv[i];
    if (key.rfind("--", 0) != 0) {
      throw std::runtime_error("unexpected argument " + key);
    }
    flags[key.substr(2)] = argv[i + 1];
  }
  return flags;
}

const std::string& need(const std::map<std::string, std::string>& flags, const std::string& key) {
  auto it = flags.find(key);
  if (it == flags.end()) {
    throw std::runtime_error("missing --" + key);
  }
  return it->second;
}

struct RsvgDeleter {
  void operator()(RsvgHandle* h) const { g_object_unref(h); }
};
using Svg = std::unique_ptr<RsvgHandle, RsvgDeleter>;

Svg loadSvg(const fs::path& file) {
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_file(file.c_str(), &error);
  if (handle == nullptr) {
    std::string message = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    throw std::runtime_error(file.string() + ": " + message);
  }
  return Svg(handle);
}

// The main atlas: the frame list fixes every frame's number, name and base size; each frame's art is
// <art>/<name>.svg drawn at exactly that size, rendered afresh at every scale so 2x and 4x stay sharp.
void buildAtlas(const std::map<std::string, std::string>& flags) {
  const fs::path framesFile = need(flags, "frames");
  const fs::path artDir = need(flags, "art");
  std::ifstream in(framesFile);
  const auto spec = nlohmann::json::parse(in);

  AtlasLayout layout;
  layout.name = spec.at("name").get<std::string>();
  layout.sheetSize = spec.at("sheetSize").get<int>();
  const int padding = spec.at("padding").get<int>();
  std::vector<Svg> art;
  int expected = 1;
  for (const auto& f : spec.at("frames")) {
    if (f.at("index").get<int>() != expected++) {
      throw std::runtime_error(framesFile.string() + ": frames must be numbered 1, 2, 3 ... in order");
    }
    FrameSize size{f.at("name").get<std::string>(), f.at("width").get<int>(), f.at("height").get<int>()};
    auto svg = loadSvg(artDir / (size.name + ".svg"));
    double w = 0;
    double h = 0;
    if (rsvg_handle_get_intrinsic_size_in_pixels(svg.get(), &w, &h) == FALSE || w != size.width ||
        h != size.height) {
      throw std::runtime_error(size.name + ".svg must be " + std::to_string(size.width) + " x " +
                               std::to_string(size.height));
    }
    layout.frames.push_back(size);
    art.push_back(std::move(svg));
  }
  auto positions = packShelves(layout.frames, layout.sheetSize, padding);
  if (!positions) {
    throw std::runtime_error("the frames do not fit on a sheet of " + std::to_string(layout.sheetSize));
  }
  layout.positions = *positions;

  writeAtlas(
      layout,
      [&](cairo_t* cr, size_t i, double x, double y, int scale) {
        const auto& f = layout.frames[i];
        RsvgRectangle viewport{x * scale, y * scale, static_cast<double>(f.width * scale),
                               static_cast<double>(f.height * scale)};
        GError* error = nullptr;
        if (rsvg_handle_render_document(art[i].get(), cr, &viewport, &error) == FALSE) {
          std::string message = error != nullptr ? error->message : "unknown error";
          g_clear_error(&error);
          throw std::runtime_error(f.name + ": " + message);
        }
      },
      need(flags, "out"));
}

// The flags atlas: one frame per two-letter country file, named by the upper-case code that
// leaderboard rows carry ("US"). Regional flags (england, catalonia ...) are not country codes and are
// left out. The sources are small bitmaps, so the larger sheets repeat pixels instead of blurring them.
void buildFlags(const std::map<std::string, std::string>& flags) {
  const fs::path source = need(flags, "source");
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(source)) {
    const auto stem = entry.path().stem().string();
    if (entry.path().extension() == ".png" && stem.size() == 2 &&
        std::all_of(stem.begin(), stem.end(), [](unsigned char c) { return std::islower(c) != 0; })) {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    throw std::runtime_error("no flags in " + source.string());
  }

  using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
  std::vector<Surface> images;
  AtlasLayout layout;
  layout.name = need(flags, "name");
  for (const auto& file : files) {
    Surface image(cairo_image_surface_create_from_png(file.c_str()), &cairo_surface_destroy);
    if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS) {
      throw std::runtime_error("cannot read " + file.string());
    }
    std::string code = file.stem().string();
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return std::toupper(c); });
    layout.frames.push_back(
        {code, cairo_image_surface_get_width(image.get()), cairo_image_surface_get_height(image.get())});
    images.push_back(std::move(image));
  }
  constexpr int kPadding = 1;
  const auto side = smallestSheet(layout.frames, kPadding, 64, 4096);
  if (!side) {
    throw std::runtime_error("the flags do not fit on one sheet");
  }
  layout.sheetSize = *side;
  layout.positions = *packShelves(layout.frames, layout.sheetSize, kPadding);

  writeAtlas(
      layout,
      [&](cairo_t* cr, size_t i, double x, double y, int scale) {
        cairo_scale(cr, scale, scale);
        cairo_set_source_surface(cr, images[i].get(), x, y);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
      },
      need(flags, "out"));
}

void buildSounds(const std::map<std::string, std::string>& flags) {
  const fs::path out = need(flags, "out");
  fs::create_directories(out);
  for (const auto& effect : synthesiseEffects()) {
    writeWav(out / ("sound_" + effect.name + ".wav"), effect.samples);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: zarnick_assetbuilder atlas|flags|sounds --key value ...\n", stderr);
    return 2;
  }
  try {
    const std::string command = argv[1];
    const auto flags = parseFlags(argc, argv);
    if (command == "atlas") {
      buildAtlas(flags);
    } else if (command == "flags") {
      buildFlags(flags);
    } else if (command == "sounds") {
      buildSounds(flags);
    } else {
      throw std::runtime_error("unknown command " + command);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zarnick_assetbuilder: %s\n", e.what());
    return 1;
  }
  return 0;
}
