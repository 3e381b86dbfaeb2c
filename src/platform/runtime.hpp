// The one-thread runtime: a clock, timers, the event bus, frame listeners, the HTTP client and the
// queue of completed outside work, stepped frame by frame in one fixed order (see frame()).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.hpp"
#include "platform/eventBus.hpp"
#include "platform/guard.hpp"
#include "platform/http.hpp"
#include "platform/log.hpp"
#include "platform/timers.hpp"

namespace zarnick::platform {

struct FrameEvent {
  std::int64_t frame = 0;  // 1 for the first frame
  double timeMs = 0;
};

class Runtime {
 public:
  static constexpr double kFrameMs = 1000.0 / 60.0;

  // The runtime keeps the clock; a ManualClock makes advance() available.
  Runtime(std::unique_ptr<Clock> clock, Log log = Log());
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  [[nodiscard]] const Clock& clock() const { return *clock_; }
  [[nodiscard]] const Log& log() const { return log_; }
  Log& log() { return log_; }
  Guard& guard() { return guard_; }
  Timers& timers() { return timers_; }
  EventBus& bus() { return bus_; }
  HttpClient& http() { return http_; }

  // Per-frame listeners (the tween engine is one), called in registration order.
  [[nodiscard]] Subscription onFrame(std::function<void(const FrameEvent&)> listener);

  // Input: queued now, delivered at the start of the next frame.
  void postInput(std::function<void()> deliver);
  // Completed outside work (store, SDK stand-ins): delivered after the frame listeners of the next frame;
  // dropped unrun when it has an owner that has expired by then.
  void post(std::function<void()> completion, Owner owner = {});
  // Where input comes from (the window's event pump) and how a frame is shown.
  void setInputSource(std::function<void()> pump) { inputSource_ = std::move(pump); }
  void setRenderer(std::function<void()> render) { renderer_ = std::move(render); }

  // Lifecycle: "system" events of type applicationStart, applicationSuspend, applicationResume and
  // applicationExit on the bus. start() queues applicationStart for the first frame.
  void start();
  void dispatchSystem(std::string_view type);
  // The "key" event (keyName, phase); true when a listener handled it.
  bool dispatchKey(std::string_view keyName, std::string_view phase);

  // One frame: input -> due timers -> frame listeners -> completed outside work -> render.
  void frame();
  // Manual clock only: runs whole frames of kFrameMs covering ms, then sets the clock to the end.
  void advance(double ms);
  // Runs n frames paced by the real clock (or back to back on a manual clock).
  void runFrames(std::int64_t n);
  // Runs until requestExit(); paced by the real clock.
  void run();

  void requestExit() { exitRequested_ = true; }
  [[nodiscard]] bool exitRequested() const { return exitRequested_; }
  [[nodiscard]] std::int64_t frameCount() const { return frameCount_; }
  [[nodiscard]] ManualClock* manualClock() { return manual_; }

 private:
  void sleepUntilNextFrame(double frameStartMs);

  std::unique_ptr<Clock> clock_;
  ManualClock* manual_ = nullptr;
  Log log_;
  Guard guard_;
  Timers timers_;
  EventBus bus_;
  HttpClient http_;

  struct FrameListener {
    std::uint64_t id;
    std::function<void(const FrameEvent&)> fn;
    bool active = true;
  };
  std::shared_ptr<std::vector<std::shared_ptr<FrameListener>>> frameListeners_;
  std::uint64_t nextListenerId_ = 1;

  std::vector<std::function<void()>> inputQueue_;
  struct Completion {
    std::function<void()> fn;
    Owner owner;
  };
  std::vector<Completion> completions_;
  std::function<void()> inputSource_;
  std::function<void()> renderer_;
  std::int64_t frameCount_ = 0;
  // Frame times are origin + k * 1000 / 60, computed from k so that they never drift.
  double frameOriginMs_ = 0;
  std::int64_t nextFrameIndex_ = 1;
  bool exitRequested_ = false;
};

}  // namespace zarnick::platform
