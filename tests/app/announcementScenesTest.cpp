// The two announcements through the whole game, headless. The main menu and the about screen are not
// built yet, so each test registers stand-ins under their names and checks which one the
// announcement asked for, with which side to slide to, and when.
#include "economy/announcementScenes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/app/testApp.hpp"

namespace zarnick::app {
namespace {

using economy::AnnouncementScene;
using testkit::TestApp;

constexpr double kFrame = platform::Runtime::kFrameMs;

// A scene that only counts its visits.
class StandIn : public platform::Scene {
 public:
  void create(platform::Group& /*view*/, const Record& /*params*/) override { ++visits; }
  void willEnter(const Record& /*params*/) override { isActive = true; }
  int visits = 0;
};

// Stand-ins for the two targets, and the runtime's log lines from now on.
struct StandIns {
  std::shared_ptr<StandIn> home = std::make_shared<StandIn>();
  std::shared_ptr<StandIn> about = std::make_shared<StandIn>();
  std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
  explicit StandIns(TestApp& t) {
    t.scenes().registerScene(AnnouncementScene::kOkTarget, home);
    t.scenes().registerScene(AnnouncementScene::kBackTarget, about);
    t.runtime().log().setSink([lines = log](std::string_view line) { lines->emplace_back(line); });
  }
  [[nodiscard]] long countLines(const std::string& fragment) const {
    return std::count_if(log->begin(), log->end(),
                         [&](const std::string& line) { return line.find(fragment) != std::string::npos; });
  }
};

AnnouncementScene& announcement(TestApp& t, const std::string& name) {
  auto* scene = dynamic_cast<AnnouncementScene*>(t.scenes().scene(name));
  EXPECT_NE(scene, nullptr) << name;
  return *scene;
}

platform::Point centreOf(const platform::DisplayObject& object) {
  const platform::Bounds box = object.contentBounds();
  return {(box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2};
}

void tapOk(TestApp& t, const AnnouncementScene& scene) {
  ASSERT_NE(scene.button(), nullptr);
  const platform::Point at = centreOf(*scene.button());
  t.tap(at.x, at.y);
}

const std::vector<std::string> kScenes = {AnnouncementScene::kCoinsName, AnnouncementScene::kEnergyName};

// Leaving: "ok" asks for the main menu and slides everything left, the back key asks for the about
// screen and slides everything right. A second quick press of "ok" never reaches the switch.
struct LeaveCase {
  std::string scene;
  bool byBackKey;
  bool pressTwice;
  std::string target;
  double side;  // the sign of the heading's slide
};
void PrintTo(const LeaveCase& c, std::ostream* os) {
  *os << c.scene << (c.byBackKey ? " back key" : " ok") << " -> " << c.target;
}

class AnnouncementLeave : public ::testing::TestWithParam<LeaveCase> {};

TEST_P(AnnouncementLeave, AsksForItsTargetOnceAndSlidesTowardsItsSide) {
  const LeaveCase& c = GetParam();
  TestApp t;
  StandIns standIns(t);
  ASSERT_TRUE(t.open(c.scene));
  AnnouncementScene& scene = announcement(t, c.scene);
  t.advance(1500);  // everything pops in
  ASSERT_NE(scene.heading(), nullptr);
  const double headingX = scene.heading()->x;

  if (c.byBackKey) {
    EXPECT_TRUE(t.key("back"));
  } else {
    tapOk(t, scene);
    if (c.pressTwice) {
      tapOk(t, scene);
    }
  }
  ASSERT_TRUE(t.app().kit().storyboard.isSwitching());
  EXPECT_FALSE(scene.isActive);
  t.advance(450);  // the heading's slide is over, the switch still waits
  ASSERT_NE(scene.heading(), nullptr);
  EXPECT_DOUBLE_EQ(scene.heading()->x - headingX, c.side * t.app().geometry().W);

  t.advance(1000);
  EXPECT_TRUE(t.isShowing(c.target));
  EXPECT_EQ(standIns.home->visits, c.target == AnnouncementScene::kOkTarget ? 1 : 0);
  EXPECT_EQ(standIns.about->visits, c.target == AnnouncementScene::kBackTarget ? 1 : 0);
  EXPECT_EQ(standIns.countLines("ignoring the switch"), 0) << "a second press reached the scene switch";
  EXPECT_FALSE(t.scenes().isCreated(c.scene)) << "the announcement left is purged";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnnouncementLeave,
    ::testing::Values(
        LeaveCase{AnnouncementScene::kCoinsName, false, true, AnnouncementScene::kOkTarget, -1},
        LeaveCase{AnnouncementScene::kEnergyName, false, true, AnnouncementScene::kOkTarget, -1},
        LeaveCase{AnnouncementScene::kCoinsName, true, false, AnnouncementScene::kBackTarget, 1},
        LeaveCase{AnnouncementScene::kEnergyName, true, false, AnnouncementScene::kBackTarget, 1}));

// The switch waits for the last slide: one step longer for every line.
struct ExitCase {
  std::string scene;
  double exitMs;
};
void PrintTo(const ExitCase& c, std::ostream* os) {
  *os << c.scene;
}

class AnnouncementExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(AnnouncementExit, TheSwitchWaitsForTheLastSlide) {
  const ExitCase& c = GetParam();
  TestApp t;
  StandIns standIns(t);
  ASSERT_TRUE(t.open(c.scene));
  AnnouncementScene& scene = announcement(t, c.scene);
  t.advance(1500);
  tapOk(t, scene);  // released in the tap's second frame: the switch starts there
  EXPECT_DOUBLE_EQ(scene.exitSceneTransitionTime, c.exitMs);
  t.advance(c.exitMs - 2 * kFrame);
  EXPECT_EQ(t.scenes().currentSceneName(), c.scene) << "switched before the slides were over";
  t.advance(3 * kFrame);
  EXPECT_EQ(t.scenes().currentSceneName(), AnnouncementScene::kOkTarget);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnnouncementExit,
                         ::testing::Values(ExitCase{AnnouncementScene::kCoinsName, 560},
                                           ExitCase{AnnouncementScene::kEnergyName, 576}));

// A switch away that asks for the logo slides it out too, 33 ms after the switch starts; without
// the ask the logo stays where it is.
struct LogoCase {
  bool logo;
  double slide;  // the logo's move, in visible widths
};
void PrintTo(const LogoCase& c, std::ostream* os) {
  *os << (c.logo ? "with logo" : "without logo");
}

class AnnouncementLogo : public ::testing::TestWithParam<LogoCase> {};

TEST_P(AnnouncementLogo, SlidesOutOnlyWhenTheSwitchAsks) {
  const LogoCase& c = GetParam();
  TestApp t;
  StandIns standIns(t);
  ASSERT_TRUE(t.open(AnnouncementScene::kCoinsName));
  AnnouncementScene& scene = announcement(t, AnnouncementScene::kCoinsName);
  t.advance(1500);
  ASSERT_NE(scene.logo(), nullptr);
  const double logoX = scene.logo()->x;

  Record exitParams{{"direction", -1}};
  if (c.logo) {
    exitParams["logo"] = true;
  }
  t.app().kit().storyboard.gotoScene(AnnouncementScene::kOkTarget, {.currentScene = exitParams});
  t.advance(kFrame);
  EXPECT_DOUBLE_EQ(scene.logo()->x, logoX) << "the logo moved before its delay";
  t.advance(400);
  ASSERT_NE(scene.logo(), nullptr);
  EXPECT_DOUBLE_EQ(scene.logo()->x - logoX, -c.slide * t.app().geometry().W);
  EXPECT_EQ(scene.logo()->isVisible, !c.logo);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnnouncementLogo, ::testing::Values(LogoCase{true, 1}, LogoCase{false, 0}));

// Input counts only from 1 ms after will-enter: in the frame the announcement comes on view, the back
// key does nothing; a frame later it leads to the about screen.
TEST(Announcement, IgnoresTheBackKeyUntilItHasEntered) {
  for (const std::string& name : kScenes) {
    SCOPED_TRACE(name);
    TestApp t;
    StandIns standIns(t);
    ui::StoryboardManager& storyboard = t.app().kit().storyboard;
    storyboard.gotoScene(name);
    for (int frames = 0; frames < 120 && t.scenes().currentSceneName() != name; ++frames) {
      t.advance(kFrame);
    }
    ASSERT_EQ(t.scenes().currentSceneName(), name);
    AnnouncementScene& scene = announcement(t, name);
    EXPECT_FALSE(scene.isActive);
    EXPECT_TRUE(t.runtime().dispatchKey("back", "up"));
    EXPECT_FALSE(storyboard.isSwitching()) << "the back key acted before the scene entered";

    t.advance(kFrame);
    ASSERT_TRUE(scene.isActive);
    EXPECT_TRUE(t.runtime().dispatchKey("back", "up"));
    EXPECT_TRUE(storyboard.isSwitching());
    t.advance(1000);
    EXPECT_TRUE(t.isShowing(AnnouncementScene::kBackTarget));
  }
}

// The layout on a tall phone and on a letterboxed tablet: the logo's lower edge 70 above the centre,
// the heading 18 below it, the body's left edge and first line where they belong, the lines stacked
// downwards (an empty line overlapping the one above), the button 10 above the bottom. Where the
// screen is too short for the text above the button, the logo, heading and text move up together
// until the text clears the button.
struct LayoutCase {
  std::string device;
  std::string scene;
  bool lifted;
};
void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.scene << " on " << c.device;
}

class AnnouncementLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(AnnouncementLayout, PlacesEveryItemFromTheCentreAndTheVisibleEdges) {
  const LayoutCase& c = GetParam();
  Options options;
  options.device = c.device;
  TestApp t(options);
  ASSERT_TRUE(t.open(c.scene));
  AnnouncementScene& scene = announcement(t, c.scene);
  t.advance(1500);
  const core::ScreenGeometry& g = t.app().geometry();
  constexpr double kTolerance = 0.01;

  const auto lines = scene.lines();
  ASSERT_EQ(lines.size(), scene.content().body.size());
  const double lift = g.C.y - 10 - centreOf(*lines.front()).y;
  ASSERT_NE(scene.button(), nullptr);
  const platform::Bounds button = scene.button()->contentBounds();
  EXPECT_NEAR(button.yMax, g.BL.y - 10, kTolerance);
  EXPECT_NEAR((button.xMin + button.xMax) / 2, g.C.x, kTolerance);
  EXPECT_EQ(scene.button()->label(), "ok");
  const double textBottom = lines.back()->contentBounds().yMax;
  if (c.lifted) {
    EXPECT_GT(lift, 0);
    EXPECT_NEAR(button.yMin - textBottom, 8, kTolerance) << "lifted just clear of the button";
  } else {
    EXPECT_NEAR(lift, 0, kTolerance);
    EXPECT_GE(button.yMin - textBottom, 8);
  }

  ASSERT_NE(scene.logo(), nullptr);
  const platform::Bounds logo = scene.logo()->contentBounds();
  EXPECT_NEAR(logo.yMax, g.C.y - 70 - lift, kTolerance);
  EXPECT_NEAR((logo.xMin + logo.xMax) / 2, g.C.x, kTolerance);
  EXPECT_GE(logo.yMin, g.UL.y + 10) << "the logo is lifted off the screen";

  ASSERT_NE(scene.heading(), nullptr);
  const platform::Bounds heading = scene.heading()->contentBounds();
  EXPECT_NEAR(heading.yMin, logo.yMax + 18, kTolerance);
  EXPECT_NEAR((heading.xMin + heading.xMax) / 2, g.C.x, kTolerance);

  for (std::size_t i = 0; i < lines.size(); ++i) {
    const platform::Bounds box = lines[i]->contentBounds();
    EXPECT_NEAR(box.xMin, g.C.x - scene.content().bodyLeft, kTolerance) << "line " << i + 1;
    if (i > 0) {
      const double gap = scene.content().body[i].empty() ? -12 : 4;
      EXPECT_NEAR(box.yMin - lines[i - 1]->contentBounds().yMax, gap, kTolerance) << "line " << i + 1;
    }
    EXPECT_LE(box.xMax, g.UR.x) << "line " << i + 1 << " runs off the screen";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnnouncementLayout,
    ::testing::Values(LayoutCase{"iphone-640x1136", AnnouncementScene::kCoinsName, false},
                      LayoutCase{"iphone-640x1136", AnnouncementScene::kEnergyName, false},
                      LayoutCase{"ipad-768x1024", AnnouncementScene::kCoinsName, true},
                      LayoutCase{"ipad-768x1024", AnnouncementScene::kEnergyName, true}));

// The entry sound plays as the announcement comes on view, the click as "ok" is pressed; each effect
// is told apart by the loudness it plays at.
TEST(Announcement, PlaysItsEntrySoundAndTheClick) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  const std::vector<std::pair<std::string, std::string>> cases = {{AnnouncementScene::kCoinsName, "coins"},
                                                                  {AnnouncementScene::kEnergyName, "chime"}};
  for (const auto& [name, effect] : cases) {
    SCOPED_TRACE(name);
    TestApp t;
    StandIns standIns(t);
    t.app().settings().set({{"sounds", true}});
    t.app().sounds().initialize();
    platform::Audio& audio = t.app().audio();
    if (!audio.isOpen()) {
      GTEST_SKIP() << "no audio driver on this machine";
    }
    const auto volumeOf = [](std::string_view wanted) {
      const auto* found = std::find_if(ui::kSoundEffects.begin(), ui::kSoundEffects.end(),
                                       [&](const ui::SoundEffect& e) { return e.name == wanted; });
      return found->volume;
    };
    constexpr double kVolumeStep = 1.0 / 128;

    const int entryChannel = audio.findFreeChannel();
    ASSERT_GE(entryChannel, 0);
    audio.setVolume(entryChannel, 1);
    ASSERT_TRUE(t.open(name));
    EXPECT_NEAR(audio.volume(entryChannel), volumeOf(effect), kVolumeStep);
    t.advance(1500);
    const int clickChannel = audio.findFreeChannel();
    ASSERT_GE(clickChannel, 0);
    audio.setVolume(clickChannel, 1);
    tapOk(t, announcement(t, name));
    EXPECT_NEAR(audio.volume(clickChannel), volumeOf("click"), kVolumeStep);
  }
}

// The pictures inside the text: a half-size coin on each side of the coins heading, clear of it by
// 10; the energy icon at the end of the energy announcement's second line.
TEST(Announcement, PutsTheCoinsBesideTheHeadingAndTheEnergyIconInTheText) {
  TestApp t;
  ASSERT_TRUE(t.open(AnnouncementScene::kCoinsName));
  AnnouncementScene& coins = announcement(t, AnnouncementScene::kCoinsName);
  t.advance(1500);
  const platform::Group& heading = *coins.heading();
  std::vector<platform::Bounds> images;
  platform::Bounds text;
  for (const auto& child : heading.children()) {
    if (child->kind() == platform::Kind::image) {
      images.push_back(child->contentBounds());
    } else if (child->kind() == platform::Kind::text) {
      text = child->contentBounds();
    }
  }
  ASSERT_EQ(images.size(), 2U);
  EXPECT_NEAR(text.xMin - images[0].xMax, 10, 0.01);
  EXPECT_NEAR(images[1].xMin - text.xMax, 10, 0.01);
  for (const auto& image : images) {
    EXPECT_NEAR(image.width(), 16, 0.01) << "the coins are at half their size";
    EXPECT_NEAR((image.yMin + image.yMax) / 2, (text.yMin + text.yMax) / 2, 0.01);
  }

  ASSERT_TRUE(t.open(AnnouncementScene::kEnergyName));
  AnnouncementScene& energy = announcement(t, AnnouncementScene::kEnergyName);
  t.advance(1500);
  const auto lines = energy.lines();
  ASSERT_GE(lines.size(), 2U);
  const auto* second = dynamic_cast<const platform::Group*>(lines[1]);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(second->children().size(), 2U) << "a text run and the icon";
  const auto& icon = second->children().back();
  EXPECT_EQ(icon->kind(), platform::Kind::image);
  EXPECT_NEAR(icon->contentBounds().width(), 32 * 0.6, 0.01);
  EXPECT_GT(icon->contentBounds().xMin, second->children().front()->contentBounds().xMin);
}

}  // namespace
}  // namespace zarnick::app
