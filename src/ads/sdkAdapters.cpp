/*
 * Passes the manager's requests to four client packages and translates their events into results
 * sent through each request's managerCallback. ChartBoost finds the request by ad type and then by
 * ad ID, Kiip and PlayHaven keep one current request, and AdBuddiz ties a bus listener to each
 * display. ChartBoost and PlayHaven register their listeners in init, so that must come before any
 * request. Events for an ad the manager already holds as closed or failed are dropped, and a
 * display on the simulator is answered with a failure.
 */
#include "ads/sdkAdapters.hpp"

#include <utility>

namespace zarnick::ads {

namespace {

// Only Loaded and Displayed results carry a display method. The reference holds no package object,
// and closeAd does nothing in these adapters.
AdResult resultOf(const char* service, int adID, const std::string& adType, AdStatus status,
                  const std::string& reason = "") {
  AdResult r{.status = status, .adType = adType, .serviceName = service, .reason = reason, .adID = adID};
  if (status == AdStatus::Displayed || status == AdStatus::Loaded) {
    r.reference.method = DisplayMethod::Sdk;
  }
  return r;
}

std::string chartBoostType(const std::string& adType) {
  if (adType == "wall") {
    return "moreApps";
  }
  if (adType == "virtualReward") {
    return "rewardedVideo";
  }
  return adType == "interstitial" ? "interstitial" : "";
}

// The inverse of chartBoostType, and the two must change together: ask() files a request under
// "virtualReward", while its events arrive as "rewardedVideo" and are looked up under the name
// returned here.
std::string adTypeOf(const std::string& chartBoostType) {
  if (chartBoostType == "moreApps") {
    return "wall";
  }
  if (chartBoostType == "rewardedVideo") {
    return "virtualReward";
  }
  return chartBoostType;
}

}  // namespace

// --- ChartBoost ------------------------------------------------------------------------------------

ChartBoostAdapter::ChartBoostAdapter(SdkAdapterServices services, ChartBoostPackage& package)
    : s_(services), package_(package) {}

std::string ChartBoostAdapter::id(const char* kind) const {
  return record::toText(s_.manager.adConfig().getID(s_.manager.device().platformKey, "ChartBoost", kind));
}

void ChartBoostAdapter::init() {
  if (s_.manager.device().isSimulator) {
    s_.log.log(s_.manager.params().logPrefix, "ChartBoost does not run in simulator.");
    return;
  }
  package_.start(id("AppID"), id("Signature"),
                 scope_.guard([this](const ChartBoostPackage::Event& e) { onEvent(e); }));
}

void ChartBoostAdapter::resume() {
  if (!s_.manager.device().isSimulator) {
    // Uses the same IDs as init but passes no listener; the one given to start() is the only one
    // registered.
    package_.startSession(id("AppID"), id("Signature"));
  }
}

void ChartBoostAdapter::loadAd(const AdapterRequest& request) {
  ask(request, false);
}

void ChartBoostAdapter::displayAd(const AdapterRequest& request) {
  ask(request, true);
}

void ChartBoostAdapter::ask(const AdapterRequest& request, bool show) {
  if (s_.manager.device().isSimulator) {
    s_.log.log(s_.manager.params().logPrefix, "ChartBoost does not run in simulator.");
    request.managerCallback(
        resultOf("ChartBoost", request.adID, request.adType, AdStatus::Failed, "Simulator"));
    return;
  }
  const std::string type = chartBoostType(request.adType);
  // An empty name means the ad type has no ChartBoost counterpart, so nothing is stored and the
  // package is not called.
  if (type.empty()) {
    return;
  }
  // Both maps are filled before the package is called, so even an event raised during the call
  // finds its callback. A "wall" request with ID 7 stores "wall" to 7 and 7 to its callback; a
  // "moreApps" event then leads back through "wall" and 7. A newer request of the same type takes
  // over the type's events.
  adIDs_[request.adType] = request.adID;
  callbacks_[request.adID] = request.managerCallback;
  if (show) {
    package_.show(type);
  } else {
    package_.cache(type);
  }
}

void ChartBoostAdapter::onEvent(const ChartBoostPackage::Event& event) {
  const std::string adType = adTypeOf(event.type);
  const auto idIt = adIDs_.find(adType);
  if (idIt == adIDs_.end()) {
    return;
  }
  const int adID = idIt->second;
  const auto callbackIt = callbacks_.find(adID);
  if (callbackIt == callbacks_.end() || s_.manager.isAdClosedOrFailed(adID)) {
    return;
  }
  // Copied because forget() erases the map entry, and because the delayed reports below run after
  // this method has returned.
  const ResultCallback callback = callbackIt->second;
  const auto forget = [&] {
    callbacks_.erase(adID);
    ignoreCache_[adType] = false;
  };
  // State is cleared before the callback runs, since the callback may start a new request of this
  // type whose own cached mark would otherwise be wiped.
  if (event.response == "failed") {
    forget();
    callback(resultOf("ChartBoost", adID, adType, AdStatus::Failed, "No fill"));
  } else if (event.response == "cached" && !ignoreCache_[adType]) {
    // Only the first "cached" is reported as Loaded. Repeats are ignored until a failure, click,
    // reward or close clears the mark.
    ignoreCache_[adType] = true;
    scope_.after(s_.timers, kLoadDelayMs, [this, callback, adID, adType] {
      // The manager may have closed the ad during the 100 ms wait, so its state is asked again.
      if (!s_.manager.isAdClosedOrFailed(adID)) {
        callback(resultOf("ChartBoost", adID, adType, AdStatus::Loaded));
      }
    });
  } else if (event.response == "didDisplay") {
    callback(resultOf("ChartBoost", adID, adType, AdStatus::Displayed));
  } else if (event.response == "clicked") {
    // The ad stays up after a click: its close is still to come.
    ignoreCache_[adType] = false;
    callback(resultOf("ChartBoost", adID, adType, AdStatus::Clicked));
  } else if (event.response == "reward") {
    // The callback entry stays, as it does after a click, so that the later "closed" can still be
    // reported.
    ignoreCache_[adType] = false;
    AdResult rewarded = resultOf("ChartBoost", adID, adType, AdStatus::Rewarded);
    rewarded.amount = event.info;
    callback(rewarded);
  } else if (event.response == "closed") {
    // The entry goes at once although Dismissed is sent 750 ms later, so a second "closed" in
    // between finds no callback and the dismissal is not reported twice.
    forget();
    scope_.after(s_.timers, kDismissDelayMs, [this, callback, adID, adType] {
      if (!s_.manager.isAdClosedOrFailed(adID)) {
        callback(resultOf("ChartBoost", adID, adType, AdStatus::Dismissed));
      }
    });
  }
}

// --- AdBuddiz --------------------------------------------------------------------------------------

AdBuddizAdapter::AdBuddizAdapter(SdkAdapterServices services, AdBuddizPackage& package)
    : s_(services), package_(package) {}

void AdBuddizAdapter::init() {
  const Record& key = s_.manager.adConfig().getID(s_.manager.device().platformKey, "AdBuddiz", "AppID");
  package_.setPublisherKey(s_.manager.device().isiOS ? "iOS" : "Android", record::toText(key));
  // This is the adapter's only caching call, as its loadAd is empty; displayAd relies on it and
  // fails with "No fill" when no ad is ready.
  package_.cacheAds();
}

void AdBuddizAdapter::displayAd(const AdapterRequest& request) {
  if (s_.manager.device().isSimulator) {
    request.managerCallback(
        resultOf("AdBuddiz", request.adID, request.adType, AdStatus::Failed, "Simulator"));
    return;
  }
  if (!package_.isReadyToShowAd()) {
    request.managerCallback(resultOf("AdBuddiz", request.adID, request.adType, AdStatus::Failed, "No fill"));
    return;
  }
  if (!request.methods.has(DisplayMethod::Sdk)) {
    return;
  }
  display_.reset();  // a new display takes over the package's events
  // The listener outlives this call, so it captures copies and not the request reference.
  const int adID = request.adID;
  const std::string adType = request.adType;
  const ResultCallback callback = request.managerCallback;
  display_.onEach(s_.bus, "AdBuddizEvent", [this, adID, adType, callback](const Record& event) {
    if (s_.manager.isAdClosedOrFailed(adID)) {
      return;
    }
    const std::string value = record::text(event, "value");
    if (value == "didShowAd") {
      callback(resultOf("AdBuddiz", adID, adType, AdStatus::Displayed));
    } else if (value == "didClick") {
      callback(resultOf("AdBuddiz", adID, adType, AdStatus::Clicked));  // the close is still to come
    } else if (value == "didHideAd") {
      callback(resultOf("AdBuddiz", adID, adType, AdStatus::Dismissed));
      // Resetting display_ here would end the listener from inside its own call, so a zero-delay
      // timer does it. That timer belongs to scope_, not to the scope it resets.
      s_.timers.after(
          0, [this] { display_.reset(); }, scope_.owner());
    } else if (value == "didFailToShowAd") {
      callback(resultOf("AdBuddiz", adID, adType, AdStatus::Failed, "No fill"));
      s_.timers.after(
          0, [this] { display_.reset(); }, scope_.owner());
    }
  });
  // The listener is in place before showAd is called, so the first events of the show are heard.
  // The timer shares the listener's scope.
  display_.after(s_.timers, kShowDelayMs, [this] { package_.showAd(); });
}

// --- Kiip ------------------------------------------------------------------------------------------

KiipAdapter::KiipAdapter(SdkAdapterServices services, KiipPackage& package)
    : s_(services), package_(package) {}

void KiipAdapter::init() {
  if (s_.manager.device().isSimulator) {
    s_.log.log(s_.manager.params().logPrefix, "Kiip does not run in simulator.");
    return;
  }
  const Demographics& d = s_.manager.demographics();
  const auto id = [&](const char* kind) {
    return record::toText(s_.manager.adConfig().getID(s_.manager.device().platformKey, "Kiip", kind));
  };
  package_.start({.appKey = id("Key"),
                  .appSecret = id("Secret"),
                  .email = d.email,
                  .gender = d.gender,
                  .birthday = d.birthday,
                  .alias = "game_player"});
}

void KiipAdapter::displayAd(const AdapterRequest& request) {
  if (s_.manager.device().isSimulator) {
    s_.log.log(s_.manager.params().logPrefix, "Kiip does not run in simulator.");
    request.managerCallback(resultOf("Kiip", request.adID, request.adType, AdStatus::Failed, "Simulator"));
    return;
  }
  // Stored before saveMoment because the moment's listener reads currentAd_, not the request it
  // was created for.
  currentAd_ = request;
  if (request.adType != "realReward") {
    return;
  }
  KiipPackage::Moment moment;
  // A moment name that is missing or not a string is left unset, not turned into text.
  if (const Record& name = record::get(request.custom, "momentName"); name.is_string()) {
    moment.momentName = name.get<std::string>();
  }
  moment.value = record::get(request.custom, "value");
  moment.customBanner = record::get(request.custom, "customBanner");
  package_.saveMoment(moment, scope_.guard([this](const KiipPackage::Event& event) {
    if (!currentAd_ || s_.manager.isAdClosedOrFailed(currentAd_->adID)) {
      return;
    }
    const AdapterRequest& r = *currentAd_;
    if (event.phase == "shown") {
      r.managerCallback(resultOf("Kiip", r.adID, r.adType, AdStatus::Displayed));
    } else if (event.phase == "dismissed") {
      r.managerCallback(resultOf("Kiip", r.adID, r.adType, AdStatus::Dismissed));
    } else if (event.phase == "noPoptart") {
      // Having no reward to offer counts as a failure with a fixed reason; an error passes on the
      // package's own description.
      r.managerCallback(resultOf("Kiip", r.adID, r.adType, AdStatus::Failed, "No fill"));
    } else if (event.phase == "error") {
      r.managerCallback(resultOf("Kiip", r.adID, r.adType, AdStatus::Failed, event.errorDescription));
    }
  }));
}

// --- PlayHaven -------------------------------------------------------------------------------------

PlayHavenAdapter::PlayHavenAdapter(SdkAdapterServices services, PlayHavenPackage& package)
    : s_(services), package_(package) {}

void PlayHavenAdapter::init() {
  const auto id = [&](const char* kind) {
    return record::toText(s_.manager.adConfig().getID(s_.manager.device().platformKey, "PlayHaven", kind));
  };
  package_.start(scope_.guard([this](const Record& event) { onEvent(event); }), id("AppID"), id("Secret"));
}

void PlayHavenAdapter::displayAd(const AdapterRequest& request) {
  if (s_.manager.device().isSimulator) {
    s_.log.log(s_.manager.params().logPrefix, "PlayHaven does not run in simulator.");
    request.managerCallback(
        resultOf("PlayHaven", request.adID, request.adType, AdStatus::Failed, "Simulator"));
    return;
  }
  currentAd_ = request;
  // Every type other than "wall" asks for the "interstitial" placement.
  package_.contentRequest(request.adType == "wall" ? "more_games" : "interstitial", true);
}

void PlayHavenAdapter::onEvent(const Record& event) {
  if (!currentAd_ || s_.manager.isAdClosedOrFailed(currentAd_->adID)) {
    return;
  }
  const AdapterRequest& r = *currentAd_;
  const std::string status = record::text(event, "status");
  if (status == "contentDidDisplay") {
    r.managerCallback(resultOf("PlayHaven", r.adID, r.adType, AdStatus::Displayed));
  } else if (status == "contentDidDismissWithType") {
    // The event's data is JSON text inside the record, so it is decoded a second time. A type of
    // "PHPublisherContentUnitTriggeredDismiss" gives Dismissed; another type, or none, gives
    // Failed.
    const Record data = record::decode(record::text(event, "data"));
    // A dismissal without content shown (no content, or the content failed) is a failure.
    const bool shown = record::text(data, "type") == "PHPublisherContentUnitTriggeredDismiss";
    r.managerCallback(
        resultOf("PlayHaven", r.adID, r.adType, shown ? AdStatus::Dismissed : AdStatus::Failed));
  } else if (status == "contentDidFail" || status == "contentFailed" || status == "requestFailed" ||
             status == "requestDidFail") {
    // Four spellings of failure lead here, and they carry no reason text. Any status not named in
    // this chain is ignored.
    r.managerCallback(resultOf("PlayHaven", r.adID, r.adType, AdStatus::Failed));
  }
}

}  // namespace zarnick::ads
