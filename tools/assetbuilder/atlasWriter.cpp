/*
 * Turns a finished layout into one PNG per entry of kScales and a JSON table. Each scale paints
 * the whole layout again through the caller's draw callback, so the callback runs once per frame
 * and scale. The table is written last, so a sheet that fails leaves no new table, though sheets
 * already written stay.
 */
#include "atlasWriter.hpp"

#include <fstream>
#include <memory>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace zarnick::assets {

namespace {

std::string sheetFile(const std::string& name, int scale) {
  return scale == 1 ? name + ".png" : name + "@" + std::to_string(scale) + "x.png";
}

void writeSheet(const AtlasLayout& layout, const DrawFrame& draw, int scale,
                const std::filesystem::path& file) {
  const int side = layout.sheetSize * scale;
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side), &cairo_surface_destroy);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), &cairo_destroy);
  // A fresh image surface is fully transparent; padding stays so.
  for (size_t i = 0; i < layout.frames.size(); ++i) {
    const auto& f = layout.frames[i];
    const auto& p = layout.positions[i];
    // Saving and restoring ends this frame's clip and any transform draw has set; otherwise clips
    // would intersect and later frames would vanish.
    cairo_save(cr.get());
    cairo_rectangle(cr.get(), p.x * scale, p.y * scale, f.width * scale, f.height * scale);
    cairo_clip(cr.get());
    draw(cr.get(), i, p.x, p.y, scale);
    cairo_restore(cr.get());
  }
  cairo_surface_flush(surface.get());
  // Cairo errors stick to the context, so one check after the loop catches a failure in any frame.
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_write_to_png(surface.get(), file.c_str()) != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("cannot write " + file.string());
  }
}

}  // namespace

void writeAtlas(const AtlasLayout& layout, const DrawFrame& draw, const std::filesystem::path& outDir) {
  std::filesystem::create_directories(outDir);
  nlohmann::ordered_json table;
  table["name"] = layout.name;
  // Finish with this reference before adding another key to table: ordered_json keeps its members
  // in a vector, so an insertion can invalidate it.
  auto& sheets = table["sheets"];
  for (int scale : kScales) {
    const auto file = sheetFile(layout.name, scale);
    writeSheet(layout, draw, scale, outDir / file);
    sheets[std::to_string(scale)] = {
        {"file", file}, {"width", layout.sheetSize * scale}, {"height", layout.sheetSize * scale}};
  }
  auto& frames = table["frames"];
  // An explicit array makes an empty layout write [] and not null.
  frames = nlohmann::ordered_json::array();
  for (size_t i = 0; i < layout.frames.size(); ++i) {
    // The table counts frames from 1, draw from 0; positions and sizes stay in base scale.
    frames.push_back({{"index", i + 1},
                      {"name", layout.frames[i].name},
                      {"x", layout.positions[i].x},
                      {"y", layout.positions[i].y},
                      {"width", layout.frames[i].width},
                      {"height", layout.frames[i].height}});
  }
  const auto jsonFile = outDir / (layout.name + ".json");
  std::ofstream out(jsonFile);
  out << table.dump(2) << '\n';
  if (!out) {
    throw std::runtime_error("cannot write " + jsonFile.string());
  }
}

}  // namespace zarnick::assets
