// One install of the whole game, headless on a documents folder of its own, against the local backend
// and the graph stand-in the fixture started: online from the start, logged in to the backend
// anonymously, and logged in to the social network from home's sync button. Frames run on the manual
// clock while the network answers in real time.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "screens/homeSync.hpp"
#include "server/backendHarness.hpp"
#include "support/app/testApp.hpp"
#include "support/displaySearch.hpp"
#include "ui/sceneNames.hpp"

namespace zarnick::testkit {

// Frames until done (at most `seconds` of wall time), the network's answers arriving meanwhile. The
// frames keep pace with the wall clock, so the game's own waits on the network (the sync's wait for
// the backend login) last as long as they do for a player, however slow the machine is today.
inline bool frameUntil(TestApp& t, const std::function<bool()>& done, int seconds = 20) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done() && std::chrono::steady_clock::now() < limit) {
    const auto frameEnd = std::chrono::steady_clock::now() + std::chrono::microseconds(16667);
    t.advance(platform::Runtime::kFrameMs);
    std::this_thread::sleep_until(frameEnd);
  }
  return done();
}

// Every text shown in a group, in drawing order.
inline std::vector<std::string> textsIn(const platform::Group& group) {
  std::vector<const platform::Text*> texts;
  collect(group, texts);
  std::vector<std::string> shown;
  for (const platform::Text* text : texts)
    shown.push_back(text->text());
  return shown;
}

inline bool shows(const platform::Group& group, const std::string& text) {
  const std::vector<std::string> texts = textsIn(group);
  return std::ranges::any_of(texts, [&](const std::string& s) { return s.find(text) != std::string::npos; });
}

// Whether a text of the overlay (windows, banners) holds `text`.
inline bool says(TestApp& t, const std::string& text) {
  return shows(t.stage().overlayLayer(), text);
}

// The game's options for this fixture, the social network at `social` (the graph's bare address
// plays the first account, "/as/ID" another).
inline app::Options gameOptions(const std::string& social) {
  app::Options o;
  o.backend = backendUrls().at(0).substr(0, backendUrls().at(0).size() - std::string("/1").size());
  o.social = social;
  return o;
}

struct Install {
  explicit Install(const std::string& social = graphUrl()) : t(gameOptions(social)) {
    t.setOnline(true);
    EXPECT_TRUE(frameUntil(t, [this] { return t.app().online().parse.isLoggedIn(); }))
        << "the anonymous login at start-up";
  }
  // Taps "sync" at home (the explanation seen before) and waits for the flow's end.
  void sync() {
    t.app().stats().logEvent("UI Explain Sync Popup Tapped");
    ASSERT_TRUE(t.open(ui::scenes::home));
    t.advance(1500);
    screens::HomeSync& flow = *t.app().screens().homeSync;
    flow.start();
    ASSERT_TRUE(frameUntil(t, [&flow] { return !flow.running(); }));
    t.advance(100);
  }
  TestApp t;
};

}  // namespace zarnick::testkit
