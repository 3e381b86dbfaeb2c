// The two selection screens of casual play in the whole game, headless: the pack rows by what the
// player owns and has solved, the pages the entry parameters open, the pagers under the finger, the
// bundle's purchase, the puzzle list's energy check and confirmation.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "play/packSelect.hpp"
#include "play/puzzleSelect.hpp"
#include "play/questCosts.hpp"
#include "support/app/testApp.hpp"
#include "support/httpServer.hpp"
#include "ui/sceneNames.hpp"

namespace zarnick::testkit {
namespace {

using play::PackSelectScene;
using play::PuzzleSelectScene;

// The reference cast throws std::bad_cast when another type stands under this name, as a
// RecordingScene could, so a test stops here and never works on the wrong object.
PackSelectScene& packSelect(TestApp& t) {
  return dynamic_cast<PackSelectScene&>(*t.scenes().scene(PackSelectScene::kName));
}
PuzzleSelectScene& puzzleSelect(TestApp& t) {
  return dynamic_cast<PuzzleSelectScene&>(*t.scenes().scene(PuzzleSelectScene::kName));
}

// Gives a touch target in content coordinates. The bounds are read at the moment of the call, so
// take the centre again after anything that moves the object, such as a page change.
platform::Point centreOf(const platform::DisplayObject& object) {
  const platform::Bounds b = object.contentBounds();
  return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
}
// The handle must still hold its object: the pointer is dereferenced without a check.
template <class T>
platform::Point centreOf(const platform::DisplayHandle<T>& handle) {
  return centreOf(*handle.get());
}

// The loop has no early exit, so the last open window among the overlay's children wins. A window
// that is already closing does not count, and null means that no window is open.
ui::WindowObject* topWindow(TestApp& t) {
  ui::WindowObject* top = nullptr;
  for (const auto& child : t.stage().overlayLayer().children()) {
    if (auto* window = dynamic_cast<ui::WindowObject*>(child.get()); window && !window->isClosing()) {
      top = window;
    }
  }
  return top;
}

// Keeps the order of the scene's rows, so a test may index the result. The separator ties a search
// to the right-hand text: "| 0/375" cannot match inside a pack's name.
std::vector<std::string> rowTexts(const PackSelectScene& scene, int page) {
  std::vector<std::string> texts;
  for (const auto& row : scene.rows()) {
    if (row.page == page) {
      texts.push_back(row.name->text() + " | " + row.right->text());
    }
  }
  return texts;
}

// Null when no row carries the pack. The pointer leads into the scene's own rows, so it must not
// be kept beyond the visit that built them.
const PackSelectScene::Row* rowOf(const PackSelectScene& scene, const std::string& packID) {
  for (const auto& row : scene.rows()) {
    if (row.packID == packID) {
      return &row;
    }
  }
  return nullptr;
}

// The bundle's row belongs to no pack: its empty packID is what tells it from the others.
bool hasBundleRow(const PackSelectScene& scene, int page) {
  for (const auto& row : scene.rows()) {
    if (row.page == page && row.packID.empty()) {
      return true;
    }
  }
  return false;
}

// Page 1 holds nine rows in a fixed order: four free packs, the bundle at index 4, then four
// locked packs. A free pack shows 0/375 because its 125 puzzles give at most three stars each.
TEST(PackSelection, AFirstVisitShowsTheFreePacksTheBundleAndTheLockedPacksWithPrices) {
  TestApp t;
  ASSERT_TRUE(t.open(PackSelectScene::kName));
  const PackSelectScene& scene = packSelect(t);
  const std::vector<std::string> page1 = rowTexts(scene, 1);
  // Must stop the test on failure, since the loops below read up to index 8.
  ASSERT_EQ(page1.size(), 9U);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NE(page1[static_cast<std::size_t>(i)].find("| 0/375"), std::string::npos) << page1[i];
  }
  EXPECT_EQ(page1[4], "unlock all packs | $2.99");
  for (int i = 5; i < 9; ++i) {
    EXPECT_NE(page1[static_cast<std::size_t>(i)].find("| $0.99"), std::string::npos) << page1[i];
  }
  EXPECT_EQ(rowTexts(scene, 2).size(), 9U);
  EXPECT_NE(rowTexts(scene, 2)[0].find("| 0/300"), std::string::npos) << "a giant pack has 100 puzzles";
}

// The bundle is offered only while it is cheaper than the packs left to buy. Four locked packs at
// 0.99 cost 3.96; with one bought, three remain at 2.97, under the bundle's 2.99, so page 1 drops
// the row. On page 2 a pack is opened by progress, not bought, and that page's bundle stays.
TEST(PackSelection, ABoughtPackMakesTheBundleNotWorthItAndASolvedPuzzleOpensALockedPack) {
  TestApp t;
  const std::string lockable = puzzle::AppData::getPacksByPageAsArray(1).back();
  t.app().iap().setPurchased(t.app().products().productID("unlock_" + lockable), true);
  const std::string other = puzzle::AppData::getPacksByPageAsArray(2).back();
  t.app().progress().registerSolve(other, 1, 1);
  ASSERT_TRUE(t.open(PackSelectScene::kName));
  const PackSelectScene& scene = packSelect(t);
  EXPECT_FALSE(hasBundleRow(scene, 1)) << "2.97 left to buy is less than the bundle's 2.99";
  EXPECT_TRUE(hasBundleRow(scene, 2));
  ASSERT_NE(rowOf(scene, lockable), nullptr);
  EXPECT_FALSE(rowOf(scene, lockable)->locked);
  ASSERT_NE(rowOf(scene, other), nullptr);
  EXPECT_FALSE(rowOf(scene, other)->locked) << "progress from another device opens the pack";
  // One star was registered, out of 100 puzzles with three stars each.
  EXPECT_EQ(rowOf(scene, other)->right->text(), "1/300");
}

// With no parameters page 1 opens; a pack alone opens the page that holds it; lastPage wins over
// the pack, as the third case shows, where t_3 lies on page 2 but page 1 opens.
TEST(PackSelection, TheEntryParametersChooseThePage) {
  struct Case {
    Record params;
    int page;
  };
  const std::vector<Case> cases = {
      {Record::object(), 1},
      {Record{{"packID", "t_3"}}, 2},
      {Record{{"lastPage", 1}, {"packID", "t_3"}}, 1},
      {Record{{"lastPage", 2}}, 2},
  };
  for (const Case& c : cases) {
    // A new app for each case, so no page or saved state carries over from the one before.
    TestApp t;
    ASSERT_TRUE(t.open(PackSelectScene::kName, c.params));
    EXPECT_EQ(packSelect(t).pageOnView(), c.page) << c.params.dump();
    // Pages count from one and so does the offset: page 1 rests at minus one page width, page 2 at
    // minus two.
    EXPECT_DOUBLE_EQ(packSelect(t).pager()->offsetX(), -c.page * packSelect(t).pager()->options().pageWidth);
  }
}

TEST(PackSelection, ARowTapOpensThePackAndARowOfTheOtherPageDoesNothing) {
  TestApp t;
  ASSERT_TRUE(t.open(PackSelectScene::kName));
  t.advance(1000);
  PackSelectScene& scene = packSelect(t);
  // The first row of page 2 shows at the right edge.
  const auto* neighbour = rowOf(scene, puzzle::AppData::getPacksByPageAsArray(2).front());
  ASSERT_NE(neighbour, nullptr);
  const platform::Bounds edge = neighbour->group->contentBounds();
  ASSERT_LT(edge.xMin, t.app().geometry().BR.x) << "the neighbour's edge is on screen";
  // Aims midway between the neighbour's left edge and the screen's right edge, the strip that is
  // really visible. The centre of that row could lie off screen, and a tap there would prove
  // nothing.
  t.tap((edge.xMin + t.app().geometry().BR.x) / 2, (edge.yMin + edge.yMax) / 2);
  t.advance(1000);
  EXPECT_TRUE(t.isShowing(PackSelectScene::kName));

  const auto* first = rowOf(scene, "p_1");
  ASSERT_NE(first, nullptr);
  const platform::Point at = centreOf(first->group);
  t.tap(at.x, at.y);
  t.advance(1500);
  ASSERT_TRUE(t.isShowing(PuzzleSelectScene::kName));
  EXPECT_EQ(puzzleSelect(t).packID(), "p_1");

  // Back opens the pack selection on the page that holds the pack.
  EXPECT_TRUE(t.key("back"));
  t.advance(1500);
  ASSERT_TRUE(t.isShowing(PackSelectScene::kName));
}

TEST(PackSelection, ADragThatStartsOnARowMovesThePagesAndTapsNothing) {
  TestApp t;
  ASSERT_TRUE(t.open(PackSelectScene::kName));
  t.advance(1000);
  PackSelectScene& scene = packSelect(t);
  const platform::Point at = centreOf(rowOf(scene, "p_2")->group);
  const double width = scene.pager()->options().pageWidth;
  // A slow drag of 60 % of a page to the left: the nearest page is the next one.
  std::vector<platform::Point> path;
  // Takes 41 points, each 1.5 % of a page further left. From page 1 the offset runs from -1 to
  // -1.6 page widths, and the nearest whole page to -1.6 is page 2.
  for (int i = 0; i <= 40; ++i) {
    path.push_back({at.x - 0.6 * width * i / 40, at.y});
  }
  t.drag(path);
  t.advance(500);
  EXPECT_TRUE(t.isShowing(PackSelectScene::kName)) << "the row let the touch go";
  EXPECT_EQ(scene.pageOnView(), 2);
  EXPECT_DOUBLE_EQ(scene.pager()->offsetX(), -2 * width);

  // Three points either way is still a tap of the row, now on view: a giant pack on a phone warns
  // first, once for good after "play".
  const std::string giant = puzzle::AppData::getPacksByPageAsArray(2).front();
  // Measured only after the drag has settled, because the rows moved with their page.
  const platform::Point row = centreOf(rowOf(scene, giant)->group);
  t.drag({{row.x, row.y}, {row.x + 3, row.y + 3}});
  t.advance(1000);
  ui::WindowObject* warning = topWindow(t);
  ASSERT_NE(warning, nullptr) << "no size warning";
  ASSERT_EQ(warning->buttons().size(), 1U);
  std::vector<std::string> uiEvents;
  // Listens only from here on, after the drag and the row's tap, so the list holds just what the
  // warning's own button reports. The comparison below also fails on a second event.
  auto listening = t.runtime().bus().on("ui", [&](const Record& e) {
    uiEvents.push_back(record::text(e, "event") + " " + record::text(e, "element"));
    return false;
  });
  const platform::Point play = centreOf(*warning->buttons()[0]);
  t.tap(play.x, play.y);
  t.advance(1500);
  ASSERT_TRUE(t.isShowing(PuzzleSelectScene::kName));
  EXPECT_EQ(puzzleSelect(t).packID(), giant);
  EXPECT_EQ(uiEvents, std::vector<std::string>{"tap Size Warning"});
  // The pipeline counts that event under this name.
  t.app().stats().logEvent("UI Size Warning Popup Tapped");

  // Page 2 is asked for by name because the giant pack's row takes a tap only while its page is on
  // view.
  ASSERT_TRUE(t.open(PackSelectScene::kName, Record{{"lastPage", 2}}));
  t.advance(1000);
  const platform::Point again = centreOf(rowOf(packSelect(t), giant)->group);
  t.tap(again.x, again.y);
  t.advance(1500);
  EXPECT_TRUE(t.isShowing(PuzzleSelectScene::kName)) << "the warning came back";
}

// Stands in for a scene of another layer: remembers what it was entered with.
struct RecordingScene : platform::Scene {
  // Adds one record for each time the scene is built, so the number of entries is the number of
  // switches to it, and an empty list means that nobody went there.
  void create(platform::Group& /*view*/, const Record& params) override { entries.push_back(params); }
  void enter(const Record& /*params*/) override { isActive = true; }
  void exit(const Record& /*params*/) override { isActive = false; }
  std::vector<Record> entries;
};

// Throws where hasBundleRow would say false, so a test that needs the row to tap ends with a
// reason.
const PackSelectScene::Row& bundleRow(const PackSelectScene& scene, int page) {
  for (const auto& row : scene.rows()) {
    if (row.page == page && row.packID.empty()) {
      return row;
    }
  }
  throw std::logic_error("no bundle row");
}

// The purchase itself and the switch to the cut scene are checked apart: after leaving, the bundle
// is still bought, but nothing pulls the player away from the screen they went to.
TEST(PackSelection, TheBundleSwitchesOnlyForItsOwnPurchaseWhileTheScreenIsOnView) {
  enum class Then { stay, leave, otherProduct };
  struct Case {
    const char* name;
    Then then;
    bool switches;
  };
  const std::vector<Case> cases = {
      {"bought on view", Then::stay, true},
      {"bought after leaving", Then::leave, false},
      {"another product reported", Then::otherProduct, false},
  };
  for (const Case& c : cases) {
    TestApp t;
    auto cut = std::make_shared<RecordingScene>();
    t.scenes().registerScene(ui::scenes::cutScene, cut);
    t.setOnline(true);
    ASSERT_TRUE(t.open(PackSelectScene::kName));
    t.advance(1000);
    PackSelectScene& scene = packSelect(t);
    const std::string bundle = scene.bundleProductID(1);
    // The 3000 ms delay leaves time to act between the tap and the store's answer. In the third
    // case the bundle is never answered, so its listener is still waiting when the other product
    // is reported.
    t.store().setOutcome(bundle,
                         {.state = "purchased", .delayMs = 3000, .answer = c.then != Then::otherProduct});
    const platform::Point at = centreOf(bundleRow(scene, 1).group);
    t.tap(at.x, at.y);
    // Long enough for the tap to start the purchase, far too short for the delayed answer.
    t.advance(100);
    if (c.then == Then::leave) {
      t.app().kit().storyboard.gotoScene(ui::scenes::kitGallery);
    } else if (c.then == Then::otherProduct) {
      // A purchase the store reports on its own while the bundle's listener waits.
      const std::string coins = t.app().products().productID("coins_500");
      t.store().setOutcome(coins, {.state = "purchased"});
      t.store().purchase(coins);
    }
    // Covers the rest of the 3000 ms delay and the switch that may follow it.
    t.advance(5000);
    EXPECT_EQ(t.app().iap().isPurchased(bundle), c.then != Then::otherProduct) << c.name;
    EXPECT_EQ(cut->entries.size(), c.switches ? 1U : 0U) << c.name;
    if (c.switches && !cut->entries.empty()) {
      // The cut scene is told where to go next: back to this screen, on the page whose bundle was
      // bought.
      EXPECT_EQ(record::text(cut->entries[0], "nextScene"), PackSelectScene::kName);
      EXPECT_EQ(record::path(cut->entries[0], {"nextSceneParams", "lastPage"}), 1);
    }
  }
}

// Looks through the buttons of all pages, so the one returned may be off screen; a test that taps
// it must first open its page.
const PuzzleSelectScene::PuzzleButton& buttonOf(const PuzzleSelectScene& scene, int puzzleNum) {
  for (const auto& button : scene.buttons()) {
    if (button.puzzleNum == puzzleNum) {
      return button;
    }
  }
  throw std::logic_error("no such puzzle button");
}

// A page holds 25 puzzles. Puzzle 60 gives 59 / 25 = 2, plus one is page 3; 125 gives page 5, and
// 26 is the first of page 2. The grid grows by one with each page: p_1 runs from 4 to 8, t_2 from
// 9 to 12.
TEST(PuzzleSelection, TheEntryParametersChooseThePageOfOneGridSizeEach) {
  struct Case {
    Record params;
    int pages;
    int page;
  };
  const std::vector<Case> cases = {
      {Record{{"packID", "p_1"}}, 5, 1},
      {Record{{"packID", "p_1"}, {"puzzleNum", 60}}, 5, 3},
      {Record{{"packID", "p_1"}, {"puzzleNum", 125}}, 5, 5},
      {Record{{"packID", "t_2"}, {"puzzleNum", 26}}, 4, 2},
  };
  for (const Case& c : cases) {
    TestApp t;
    ASSERT_TRUE(t.open(PuzzleSelectScene::kName, c.params));
    const PuzzleSelectScene& scene = puzzleSelect(t);
    EXPECT_EQ(scene.pages(), c.pages) << c.params.dump();
    EXPECT_EQ(scene.pageOnView(), c.page) << c.params.dump();
    for (const auto& button : scene.buttons()) {
      EXPECT_EQ(button.page, (button.puzzleNum - 1) / 25 + 1);
      EXPECT_EQ(button.size, (c.pages == 5 ? 4 : 9) + button.page - 1) << "one grid size per page";
    }
  }
}

TEST(PuzzleSelection, APageFitsTheScreenClearOfItsNeighboursOnEveryScreenShape) {
  for (const std::string device : {"iphone-640x1136", "iphone-640x960", "ipad-768x1024"}) {
    app::Options options;
    options.device = device;
    TestApp t(options);
    // Puzzle 30 lies on page 2, which has a neighbour on both sides, so overlaps are looked for to
    // the left and to the right.
    ASSERT_TRUE(t.open(PuzzleSelectScene::kName, Record{{"packID", "p_1"}, {"puzzleNum", 30}}));
    t.advance(1000);  // every button popped in
    const PuzzleSelectScene& scene = puzzleSelect(t);
    const core::ScreenGeometry& g = t.app().geometry();
    std::vector<platform::Bounds> onView, beside;
    for (const auto& button : scene.buttons()) {
      platform::Bounds b = button.group.get()->contentBounds();
      // The frame's transparent edge may touch a neighbour's; the buttons drawn within it may not.
      constexpr double kEdge = 1;
      b.xMin += kEdge;
      b.yMin += kEdge;
      b.xMax -= kEdge;
      b.yMax -= kEdge;
      (button.page == scene.pageOnView() ? onView : beside).push_back(b);
    }
    ASSERT_EQ(onView.size(), 25U) << device;
    // The comparisons are strict, so two boxes that share only an edge do not overlap.
    auto overlap = [](const platform::Bounds& a, const platform::Bounds& b) {
      return a.xMin < b.xMax && b.xMin < a.xMax && a.yMin < b.yMax && b.yMin < a.yMax;
    };
    for (std::size_t i = 0; i < onView.size(); ++i) {
      const platform::Bounds& b = onView[i];
      EXPECT_GE(b.yMin, g.UL.y) << device << " button " << i;
      EXPECT_LE(b.yMax, g.BL.y - 16) << device << " button " << i << " is above the page dots";
      // Starting at i + 1 compares each pair once and never a button with itself.
      for (std::size_t j = i + 1; j < onView.size(); ++j) {
        EXPECT_FALSE(overlap(b, onView[j])) << device << " buttons " << i << " and " << j;
      }
      for (const platform::Bounds& other : beside) {
        EXPECT_FALSE(overlap(b, other)) << device << " button " << i << " and a neighbouring page's";
      }
    }
  }
}

TEST(PuzzleSelection, ButtonsShowTheBestStarsAndTheBackRouteNamesThePack) {
  TestApp t;
  t.app().progress().registerSolve("p_3", 2, 2);
  ASSERT_TRUE(t.open(PuzzleSelectScene::kName, Record{{"packID", "p_3"}}));
  int earned = 0;
  // The flag sits in the userData of the star's display object; children without it, or with it
  // unset, add nothing.
  for (const auto& child : buttonOf(puzzleSelect(t), 2).group->children()) {
    earned += record::truthy(record::get(child->userData, "earned")) ? 1 : 0;
  }
  EXPECT_EQ(earned, 2);
  EXPECT_EQ(record::text(t.app().kit().storyboard.returnRoute().returnToSceneParams, "packID"), "p_3");
}

// Puts a RecordingScene in the place of the gameplay scene, so a test sees whether play was
// requested, and with which parameters, without a puzzle being run.
struct PlayRequest : ::testing::Test {
  void SetUp() override {
    play = std::make_shared<RecordingScene>();
    t.scenes().registerScene(ui::scenes::gameplayQuest, play);
  }
  // The puzzle number also picks the page, so the puzzle given here and its 24 page mates are the
  // ones that can be tapped next.
  void open(int puzzleNum) {
    ASSERT_TRUE(t.open(PuzzleSelectScene::kName, Record{{"packID", "p_1"}, {"puzzleNum", puzzleNum}}));
    t.advance(1000);
  }
  void tapPuzzle(int puzzleNum) {
    const platform::Point at = centreOf(buttonOf(puzzleSelect(t), puzzleNum).group);
    t.tap(at.x, at.y);
    t.advance(1000);
  }
  // Needs the question to be open. A failed ASSERT leaves only this helper, not the test that
  // called it, so the test's later checks still run and may fail as well.
  void tapPlay() {
    ui::WindowObject* window = puzzleSelect(t).confirmation();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->buttons().size(), 1U);
    const platform::Point at = centreOf(*window->buttons()[0]);
    t.tap(at.x, at.y);
    t.advance(2000);
  }
  // Returns -1 for a balance that does not exist, which keeps it apart from an energy of 0.
  [[nodiscard]] double energy() { return t.app().iap().getItemValue("energy").value_or(-1); }

  TestApp t;
  std::shared_ptr<RecordingScene> play;
};

// The boundary of the energy check: a balance of 1 against a cost of 1 must be enough, and 1 - 1
// leaves 0.
TEST_F(PlayRequest, AnEnergyBalanceEqualToTheCostPlaysAndLeavesNothing) {
  t.app().iap().setItemValue("energy", 1);
  open(1);
  tapPuzzle(1);
  tapPlay();
  EXPECT_EQ(energy(), 0);
  ASSERT_EQ(play->entries.size(), 1U);
  EXPECT_EQ(play->entries[0], (Record{{"packID", "p_1"}, {"puzzleNum", 1}}));
}

// The check comes before the question, so the window found on top is the offer, while
// confirmation() stays null.
TEST_F(PlayRequest, TooLittleEnergyOpensTheEnergyOfferInsteadOfTheQuestion) {
  t.app().iap().setItemValue("energy", 0);
  open(1);
  tapPuzzle(1);
  EXPECT_EQ(puzzleSelect(t).confirmation(), nullptr);
  EXPECT_NE(topWindow(t), nullptr) << "no energy offer";
  EXPECT_TRUE(t.isShowing(PuzzleSelectScene::kName));
}

// Energy is taken when "play" is tapped, not when the question opens, so closing it with the back
// key leaves all 3.
TEST_F(PlayRequest, TheClosedQuestionSpendsNothing) {
  t.app().iap().setItemValue("energy", 3);
  open(1);
  tapPuzzle(1);
  ASSERT_NE(puzzleSelect(t).confirmation(), nullptr);
  EXPECT_TRUE(t.key("back"));
  t.advance(1000);
  EXPECT_EQ(energy(), 3);
  EXPECT_TRUE(play->entries.empty());
}

TEST_F(PlayRequest, AFlickOnTheLastPageStaysAndADragOfMoreThanHalfAPageMovesOn) {
  open(125);
  PuzzleSelectScene& scene = puzzleSelect(t);
  const double width = scene.pager()->options().pageWidth;
  const platform::Point at = centreOf(buttonOf(scene, 113).group);
  // A short move of 16 points to the left, towards a page 6 that does not exist; the pager must
  // come back to rest at page 5.
  t.drag({{at.x, at.y}, {at.x - 10, at.y}, {at.x - 16, at.y}});
  t.advance(500);
  EXPECT_EQ(scene.pageOnView(), 5) << "no page after the last";
  EXPECT_DOUBLE_EQ(scene.pager()->offsetX(), -5 * width);

  std::vector<platform::Point> path;
  // Drags to the right by 0.6 of a page in steps of 2 %: the offset goes from -5 to -4.4 page
  // widths, nearest to page 4.
  for (int i = 0; i <= 30; ++i) {
    path.push_back({at.x + 0.6 * width * i / 30, at.y});
  }
  t.drag(path);
  t.advance(500);
  EXPECT_EQ(scene.pageOnView(), 4);
  EXPECT_TRUE(play->entries.empty());
  EXPECT_EQ(scene.confirmation(), nullptr) << "a drag from a button is no tap";
}

TEST_F(PlayRequest, ATouchThatMovedOnlyDownIsATapAndANeighboursButtonIsNot) {
  // With too little energy the offer would open instead and confirmation() would be null for any
  // tap, so the balance has to cover the cost for the checks below to mean something.
  t.app().iap().setItemValue("energy", 5);
  open(30);
  PuzzleSelectScene& scene = puzzleSelect(t);
  // Puzzle 5 is on page 1, whose right column shows at the left edge.
  const platform::Bounds edge = buttonOf(scene, 5).group->contentBounds();
  // The visible part of puzzle 5 ends at its own right edge or where puzzle 26, the first button
  // of the page on view, begins, whichever comes first. The tap then cannot land on puzzle 26.
  const double visibleRight = std::min(edge.xMax, buttonOf(scene, 26).group->contentBounds().xMin);
  ASSERT_GT(visibleRight, t.app().geometry().UL.x + 2) << "no part of the neighbour shows";
  t.tap((t.app().geometry().UL.x + visibleRight) / 2, (edge.yMin + edge.yMax) / 2);
  t.advance(1000);
  EXPECT_EQ(scene.confirmation(), nullptr) << "a neighbouring page's button asked to play";

  const platform::Point at = centreOf(buttonOf(scene, 27).group);
  // The finger drifts 3 points sideways but 90 down. Only sideways movement can turn a touch into
  // a page drag, so this one still belongs to the button.
  t.drag({{at.x, at.y}, {at.x + 2, at.y + 40}, {at.x + 3, at.y + 90}});
  t.advance(1000);
  EXPECT_NE(scene.confirmation(), nullptr) << "moving down only is still a tap";
}

// The configuration's list of play costs, as the server gives it: too short for the larger sizes.
TEST(PuzzleSelection, TheCostShownIsSpentAndSizesMissingFromTheListCostTheDefault) {
  // Declared before the app so that it is destroyed after it: the server outlives every request
  // the app may still have open.
  HttpServer server;
  app::Options options;
  options.server = server.url("");
  TestApp t(options);
  auto play = std::make_shared<RecordingScene>();
  t.scenes().registerScene(ui::scenes::gameplayQuest, play);
  t.app().iap().setItemValue("energy", 5);
  ASSERT_TRUE(t.open(PuzzleSelectScene::kName, Record{{"packID", "p_1"}}));
  t.advance(1000);
  const platform::Point at = centreOf(buttonOf(puzzleSelect(t), 1).group);
  t.tap(at.x, at.y);
  t.advance(1000);
  ASSERT_NE(puzzleSelect(t).confirmation(), nullptr);

  // While the question is open the server raises the 4x4 cost to 3 (and gives no cost for 5x5 up).
  Record energy = t.app().appConfig().get("energy");
  // Costs are looked up by grid size, counted from one: the fourth entry is the price of 4x4, and
  // 5x5 already finds none. The rest of the energy settings is kept as it was.
  energy["costs"]["questPlay"] = Record::array({3, 3, 3, 3});
  const std::string version = t.app().info().appVersion;
  server.reply("/config/app_config.txt",
               {200, record::encode(
                         Record{{version, {{"default", {{"updateFrequency", 3600}, {"energy", energy}}}}}})});
  t.app().appConfig().download();
  t.runtime().advance(100);
  // The answer comes over a real connection, so real time has to pass as well as the app's clock.
  // Each round sleeps 5 ms and advances the app by 20 ms; after 500 rounds, at least 2.5 s, the
  // wait gives up.
  for (int i = 0; i < 500 && t.runtime().http().inFlight() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    t.runtime().advance(20);
  }
  // Proves that the new list has arrived. Without this, a failed download would leave the old cost
  // in force and the last check would pass for the wrong reason.
  ASSERT_EQ(record::path(t.app().appConfig().getAppConfig(), {"energy", "costs", "questPlay"}).size(), 4U);
  EXPECT_EQ(play::questPlayCost(t.app().appConfig(), 4), 3);
  EXPECT_EQ(play::questPlayCost(t.app().appConfig(), 5), 1) << "a size the list lacks costs the default";

  const platform::Point yes = centreOf(*puzzleSelect(t).confirmation()->buttons()[0]);
  t.tap(yes.x, yes.y);
  t.advance(2000);
  // The cost is fixed when the question opens: 5 - 1 = 4. Reading it again at the tap would take
  // the new price of 3 and leave 2.
  EXPECT_EQ(t.app().iap().getItemValue("energy"), 4) << "the question said 1";
}

}  // namespace
}  // namespace zarnick::testkit
