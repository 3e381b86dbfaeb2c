// The tweet window and Twitter's PIN window at a phone's and a tablet's size: every text, field and
// button stays inside the window's frame, and each is drawn to a screenshot for a look.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "online/desktopTwitterAuthorizer.hpp"
#include "support/app/testApp.hpp"
#include "ui/sceneNames.hpp"

namespace zarnick::testkit {
namespace {

struct Opener : platform::UrlOpener {
  bool opens = true;
  bool open(const std::string&) override { return opens; }
};

template <class T>
void collect(const platform::Group& group, std::vector<const platform::DisplayObject*>& found) {
  for (const auto& child : group.children()) {
    if (dynamic_cast<const T*>(child.get()) != nullptr)
      found.push_back(child.get());
    if (const auto* inner = dynamic_cast<const platform::Group*>(child.get()))
      collect<T>(*inner, found);
  }
}

// The texts and fields of a window that reach out of its frame (a wrapped text by a line wider than
// its box), each named by what it shows. Buttons are judged by their labels: their art has margins.
std::vector<std::string> outsideTheFrame(ui::WindowObject& window) {
  const platform::Group& panel = window.window();
  const platform::Bounds frame = panel.children().front()->contentBounds();
  std::vector<const platform::DisplayObject*> parts;
  collect<platform::Text>(panel, parts);
  collect<platform::TextField>(panel, parts);
  std::vector<std::string> out;
  for (const platform::DisplayObject* part : parts) {
    const auto* text = dynamic_cast<const platform::Text*>(part);
    const std::string name = text != nullptr ? text->text() : std::string("a text field");
    const platform::Bounds b = part->contentBounds();
    if (b.xMin < frame.xMin - 0.5 || b.xMax > frame.xMax + 0.5 || b.yMin < frame.yMin - 0.5 ||
        b.yMax > frame.yMax + 0.5) {
      out.push_back(name);
      continue;
    }
    if (text != nullptr && text->options().width > 0) {
      for (const std::string& line : text->lines()) {
        if (text->fonts()->measure(text->options().font, text->options().fontSize, line).width >
            text->options().width + 0.5)
          out.push_back(line);
      }
    }
  }
  return out;
}

TEST(TwitterWindows, TheTweetAndPinWindowsKeepEverythingInsideTheirFrames) {
  const std::filesystem::path dir = std::filesystem::path(ZARNICK_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(dir);
  for (const char* device : {"iphone-640x1136", "ipad-768x1024"}) {
    SCOPED_TRACE(device);
    app::Options options;
    options.device = device;
    TestApp t(options);
    t.setOnline(true);
    ASSERT_TRUE(t.open(ui::scenes::home));
    ui::Windows& windows = t.app().kit().windows;

    // The tweet of a time-trial round, as long as the results make it.
    t.app().online().twitterExperience.tweet(
        {.message = "I scored 1234 points on 12x12 puzzles playing @zarnickgame. Download free at "
                    "zarnick.invalid/get #zarnick",
         .type = "Time Score",
         .value = "1234"});
    t.advance(1000);
    ASSERT_NE(windows.top(), nullptr) << "the tweet window";
    EXPECT_EQ(outsideTheFrame(*windows.top()), std::vector<std::string>{});
    EXPECT_TRUE(t.screenshot(dir / (std::string("tweetWindow-") + device + ".png")));
    windows.hideTop();
    t.advance(1000);

    // The PIN window, with the browser opened and with the page's address to open by hand.
    for (const bool opens : {true, false}) {
      Opener opener;
      opener.opens = opens;
      online::DesktopTwitterAuthorizer pin(opener, windows, t.stage(), t.app().kit().colors);
      pin.open(
          "https://api.twitter.invalid/oauth/"
          "authorize?oauth_token=Z6eEdO8MOmk394WozF5oKyuAv855l4Mlqo7hhlSLik",
          {});
      t.advance(1000);
      ASSERT_NE(pin.window(), nullptr);
      EXPECT_EQ(outsideTheFrame(*pin.window()), std::vector<std::string>{}) << (opens ? "opened" : "by hand");
      EXPECT_TRUE(
          t.screenshot(dir / (std::string("pinWindow-") + (opens ? "" : "byHand-") + device + ".png")));
      pin.close();
      t.advance(1000);
    }
  }
}

}  // namespace
}  // namespace zarnick::testkit
