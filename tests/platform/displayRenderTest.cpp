// Rendering into an offscreen surface: pixels land where the graph says, tints multiply textures,
// clips cut; direct blits draw what SDL draws; and the atlas frame table.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "displayFixture.hpp"
#include "platform/atlas.hpp"
#include "platform/sdlBackend.hpp"
#include "platform/widgets.hpp"

namespace zarnick::platform {
namespace {

constexpr std::uint32_t kRed = 0xFF0000FF;
constexpr std::uint32_t kBlack = 0x000000FF;

TEST_F(StageTest, ARedRectIsDrawnWhereTheGraphPutsIt) {
  auto display = Display::openHeadless(testScreen(), t.runtime().log());
  ASSERT_TRUE(display);
  auto group = stage.sceneLayer().insert(newGroup());
  group->x = 100;
  group->y = 50;
  group->xScale = 2;
  auto rect = group->insert(newRect(20, 10));  // 40 x 10 pixels centred on (100, 50)
  rect->fill = Color{1, 0, 0, 1};
  display->present(stage);
  struct Probe {
    int x, y;
    std::uint32_t rgba;
  };
  for (const Probe& p : std::vector<Probe>{{100, 50, kRed},
                                           {81, 46, kRed},
                                           {118, 54, kRed},
                                           {78, 50, kBlack},
                                           {122, 50, kBlack},
                                           {100, 43, kBlack},
                                           {100, 57, kBlack}}) {
    EXPECT_EQ(display->pixel(p.x, p.y), p.rgba) << p.x << "," << p.y;
  }

  rect->alpha = 0.5;
  display->present(stage);
  EXPECT_NEAR(display->pixel(100, 50) >> 24, 128, 1) << "half alpha over black gives half red";
  group->setClip(Bounds{-5, -10, 5, 10, false});  // 20 pixels wide after the group's scale
  display->present(stage);
  EXPECT_NE(display->pixel(95, 50) >> 24, 0U);
  EXPECT_EQ(display->pixel(85, 50), kBlack) << "outside the clip";
}

class AtlasTest : public StageTest {
 protected:
  testkit::TempDir dir;

  // A 4 x 2 sheet at 1x and its 2x twin: frame 1 white on the left half, frame 2 blue on the right.
  void writeSheets() {
    for (const int s : {1, 2}) {
      SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 4 * s, 2 * s, 32, SDL_PIXELFORMAT_ARGB8888);
      SDL_Rect left{0, 0, 2 * s, 2 * s}, right{2 * s, 0, 2 * s, 2 * s};
      SDL_FillRect(surface, &left, SDL_MapRGBA(surface->format, 255, 255, 255, 255));
      SDL_FillRect(surface, &right, SDL_MapRGBA(surface->format, 0, 0, 255, 255));
      IMG_SavePNG(surface, (dir.path() / (s == 1 ? "sheet.png" : "sheet@2x.png")).c_str());
      SDL_FreeSurface(surface);
    }
  }
  static Record table() {
    return Record{{"name", "sheet"},
                  {"sheets",
                   {{"1", {{"file", "sheet.png"}, {"width", 4}, {"height", 2}}},
                    {"2", {{"file", "sheet@2x.png"}, {"width", 8}, {"height", 4}}}}},
                  {"frames",
                   {{{"index", 2}, {"name", "blue"}, {"x", 2}, {"y", 0}, {"width", 2}, {"height", 2}},
                    {{"index", 1}, {"name", "white"}, {"x", 0}, {"y", 0}, {"width", 2}, {"height", 2}}}}};
  }
};

TEST_F(AtlasTest, FrameTableGivesFramesByNumberAndNameAndSheetsByScale) {
  auto atlas = Atlas::fromRecord(table(), dir.path());
  ASSERT_TRUE(atlas);
  EXPECT_EQ(atlas->frameCount(), 2);
  EXPECT_EQ(atlas->frame(1)->name, "white");
  EXPECT_EQ(atlas->frameIndex("blue"), 2);
  EXPECT_FALSE(atlas->frameIndex("green"));
  EXPECT_EQ(atlas->frame(3), nullptr);
  struct Case {
    double scale;
    int sheet;
  };
  for (const Case c : std::vector<Case>{{1, 1}, {1.49, 1}, {1.5, 2}, {2.13, 2}, {3, 2}, {4, 2}}) {
    EXPECT_EQ(atlas->sheetFor(c.scale)->scale, c.sheet) << c.scale << ": no 4x sheet, so the 2x one";
  }

  Record gap = table();
  gap["frames"][0]["index"] = 3;
  EXPECT_FALSE(Atlas::fromRecord(gap, dir.path())) << "frame numbers must run 1, 2, 3...";
  Record escape = table();
  escape["sheets"]["1"]["file"] = "../elsewhere.png";
  EXPECT_EQ(Atlas::fromRecord(escape, dir.path())->sheets().size(), 1U)
      << "a sheet outside the folder is dropped";
  EXPECT_FALSE(Atlas::fromRecord(Record::parse("[1,2]"), dir.path()));
  EXPECT_EQ(newImage(atlas, "blue")->width(), 2);
  EXPECT_EQ(newImage(atlas, "green")->width(), 0);
}

TEST_F(AtlasTest, ImagesDrawTheirFrameFromTheSheetOfTheScaleTimesTheirTint) {
  writeSheets();
  auto atlas = Atlas::fromRecord(table(), dir.path());
  Screen retina = testScreen();
  retina.scale = 2;
  auto display = Display::openHeadless(retina, t.runtime().log());
  auto image = stage.sceneLayer().insert(newImage(atlas, "blue"));
  image->x = image->y = 10;
  image->xScale = image->yScale = 5;  // 10 x 10 units, 20 x 20 pixels around (20, 20)
  auto tinted = stage.sceneLayer().insert(newImage(atlas, "white"));
  tinted->x = 40;
  tinted->y = 10;
  tinted->xScale = tinted->yScale = 5;
  tinted->fill = Color{1, 0, 0, 1};
  display->present(stage);
  EXPECT_EQ(display->pixel(20, 20), 0x0000FFFFU);
  EXPECT_EQ(display->pixel(12, 12), 0x0000FFFFU);
  EXPECT_EQ(display->pixel(80, 20), kRed) << "white times a red tint";
  EXPECT_EQ(display->pixel(20, 35), kBlack);
}

// Direct blits against SDL's own drawing of the same scene: a sheet whose frame has a different
// colour and alpha in every pixel shows any shift in sampling; a translucent rect under the image and
// one over it show any change of draw order.
class DirectBlitTest : public StageTest {
 protected:
  testkit::TempDir dir;
  std::shared_ptr<const Atlas> atlas;

  // Frame "grid": 8 x 8 pixels, each its own colour, alpha 255, 128 or 40 in turn; frame "white":
  // 8 x 8 opaque white, beside it.
  void SetUp() override {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 16, 8, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface, nullptr);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 16; ++x) {
        const Uint8 alpha = (x + y) % 3 == 0 ? 255 : (x + y) % 3 == 1 ? 128 : 40;
        const Uint32 pixel =
            x < 8 ? SDL_MapRGBA(surface->format, static_cast<Uint8>(x * 32 + 16),
                                static_cast<Uint8>(y * 32 + 16), static_cast<Uint8>((x ^ y) * 30), alpha)
                  : SDL_MapRGBA(surface->format, 255, 255, 255, 255);
        reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) +
                                  static_cast<std::ptrdiff_t>(y) * surface->pitch)[x] = pixel;
      }
    }
    ASSERT_EQ(IMG_SavePNG(surface, (dir.path() / "grid.png").c_str()), 0);
    SDL_FreeSurface(surface);
    atlas = Atlas::fromRecord(
        Record{{"name", "grid"},
               {"sheets", {{"1", {{"file", "grid.png"}, {"width", 16}, {"height", 8}}}}},
               {"frames",
                {{{"index", 1}, {"name", "grid"}, {"x", 0}, {"y", 0}, {"width", 8}, {"height", 8}},
                 {{"index", 2}, {"name", "white"}, {"x", 8}, {"y", 0}, {"width", 8}, {"height", 8}}}}},
        dir.path());
    ASSERT_TRUE(atlas);
  }
};

struct BlitCase {
  std::string name;
  std::string frame = "grid";
  double x = 60, y = 60, xScale = 1, yScale = 1, rotation = 0, alpha = 1;
  Color tint{1, 1, 1, 1};
  std::optional<Bounds> clip;  // on the image's group, in content units
  bool direct = true;          // whether the fast path is expected to draw it
  // SDL's 1:1 copy without a tint blends by shifts rather than dividing by 255: a step apart at most.
  // Everything else is drawn to the same byte.
  int tolerance = 0;
};

TEST_F(DirectBlitTest, DirectBlitsDrawWhatSdlDrawsAndEverythingElseFallsBack) {
  const Color tint{0.9, 0.5, 0.2, 1};
  const std::vector<BlitCase> cases = {
      {.name = "one to one on whole pixels", .x = 60, .y = 60, .tolerance = 1},
      {.name = "one to one between pixels", .x = 60.5, .y = 60.25, .tolerance = 1},
      {.name = "one to one, tinted", .x = 60, .y = 60, .tint = tint},
      {.name = "doubled, tinted", .x = 60.5, .y = 61.75, .xScale = 2, .yScale = 2, .tint = tint},
      {.name = "scaled by 2.7, half alpha", .x = 63.3, .y = 58.6, .xScale = 2.7, .yScale = 2.7, .alpha = 0.5},
      {.name = "shrunk to 0.6", .x = 61.2, .y = 60.8, .xScale = 0.6, .yScale = 0.6},
      {.name = "stretched 5 x 1.5, tinted translucent",
       .x = 70.4,
       .y = 59.5,
       .xScale = 5,
       .yScale = 1.5,
       .tint = {0.3, 0.8, 1, 0.6}},
      {.name = "large, 9.3", .x = 80.1, .y = 70.7, .xScale = 9.3, .yScale = 9.3, .alpha = 0.8, .tint = tint},
      {.name = "opaque white frame tinted", .frame = "white", .xScale = 3.1, .yScale = 2.2, .tint = tint},
      {.name = "inside a clip", .xScale = 3, .yScale = 3, .clip = Bounds{-20, -20, 20, 20, false}},
      {.name = "cut by a clip",
       .xScale = 3,
       .yScale = 3,
       .clip = Bounds{-5, -30, 30, 7, false},
       .direct = false},
      {.name = "wholly outside its clip", .clip = Bounds{30, 30, 40, 40, false}, .direct = false},
      {.name = "rotated 30 degrees", .xScale = 3, .yScale = 3, .rotation = 30},
      {.name = "a quarter turn, tinted",
       .x = 60.4,
       .y = 59.3,
       .xScale = 2.6,
       .yScale = 1.7,
       .rotation = 90,
       .tint = tint},
      {.name = "three quarter turns, translucent",
       .x = 61.7,
       .y = 60.2,
       .xScale = 0.8,
       .yScale = 3.3,
       .rotation = 270,
       .alpha = 0.7},
      {.name = "turned and cut by a clip",
       .xScale = 4,
       .yScale = 4,
       .rotation = 45,
       .clip = Bounds{-12, -9, 7, 14, false}},
      {.name = "turned across the surface's edge",
       .x = 312,
       .y = 5,
       .xScale = 4,
       .yScale = 4,
       .rotation = 20},
      {.name = "rotated 180 degrees", .xScale = 3, .yScale = 3, .rotation = 180, .direct = false},
      {.name = "mirrored", .xScale = -3, .yScale = 3},
      {.name = "upside down", .x = 60.6, .xScale = 2, .yScale = -2.5, .tint = tint},
      {.name = "across the surface's edge", .x = 2, .y = 60, .xScale = 3, .yScale = 3, .direct = false},
      {.name = "off the surface", .x = -40, .y = 60, .xScale = 3, .yScale = 3, .direct = false},
  };
  auto display = Display::openHeadless(testScreen(), t.runtime().log());
  ASSERT_TRUE(display);
  const int width = testScreen().pixelWidth, height = testScreen().pixelHeight;
  for (const BlitCase& c : cases) {
    auto scene = stage.sceneLayer().insert(newGroup());
    auto under = scene->insert(newRect(40, 20));  // a solid rect, drawn by SDL either way
    under->x = 60;
    under->y = 60;
    under->fill = Color{0, 0, 1, 0.5};
    auto holder = scene->insert(newGroup());
    holder->x = c.x;
    holder->y = c.y;
    holder->setClip(c.clip);
    auto image = holder->insert(newImage(atlas, c.frame));
    image->xScale = c.xScale;
    image->yScale = c.yScale;
    image->rotation = c.rotation;
    image->alpha = c.alpha;
    image->fill = c.tint;
    auto over = scene->insert(newRect(10, 40));
    over->x = 62;
    over->y = 62;
    over->fill = Color{1, 1, 0, 0.4};

    std::vector<std::uint32_t> drawn[2];
    int blits[2] = {0, 0};
    for (const bool direct : {false, true}) {
      display->renderer().setDirectBlits(direct);
      display->present(stage);
      blits[direct ? 1 : 0] = display->renderer().stats().directBlits;
      auto& pixels = drawn[direct ? 1 : 0];
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          pixels.push_back(display->pixel(x, y));
        }
      }
    }
    EXPECT_EQ(blits[0], 0) << c.name << ": direct blits switched off";
    EXPECT_EQ(blits[1] > 0, c.direct) << c.name;
    int worst = 0, differing = 0, firstAt = -1;
    for (std::size_t i = 0; i < drawn[0].size(); ++i) {
      int channel = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        channel = std::max(channel, std::abs(static_cast<int>((drawn[0][i] >> shift) & 0xFF) -
                                             static_cast<int>((drawn[1][i] >> shift) & 0xFF)));
      }
      if (channel > 0) {
        ++differing;
        firstAt = firstAt < 0 ? static_cast<int>(i) : firstAt;
      }
      worst = std::max(worst, channel);
    }
    EXPECT_LE(worst, c.tolerance) << c.name << ": " << differing << " pixels differ, the first at ("
                                  << firstAt % width << ", " << firstAt / width << ")";
    scene->removeSelf();
  }
}

TEST_F(StageTest, ScreenshotIsWrittenAtThePersonasPixelSize) {
  testkit::TempDir dir;
  auto display = Display::openHeadless(testScreen(), t.runtime().log());
  auto text = stage.sceneLayer().insert(newText(fonts, TextOptions{"hello", "vadovezad", 20}));
  text->x = 160;
  text->y = 240;
  const auto file = dir.path() / "shot.png";
  ASSERT_TRUE(display->saveScreenshot(stage, file));
  SDL_Surface* loaded = IMG_Load(file.c_str());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->w, 320);
  EXPECT_EQ(loaded->h, 480);
  SDL_FreeSurface(loaded);
}

TEST_F(StageTest, TextsAreMeasuredAndWrappedWithTheGamesFont) {
  ASSERT_TRUE(fonts->available("vadovezad")) << "the build copies the font into its resources";
  auto one = newText(fonts, TextOptions{"one two three", "vadovezad", 15});
  auto wide = newText(fonts, TextOptions{"one two three", "vadovezad", 30});
  EXPECT_GT(one->width(), 40);
  EXPECT_NEAR(wide->width() / one->width(), 2, 0.15);
  auto wrapped =
      newText(fonts, TextOptions{"one two three four five six", "vadovezad", 15, 70, TextAlign::center});
  EXPECT_DOUBLE_EQ(wrapped->width(), 70);
  EXPECT_GE(wrapped->lines().size(), 3U);
  for (const auto& line : wrapped->lines()) {
    EXPECT_LE(fonts->measure("vadovezad", 15, line).width, 70) << line;
  }
  EXPECT_DOUBLE_EQ(wrapped->height(), wrapped->lineHeight() * static_cast<double>(wrapped->lines().size()));
  EXPECT_EQ(fonts->wrap("vadovezad", 15, "a\n\nb", 100), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(fonts->wrap("vadovezad", 15, "unbreakableword", 10), std::vector<std::string>{"unbreakableword"});
}

}  // namespace
}  // namespace zarnick::platform
