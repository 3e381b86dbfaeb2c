/*
 * Collects the endings of what was started under a scope and runs them together in reset.
 * Subscriptions and timers made elsewhere are stored one by one, while timers and requests made
 * through the scope carry its token and are ended by a single cancelAll for each service.
 * Destruction and move assignment both go through reset, after which the scope makes a new token
 * when one is next asked for.
 */
#include "platform/scope.hpp"

#include <algorithm>

namespace zarnick::platform {

Scope::Scope(Scope&& other) noexcept
    : token_(std::move(other.token_)),
      subscriptions_(std::move(other.subscriptions_)),
      timers_(std::move(other.timers_)),
      ends_(std::move(other.ends_)) {
  // Owners already handed out follow the token to the new scope, so their work goes on. The source
  // is left empty, so its destructor ends nothing.
  other.token_.reset();
  other.subscriptions_.clear();
  other.timers_.clear();
  other.ends_.clear();
}

Scope& Scope::operator=(Scope&& other) noexcept {
  if (this != &other) {
    // Assigning over ends_ without this would drop the end callbacks uncalled.
    reset();
    token_ = std::move(other.token_);
    subscriptions_ = std::move(other.subscriptions_);
    timers_ = std::move(other.timers_);
    ends_ = std::move(other.ends_);
    other.token_.reset();
    other.subscriptions_.clear();
    other.timers_.clear();
    other.ends_.clear();
  }
  return *this;
}

Owner Scope::owner() const {
  if (!token_) {
    token_ = std::make_shared<char>(0);
  }
  return token_;
}

void Scope::add(Subscription subscription) {
  if (subscription.active()) {
    subscriptions_.push_back(std::move(subscription));
  }
}

void Scope::add(Timers& timers, TimerHandle handle) {
  // One-shot timers that have fired are forgotten as new ones come, so a long-lived scope stays small.
  std::erase_if(timers_, [](const OwnedTimer& t) { return !t.timers->isPending(t.handle); });
  // A timer that has already fired or been cancelled has nothing left to end.
  if (timers.isPending(handle)) {
    timers_.push_back({&timers, handle});
  }
}

void Scope::onEnd(std::function<void()> end) {
  if (end) {
    ends_.push_back({nullptr, std::move(end)});
  }
}

void Scope::onEndOnce(const void* key, std::function<void()> end) {
  // Ten timers made on one Timers object leave a single entry here, because its cancelAll(owner)
  // covers all ten.
  if (!end || std::any_of(ends_.begin(), ends_.end(), [key](const End& e) { return e.key == key; })) {
    return;
  }
  ends_.push_back({key, std::move(end)});
}

TimerHandle Scope::after(Timers& timers, double delayMs, std::function<void()> fn) {
  onEndOnce(&timers, [&timers, owner = owner()] { timers.cancelAll(owner); });
  return timers.after(delayMs, std::move(fn), owner());
}

TimerHandle Scope::every(Timers& timers, double periodMs, int count, Timers::Callback fn) {
  onEndOnce(&timers, [&timers, owner = owner()] { timers.cancelAll(owner); });
  return timers.every(periodMs, count, std::move(fn), owner());
}

void Scope::on(EventBus& bus, std::string name, EventBus::Listener listener) {
  add(bus.on(std::move(name), std::move(listener)));
}

void Scope::onEach(EventBus& bus, std::string name, std::function<void(const Record&)> listener) {
  add(bus.onEach(std::move(name), std::move(listener)));
}

HttpClient::RequestId Scope::send(HttpClient& http, HttpRequest request, HttpClient::Callback callback) {
  onEndOnce(&http, [&http, owner = owner()] { http.cancelAll(owner); });
  return http.send(std::move(request), std::move(callback), owner());
}

void Scope::reset() {
  // Everything is taken out first: an ending may add to this scope (which then belongs to its next
  // life, with a new token) or reset it again.
  token_.reset();
  auto subscriptions = std::move(subscriptions_);
  auto timers = std::move(timers_);
  auto ends = std::move(ends_);
  subscriptions_.clear();
  timers_.clear();
  ends_.clear();
  // Last added goes first, so what was set up on top of something earlier ends before it.
  for (auto it = subscriptions.rbegin(); it != subscriptions.rend(); ++it) {
    it->reset();
  }
  for (const auto& t : timers) {
    t.timers->cancel(t.handle);
  }
  for (auto it = ends.rbegin(); it != ends.rend(); ++it) {
    it->fn();
  }
}

}  // namespace zarnick::platform
