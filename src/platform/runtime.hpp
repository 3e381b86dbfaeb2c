// The one-thread runtime: a clock, timers, the event bus, frame listeners, the HTTP client and the
// queue of completed outside work, stepped frame by frame in one fixed order (see frame()).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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

  // Frames on demand (run() only; advance() and runFrames() run every frame). After a frame, the
  // next one runs a frame's time later when something calls for it: requestFrame(), input or
  // completions queued, HTTP in flight, a timer due by then. Otherwise the loop rests until the
  // next timer is due or the idle wait reports an outside event. Whatever animates (the tween
  // engine, a renderer settling a text) calls requestFrame() in each frame after which it still
  // has work; once nothing calls it, the loop rests.
  void requestFrame() { frameRequested_ = true; }
  [[nodiscard]] bool frameRequested() const { return frameRequested_; }
  // How the loop waits for outside events while it rests: given the longest wait in ms, returns
  // true when an event is waiting (the window's pump then reads it). Without one the loop sleeps.
  void setIdleWait(std::function<bool(int timeoutMs)> wait) { idleWait_ = std::move(wait); }
  // The longest single rest, so the loop looks round now and then even with nothing due.
  static constexpr double kMaxRestMs = 1000;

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
  // Runs until requestExit(), frames on demand (see requestFrame); on a manual clock a rest moves
  // the clock on instead of sleeping.
  void run();

  void requestExit() { exitRequested_ = true; }
  [[nodiscard]] bool exitRequested() const { return exitRequested_; }
  [[nodiscard]] std::int64_t frameCount() const { return frameCount_; }
  [[nodiscard]] ManualClock* manualClock() { return manual_; }

 private:
  void sleepUntilNextFrame(double frameStartMs);
  // When the next frame must run without an outside event, after a frame that began at frameStartMs;
  // nothing when only an outside event can call for one.
  [[nodiscard]] std::optional<double> nextFrameAtMs(double frameStartMs) const;
  // Between frames of run(): until the next frame is due or an outside event came.
  void rest(double frameStartMs);
  void sleepFor(double ms);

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
  std::function<bool(int)> idleWait_;
  bool frameRequested_ = false;
  std::int64_t frameCount_ = 0;
  // Frame times are origin + k * 1000 / 60, computed from k so that they never drift.
  double frameOriginMs_ = 0;
  std::int64_t nextFrameIndex_ = 1;
  bool exitRequested_ = false;
};

}  // namespace zarnick::platform
