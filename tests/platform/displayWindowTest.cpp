// The window's event pump, driven by events pushed into SDL's queue on its offscreen driver: the
// mouse as the one finger, a touch cancelled when the window loses the focus or is minimised, and
// an expose redrawing a frame that did not change.
#include <gtest/gtest.h>

#include <SDL.h>

// g++ says __SANITIZE_ADDRESS__, clang answers __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define ZARNICK_WITH_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZARNICK_WITH_LSAN 1
#endif
#endif
#if defined(ZARNICK_WITH_LSAN)
#include <sanitizer/lsan_interface.h>
#endif

#include <functional>
#include <string>
#include <vector>

#include "displayFixture.hpp"
#include "platform/sdlWindow.hpp"

namespace zarnick::platform {
namespace {

class WindowTest : public StageTest {
 protected:
  std::unique_ptr<Display> display;
  std::vector<std::string> heard;  // phase and content point of every touch on the backdrop
  std::vector<std::string> system;

  void SetUp() override {
    std::string error;
#if defined(ZARNICK_WITH_LSAN)
    // SDL's video drivers load libraries and unload them again when the window closes; what those
    // keep until then (and the sanitizer's own notes of them) shows as leaks of unknown modules that
    // are not this program's. Leak checks stay off while a window is open; the other checks stay on.
    __lsan_disable();
#endif
    display = Display::openWindow(testScreen(), "test", t.runtime().log(), error);
    ASSERT_TRUE(display) << error;
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    auto backdrop = stage.sceneLayer().insert(newRect(320, 480));
    backdrop->x = 160;
    backdrop->y = 240;
    backdrop->addTouchListener([this](const TouchEvent& e) {
      heard.push_back(std::string(phaseName(e.phase)) + " " + std::to_string(static_cast<int>(e.x)) + "," +
                      std::to_string(static_cast<int>(e.y)));
      return true;
    });
    systemEvents = t.bus().onEach("system", [this](const Record& e) { system.push_back(e["type"]); });
  }

  // The window is the persona's size (it fits the offscreen driver's desktop), so window points are
  // content points.
  static SDL_Point windowPoint(double x, double y) {
    return {static_cast<int>(x), static_cast<int>(y)};
  }

 public:
  static void push(SDL_Event e) {
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  void button(Uint32 type, double x, double y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    const SDL_Point w = windowPoint(x, y);
    e.button.x = w.x;
    e.button.y = w.y;
    push(e);
  }
  void motion(double x, double y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    const SDL_Point w = windowPoint(x, y);
    e.motion.x = w.x;
    e.motion.y = w.y;
    e.motion.state = SDL_BUTTON_LMASK;
    push(e);
  }
  static void window(SDL_WindowEventID what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    push(e);
  }
  void pump() {
    display->pumpEvents(stage, t.runtime());
  }

  void TearDown() override {
    display.reset();
#if defined(ZARNICK_WITH_LSAN)
    __lsan_enable();
#endif
  }

 protected:
  Subscription systemEvents;
};

TEST_F(WindowTest, ATouchInProgressIsCancelledWhenTheWindowLosesTheFocusOrIsMinimised) {
  struct Case {
    std::string name;
    std::function<void(WindowTest&)> events;
    std::vector<std::string> heard;
    std::vector<std::string> system;
  };
  const std::vector<Case> cases = {
      {"pressed, dragged and released",
       [](WindowTest& w) {
         w.button(SDL_MOUSEBUTTONDOWN, 100, 100);
         w.motion(120, 140);
         w.button(SDL_MOUSEBUTTONUP, 120, 140);
       },
       {"began 100,100", "moved 120,140", "ended 120,140"},
       {}},
      {"the focus lost while dragging",
       [](WindowTest& w) {
         w.button(SDL_MOUSEBUTTONDOWN, 100, 100);
         w.motion(130, 110);
         window(SDL_WINDOWEVENT_FOCUS_LOST);
         w.motion(150, 110);
         w.button(SDL_MOUSEBUTTONUP, 150, 110);
       },
       {"began 100,100", "moved 130,110", "cancelled 130,110"},
       {}},
      {"minimised with the button held",
       [](WindowTest& w) {
         w.button(SDL_MOUSEBUTTONDOWN, 60, 300);
         window(SDL_WINDOWEVENT_MINIMIZED);
         w.button(SDL_MOUSEBUTTONUP, 60, 300);
       },
       {"began 60,300", "cancelled 60,300"},
       {"applicationSuspend"}},
      {"the focus lost with no button held", [](WindowTest&) { window(SDL_WINDOWEVENT_FOCUS_LOST); }, {}, {}},
      {"after a cancel the next press is a new touch",
       [](WindowTest& w) {
         w.button(SDL_MOUSEBUTTONDOWN, 100, 100);
         window(SDL_WINDOWEVENT_FOCUS_LOST);
         window(SDL_WINDOWEVENT_FOCUS_GAINED);
         w.button(SDL_MOUSEBUTTONDOWN, 200, 200);
         w.button(SDL_MOUSEBUTTONUP, 200, 200);
       },
       {"began 100,100", "cancelled 100,100", "began 200,200", "ended 200,200"},
       {}},
  };
  for (const Case& c : cases) {
    heard.clear();
    system.clear();
    c.events(*this);
    pump();
    EXPECT_EQ(heard, c.heard) << c.name;
    EXPECT_EQ(system, c.system) << c.name;
    window(SDL_WINDOWEVENT_RESTORED);
    pump();
  }
}

TEST_F(WindowTest, AnUnchangedFrameIsDrawnAgainOnlyAfterAnExposeOrResize) {
  struct Case {
    SDL_WindowEventID event;
    bool drawn;
  };
  ASSERT_TRUE(display->present(stage));
  for (const Case c : std::vector<Case>{{SDL_WINDOWEVENT_MOVED, false},
                                        {SDL_WINDOWEVENT_EXPOSED, true},
                                        {SDL_WINDOWEVENT_FOCUS_GAINED, false},
                                        {SDL_WINDOWEVENT_SIZE_CHANGED, true}}) {
    EXPECT_FALSE(display->present(stage)) << c.event << ": nothing changed";
    window(c.event);
    pump();
    EXPECT_EQ(display->present(stage), c.drawn) << c.event;
  }
}

TEST_F(WindowTest, TheIdleWaitSeesAWaitingEventWithoutTakingIt) {
  EXPECT_FALSE(display->waitForEvent(1)) << "nothing waits";
  button(SDL_MOUSEBUTTONDOWN, 10, 20);
  EXPECT_TRUE(display->waitForEvent(1000));
  pump();
  EXPECT_EQ(heard, std::vector<std::string>{"began 10,20"}) << "the pump still gets the event";
}

}  // namespace
}  // namespace zarnick::platform
