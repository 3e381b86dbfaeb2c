// A screen written on the frame, through the whole game: it opens with the chrome popping in by the
// common table, taps count only while it is active, the back button and the back key follow its
// route, and what one visit started or held (its listener, its balance bar, its board) is gone with
// the visit, so the next visit starts afresh.
#include "ui/screen.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "economy/balanceBar.hpp"
#include "economy/economyGallery.hpp"
#include "puzzle/puzzleDisplay.hpp"
#include "support/app/testApp.hpp"
#include "ui/galleryScenes.hpp"
#include "ui/templateScene.hpp"

namespace zarnick::app {
namespace {

using testkit::TestApp;

const std::string kGallery = ui::kFirstScene;

// A 4 x 4 puzzle with two clues, enough for a board to borrow pieces.
puzzle::PuzzleOptions smallPuzzle() {
  puzzle::PuzzleOptions o;
  o.widthPoints = 5;
  o.heightPoints = 5;
  puzzle::CellGrid cells = puzzle::createEmptyCells(4, 4);
  cells(1, 1) = puzzle::inside;
  cells(4, 4) = puzzle::outside;
  o.cells = cells;
  return o;
}

// The screen under test: the whole chrome, a "next" button that leads forward, a board, and a
// listener added in create.
class FrameScreen : public ui::Screen {
 public:
  static constexpr const char* kName = "frameTest";
  static constexpr ui::Motion kNextMotion{133, 150};
  static constexpr double kExitTimeMs = 450;

  FrameScreen(Frame frame, puzzle::PuzzleDisplay& boards)
      : ui::Screen(std::move(frame), values()), boards_(boards) {}

  static ui::ScreenValues values() {
    ui::ScreenValues v;
    v.returnTo = kGallery;
    v.backLabel = "main";
    v.logo = true;
    v.balanceBar = true;
    v.header = "frame";
    v.subheader = "every screen stands on it";
    v.exitTimeMs = kExitTimeMs;
    return v;
  }

  [[nodiscard]] platform::Button* next() const { return next_.get(); }
  [[nodiscard]] puzzle::PuzzleBoard* board() const { return board_.get(); }

  int builds = 0, entries = 0, leaves = 0, taps = 0, heard = 0;
  double builtAtMs = -1;

 protected:
  void build(platform::Group& view, const Record&) override {
    ++builds;
    taps = 0;
    builtAtMs = kit().stage.runtime().clock().nowMs();
    const core::ScreenGeometry& g = geometry();
    platform::ButtonOptions b;
    b.label = "next";
    b.width = 120;
    b.height = 40;
    b.onRelease = whileActive([this](platform::Button&, const platform::TouchEvent&) {
      ++taps;
      kit().storyboard.gotoScene(ui::TemplateScene::kName, {.currentScene = Record{{"direction", -1}}});
    });
    auto next = view.insert(platform::newButton(kit().stage, std::move(b)));
    next->x = g.C.x;
    next->y = g.BR.y - 40;
    next_ = next;
    addElement(next, kNextMotion);

    if (!boards_.isInitialized()) {
      boards_.initialize();
    }
    // Left to the purge, as a screen's board is: it goes with the view.
    auto board = boards_.newBoard({{}, 160, 160, {}});
    board->x = g.C.x;
    board->y = g.C.y + 60;
    view.insert(board);
    if (board->load(smallPuzzle())) {
      board->show();
    }
    board_ = board;

    visit().onEach(kit().stage.runtime().bus(), "progressChange", [this](const Record&) { ++heard; });
  }
  void entered(const Record&) override { ++entries; }
  void leaving(const Record&) override { ++leaves; }

 private:
  puzzle::PuzzleDisplay& boards_;
  platform::DisplayHandle<platform::Button> next_;
  platform::DisplayHandle<puzzle::PuzzleBoard> board_;
};

class ScreenFrameTest : public ::testing::Test {
 protected:
  ScreenFrameTest() {
    App& app = t.app();
    screen = std::make_shared<FrameScreen>(
        ui::Screen::Frame{.kit = app.kit(),
                          .sounds = &app.sounds(),
                          .balanceBar = economy::balanceBarMaker(app.coinsExperience(), app.energyUi())},
        app.boardDisplay());
    t.scenes().registerScene(FrameScreen::kName, screen);
  }

  void tapMiddle(const platform::DisplayObject* object) {
    ASSERT_NE(object, nullptr);
    const platform::Bounds box = object->contentBounds();
    t.tap((box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2);
  }
  [[nodiscard]] double now() { return t.runtime().clock().nowMs(); }
  void credit(double coins) {
    t.app().iap().consumeItem({.itemID = "coin", .value = -coins, .reason = "earn"});
  }
  [[nodiscard]] std::size_t piecesInPool() {
    platform::Group* pool = t.app().boardDisplay().poolGroup();
    return pool != nullptr ? pool->children().size() : 0;
  }

  TestApp t;
  std::shared_ptr<FrameScreen> screen;
};

// The chrome pops in by the common table, the logo only when the entry asks, and the content by
// the screen's own delays; input counts only once the screen has entered.
TEST_F(ScreenFrameTest, OpensWithTheChromePoppingInByTheTable) {
  struct Watched {
    std::string name;
    platform::DisplayHandle<> object;
    double delayMs;
    double firstSeenMs = -1;
  };
  std::vector<Watched> watched;
  platform::Subscription sampling = t.runtime().onFrame([&](const platform::FrameEvent&) {
    for (Watched& w : watched) {
      const platform::DisplayObject* object = w.object.get();
      if (w.firstSeenMs < 0 && object != nullptr && object->isVisible) {
        w.firstSeenMs = now() - screen->builtAtMs;
      }
    }
  });
  t.app().kit().storyboard.gotoScene(FrameScreen::kName);
  // The switch runs in the next frame; then the visit is built and revealing, not yet active.
  for (int i = 0; i < 10 && screen->builds == 0; ++i) {
    t.advance(1000.0 / 60);
  }
  ASSERT_EQ(screen->builds, 1);
  EXPECT_FALSE(screen->isActive) << "active before the enter delay";
  ui::BalanceBar* bar = screen->balanceBar();
  ASSERT_NE(bar, nullptr);
  watched = {{"back", screen->backButton()->shared_from_this(), 33},
             {"energy", bar->energyButton(), 50},
             {"coins", bar->coinButton(), 67},
             {"header", screen->header()->shared_from_this(), 83},
             {"subheader", screen->subheader()->shared_from_this(), 100},
             {"next", screen->next()->shared_from_this(), 133}};
  for (const Watched& w : watched) {
    EXPECT_FALSE(w.object->isVisible) << w.name << " is shown before its delay";
  }
  ASSERT_NE(screen->logo(), nullptr);
  EXPECT_TRUE(screen->logo()->isVisible) << "without the entry's logo the logo stands still";
  EXPECT_DOUBLE_EQ(screen->logo()->xScale, ui::Screen::kLogoScale);

  // A tap on the forward button before the enter does nothing.
  const platform::Bounds next = screen->next()->contentBounds();
  t.stage().injectTouch(platform::TouchPhase::began, (next.xMin + next.xMax) / 2,
                        (next.yMin + next.yMax) / 2);
  t.stage().injectTouch(platform::TouchPhase::ended, (next.xMin + next.xMax) / 2,
                        (next.yMin + next.yMax) / 2);
  EXPECT_EQ(screen->taps, 0);

  t.advance(1000);
  EXPECT_TRUE(screen->isActive);
  EXPECT_EQ(screen->entries, 1);
  const double frameMs = 1000.0 / 60;
  for (const Watched& w : watched) {
    EXPECT_GE(w.firstSeenMs, w.delayMs) << w.name;
    EXPECT_LT(w.firstSeenMs, w.delayMs + frameMs + 1) << w.name;
    EXPECT_DOUBLE_EQ(w.object->xScale, 1) << w.name << " has not grown to its scale";
  }
}

TEST_F(ScreenFrameTest, TheEntrysLogoPopsInOverASecond) {
  ASSERT_TRUE(t.open(FrameScreen::kName, Record{{"logo", true}}));
  ASSERT_NE(screen->logo(), nullptr);
  t.advance(400);
  EXPECT_NE(screen->logo()->xScale, ui::Screen::kLogoScale) << "the logo is still growing at 400 ms";
  t.advance(700);
  EXPECT_DOUBLE_EQ(screen->logo()->xScale, ui::Screen::kLogoScale);
}

// Two quick taps on the forward button start one switch: the first one's exit clears isActive.
TEST_F(ScreenFrameTest, TwoQuickTapsOnTheForwardButtonStartOneSwitch) {
  ASSERT_TRUE(t.open(FrameScreen::kName));
  t.advance(500);
  tapMiddle(screen->next());
  EXPECT_FALSE(screen->isActive);
  tapMiddle(screen->next());
  EXPECT_EQ(screen->taps, 1);
  EXPECT_EQ(screen->leaves, 1);
  t.advance(1000);
  EXPECT_TRUE(t.isShowing(ui::TemplateScene::kName));
}

// The back button and the back key lead along the route the screen wrote; the elements slide out
// by the dismiss table towards the way back, and the switch waits the screen's exit time.
TEST_F(ScreenFrameTest, BackLeadsAlongTheRouteAfterTheDismissal) {
  for (const bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "back key" : "back button");
    ASSERT_TRUE(t.open(FrameScreen::kName));
    t.advance(1000);
    const platform::ReturnRoute& route = t.scenes().returnRoute();
    ASSERT_EQ(route.returnTo, kGallery);
    ui::BalanceBar* bar = screen->balanceBar();
    ASSERT_NE(bar, nullptr);
    struct Watched {
      std::string name;
      std::shared_ptr<platform::DisplayObject> object;
      double delayMs;
      double x = 0;
    };
    std::vector<Watched> watched = {{"back", screen->backButton()->shared_from_this(), 67},
                                    {"energy", bar->energyButton(), 83},
                                    {"coins", bar->coinButton(), 100},
                                    {"header", screen->header()->shared_from_this(), 133},
                                    {"next", screen->next()->shared_from_this(), 150}};
    for (Watched& w : watched) {
      w.x = w.object->x;
    }
    const std::shared_ptr<platform::DisplayObject> subheader = screen->subheader()->shared_from_this();
    const double subheaderX = subheader->x;
    if (byKey) {
      EXPECT_TRUE(t.key("back"));
    } else {
      tapMiddle(screen->backButton());
    }
    ASSERT_EQ(screen->leaves, byKey ? 2 : 1);
    const double left = now();
    EXPECT_DOUBLE_EQ(screen->exitSceneTransitionTime, FrameScreen::kExitTimeMs);
    EXPECT_TRUE(t.key("back")) << "the back key is taken during the dismissal";
    // Every element stands until its delay and then slides a screen's width to the right, the way
    // back, all of it before the switch.
    std::map<std::string, double> firstMovedMs;
    while (now() - left < FrameScreen::kExitTimeMs - 10) {
      t.advance(1000.0 / 60);
      for (const Watched& w : watched) {
        if (!firstMovedMs.contains(w.name) && w.object->x != w.x) {
          firstMovedMs[w.name] = now() - left;
        }
      }
    }
    for (const Watched& w : watched) {
      ASSERT_TRUE(firstMovedMs.contains(w.name)) << w.name << " stayed";
      EXPECT_GE(firstMovedMs[w.name], w.delayMs) << w.name;
      EXPECT_LT(firstMovedMs[w.name], w.delayMs + 2 * 1000.0 / 60) << w.name;
      EXPECT_NEAR(w.object->x - w.x, t.app().geometry().W, 0.01) << w.name;
    }
    EXPECT_EQ(subheader->x, subheaderX) << "the subheader's dismissal is the screen's to give";
    EXPECT_TRUE(t.scenes().isCreated(FrameScreen::kName)) << "switched before the exit time";
    t.advance(100);
    EXPECT_TRUE(t.isShowing(kGallery));
  }
}

// What a visit started or held ends at its exit: the listener added in create, the balance bar
// (which stops following the balances, and whose widgets no longer open anything), the delayed
// steps. The next visit builds everything afresh.
TEST_F(ScreenFrameTest, TheVisitsBarAndListenersEndAtExitAndTheNextVisitIsFresh) {
  ASSERT_TRUE(t.open(FrameScreen::kName));
  t.advance(1000);
  tapMiddle(screen->next());  // counted, and the switch begins
  ASSERT_EQ(screen->taps, 1);
  ASSERT_EQ(screen->leaves, 1);
  EXPECT_EQ(screen->balanceBar(), nullptr) << "the bar outlived the visit's exit";

  // The bar's widgets are still in the view, sliding out: they follow nothing now.
  platform::Group* view = t.scenes().view(FrameScreen::kName);
  ASSERT_NE(view, nullptr);
  const platform::Button* coinWidget = nullptr;
  for (const auto& child : view->children()) {
    if (record::text(child->userData, "id") == "buttonCoins") {
      coinWidget = dynamic_cast<const platform::Button*>(child.get());
    }
  }
  ASSERT_NE(coinWidget, nullptr);
  const std::string shown = economy::shownText(*coinWidget);
  credit(500);
  t.runtime().bus().dispatch(Record{{"name", "progressChange"}});
  t.advance(100);
  EXPECT_EQ(economy::shownText(*coinWidget), shown)
      << "the leaving screen's coin button followed the balance";
  EXPECT_EQ(screen->heard, 0) << "a listener of the leaving screen ran";

  t.advance(1000);
  ASSERT_TRUE(t.isShowing(ui::TemplateScene::kName));
  EXPECT_FALSE(t.scenes().isCreated(FrameScreen::kName));
  EXPECT_EQ(screen->next(), nullptr) << "the items of a purged visit are gone";
  EXPECT_EQ(screen->board(), nullptr) << "the board outlived its view";

  // The second visit: built anew, one listener, a bar that shows the balance of now.
  ASSERT_TRUE(t.open(FrameScreen::kName));
  EXPECT_EQ(screen->builds, 2);
  EXPECT_EQ(screen->taps, 0);
  ASSERT_NE(screen->balanceBar(), nullptr);
  t.advance(500);
  const double balance = t.app().iap().getItemValue("coin").value_or(0);
  EXPECT_EQ(economy::shownText(*screen->balanceBar()->coinButton()),
            economy::CoinsExperience::labelText(balance));
  t.runtime().bus().dispatch(Record{{"name", "progressChange"}});
  EXPECT_EQ(screen->heard, 1) << "one listener a visit";
}

// The board goes with the visit's view and gives back every piece it borrowed: the shared pool is
// full again after the purge, and the next visit's board borrows as many as the first.
TEST_F(ScreenFrameTest, TheVisitsBoardGoesWithItsViewAndThePoolIsFullAgain) {
  ASSERT_TRUE(t.open(FrameScreen::kName));
  t.advance(1000);
  constexpr auto kFull = static_cast<std::size_t>(
      puzzle::PuzzleDisplay::kSlots * puzzle::PuzzleDisplay::kSlots * puzzle::PuzzleDisplay::kPiecesPerSlot);
  ASSERT_NE(screen->board(), nullptr);
  const std::size_t borrowed = screen->board()->borrowedPieces();
  ASSERT_GT(borrowed, 0U);
  EXPECT_EQ(piecesInPool() + borrowed, kFull);

  tapMiddle(screen->next());
  t.advance(1000);
  ASSERT_TRUE(t.isShowing(ui::TemplateScene::kName));
  ASSERT_FALSE(t.scenes().isCreated(FrameScreen::kName));
  EXPECT_EQ(screen->board(), nullptr);
  EXPECT_EQ(piecesInPool(), kFull) << "the board that went with its view kept pieces of the pool";

  ASSERT_TRUE(t.open(FrameScreen::kName));
  t.advance(1000);
  ASSERT_NE(screen->board(), nullptr);
  EXPECT_EQ(screen->board()->borrowedPieces(), borrowed) << "the second visit's board is short of pieces";
  EXPECT_EQ(piecesInPool() + borrowed, kFull);
}

}  // namespace
}  // namespace zarnick::app
