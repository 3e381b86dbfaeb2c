#include "platform/runtime.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace zarnick::platform {

Runtime::Runtime(std::unique_ptr<Clock> clock, Log log)
    : clock_(std::move(clock)),
      manual_(dynamic_cast<ManualClock*>(clock_.get())),
      log_(std::move(log)),
      guard_(log_),
      timers_(*clock_, guard_),
      bus_(guard_),
      http_(guard_),
      frameListeners_(std::make_shared<std::vector<std::shared_ptr<FrameListener>>>()) {
  // Unhandled errors go to the bus first, so the game's own handler can log them its way.
  guard_.setErrorHandler([this](const std::string& message, const std::string& where) {
    return bus_.dispatch(
        Record{{"name", "unhandledError"}, {"errorMessage", message}, {"stackTrace", where}});
  });
  frameOriginMs_ = clock_->nowMs();
}

Runtime::~Runtime() = default;

Subscription Runtime::onFrame(std::function<void(const FrameEvent&)> listener) {
  const auto id = nextListenerId_++;
  frameListeners_->push_back(std::make_shared<FrameListener>(FrameListener{id, std::move(listener)}));
  std::weak_ptr<std::vector<std::shared_ptr<FrameListener>>> weak = frameListeners_;
  return Subscription([weak, id] {
    if (auto list = weak.lock()) {
      for (auto& entry : *list) {
        if (entry->id == id) {
          entry->active = false;
        }
      }
      std::erase_if(*list, [id](const auto& entry) { return entry->id == id; });
    }
  });
}

void Runtime::postInput(std::function<void()> deliver) {
  inputQueue_.push_back(std::move(deliver));
}

void Runtime::post(std::function<void()> completion, Owner owner) {
  completions_.push_back({std::move(completion), std::move(owner)});
}

void Runtime::start() {
  postInput([this] { dispatchSystem("applicationStart"); });
}

void Runtime::dispatchSystem(std::string_view type) {
  bus_.dispatch(Record{{"name", "system"}, {"type", type}});
}

bool Runtime::dispatchKey(std::string_view keyName, std::string_view phase) {
  return bus_.dispatch(Record{{"name", "key"}, {"keyName", keyName}, {"phase", phase}});
}

void Runtime::frame() {
  ++frameCount_;
  frameRequested_ = false;  // what this frame calls for asks for the next one
  const FrameEvent event{frameCount_, clock_->nowMs()};

  // 1. Input.
  if (inputSource_) {
    guard_.run("input", inputSource_);
  }
  auto input = std::move(inputQueue_);
  inputQueue_.clear();
  for (auto& deliver : input) {
    guard_.run("input", deliver);
  }

  // 2. Due timers.
  timers_.fireDue();

  // 3. Frame listeners; a snapshot, so listeners may add or remove listeners.
  const auto listeners = *frameListeners_;
  for (const auto& listener : listeners) {
    if (listener->active) {
      guard_.run("frame listener", [&] { listener->fn(event); });
    }
  }

  // 4. Completed outside work: HTTP first, then everything posted before this point.
  http_.pump();
  auto completions = std::move(completions_);
  completions_.clear();
  for (auto& completion : completions) {
    if (!hasEnded(completion.owner)) {
      guard_.run("completion", completion.fn);
    }
  }

  // 5. Render.
  if (renderer_) {
    guard_.run("render", renderer_);
  }
}

void Runtime::advance(double ms) {
  if (!manual_) {
    guard_.report("advance() needs a manual clock", "Runtime::advance");
    return;
  }
  const double target = manual_->nowMs() + std::max(0.0, ms);
  auto frameTime = [this](std::int64_t k) { return frameOriginMs_ + static_cast<double>(k) * 1000.0 / 60.0; };
  // Frames skipped by a clock moved outside advance() are not replayed.
  while (frameTime(nextFrameIndex_) < manual_->nowMs()) {
    ++nextFrameIndex_;
  }
  // A tiny tolerance so that a target given as a sum of frame lengths still lands on its frame.
  while (frameTime(nextFrameIndex_) <= target + 1e-6) {
    manual_->setMs(frameTime(nextFrameIndex_));
    frame();
    ++nextFrameIndex_;
  }
  manual_->setMs(target);
}

void Runtime::sleepFor(double ms) {
  if (ms <= 0) {
    return;
  }
  if (manual_) {
    manual_->setMs(manual_->nowMs() + ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::microseconds(static_cast<std::int64_t>(ms * 1000)));
}

void Runtime::sleepUntilNextFrame(double frameStartMs) {
  const double left = frameStartMs + kFrameMs - clock_->nowMs();
  if (left <= 0) {
    return;
  }
  if (http_.inFlight() > 0 && !manual_) {
    http_.wait(static_cast<int>(left));
  }
  sleepFor(frameStartMs + kFrameMs - clock_->nowMs());
}

std::optional<double> Runtime::nextFrameAtMs(double frameStartMs) const {
  const double next = frameStartMs + kFrameMs;
  if (frameRequested_ || !inputQueue_.empty() || !completions_.empty() || http_.inFlight() > 0) {
    return next;
  }
  if (const auto due = timers_.nextDueMs()) {
    return std::max(*due, next);
  }
  return std::nullopt;
}

void Runtime::rest(double frameStartMs) {
  const auto wake = nextFrameAtMs(frameStartMs);
  if (wake && *wake <= frameStartMs + kFrameMs) {
    // A manual clock does not move while the loop waits; a game that runs on one (headless) keeps
    // to real time through its idle wait, which sleeps.
    const double left = frameStartMs + kFrameMs - clock_->nowMs();
    if (manual_ && idleWait_ && left > 0) {
      guard_.run("idle wait", [&] { idleWait_(static_cast<int>(std::ceil(left))); });
    }
    sleepUntilNextFrame(frameStartMs);
    return;
  }
  while (!exitRequested_) {
    const double now = clock_->nowMs();
    if (wake && now >= *wake) {
      return;
    }
    const double waitMs = std::min(wake ? *wake - now : kMaxRestMs, kMaxRestMs);
    if (!idleWait_) {
      sleepFor(waitMs);
      continue;
    }
    const double before = clock_->nowMs();
    bool woken = false;
    guard_.run("idle wait", [&] { woken = idleWait_(static_cast<int>(std::ceil(waitMs))); });
    if (woken) {
      // An event: its frame runs now, though never sooner than a frame after the last one.
      sleepUntilNextFrame(frameStartMs);
      return;
    }
    // A wait that gave up early without an event (or a manual clock that stood still) sleeps the
    // rest, so the loop never spins.
    sleepFor(before + waitMs - clock_->nowMs());
  }
}

void Runtime::runFrames(std::int64_t n) {
  for (std::int64_t i = 0; i < n && !exitRequested_; ++i) {
    if (manual_) {
      advance(kFrameMs);
      continue;
    }
    const double start = clock_->nowMs();
    frame();
    sleepUntilNextFrame(start);
  }
}

void Runtime::run() {
  while (!exitRequested_) {
    const double start = clock_->nowMs();
    frame();
    rest(start);
  }
}

}  // namespace zarnick::platform
