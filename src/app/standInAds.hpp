// The desktop's stand-ins for the ad networks' client packages and the platform's ad library. None of
// those packages exists here, so each stand-in answers every request the way its package says it has
// nothing to show: a failed cache, nothing ready, no reward, no content, no ad received, a library
// error. Answers come on a later frame, as a package's would, and none ever claims an ad was shown.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ads/adLibraryAdapters.hpp"
#include "ads/revMob.hpp"
#include "ads/sdkAdapters.hpp"
#include "app/outside.hpp"
#include "platform/runtime.hpp"
#include "platform/scope.hpp"

namespace zarnick::app {

// Runs answers on a later frame; none once the stand-in is gone.
class LaterAnswers {
 public:
  explicit LaterAnswers(platform::Runtime& runtime) : runtime_(runtime) {}
  void post(std::function<void()> answer) { runtime_.post(std::move(answer), scope_.owner()); }

 private:
  platform::Runtime& runtime_;
  platform::Scope scope_;
};

// Caching and showing end alike: one "failed" event carrying the type that was asked for, sent to
// the single listener given to start.
class StandInChartBoost : public ads::ChartBoostPackage {
 public:
  explicit StandInChartBoost(platform::Runtime& runtime) : later_(runtime) {}
  void start(const std::string&, const std::string&, std::function<void(const Event&)> listener) override {
    listener_ = std::move(listener);
  }
  void startSession(const std::string&, const std::string&) override {}
  void cache(const std::string& type) override { fail(type); }
  void show(const std::string& type) override { fail(type); }

 private:
  void fail(const std::string& type) {
    // The type is copied because the caller's string may be gone by the time the answer runs. The
    // listener is read only then, so a start made between request and answer still hears it, and
    // without a start nothing is called.
    later_.post([this, type] {
      if (listener_) {
        listener_({.type = type, .response = "failed"});
      }
    });
  }
  std::function<void(const Event&)> listener_;
  // Declared after the listener and so destroyed before it: the scope behind pending answers ends
  // while the listener they read still stands.
  LaterAnswers later_;
};

// No method here takes a listener, so the refusal is the plain false of isReadyToShowAd and no
// later answer is needed.
class StandInAdBuddiz : public ads::AdBuddizPackage {
 public:
  void setPublisherKey(const std::string&, const std::string&) override {}
  void cacheAds() override {}
  [[nodiscard]] bool isReadyToShowAd() const override { return false; }
  void showAd() override {}
};

class StandInKiip : public ads::KiipPackage {
 public:
  explicit StandInKiip(platform::Runtime& runtime) : later_(runtime) {}
  void start(const Start&) override {}
  void saveMoment(const Moment&, std::function<void(const Event&)> listener) override {
    // The listener moves into the answer instead of a member, so two moments saved in a row each
    // report to their own listener.
    later_.post([listener = std::move(listener)] {
      if (listener) {
        listener({.phase = "noPoptart"});
      }
    });
  }

 private:
  LaterAnswers later_;
};

class StandInPlayHaven : public ads::PlayHavenPackage {
 public:
  explicit StandInPlayHaven(platform::Runtime& runtime) : later_(runtime) {}
  void start(std::function<void(const Record&)> handler, const std::string&, const std::string&) override {
    handler_ = std::move(handler);
  }
  void contentRequest(const std::string&, bool) override {
    // Every content request answers through the one handler from start, looked up when the answer
    // runs; a later start therefore also takes over answers still waiting.
    later_.post([this] {
      if (handler_) {
        handler_(Record{{"status", "contentDidFail"}});
      }
    });
  }

 private:
  std::function<void(const Record&)> handler_;
  LaterAnswers later_;
};

class StandInRevMob : public ads::RevMobPackage {
 public:
  // Shared because the ads handed out refer to it weakly. The package stays its lasting owner, so
  // an ad kept longer than the package cannot keep the answers alive.
  explicit StandInRevMob(platform::Runtime& runtime) : later_(std::make_shared<LaterAnswers>(runtime)) {}
  void startSession(const Record&) override {}
  std::shared_ptr<Ad> createBanner(const Banner&, Listener listener) override {
    return std::make_shared<NoAd>(later_, std::move(listener), false);
  }
  std::shared_ptr<Ad> createFullscreen(bool, Listener listener) override {
    return std::make_shared<NoAd>(later_, std::move(listener), false);
  }
  std::shared_ptr<Ad> createPopup(Listener listener) override {
    // True makes the popup report as soon as it is created, without a load call; a show afterwards
    // posts a second "adNotReceived". Banners and fullscreen ads pass false and stay silent until
    // load, show or open.
    return std::make_shared<NoAd>(later_, std::move(listener), true);
  }
  std::shared_ptr<Ad> createAdLink(Listener listener) override {
    return std::make_shared<NoAd>(later_, std::move(listener), true);
  }

 private:
  // An ad object that never receives an ad.
  class NoAd : public Ad {
   public:
    NoAd(std::weak_ptr<LaterAnswers> later, Listener listener, bool loadsAtOnce)
        : later_(std::move(later)), listener_(std::move(listener)) {
      // Both members are set by now, which notReceived needs. The report is posted, not called, so
      // the creator can have its pointer to the ad before the listener hears anything.
      if (loadsAtOnce) {
        notReceived();
      }
    }
    void load() override { notReceived(); }
    void show() override { notReceived(); }
    void open() override { notReceived(); }
    void hide() override {}
    void release() override {}

   private:
    void notReceived() {
      // Once the package is gone the lock gives null, and load, show and open quietly do nothing.
      if (const auto later = later_.lock()) {
        // The listener is copied, not moved, since one ad may report several times; the copy also
        // lets the answer run after the ad itself has been released.
        later->post([listener = listener_] {
          if (listener) {
            listener({.type = "adNotReceived"});
          }
        });
      }
    }
    std::weak_ptr<LaterAnswers> later_;
    Listener listener_;
  };
  std::shared_ptr<LaterAnswers> later_;
};

class StandInAdLibrary : public ads::AdLibrary {
 public:
  explicit StandInAdLibrary(platform::Runtime& runtime) : later_(runtime) {}
  void start(const std::string& provider, const std::string&,
             std::function<void(const Record&)> listener) override {
    // One listener per provider: starting a provider again replaces its earlier listener and
    // leaves the others alone.
    listeners_[provider] = std::move(listener);
  }
  void setCurrentProvider(const std::string& provider) override { current_ = provider; }
  void show(const std::string&, const Record&) override {
    // The provider is fixed at the time of the call. If show runs under provider A and B becomes
    // current before the answer, A's listener still gets the error.
    later_.post([this, provider = current_] {
      // Uses find because indexing the map would add an empty entry for a provider that was never
      // started.
      const auto it = listeners_.find(provider);
      if (it != listeners_.end() && it->second) {
        it->second(Record{{"type", "adStart"}, {"isError", true}});
      }
    });
  }
  void hide() override {}

 private:
  std::map<std::string, std::function<void(const Record&)>> listeners_;
  std::string current_;
  LaterAnswers later_;
};

// Every stand-in, as the desktop's outside installs them.
[[nodiscard]] inline AdPackages desktopAdPackages(platform::Runtime& runtime) {
  AdPackages packages;
  packages.chartBoost = std::make_unique<StandInChartBoost>(runtime);
  packages.adBuddiz = std::make_unique<StandInAdBuddiz>();
  packages.kiip = std::make_unique<StandInKiip>(runtime);
  packages.playHaven = std::make_unique<StandInPlayHaven>(runtime);
  packages.revMob = std::make_unique<StandInRevMob>(runtime);
  packages.library = std::make_unique<StandInAdLibrary>(runtime);
  return packages;
}

}  // namespace zarnick::app
