// The application-wide dispatcher of named events. Listeners of a name run in registration order,
// synchronously, each through the guard. Dispatch is re-entrant, and adding or removing listeners
// while a dispatch runs is safe: a listener added during a dispatch first hears the next one, a
// listener removed during a dispatch is not called again, not even later in that same dispatch.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/guard.hpp"
#include "platform/record.hpp"

namespace zarnick::platform {

// Owns one registration (a listener, or anything given as `cancel`); destroying or resetting it
// removes it.
class Subscription {
 public:
  Subscription() = default;
  // A registration anywhere (a presenter a service calls, a sync client): `cancel` takes it out, and
  // runs once, at the first reset or at destruction.
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  Subscription(Subscription&& other) noexcept : cancel_(std::move(other.cancel_)) { other.cancel_ = nullptr; }
  Subscription& operator=(Subscription&& other) noexcept;
  ~Subscription() { reset(); }

  void reset();
  [[nodiscard]] bool active() const { return static_cast<bool>(cancel_); }

 private:
  std::function<void()> cancel_;
};

class EventBus {
 public:
  // A listener returns true when it handled the event (the back key uses this).
  using Listener = std::function<bool(const Record&)>;

  explicit EventBus(Guard& guard);
  ~EventBus();
  EventBus(const EventBus&) = delete;
  EventBus& operator=(const EventBus&) = delete;

  [[nodiscard]] Subscription on(std::string name, Listener listener);
  // Convenience for listeners that never claim an event.
  [[nodiscard]] Subscription onEach(std::string name, std::function<void(const Record&)> listener);

  // Dispatches event to the listeners of event["name"]; true when any listener returned true.
  bool dispatch(const Record& event);
  [[nodiscard]] std::size_t listenerCount(std::string_view name) const;

 private:
  struct Entry {
    std::uint64_t id;
    Listener listener;
    bool active = true;
  };
  struct State {
    std::unordered_map<std::string, std::vector<std::shared_ptr<Entry>>> byName;
  };

  Guard& guard_;
  std::shared_ptr<State> state_;
  std::uint64_t nextId_ = 1;
};

}  // namespace zarnick::platform
