// A scope owns what a service, a screen or one visit of a scene has started, and ends all of it at
// once when it is destroyed or reset: listeners, timers, HTTP requests, and anything else with an
// end of its own (a tween, a window), given as a callback. It also holds a lifetime token, the
// owner to give whatever takes one (Timers, HttpClient, Runtime::post, DisplayHandle-style checks),
// so nothing of the scope runs once it has ended.
//
//   class Menu {
//     platform::Scope scope_;  // last member: it ends first, while the rest still stands
//     void start() {
//       scope_.onEach(bus, "system", [this](const Record& e) { ... });
//       scope_.after(timers, 500, [this] { ... });
//     }
//   };
//
// A reset scope is empty and can be used again; it then has a new token, so what the old one owned
// stays ended. Timers, buses and clients handed to a scope must outlive it (they belong to the
// runtime, which outlives every service). Move-only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/eventBus.hpp"
#include "platform/http.hpp"
#include "platform/owner.hpp"
#include "platform/timers.hpp"

namespace zarnick::platform {

class Scope {
 public:
  Scope() = default;
  ~Scope() { reset(); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  Scope(Scope&& other) noexcept;
  // Ends what this scope owned, then takes over what `other` owns.
  Scope& operator=(Scope&& other) noexcept;

  // The token: expires when the scope ends.
  [[nodiscard]] Owner owner() const;
  // Whether the token given out as `owner` is still this scope's current, live one.
  [[nodiscard]] bool owns(const Owner& owner) const { return token_ && sameOwner(owner, token_); }

  // Keeps a registration until the scope ends.
  void add(Subscription subscription);
  // Cancels a timer made elsewhere when the scope ends.
  void add(Timers& timers, TimerHandle handle);
  // Calls `end` once when the scope ends; ends run last added first.
  void onEnd(std::function<void()> end);
  // As onEnd, but only the first call for a key counts until the scope ends. For a service that
  // keeps its own records by owner: it registers its cancelAll(owner()) once per scope.
  void onEndOnce(const void* key, std::function<void()> end);

  // Made through the scope: owned by its token and cancelled, closures released, when it ends.
  TimerHandle after(Timers& timers, double delayMs, std::function<void()> fn);
  TimerHandle every(Timers& timers, double periodMs, int count, Timers::Callback fn);
  void on(EventBus& bus, std::string name, EventBus::Listener listener);
  void onEach(EventBus& bus, std::string name, std::function<void(const Record&)> listener);
  // A request whose callback never runs once the scope has ended (the transfer is dropped then).
  HttpClient::RequestId send(HttpClient& http, HttpRequest request, HttpClient::Callback callback);

  // A function that calls `fn` only while the scope lives, for code that takes no owner.
  template <class F>
  [[nodiscard]] auto guard(F fn) const {
    return [owner = owner(), fn = std::move(fn)](auto&&... args) {
      if (!owner.expired()) {
        fn(std::forward<decltype(args)>(args)...);
      }
    };
  }

  // Ends everything: the token expires first (so nothing of the scope runs during the ending), then
  // listeners are removed, timers and requests cancelled and end callbacks called.
  void reset();
  // True when the scope holds nothing to end.
  [[nodiscard]] bool empty() const { return subscriptions_.empty() && ends_.empty() && timers_.empty(); }

 private:
  struct End {
    const void* key;  // null for plain onEnd
    std::function<void()> fn;
  };
  struct OwnedTimer {
    Timers* timers;
    TimerHandle handle;
  };

  mutable std::shared_ptr<const void> token_;
  std::vector<Subscription> subscriptions_;
  std::vector<OwnedTimer> timers_;
  std::vector<End> ends_;
};

}  // namespace zarnick::platform
