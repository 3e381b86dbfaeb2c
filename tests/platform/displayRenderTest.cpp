// Rendering into an offscreen surface: pixels land where the graph says, tints multiply textures,
// clips cut; and the atlas frame table.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "displayFixture.hpp"
#include "platform/atlas.hpp"
#include "platform/sdlWindow.hpp"
#include "platform/widgets.hpp"

namespace zarnick::platform {
namespace {

// Builds small scenes on the fixture's stage, presents them on a headless Display and reads back
// pixels, renderer counters or a saved PNG. A change to the scene reaches the pixels only through
// a later present, so each change is followed by one before the surface is read. Where earlier
// frames could have left a trace, a second display that has drawn nothing presents the same stage
// and serves as the reference. The atlas tests share one frame table held in memory and write the
// sheet files only when something is to be drawn. Pixels are 32-bit values with red in the top
// byte and alpha in the lowest.
constexpr std::uint32_t kRed = 0xFF0000FF;
// The surface reads opaque black wherever nothing was drawn, so this value stands for "no object
// here".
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
  // The rect covers x 80 to 120 and y 45 to 55. The probes stay a pixel or more off those edges,
  // so rounding at the border cannot decide the result: 81 and 118 are inside, 78 and 122 outside.
  for (const Probe& p : std::vector<Probe>{{100, 50, kRed},
                                           {81, 46, kRed},
                                           {118, 54, kRed},
                                           {78, 50, kBlack},
                                           {122, 50, kBlack},
                                           {100, 43, kBlack},
                                           {100, 57, kBlack}}) {
    EXPECT_EQ(display->pixel(p.x, p.y), p.rgba) << p.x << "," << p.y;
  }

  // Shifting by 24 leaves the red byte. Half of 255 is 127.5, so the tolerance of 1 accepts
  // rounding either way.
  rect->alpha = 0.5;
  display->present(stage);
  EXPECT_NEAR(display->pixel(100, 50) >> 24, 128, 1) << "half alpha over black gives half red";
  // The clip is given in the group's own units: x -5 to 5, doubled by xScale, spans 90 to 110 on
  // screen.
  group->setClip(Bounds{-5, -10, 5, 10, false});  // 20 pixels wide after the group's scale
  display->present(stage);
  // Only "some red" is asked for here because the half alpha still applies. The next probe, x 85,
  // lies inside the rect but left of the clip, so only the clip can blacken it.
  EXPECT_NE(display->pixel(95, 50) >> 24, 0U);
  EXPECT_EQ(display->pixel(85, 50), kBlack) << "outside the clip";
}

// The folder belongs to one test, so sheets written by one are not found by another. table()
// touches no files; writeSheets() must run before a test that draws from the atlas.
class AtlasTest : public StageTest {
 protected:
  testkit::TempDir dir;

  // A 4 x 2 sheet at 1x and its 2x twin: frame 1 white on the left half, frame 2 blue on the right.
  void writeSheets() {
    for (const int s : {1, 2}) {
      SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 4 * s, 2 * s, 32, SDL_PIXELFORMAT_ARGB8888);
      SDL_Rect left{0, 0, 2 * s, 2 * s}, right{2 * s, 0, 2 * s, 2 * s};
      // SDL_MapRGBA packs the colour for the surface's own format, so the fill does not depend on
      // the channel order chosen above.
      SDL_FillRect(surface, &left, SDL_MapRGBA(surface->format, 255, 255, 255, 255));
      SDL_FillRect(surface, &right, SDL_MapRGBA(surface->format, 0, 0, 255, 255));
      // The joined path is a temporary that lives until the end of this statement, which keeps the
      // pointer from c_str() valid during the save.
      IMG_SavePNG(surface, (dir.path() / (s == 1 ? "sheet.png" : "sheet@2x.png")).c_str());
      SDL_FreeSurface(surface);
    }
  }
  // Frame rectangles are in units of the 1x sheet: blue at x 2, width 2 is pixels 4 to 7 of the 2x
  // sheet. Blue is listed first but numbered 2, so a lookup that went by position in the list
  // instead of by "index" would fail the tests.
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
  // No sheet has been written at this point: the table has to load without its image files being
  // there.
  auto atlas = Atlas::fromRecord(table(), dir.path());
  ASSERT_TRUE(atlas);
  EXPECT_EQ(atlas->frameCount(), 2);
  EXPECT_EQ(atlas->frame(1)->name, "white");
  EXPECT_EQ(atlas->frameIndex("blue"), 2);
  EXPECT_FALSE(atlas->frameIndex("green"));
  // Numbers start at 1, so with two frames 3 is the first one past the end, and it gives null
  // rather than the last frame.
  EXPECT_EQ(atlas->frame(3), nullptr);
  struct Case {
    double scale;
    int sheet;
  };
  // The switch to the 2x sheet comes at exactly 1.5: 1.49 still takes the 1x one. Scales above the
  // largest sheet stay with the largest.
  for (const Case c : std::vector<Case>{{1, 1}, {1.49, 1}, {1.5, 2}, {2.13, 2}, {3, 2}, {4, 2}}) {
    EXPECT_EQ(atlas->sheetFor(c.scale)->scale, c.sheet) << c.scale << ": no 4x sheet, so the 2x one";
  }

  Record gap = table();
  // Entry 0 is blue, so the numbers become 3 and 1 with 2 absent, and the whole table is refused.
  gap["frames"][0]["index"] = 3;
  EXPECT_FALSE(Atlas::fromRecord(gap, dir.path())) << "frame numbers must run 1, 2, 3...";
  Record escape = table();
  escape["sheets"]["1"]["file"] = "../elsewhere.png";
  // Unlike a gap in the numbers, a bad file path costs only its own sheet: the atlas is still
  // made, with the 2x sheet left.
  EXPECT_EQ(Atlas::fromRecord(escape, dir.path())->sheets().size(), 1U)
      << "a sheet outside the folder is dropped";
  EXPECT_FALSE(Atlas::fromRecord(Record::parse("[1,2]"), dir.path()));
  EXPECT_EQ(newImage(atlas, "blue")->width(), 2);
  // An unknown frame name still yields an image object, one of zero width, so callers get no null
  // to check for.
  EXPECT_EQ(newImage(atlas, "green")->width(), 0);
}

TEST_F(AtlasTest, ImagesDrawTheirFrameFromTheSheetOfTheScaleTimesTheirTint) {
  writeSheets();
  auto atlas = Atlas::fromRecord(table(), dir.path());
  Screen retina = testScreen();
  // Scale 2 doubles units into pixels and, being above 1.5, selects the 2x sheet.
  retina.scale = 2;
  auto display = Display::openHeadless(retina, t.runtime().log());
  auto image = stage.sceneLayer().insert(newImage(atlas, "blue"));
  image->x = image->y = 10;
  image->xScale = image->yScale = 5;  // 10 x 10 units, 20 x 20 pixels around (20, 20)
  // Centred at 40 units, the white image covers pixels 70 to 90, clear of the blue one at 10 to
  // 30.
  auto tinted = stage.sceneLayer().insert(newImage(atlas, "white"));
  tinted->x = 40;
  tinted->y = 10;
  tinted->xScale = tinted->yScale = 5;
  tinted->fill = Color{1, 0, 0, 1};
  display->present(stage);
  EXPECT_EQ(display->pixel(20, 20), 0x0000FFFFU);
  // Near the corner of the image, where the white frame next to blue in the sheet would show first
  // if sampling strayed over the frame's edge.
  EXPECT_EQ(display->pixel(12, 12), 0x0000FFFFU);
  EXPECT_EQ(display->pixel(80, 20), kRed) << "white times a red tint";
  EXPECT_EQ(display->pixel(20, 35), kBlack);
}

// A frame is drawn only when it differs from the one drawn last; the cases change the scene one way
// each, in turn, on one display.
TEST_F(StageTest, PresentDrawsOnlyWhenThePictureChanged) {
  auto display = Display::openHeadless(testScreen(), t.runtime().log());
  ASSERT_TRUE(display);
  auto rect = stage.sceneLayer().insert(newRect(20, 10));
  rect->x = 100;
  rect->y = 50;
  rect->fill = Color{1, 0, 0, 1};
  auto hidden = stage.sceneLayer().insert(newCircle(10));
  hidden->isVisible = false;
  auto label = stage.sceneLayer().insert(newText(fonts, TextOptions{"one", "vadovezad", 20}));
  label->x = 160;
  label->y = 200;
  // This group stays empty. Changing its clip still counts as a changed picture below, whereas
  // adding an empty group without a clip does not.
  auto clipped = stage.sceneLayer().insert(newGroup());
  clipped->setClip(Bounds{0, 0, 50, 50, false});
  // Gives the first case a frame to be compared with; without it "nothing" would be a first draw.
  display->present(stage);
  struct Case {
    std::string name;
    std::function<void()> change;
    bool drawn;
  };
  // The order matters, since each case starts from the scene the last one left. "The same position
  // again" needs x to be 101 already, and "an object removed" changes the picture only because the
  // circle was shown before.
  const std::vector<Case> cases = {
      {"nothing", [] {}, false},
      {"a position", [&] { rect->x = 101; }, true},
      {"the same position again", [&] { rect->x = 101; }, false},
      {"a fill",
       [&] {
         rect->fill = Color{0, 1, 0, 1};
       },
       true},
      {"an alpha", [&] { rect->alpha = 0.5; }, true},
      {"a hidden object moved", [&] { hidden->x = 40; }, false},
      {"the hidden object shown", [&] { hidden->isVisible = true; }, true},
      {"a text's words", [&] { label->setText("two"); }, true},
      {"a clip",
       [&] {
         clipped->setClip(Bounds{0, 0, 60, 50, false});
       },
       true},
      {"z-order", [&] { rect->toFront(); }, true},
      {"an empty group added", [&] { stage.sceneLayer().insert(newGroup()); }, false},
      {"an object removed", [&] { hidden->removeSelf(); }, true},
      {"invalidated", [&] { display->renderer().invalidate(); }, true},
  };
  for (const Case& c : cases) {
    const auto before = display->renderer().counters();
    c.change();
    display->present(stage);
    const auto after = display->renderer().counters();
    // Every present records the scene, drawn or not; the recording is what reveals whether drawing
    // is needed. Only framesDrawn tells the cases apart.
    EXPECT_EQ(after.framesRecorded, before.framesRecorded + 1) << c.name;
    EXPECT_EQ(after.framesDrawn - before.framesDrawn, c.drawn ? 1 : 0) << c.name;
  }
  auto fresh = Display::openHeadless(testScreen(), t.runtime().log());
  fresh->present(stage);
  EXPECT_EQ(display->pixel(101, 50), fresh->pixel(101, 50)) << "the surface shows the last change";
}

// A text popping in (scale 0.05 to 1.15 and back to 1 over 24 frames) renders a few textures of
// stand-in sizes, not one per whole pixel size, and is drawn at its own size once it rests.
TEST_F(StageTest, AScalingTextRendersFewTexturesAndSettlesAtItsOwnSize) {
  Screen retina = testScreen();
  retina.pixelWidth = 640;
  retina.pixelHeight = 960;
  retina.scale = 2;
  auto display = Display::openHeadless(retina, t.runtime().log());
  ASSERT_TRUE(display);
  std::vector<std::shared_ptr<Text>> texts;
  // The number in each string makes the six texts differ, so no two can be served by one texture.
  for (int i = 0; i < 6; ++i) {
    auto text =
        stage.sceneLayer().insert(newText(fonts, TextOptions{"pop " + std::to_string(i), "vadovezad", 24}));
    text->x = 160;
    text->y = 40 + 70 * i;
    texts.push_back(text);
  }
  // Slides sideways without changing size: never in motion.
  auto sliding = stage.sceneLayer().insert(newText(fonts, TextOptions{"sliding", "vadovezad", 18}));
  sliding->y = 460;
  std::set<long> sizesPassed;
  long lastSize = 0;
  const int steps = 24;
  for (int k = 0; k <= steps; ++k) {
    const double p = static_cast<double>(k) / steps;
    // Rises for the first 80% of the steps, then falls back to 1. At k = 12, p is 0.5 and the
    // scale 0.05 + 0.6875 = 0.7375, which gives a size of 35 pixels below (48 x 0.7375 = 35.4).
    const double scale = p < 0.8 ? 0.05 + 1.1 * p / 0.8 : 1.15 - 0.15 * (p - 0.8) / 0.2;
    for (auto& text : texts) {
      text->xScale = text->yScale = scale;
    }
    sliding->x = 100 + 3 * k;
    const long size = std::lround(24 * 2 * scale);
    sizesPassed.insert(size);
    t.runtime().frame();  // clears the frame request, as each frame of the loop does
    display->present(stage);
    // A further frame is wanted just when the size differs from the frame before. The first frame
    // has no predecessor, hence k > 0.
    EXPECT_EQ(t.runtime().frameRequested(), k > 0 && size != lastSize) << "frame " << k;
    lastSize = size;
  }
  const auto made = display->renderer().counters().textTexturesMade;
  const auto wholeSizes = static_cast<std::int64_t>(sizesPassed.size() * texts.size());
  EXPECT_LE(made, wholeSizes / 2) << made << " textures for " << wholeSizes << " whole sizes passed";
  EXPECT_GE(made, static_cast<std::int64_t>(texts.size())) << "every text is drawn";

  // At rest: one more frame draws every text from a texture of its own size, then none is wanted.
  t.runtime().frame();
  EXPECT_TRUE(display->present(stage));
  EXPECT_FALSE(t.runtime().frameRequested());
  // Exactly one new texture for each popping text; the sliding one adds none, as its size never
  // changed.
  EXPECT_EQ(display->renderer().counters().textTexturesMade, made + static_cast<std::int64_t>(texts.size()));
  auto fresh = Display::openHeadless(retina, t.runtime().log());
  fresh->present(stage);
  int differing = 0;
  for (int y = 0; y < retina.pixelHeight; ++y) {
    for (int x = 0; x < retina.pixelWidth; ++x) {
      differing += display->pixel(x, y) != fresh->pixel(x, y) ? 1 : 0;
    }
  }
  EXPECT_EQ(differing, 0) << "the settled frame is the one a text at rest gets";
}

TEST_F(StageTest, ScreenshotIsWrittenAtThePersonasPixelSize) {
  testkit::TempDir dir;
  auto display = Display::openHeadless(testScreen(), t.runtime().log());
  auto text = stage.sceneLayer().insert(newText(fonts, TextOptions{"hello", "vadovezad", 20}));
  text->x = 160;
  text->y = 240;
  const auto file = dir.path() / "shot.png";
  // Takes the stage itself and needs no present() beforehand.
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
  // Double the font size need not give exactly double the width, as glyph widths may be rounded at
  // each size.
  EXPECT_NEAR(wide->width() / one->width(), 2, 0.15);
  auto wrapped =
      newText(fonts, TextOptions{"one two three four five six", "vadovezad", 15, 70, TextAlign::center});
  // A wrapped text reports the width it was given, not that of its longest line.
  EXPECT_DOUBLE_EQ(wrapped->width(), 70);
  EXPECT_GE(wrapped->lines().size(), 3U);
  for (const auto& line : wrapped->lines()) {
    EXPECT_LE(fonts->measure("vadovezad", 15, line).width, 70) << line;
  }
  EXPECT_DOUBLE_EQ(wrapped->height(), wrapped->lineHeight() * static_cast<double>(wrapped->lines().size()));
  // Line breaks in the text are kept, and two in a row leave an empty line between.
  EXPECT_EQ(fonts->wrap("vadovezad", 15, "a\n\nb", 100), (std::vector<std::string>{"a", "", "b"}));
  // A single word wider than the limit stays whole on its own line, so a wrapped line can exceed
  // the width asked for.
  EXPECT_EQ(fonts->wrap("vadovezad", 15, "unbreakableword", 10), std::vector<std::string>{"unbreakableword"});
}

TEST_F(StageTest, ASecondFontsGoingAwayLeavesTheFirstsFontsWorking) {
  // Two apps in one process (two tests' fixtures, or the game and a tool) each hold fonts.
  const TextSize before = fonts->measure("vadovezad", 15, "one two three");
  // Rules out a zero width, with which the equalities below would hold even if no font had loaded.
  ASSERT_GT(before.width, 40);
  {
    Fonts second({std::filesystem::path(ZARNICK_BINARY_DIR) / "resources"}, t.runtime().log());
    EXPECT_DOUBLE_EQ(second.measure("vadovezad", 15, "one two three").width, before.width);
  }
  // A size not opened yet: the first Fonts opens a new face after the second is gone.
  EXPECT_GT(fonts->measure("vadovezad", 31, "one two three").width, before.width);
  EXPECT_DOUBLE_EQ(fonts->measure("vadovezad", 15, "one two three").width, before.width);
}

}  // namespace
}  // namespace zarnick::platform
