// The username window in the game: the field shows the current name and keeps at most 16 bytes,
// "ok" stores the trimmed text, the close button and the back key keep the old name, and the window
// reports itself and calls back once it has closed.
#include "online/usernameExperience.hpp"

#include <gtest/gtest.h>

#include "support/app/testApp.hpp"

namespace zarnick::testkit {
namespace {

// Opens the username window and records its reports in order. `events` is the last member and so
// goes first on destruction, before the list its handler fills.
struct Dialog {
  explicit Dialog(TestApp& t) : t(t) {
    events = t.runtime().bus().onEach("ui", [this](const Record& e) {
      if (record::text(e, "element") == "Change Username") {
        // An event without parameters is stored by its name alone, such as "display"; one with
        // parameters gets their JSON after a space.
        heard.push_back(record::text(e, "event") +
                        (e.contains("params") ? " " + record::encode(e["params"]) : std::string()));
      }
    });
  }
  void open() {
    window = t.app().online().usernameExperience.showDialog(
        {.title = "leaderboard username", .onComplete = [this] { ++completed; }});
    // Waits for the window to finish opening, since field() finds the text field only through the
    // keyboard focus.
    t.advance(1500);
  }
  platform::TextField* field() const { return dynamic_cast<platform::TextField*>(t.stage().keyboardFocus()); }
  void tapOk() {
    ASSERT_FALSE(window->buttons().empty());
    // "ok" is taken to be the last of the window's buttons.
    const platform::Point at = window->buttons().back()->localToContent({0, 0});
    t.tap(at.x, at.y);
    t.advance(1500);
  }
  TestApp& t;
  std::shared_ptr<ui::WindowObject> window;
  std::vector<std::string> heard;
  int completed = 0;
  platform::Subscription events;
};

TEST(UsernameAppTest, OkStoresTheTrimmedNameCutTo16Bytes) {
  TestApp t;
  online::UserInfoManager& profile = t.app().online().userInfoManager;
  profile.set({{"screenName", "Old"}});
  Dialog d(t);
  d.open();
  ASSERT_NE(d.field(), nullptr) << "the field has the keyboard";
  EXPECT_EQ(d.field()->text(), "Old");
  // Empties the field first, as typed text is added to what is there.
  d.field()->setText("");
  d.field()->keyboardText("  abcdefghijklmnopqrst");
  // The input is 2 spaces and 20 letters, 22 bytes. The limit counts the spaces, so 14 letters
  // remain, and trimming on "ok" then stores just those 14.
  EXPECT_EQ(d.field()->text(), "  abcdefghijklmn") << "cut back to 16 bytes as it is typed";
  d.tapOk();
  EXPECT_EQ(record::text(profile.get(), "screenName"), "abcdefghijklmn");
  EXPECT_EQ(d.heard, (std::vector<std::string>{"display", R"(close {"Edited":true})"}));
  EXPECT_EQ(d.completed, 1);
  EXPECT_EQ(t.stage().keyboardFocus(), nullptr);
}

TEST(UsernameAppTest, OkWithAnEmptyFieldAndNoNameBeforeCountsAsEdited) {
  TestApp t;
  Dialog d(t);
  d.open();
  ASSERT_NE(d.field(), nullptr);
  EXPECT_EQ(d.field()->text(), "");
  d.tapOk();
  // An empty name is stored as text, not left missing, which is why this counts as an edit.
  EXPECT_EQ(t.app().online().userInfoManager.get()["screenName"], "");
  EXPECT_EQ(d.heard.back(), R"(close {"Edited":true})");
}

TEST(UsernameAppTest, TheBackKeyAndTheCloseButtonKeepTheOldName) {
  for (const bool back : {true, false}) {
    SCOPED_TRACE(back ? "back key" : "close button");
    TestApp t;
    online::UserInfoManager& profile = t.app().online().userInfoManager;
    profile.set({{"screenName", "Kept"}});
    Dialog d(t);
    d.open();
    ASSERT_NE(d.field(), nullptr);
    // Changes the field so that closing has something to discard.
    d.field()->keyboardText("zz");
    if (back) {
      t.key("back");
    } else {
      ASSERT_NE(d.window->closeButton(), nullptr);
      const platform::Point at = d.window->closeButton()->localToContent({0, 0});
      t.tap(at.x, at.y);
    }
    t.advance(1500);
    EXPECT_EQ(record::text(profile.get(), "screenName"), "Kept");
    EXPECT_EQ(d.heard.back(), R"(close {"Edited":false})");
    EXPECT_EQ(d.completed, 1);
  }
}

// The accented letter takes two bytes. Sixteen plain letters fit; nine accented ones are 18 bytes
// and lose one. An "a" with eight of them is 17 bytes, where a cut at 16 would halve the last, so
// 15 bytes are kept.
TEST(UsernameAppTest, TheCutNeverSplitsACharacter) {
  const struct {
    std::string text, kept;
  } cases[] = {
      {"abcdefghijklmnop", "abcdefghijklmnop"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
      {"a\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
       "a\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(online::UsernameExperience::cutToLimit(c.text), c.kept) << c.text;
  }
}

}  // namespace
}  // namespace zarnick::testkit
