// The outcome window of development builds on the sandbox store: each way of closing it is the store's
// answer for that purchase, and a purchase with a scripted outcome opens no window.
#include "economy/sandboxOutcomeWindow.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/memoryRecordFile.hpp"
#include "ui/kitFixture.hpp"

namespace zarnick::economy {
namespace {

// Joins a sandbox store to real windows: a purchase without a scripted outcome opens a window, and
// the choice made there comes back through the store's listener, which keeps the reported state.
// No transaction layer is attached, so a sale stays unfinished until the test finishes it.
class SandboxOutcomeWindowTest : public ui::KitTest {
 protected:
  SandboxOutcomeWindowTest() {
    store.init("apple", [this](const platform::StoreReport& r) { reports.push_back(r.transaction->state); });
    askSandboxOutcomesInWindows(store, windows);
    store.setCatalogue({{"coins_500", "$0.99"}, {"unlock_all", "$4.99"}});
  }
  // Taps the object's own origin converted to content coordinates, so the press takes the same
  // path as a finger on the screen.
  void press(const platform::DisplayObject& object) {
    const auto p = object.localToContent({0, 0});
    tap(p.x, p.y);
  }
  // Looks in the top window, so one must be open. Null means that no button has this label, and
  // the caller checks for that before pressing.
  platform::Button* button(const std::string& label) const {
    for (const auto& b : windows.top()->buttons()) {
      if (b->label() == label)
        return b.get();
    }
    return nullptr;
  }
  // Every text shown in the window, in order.
  std::vector<std::string> texts() const {
    std::vector<std::string> found;
    // The function is held by name so that it can call itself on each child of a group, depth
    // first, which yields the texts in child order.
    const std::function<void(const platform::DisplayObject&)> walk = [&](const platform::DisplayObject& o) {
      if (const auto* text = dynamic_cast<const platform::Text*>(&o))
        found.push_back(text->text());
      if (const auto* group = dynamic_cast<const platform::Group*>(&o)) {
        for (std::size_t i = 0; i < group->numChildren(); ++i)
          walk(*group->child(i));
      }
    };
    walk(windows.top()->window());
    return found;
  }

  ui::GraphicText graphicText{fonts, textures, t.runtime().log()};
  ui::Windows windows{stage, animation, graphicText, textures, colors, nullptr, geometry};
  testkit::MemoryRecordFile ledger;
  platform::SandboxStore store{t.runtime(), ledger.file(), "window-test-key"};
  std::vector<std::string> reports;
};

TEST_F(SandboxOutcomeWindowTest, EachWayOfClosingIsTheStoresAnswer) {
  struct Case {
    const char* how;
    std::string state;  // reported
    std::size_t unfinished;
  };
  // Buying leaves one unfinished sale because nobody finishes it here. Every other way of closing
  // leaves none, and dismissing the window without a choice counts as a cancel, not a failure.
  const std::vector<Case> cases = {
      {"buy", "purchased", 1},          {"cancel", "cancelled", 0},   {"fail", "failed", 0},
      {"close button", "cancelled", 0}, {"back key", "cancelled", 0},
  };
  for (const Case& c : cases) {
    reports.clear();
    store.purchase("coins_500");
    ASSERT_TRUE(windows.isWindowOpen()) << c.how;
    // Gives the window a second to settle, which also shows that time alone brings no answer.
    until(now() + 1000);
    const std::vector<std::string> shown = texts();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "a purchase of coins_500"), shown.end()) << c.how;
    EXPECT_TRUE(reports.empty()) << c.how << ": answered before a choice";
    const std::string how = c.how;
    if (how == "close button") {
      press(*windows.top()->closeButton());
    } else if (how == "back key") {
      windows.hideTop();
    } else {
      ASSERT_NE(button(how), nullptr) << how;
      press(*button(how));
    }
    until(now() + 1000);
    EXPECT_FALSE(windows.isWindowOpen()) << c.how;
    EXPECT_EQ(reports, std::vector<std::string>{c.state}) << c.how;
    EXPECT_EQ(store.unfinished().size(), c.unfinished) << c.how;
    // All five cases share one store. Without this the sale from "buy" would still be held during
    // "cancel", which would then count 1 instead of 0.
    for (const platform::StoreTransaction& sold : store.unfinished())
      store.finishTransaction(sold);
  }
}

TEST_F(SandboxOutcomeWindowTest, AScriptedProductIsAnsweredWithoutAWindow) {
  store.setOutcome("unlock_all", {.state = "cancelled"});
  store.purchase("unlock_all");
  // Checked before any time passes, because an unscripted purchase opens its window at once.
  EXPECT_FALSE(windows.isWindowOpen());
  until(now() + 100);
  EXPECT_EQ(reports, std::vector<std::string>{"cancelled"});
}

}  // namespace
}  // namespace zarnick::economy
