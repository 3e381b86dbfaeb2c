// Picking the colour scheme: the reload rebuilds the picking screen in the new colours with nothing
// carried moving and no frame without the screen's elements, posts no scene events and skips the
// reveal; the list's back button reports the pick and options shows it; the first-run offer's
// "done" rules, its count of reloads and the schemes seen.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/servedConfig.hpp"
#include "screens/settingsScene.hpp"
#include "screens/skinSelectScenes.hpp"
#include "support/app/testApp.hpp"
#include "support/httpServer.hpp"
#include "ui/colors.hpp"
#include "ui/sceneNames.hpp"

namespace zarnick::testkit {
namespace {

using screens::SkinPicker;
using screens::SkinSelectInitialOfferScene;
using screens::SkinSelectScene;

// Passes on whether an object is really shown: its own flag and those of all its ancestors. A
// visible text in a hidden group is reported as false. Hidden branches are still walked, parents
// before children.
void walk(const platform::DisplayObject& o, bool shown,
          const std::function<void(const platform::DisplayObject&, bool)>& fn) {
  const bool visible = shown && o.isVisible;
  fn(o, visible);
  if (const auto* g = dynamic_cast<const platform::Group*>(&o)) {
    for (const auto& child : g->children()) {
      walk(*child, visible, fn);
    }
  }
}

struct SkinFixture {
  // Scene events are logged as event and scene name, options events as option and Skin parameter,
  // in two separate lists. A test can thus demand silence from one while checking the other.
  SkinFixture() {
    sceneEvents = t.runtime().bus().onEach("scene", [this](const Record& e) {
      sceneLog.push_back(record::text(e, "event") + " " + record::text(e, "sceneName"));
    });
    options = t.runtime().bus().onEach("options", [this](const Record& e) {
      reported.push_back(record::text(e, "option") + " " + record::text(record::get(e, "params"), "Skin"));
    });
  }
  // Gives null when the scene is of another class. Tests call it again after a pick instead of
  // relying on a pointer taken before the reload.
  template <class S>
  S* scene(const char* name) {
    return dynamic_cast<S*>(t.scenes().scene(name));
  }
  void tap(const platform::DisplayObject* object) {
    ASSERT_NE(object, nullptr);
    const platform::Bounds box = object->contentBounds();
    t.tap((box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2);
  }
  // Where every drawn text of the stage is, by its words (content units, the centre).
  std::multimap<std::string, platform::Point> drawnTexts() {
    // A multimap, because the same words may be drawn in more than one place.
    std::multimap<std::string, platform::Point> out;
    walk(t.stage().root(), true, [&](const platform::DisplayObject& o, bool visible) {
      const auto* text = dynamic_cast<const platform::Text*>(&o);
      // Texts still scaling up are left out, as are empty ones. Only the text's own scale is
      // tested, not that of a group holding it.
      if (text != nullptr && visible && !text->text().empty() && o.xScale > 0.99) {
        const platform::Bounds b = o.contentBounds();
        out.emplace(text->text(), platform::Point{(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2});
      }
    });
    return out;
  }
  // The name of a scheme other than the active one.
  std::string otherScheme() {
    // The first in list order that is not active, or an empty string when there is no other.
    for (const std::string& id : t.app().skins().getSkinsAsArray()) {
      if (id != t.app().skins().getActiveSkin()) {
        return id;
      }
    }
    return {};
  }
  // The id must be a known scheme, since the data is used without a check.
  std::string nameOf(const std::string& id) { return t.app().skins().getSkinData(id)->name; }

  TestApp t;
  std::vector<std::string> sceneLog;
  std::vector<std::string> reported;
  platform::Subscription sceneEvents, options;
};

TEST(SkinSelect, APickRebuildsTheListInTheNewSchemeWithEverythingInPlaceOnEveryFrame) {
  SkinFixture f;
  ASSERT_TRUE(f.t.open(ui::scenes::skinSelect));
  f.t.advance(1500);
  auto* list = f.scene<SkinSelectScene>(ui::scenes::skinSelect);
  const std::vector<std::string> ids = f.t.app().skins().getSkinsAsArray();
  // names() and ids are matched by index from here on: the button at position i stands for the
  // scheme ids[i]. Different sizes would make every later lookup meaningless.
  ASSERT_EQ(list->names().size(), ids.size());
  // Taken once the reveal is over, so the positions are final and no text is missed for being
  // small.
  const std::multimap<std::string, platform::Point> before = f.drawnTexts();
  const std::string picked = f.otherScheme();
  // Opening the screen may have logged scene events; clearing the list leaves only what the reload
  // posts.
  f.sceneLog.clear();
  f.tap(list->names().at(std::find(ids.begin(), ids.end(), picked) - ids.begin()));
  // Every frame until the rebuild shows every text of the screen where it was.
  for (int frame = 0; frame < 12; ++frame) {
    SCOPED_TRACE(frame);
    // Sampled before the frame is advanced, so the first round sees the stage directly after the
    // tap and the later ones follow frame by frame through the rebuild.
    const std::multimap<std::string, platform::Point> now = f.drawnTexts();
    for (const auto& [words, at] : before) {
      // Among the texts with the same words, one within half a unit on both axes is enough: from x
      // 100, 100.4 counts as in place and 100.6 as moved. Texts that were not there before are not
      // looked at.
      const auto [first, last] = now.equal_range(words);
      ASSERT_NE(first, last) << words << " is missing";
      bool same = false;
      for (auto it = first; it != last; ++it) {
        same = same || (std::abs(it->second.x - at.x) < 0.5 && std::abs(it->second.y - at.y) < 0.5);
      }
      EXPECT_TRUE(same) << words << " moved";
    }
    f.t.advance(platform::Runtime::kFrameMs);
  }
  ASSERT_TRUE(f.t.isShowing(ui::scenes::skinSelect));
  EXPECT_EQ(f.t.app().skins().getActiveSkin(), picked);
  EXPECT_EQ(f.t.app().core().settings.get("skin"), Record(picked));
  EXPECT_TRUE(f.sceneLog.empty()) << "no scene event for the two switches";
  // Fetched again because the earlier pointer was taken before the rebuild.
  list = f.scene<SkinSelectScene>(ui::scenes::skinSelect);
  EXPECT_TRUE(list->carried().empty()) << "the carried elements are gone once rebuilt";
  // The rebuilt list in the new colours: the picked name in the header colour, the background too.
  const ui::Colors colors(f.t.app().skins());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const platform::Color label = list->names()[i]->labelText()->fill;
    // The colours were read after the pick, so they are the new scheme's. Just the picked name has
    // the header colour, which also shows that the marking moved along with the choice.
    EXPECT_EQ(label, ids[i] == picked ? colors.header().normal : colors.subheader().normal) << ids[i];
    EXPECT_TRUE(list->names()[i]->isVisible);
    // No time is allowed for a reveal beyond the twelve frames above, so full size here means that
    // the names did not pop in again.
    EXPECT_NEAR(list->names()[i]->xScale, 1, 1e-9) << "no reveal after a reload";
  }
  EXPECT_EQ(list->header()->fill, colors.header().normal);

  // The back button reports the scheme and options names it.
  f.tap(list->backButton());
  f.t.advance(1500);
  // A single entry: the pick itself reports nothing, and the back button reports the scheme's id.
  // The options row checked below shows its name instead.
  EXPECT_EQ(f.reported, std::vector<std::string>{"Colors " + picked});
  ASSERT_TRUE(f.t.isShowing(ui::scenes::settingsSelect));
  EXPECT_EQ(f.scene<screens::SettingsScene>(ui::scenes::settingsSelect)->row("colors")->label(),
            f.nameOf(picked));
}

// The key is pressed straight after opening, before any reveal time has passed. It ends at the
// options like the back button, but must leave the report list empty.
TEST(SkinSelect, TheBackKeyTakesTheListsRouteWithoutTheEvent) {
  SkinFixture f;
  ASSERT_TRUE(f.t.open(ui::scenes::skinSelect));
  EXPECT_TRUE(f.t.key("back"));
  f.t.advance(1500);
  EXPECT_TRUE(f.t.isShowing(ui::scenes::settingsSelect));
  EXPECT_TRUE(f.reported.empty());
}

TEST(SkinSelect, ThePickedSchemeIsStoredForTheNextStart) {
  SkinFixture f;
  ASSERT_TRUE(f.t.open(ui::scenes::skinSelect));
  f.t.advance(1500);
  const std::string picked = f.otherScheme();
  const auto ids = f.t.app().skins().getSkinsAsArray();
  f.tap(f.scene<SkinSelectScene>(ui::scenes::skinSelect)
            ->names()
            .at(std::find(ids.begin(), ids.end(), picked) - ids.begin()));
  f.t.advance(200);
  // Read back from the file while the list is still open, so the pick alone must have saved it,
  // without the back button.
  const core::LoadResult saved = f.t.app().core().storage.load({"settings.txt"});
  EXPECT_EQ(record::get(saved.value, "skin"), Record(picked));
}

// The offer from the first visit on: when "done" shows, with the two configuration switches.
TEST(SkinSelectInitialOffer, DoneIsOfferedByTheRules) {
  struct Case {
    bool canSkip;
    // After 0, 1 and 2 picks: visible at once (before any pop-in), and visible 300 ms later.
    std::vector<std::pair<bool, bool>> done;
  };
  // When skipping is allowed, "done" pops in on the first visit and is there at once after any
  // pick. Otherwise it is absent at first, pops in after one pick and is there at once after two.
  for (const Case& c : {Case{true, {{false, true}, {true, true}, {true, true}}},
                        Case{false, {{false, false}, {false, true}, {true, true}}}}) {
    SCOPED_TRACE(c.canSkip ? "may skip at once" : "must pick first");
    SkinFixture f;
    HttpServer server;
    // Served before the offer opens, so that its first build already follows the switch. If the
    // configuration was not accepted the case stops, as it would be testing other rules.
    ASSERT_TRUE(
        serveConfig(f.t, server, {{"ui", {{"onboarding", {{"canSkipSkinsImmediately", c.canSkip}}}}}}));
    ASSERT_TRUE(f.t.open(ui::scenes::skinSelectInitialOffer));
    // At the top of each round picks is the number of picks already made, which reloadCount must
    // equal. The round ends with the next pick, and 100 ms for the rebuild that the following
    // round examines.
    for (std::size_t picks = 0; picks < c.done.size(); ++picks) {
      SCOPED_TRACE(picks);
      auto* offer = f.scene<SkinSelectInitialOfferScene>(ui::scenes::skinSelectInitialOffer);
      ASSERT_NE(offer, nullptr);
      EXPECT_EQ(offer->reloadCount(), static_cast<int>(picks));
      // A button starting its pop-in can be visible while still small, so "at once" also asks for
      // full scale. The later check needs the flag alone.
      EXPECT_EQ(offer->doneButton()->isVisible && offer->doneButton()->xScale > 0.99, c.done[picks].first);
      f.t.advance(1000);
      EXPECT_EQ(offer->doneButton()->isVisible, c.done[picks].second);
      // The remainder keeps the index in range: with two schemes the rounds tap names 0, 1 and 0.
      f.tap(offer->names().at(picks % offer->names().size()));
      f.t.advance(100);
    }
  }
}

TEST(SkinSelectInitialOffer, TheSchemesSeenHoldEachOnceStartingWithTheOneActiveFirst) {
  SkinFixture f;
  core::Stats& stats = f.t.app().stats();
  const std::vector<std::string> ids = f.t.app().skins().getSkinsAsArray();
  // Two schemes besides the active one are needed. The expected lists also rely on the active one
  // being neither ids[1] nor ids[2], or an entry would be repeated in them.
  ASSERT_GE(ids.size(), 3U);
  const std::string first = f.t.app().skins().getActiveSkin();
  ASSERT_TRUE(f.t.open(ui::scenes::skinSelectInitialOffer));
  f.t.advance(1000);
  // Looks the offer up at each pick, since the previous pick has rebuilt it, and then gives the
  // new reload time to finish.
  auto pick = [&](const std::string& id) {
    auto* offer = f.scene<SkinSelectInitialOfferScene>(ui::scenes::skinSelectInitialOffer);
    f.tap(offer->names().at(std::find(ids.begin(), ids.end(), id) - ids.begin()));
    f.t.advance(100);
  };
  pick(first);  // the active one: it reloads too (the default configuration)
  EXPECT_EQ(stats.getProperty(SkinSelectInitialOfferScene::kSeen), Record::array({first}));
  EXPECT_EQ(f.scene<SkinSelectInitialOfferScene>(ui::scenes::skinSelectInitialOffer)->reloadCount(), 1);
  pick(ids[2]);
  pick(ids[1]);
  pick(ids[2]);
  // Four picks leave three entries, in the order first seen: the second pick of ids[2] adds
  // nothing and does not move it, yet it does become the active scheme again.
  EXPECT_EQ(stats.getProperty(SkinSelectInitialOfferScene::kSeen), Record::array({first, ids[2], ids[1]}));
  EXPECT_EQ(f.t.app().skins().getActiveSkin(), ids[2]);
  // "done" reports the scheme, goes home and counts the offer left.
  auto* offer = f.scene<SkinSelectInitialOfferScene>(ui::scenes::skinSelectInitialOffer);
  EXPECT_FALSE(stats.eventDidOccur("Scene Exited skinSelectInitialOffer")) << "reloads post no exit";
  f.tap(offer->doneButton());
  f.t.advance(1500);
  EXPECT_TRUE(f.t.isShowing(ui::scenes::home));
  // None of the four picks was reported; the one entry comes from "done" and carries the scheme
  // active at that moment.
  EXPECT_EQ(f.reported, std::vector<std::string>{"Colors " + ids[2]});
  EXPECT_TRUE(stats.eventDidOccur("Scene Exited skinSelectInitialOffer"));
}

TEST(SkinSelectInitialOffer, TheActiveSchemeIgnoredWhenItMayNotBeTappedAgain) {
  SkinFixture f;
  HttpServer server;
  ASSERT_TRUE(serveConfig(f.t, server, {{"ui", {{"onboarding", {{"canTapSameSkin", false}}}}}}));
  ASSERT_TRUE(f.t.open(ui::scenes::skinSelectInitialOffer));
  f.t.advance(1000);
  auto* offer = f.scene<SkinSelectInitialOfferScene>(ui::scenes::skinSelectInitialOffer);
  const auto ids = f.t.app().skins().getSkinsAsArray();
  const std::string active = f.t.app().skins().getActiveSkin();
  f.tap(offer->names().at(std::find(ids.begin(), ids.end(), active) - ids.begin()));
  // Twice the time the other offer tests give a reload, so one that was wrongly started would show
  // in the count.
  f.t.advance(200);
  EXPECT_EQ(f.scene<SkinSelectInitialOfferScene>(ui::scenes::skinSelectInitialOffer)->reloadCount(), 0);
  // Still nothing: opening the offer does not record the active scheme by itself, and the ignored
  // tap must not do so either.
  EXPECT_TRUE(record::isNothing(f.t.app().stats().getProperty(SkinSelectInitialOfferScene::kSeen)));
}

}  // namespace
}  // namespace zarnick::testkit
