// The faces that lower modules call upward (contracts/), as App hands them over before the upper
// module exists: progress is built with the content, the energy offer with the economy and the
// analytics pipeline with its sources, all before the online and ads modules that answer them. Each
// relay stands in App ahead of the modules that call it; the upper module attaches its service once
// it is built and holds the subscription, so the relay lets go of the service before it goes.
//
// A relay with nothing attached answers as the game does without that layer: no profile, no sync
// (registrations take nothing out, syncs do nothing) and every ad failing "No config" on a later
// frame.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "contracts/ads.hpp"
#include "contracts/analyticsProfile.hpp"
#include "contracts/sync.hpp"
#include "platform/eventBus.hpp"
#include "platform/runtime.hpp"
#include "platform/scope.hpp"

namespace zarnick::app {

template <class Face>
class FaceRelay {
 public:
  FaceRelay() = default;
  FaceRelay(const FaceRelay&) = delete;
  FaceRelay& operator=(const FaceRelay&) = delete;

  // Calls go to `target` while the subscription stands (a later attach replaces it). Either side may
  // go first: a subscription that outlives its relay does nothing.
  [[nodiscard]] platform::Subscription attach(Face& target) {
    state_->target = &target;
    const std::uint64_t id = ++state_->attaches;
    return platform::Subscription([weak = std::weak_ptr<State>(state_), id] {
      if (const auto state = weak.lock(); state && state->attaches == id) {
        state->target = nullptr;
      }
    });
  }
  [[nodiscard]] Face* target() const { return state_->target; }

 private:
  struct State {
    Face* target = nullptr;
    std::uint64_t attaches = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

class ProfileRelay : public contracts::ProfileSource, public FaceRelay<contracts::ProfileSource> {
 public:
  [[nodiscard]] Record get() const override { return target() != nullptr ? target()->get() : nullptr; }
};

class SyncRelay : public contracts::SyncService, public FaceRelay<contracts::SyncService> {
 public:
  [[nodiscard]] platform::Subscription registerClient(contracts::SyncClient client) override {
    return target() != nullptr ? target()->registerClient(std::move(client)) : platform::Subscription();
  }
  void setSyncStatus(const std::map<std::string, bool>& statuses) override {
    if (target() != nullptr) {
      target()->setSyncStatus(statuses);
    }
  }
  void sync(contracts::SyncRequest request) override {
    if (target() != nullptr) {
      target()->sync(std::move(request));
    }
  }
};

class AdRelay : public contracts::AdService, public FaceRelay<contracts::AdService> {
 public:
  explicit AdRelay(platform::Runtime& runtime) : runtime_(runtime) {}

  void displayAd(const std::string& adType, contracts::AdDisplayOptions options,
                 platform::Owner owner) override {
    if (target() != nullptr) {
      target()->displayAd(adType, std::move(options), std::move(owner));
      return;
    }
    runtime_.post(
        [adType, listener = std::move(options.listener), owner = std::move(owner)] {
          if (listener && !platform::hasEnded(owner)) {
            listener({.status = contracts::AdStatus::failed, .adType = adType, .reason = "No config"});
          }
        },
        scope_.owner());
  }
  using contracts::AdService::closeAd;
  void closeAd(const std::string& adType, double direction) override {
    if (target() != nullptr) {
      target()->closeAd(adType, direction);
    }
  }

 private:
  platform::Runtime& runtime_;
  platform::Scope scope_;
};

}  // namespace zarnick::app
