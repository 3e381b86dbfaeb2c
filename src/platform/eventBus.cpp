/*
 * Delivers named events to registered listeners and hands out tokens whose reset or destruction
 * takes a listener out again. The listener lists live in a state that the bus owns and each
 * listener's token holds only weakly, so a token may outlive the bus and then cancels nothing.
 * Cancelling marks the entry inactive before erasing it; a running dispatch walks its own copy of
 * the list and learns of the removal through that mark.
 */
#include "platform/eventBus.hpp"

#include <algorithm>

namespace zarnick::platform {

Subscription& Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    reset();
    cancel_ = std::move(other.cancel_);
    other.cancel_ = nullptr;
  }
  return *this;
}

void Subscription::reset() {
  if (cancel_) {
    // Moved out and cleared before the call, so a cancel function that leads back into reset()
    // finds nothing and cannot run twice.
    auto cancel = std::move(cancel_);
    cancel_ = nullptr;
    cancel();
  }
}

EventBus::EventBus(Guard& guard) : guard_(guard), state_(std::make_shared<State>()) {}

EventBus::~EventBus() = default;

Subscription EventBus::on(std::string name, Listener listener) {
  const auto id = nextId_++;
  state_->byName[name].push_back(std::make_shared<Entry>(Entry{id, std::move(listener)}));
  std::weak_ptr<State> weak = state_;
  return Subscription([weak, name = std::move(name), id] {
    if (auto state = weak.lock()) {
      auto it = state->byName.find(name);
      if (it == state->byName.end()) {
        return;
      }
      auto& entries = it->second;
      for (auto& entry : entries) {
        if (entry->id == id) {
          entry->active = false;
        }
      }
      std::erase_if(entries, [id](const auto& entry) { return entry->id == id; });
    }
  });
}

Subscription EventBus::onEach(std::string name, std::function<void(const Record&)> listener) {
  return on(std::move(name), [listener = std::move(listener)](const Record& event) {
    listener(event);
    return false;
  });
}

bool EventBus::dispatch(const Record& event) {
  const std::string name = record::text(event, "name");
  const auto it = state_->byName.find(name);
  if (it == state_->byName.end() || it->second.empty()) {
    return false;
  }
  // A snapshot of shared entries: the live list may change under us, the entries stay valid.
  const auto snapshot = it->second;
  bool handled = false;
  for (const auto& entry : snapshot) {
    if (!entry->active) {
      continue;
    }
    // A true result does not end the loop: later listeners still hear the event, and only the
    // return value remembers it.
    guard_.run("event listener \"" + name + "\"", [&] {
      if (entry->listener(event)) {
        handled = true;
      }
    });
  }
  return handled;
}

std::size_t EventBus::listenerCount(std::string_view name) const {
  const auto it = state_->byName.find(std::string(name));
  return it == state_->byName.end() ? 0 : it->second.size();
}

}  // namespace zarnick::platform
