// One callback that a service calls and someone above it installs (the presenter of an alert, what
// runs once a profile exists). Installing gives a Subscription that takes the callback out again, so
// the installer holds it and nothing is nulled by hand when it goes. A later installation replaces
// the earlier one, and the earlier one's subscription then takes nothing out. Either side may go
// first: a subscription that outlives its slot does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "platform/eventBus.hpp"

namespace zarnick::platform {

template <class Signature>
class CallbackSlot {
 public:
  using Function = std::function<Signature>;

  CallbackSlot() = default;
  CallbackSlot(const CallbackSlot&) = delete;
  CallbackSlot& operator=(const CallbackSlot&) = delete;

  [[nodiscard]] Subscription install(Function fn) {
    state_->fn = std::move(fn);
    const std::uint64_t id = ++state_->installs;
    return Subscription([weak = std::weak_ptr<State>(state_), id] {
      if (const auto state = weak.lock(); state && state->installs == id) {
        state->fn = nullptr;
      }
    });
  }

  [[nodiscard]] explicit operator bool() const { return static_cast<bool>(state_->fn); }

  // Calls the installed callback (which must be there); a copy runs, so the callback may take
  // itself out or install another while it runs.
  template <class... Args>
  decltype(auto) operator()(Args&&... args) const {
    const Function fn = state_->fn;
    return fn(std::forward<Args>(args)...);
  }

 private:
  struct State {
    Function fn;
    std::uint64_t installs = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace zarnick::platform
