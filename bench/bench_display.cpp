// One frame of a 12 x 12 board's worth of display objects: the 2535 pooled pieces made once (13 x 13
// slots of 15), about 600 of them borrowed, placed, scaled and tinted, 144 cell labels, drawn into
// a 640 x 1136 offscreen surface at content scale 2. The board's pieces come from a small sheet made
// here, so the figure does not depend on the game's art.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/atlas.hpp"
#include "platform/clock.hpp"
#include "platform/fonts.hpp"
#include "platform/resources.hpp"
#include "platform/runtime.hpp"
#include "platform/sdlWindow.hpp"
#include "platform/stage.hpp"

namespace {

using namespace zarnick::platform;
using zarnick::Record;
namespace fs = std::filesystem;

// A sheet of the board's four pieces at 1x and 2x, each frame a white rounded-looking block.
std::shared_ptr<const Atlas> makeSheet(const fs::path& dir) {
  const std::vector<std::tuple<std::string, int, int>> frames = {
      {"square", 128, 128}, {"square_edge", 64, 16}, {"square_butt", 64, 16}, {"square_corner", 72, 72}};
  Record table{{"name", "bench"}, {"frames", Record::array()}, {"sheets", Record::object()}};
  int x = 0;
  int index = 1;
  for (const auto& [name, w, h] : frames) {
    table["frames"].push_back(
        {{"index", index++}, {"name", name}, {"x", x}, {"y", 0}, {"width", w}, {"height", h}});
    x += w + 2;
  }
  for (const int s : {1, 2}) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, x * s, 128 * s, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 255, 255, 255, 255));
    const std::string file = s == 1 ? "bench.png" : "bench@2x.png";
    IMG_SavePNG(surface, (dir / file).c_str());
    SDL_FreeSurface(surface);
    table["sheets"][std::to_string(s)] = {{"file", file}, {"width", x * s}, {"height", 128 * s}};
  }
  return Atlas::fromRecord(table, dir);
}

// The default persona's screen: 640 x 1136 pixels, 320 x 568 content units.
Screen phoneScreen() {
  Screen screen;
  screen.pixelWidth = 640;
  screen.pixelHeight = 1136;
  screen.contentWidth = 320;
  screen.contentHeight = 568;
  screen.scale = 2;
  return screen;
}

void BM_BoardFrame(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / "zarnick-bench-display";
  fs::create_directories(dir);
  const auto atlas = makeSheet(dir);
  Runtime runtime(std::make_unique<ManualClock>());
  CapturedLog log;
  const Screen screen = phoneScreen();
  auto fonts = std::make_shared<Fonts>(std::vector<fs::path>{executableFolder().parent_path() / "resources",
                                                             "/usr/share/fonts/truetype/quicksand"},
                                       log.log());
  fonts->setMeasureScale(2);
  Stage stage(runtime, screen, fonts);
  auto display = Display::openHeadless(screen, log.log());

  // The pool: 13 x 13 slots of a square, a label, a glyph and four each of edges, butts and corners.
  auto pool = stage.sceneLayer().insert(newGroup());
  pool->isVisible = false;
  struct Slot {
    std::shared_ptr<Image> square;
    std::shared_ptr<Text> label;
    std::vector<std::shared_ptr<Image>> pieces;
  };
  std::vector<Slot> slots;
  for (int i = 0; i < 13 * 13; ++i) {
    Slot slot;
    slot.square = pool->insert(newImage(atlas, "square"));
    slot.label = pool->insert(newText(fonts, TextOptions{" ", "vadovezad", 48}));
    pool->insert(newImage(atlas, "square"));  // the zap glyph
    for (const char* piece : {"square_edge", "square_butt", "square_corner"}) {
      for (int d = 0; d < 4; ++d) {
        auto image = pool->insert(newImage(atlas, piece));
        image->rotation = 90 * d;
        slot.pieces.push_back(image);
      }
    }
    slots.push_back(std::move(slot));
  }
  state.counters["pooled"] = static_cast<double>(pool->numChildren());

  // A shown 12 x 12 board: every cell's square and label, and about three loop pieces per point.
  auto board = stage.sceneLayer().insert(newGroup());
  board->x = 160;
  board->y = 284;
  const double spacing = 24.8, s = 0.95 * spacing / 128;
  int visible = 0;
  for (int x = 0; x < 13; ++x) {
    for (int y = 0; y < 13; ++y) {
      Slot& slot = slots[static_cast<std::size_t>(x * 13 + y)];
      const double px = (x - 6) * spacing, py = (y - 6) * spacing;
      for (std::size_t p = 0; p < slot.pieces.size(); ++p) {
        auto& piece = slot.pieces[p];
        board->insert(piece);
        piece->x = px;
        piece->y = py;
        piece->xScale = piece->yScale = s;
        piece->fill = Color{0.2, 0.2, 0.25, 1};
        piece->isVisible = (p + static_cast<std::size_t>(x + y)) % 4 == 0;
        visible += piece->isVisible ? 1 : 0;
      }
      if (x < 12 && y < 12) {
        auto cell = board->insert(newGroup());
        cell->x = px + spacing / 2;
        cell->y = py + spacing / 2;
        cell->xScale = cell->yScale = s;
        cell->insert(slot.square)->fill = (x + y) % 2 ? Color{0, 0.63, 0, 1} : Color{0.84, 0, 0, 1};
        slot.label->setText((x + y) % 2 ? "in" : "out");
        cell->insert(slot.label)->fill = Color{1, 1, 1, 1};
        visible += 2;
      }
    }
  }
  state.counters["visible"] = visible;

  int frame = 0;
  for (auto _ : state) {
    // What a frame of play changes: a few cells pulse, every piece keeps its tint.
    for (std::size_t i = 0; i < board->numChildren(); i += 37) {
      board->child(i)->xScale = s * (1 + 0.1 * std::sin(frame * 0.1));
    }
    runtime.frame();
    display->present(stage);
    ++frame;
  }
  state.counters["drawCalls"] = display->renderer().stats().drawCalls;
}
BENCHMARK(BM_BoardFrame)->Unit(benchmark::kMillisecond)->MinTime(2);

// The floor under every drawn frame: clearing, walking and drawing an empty stage on the same
// surface. The renderer is told its target lost what it drew, so every frame is drawn.
void BM_EmptyFrame(benchmark::State& state) {
  Runtime runtime(std::make_unique<ManualClock>());
  CapturedLog log;
  const Screen screen = phoneScreen();
  Stage stage(runtime, screen, std::make_shared<Fonts>(std::vector<fs::path>{}, log.log()));
  auto display = Display::openHeadless(screen, log.log());
  const auto drawnBefore = display->renderer().counters().framesDrawn;
  for (auto _ : state) {
    runtime.frame();
    display->renderer().invalidate();
    display->present(stage);
  }
  state.counters["framesDrawn"] =
      static_cast<double>(display->renderer().counters().framesDrawn - drawnBefore);
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond);

// What a frame at rest costs: the empty stage is recorded and found unchanged, so nothing is drawn
// after the first frame.
void BM_UnchangedFrameCheck(benchmark::State& state) {
  Runtime runtime(std::make_unique<ManualClock>());
  CapturedLog log;
  const Screen screen = phoneScreen();
  Stage stage(runtime, screen, std::make_shared<Fonts>(std::vector<fs::path>{}, log.log()));
  auto display = Display::openHeadless(screen, log.log());
  display->present(stage);
  const auto drawnBefore = display->renderer().counters().framesDrawn;
  for (auto _ : state) {
    runtime.frame();
    display->present(stage);
  }
  state.counters["framesDrawn"] =
      static_cast<double>(display->renderer().counters().framesDrawn - drawnBefore);
}
BENCHMARK(BM_UnchangedFrameCheck)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
