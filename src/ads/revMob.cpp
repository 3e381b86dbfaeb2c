/*
 * Turns load and display requests into RevMob package objects, and the package's events into
 * results for the manager. make() gives each object a listener that only forwards to handler_, and
 * loadAd and displayAd bind handler_ to their own request, so onEvent knows which request it
 * answers. A loaded ad leaves as the data of its Loaded result and comes back through displayAd or
 * unloadAd, where adOf() recovers it.
 */
#include "ads/revMob.hpp"

#include <utility>

#include "core/plimLib.hpp"

namespace zarnick::ads {

namespace {

// The cast is unchecked, so the pointer must have been stored from a RevMobPackage::Ad, as onEvent
// does. Null stays null.
std::shared_ptr<RevMobPackage::Ad> adOf(const std::shared_ptr<void>& sdk) {
  return std::static_pointer_cast<RevMobPackage::Ad>(sdk);
}

// Data that holds no AdReference gives null, which displayAd takes as nothing loaded and unloadAd
// as nothing to do.
std::shared_ptr<RevMobPackage::Ad> adOf(const std::any& data) {
  if (const auto* reference = std::any_cast<AdReference>(&data)) {
    return adOf(reference->sdk);
  }
  return nullptr;
}

}  // namespace

void RevMobAdapter::init() {
  const AdConfig& config = s_.manager.adConfig();
  package_.startSession(Record{{"iPhone OS", record::toText(config.getID("iPhone", kName, "AppID"))},
                               {"Android", record::toText(config.getID("Android", kName, "AppID"))}});
}

std::shared_ptr<RevMobPackage::Ad> RevMobAdapter::make(const std::string& adType) {
  // Every object reports to the handler in force when the event comes.
  const auto forward = scope_.guard([this](const RevMobPackage::Event& event) {
    if (handler_) {
      const auto handler = handler_;  // a report may lead to a new load that installs the next one
      handler(event);
    }
  });
  if (adType == "banner") {
    // The position is provisional: displayAd moves the banner to its centre before showing it.
    auto ad =
        package_.createBanner({.x = 0, .y = 0, .width = kBannerWidth, .height = kBannerHeight}, forward);
    if (ad) {
      ad->load();
    }
    return ad;
  }
  if (adType == "interstitial") {
    auto ad = package_.createFullscreen(false, forward);
    if (ad) {
      ad->load();
    }
    return ad;
  }
  if (adType == "popup") {
    return package_.createPopup(forward);
  }
  if (adType == "link") {
    return package_.createAdLink(forward);
  }
  return nullptr;
}

void RevMobAdapter::report(const AdapterRequest& request, AdStatus status, const std::string& reason) const {
  request.managerCallback({.status = status,
                           .adType = request.adType,
                           .serviceName = kName,
                           .reason = reason,
                           .adID = request.adID});
}

void RevMobAdapter::loadAd(const AdapterRequest& request) {
  if (!request.methods.has(DisplayMethod::Sdk)) {
    return;
  }
  // The record is shared because the handler is installed before make() returns, and must still
  // see the ad stored afterwards. While installed, the handler also keeps that ad alive.
  auto current = std::make_shared<Shown>(Shown{.request = request});
  handler_ = [this, current](const RevMobPackage::Event& event) { onEvent(*current, event); };
  current->ad = make(request.adType);
}

void RevMobAdapter::displayAd(const AdapterRequest& request) {
  auto current = std::make_shared<Shown>(Shown{.request = request, .display = true});
  current->ad = adOf(request.data);
  if (!current->ad) {
    // Only making a new ad needs the Sdk method; an ad that was already loaded skips this test.
    if (!request.methods.has(DisplayMethod::Sdk)) {
      return;
    }
    current->ad = make(request.adType);
  }
  // A preloaded ad's listener looks up handler_ at each event, so this assignment moves its later
  // events from the load's request to this display's.
  handler_ = [this, current](const RevMobPackage::Event& event) { onEvent(*current, event); };
  if (!current->ad) {
    return;
  }
  const platform::Point centre = core::plimLib::getCoordinates(
      request.x, request.y, kBannerWidth, kBannerHeight, request.referencePoint, "Center");
  current->x = centre.x;
  current->y = centre.y;
  if (request.adType == "banner") {
    current->ad->move(centre.x, centre.y);
  }
  if (request.adType == "link") {
    current->ad->open();
  } else {
    current->ad->show();
  }
}

void RevMobAdapter::onEvent(const Shown& current, const RevMobPackage::Event& event) {
  const AdapterRequest& request = current.request;
  if (s_.manager.isAdClosedOrFailed(request.adID)) {
    // Too late for its request: an ad that still came or showed is taken down.
    if ((event.type == "adReceived" || event.type == "adDisplayed") && current.ad) {
      AdReference reference{.method = DisplayMethod::Sdk, .sdk = current.ad};
      closeAd(request.adType, reference);
    }
    return;
  }
  if (event.type == "adNotReceived") {
    report(request, AdStatus::Failed, "No fill");
  } else if (event.type == "adReceived") {
    AdResult loaded{
        .status = AdStatus::Loaded, .adType = request.adType, .serviceName = kName, .adID = request.adID};
    loaded.reference = {.method = DisplayMethod::Sdk, .sdk = current.ad};
    loaded.data = loaded.reference;
    request.managerCallback(loaded);
  } else if (event.type == "adDisplayed") {
    // A repeated adDisplayed would otherwise insert a second group for the same banner.
    if (s_.manager.isAdDisplayed(request.adID)) {
      return;
    }
    AdResult shown{
        .status = AdStatus::Displayed, .adType = request.adType, .serviceName = kName, .adID = request.adID};
    shown.reference = {.method = DisplayMethod::Sdk, .sdk = current.ad};
    if (request.adType == "banner") {
      shown.x = current.x;
      shown.y = current.y;
      shown.width = kBannerWidth;
      shown.height = kBannerHeight;
      // Nothing is drawn into this group here. It goes into the manager's group, or into the
      // overlay layer if none is set, and closeAd removes it along with the ad.
      auto group = platform::newGroup();
      platform::Group* parent = s_.manager.params().group.get();
      (parent != nullptr ? *parent : s_.stage.overlayLayer()).insert(group);
      shown.reference.displayGroup = group;
    }
    request.managerCallback(shown);
  } else if (event.type == "adClicked") {
    const bool hidden = request.adType == "interstitial";
    if (current.ad && request.adType == "banner") {
      current.ad->release();
    } else if (current.ad && hidden) {
      current.ad->hide();
    }
    report(request, AdStatus::Clicked);
    // The Clicked callback may itself have closed the ad, so the state is asked again before
    // Dismissed is sent.
    if (hidden && !s_.manager.isAdClosedOrFailed(request.adID)) {
      report(request, AdStatus::Dismissed);
    }
  } else if (event.type == "adClosed") {
    report(request, AdStatus::Dismissed);
  } else {
    // An event type not named above counts as a failure, so a harmless new package event would
    // need its own branch.
    report(request, AdStatus::Failed, "Unknown");
  }
}

// The ad and the group are checked separately because a reference may hold just one: onEvent
// passes no group when it takes down a late banner. Pop-ups and links are left alone.
void RevMobAdapter::closeAd(const std::string& adType, const AdReference& reference) {
  const auto ad = adOf(reference.sdk);
  if (adType == "banner") {
    if (ad) {
      ad->release();
    }
    if (platform::Group* group = reference.displayGroup.get()) {
      group->removeSelf();
    }
  } else if (adType == "interstitial" && ad) {
    ad->hide();
  }
}

void RevMobAdapter::unloadAd(const std::string& adType, const std::any& data) {
  if (const auto ad = adOf(data)) {
    if (adType == "banner") {
      ad->release();
    } else if (adType == "interstitial") {
      ad->hide();
    }
  }
}

}  // namespace zarnick::ads
