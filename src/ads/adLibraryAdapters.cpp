/*
 * Shows iAds and Vungle ads through a common ads library and turns its events into results for the
 * ad manager. Each init starts its provider with the router as the event sink. displayAd then
 * refuses what cannot run, installs a handler for the one request, selects the provider and shows
 * the ad after a short delay. Handlers first ask the manager whether the ad is already closed or
 * failed, so late events make no report. For iAds interstitials the adapter lays its own touch
 * areas and feeds their taps through the same handler as library events.
 */
#include "ads/adLibraryAdapters.hpp"

#include <utility>

#include "platform/display.hpp"

namespace zarnick::ads {

namespace {

// Carries the request's type and ID back, so the result can be matched to its ad. A displayed ad
// is marked as sdk, which keeps the policy from trying to slide it.
AdResult resultOf(const char* service, const AdapterRequest& request, AdStatus status,
                  const std::string& reason = "") {
  AdResult r{.status = status,
             .adType = request.adType,
             .serviceName = service,
             .reason = reason,
             .adID = request.adID};
  if (status == AdStatus::Displayed) {
    r.reference.method = DisplayMethod::Sdk;
  }
  return r;
}

}  // namespace

// --- iAds ------------------------------------------------------------------------------------------

void IAdsAdapter::init() {
  s_.library.start("iads", s_.manager.params().bundleID, [this](const Record& e) { s_.router.deliver(e); });
}

// Refusals are reported before this returns, so the callback has to cope with being called during
// the request.
void IAdsAdapter::displayAd(const AdapterRequest& request) {
  const AdDevice& device = s_.manager.device();
  if (device.isSimulator) {
    s_.log.log(s_.manager.params().logPrefix, "iAds does not run in simulator.");
    request.managerCallback(resultOf("iAds", request, AdStatus::Failed, "Simulator"));
    return;
  }
  if (!device.isiOS) {
    s_.log.log(s_.manager.params().logPrefix, "iAds are only available on iOS.");
    request.managerCallback(resultOf("iAds", request, AdStatus::Failed, "Wrong platform"));
    return;
  }
  if (!request.methods.has(DisplayMethod::Sdk)) {
    return;
  }
  Shown shown{.request = request};
  std::string unit = "interstitial";
  Record options = Record::object();
  if (request.adType == "banner") {
    unit = "banner";
    // The height follows the device and orientation: 33 on an iPad, otherwise 50 in portrait and
    // 32 in landscape. A 320 by 480 screen gives 50.
    const double height = device.platformKey == "iPad" ? 33 : (s_.geometry.H > s_.geometry.W ? 50 : 32);
    const platform::Point topLeft = core::plimLib::getCoordinates(request.x, request.y, s_.geometry.W, height,
                                                                  request.referencePoint, "TopLeft");
    // The banner spans the visible width from its left edge.
    shown.width = s_.geometry.W;
    shown.height = height;
    // Results give the banner's centre while the library takes its top left corner. A 50 high
    // banner with its top at 430 is reported at y 455.
    shown.x = s_.geometry.UL.x + s_.geometry.W / 2;
    shown.y = topLeft.y + height / 2;
    options = {{"x", 0}, {"y", topLeft.y}};
  }
  // Installed before the show, so that the ad's first event already finds its handler.
  s_.router.install(scope_.guard([this, shown](const Record& event) { process(shown, event); }));
  s_.library.hide();
  // The show call names no provider, so the right one has to be selected before it.
  s_.library.setCurrentProvider("iads");
  scope_.after(s_.timers, kShowDelayMs, [this, unit, options] { s_.library.show(unit, options); });
}

// Handles both library events and the taps made up in layButtons. The order of the tests matters:
// whatever is not an error, a click or a dismissal counts as displayed.
void IAdsAdapter::process(const Shown& shown, const Record& event) {
  const AdapterRequest& request = shown.request;
  // An ad closed within the show delay is still shown when the timer fires; its first event then
  // arrives here and the library is hidden again.
  if (s_.manager.isAdClosedOrFailed(request.adID)) {
    s_.library.hide();
    removeButtons();
    return;
  }
  if (record::boolean(event, "isError")) {
    request.managerCallback(resultOf("iAds", request, AdStatus::Failed, "No fill"));
    return;
  }
  const std::string status = record::text(event, "status");
  if (status == "adClicked") {
    request.managerCallback(resultOf("iAds", request, AdStatus::Clicked));
    return;
  }
  if (status == "adDismissed") {
    s_.library.hide();
    request.managerCallback(resultOf("iAds", request, AdStatus::Dismissed));
    return;
  }
  AdResult displayed = resultOf("iAds", request, AdStatus::Displayed);
  if (request.adType == "banner") {
    displayed.x = shown.x;
    displayed.y = shown.y;
    displayed.width = shown.width;
    displayed.height = shown.height;
    const AdIdRecord* held = s_.manager.getAdIdRecord(request.adID);
    if (held != nullptr && held->reference.displayGroup) {
      displayed.reference = held->reference;  // the library reports the same banner again
    } else {
      // An empty group stands for the banner in the display tree, since the library draws the
      // banner itself. The manager's record keeps it, and closeAd removes it.
      auto group = platform::newGroup();
      platform::Group* parent = s_.manager.params().group.get();
      (parent != nullptr ? *parent : s_.stage.overlayLayer()).insert(group);
      displayed.reference.displayGroup = group;
    }
  } else {
    layButtons(shown);
  }
  request.managerCallback(displayed);
}

// Covers an interstitial with one screen-wide click area and, after a delay, a dismiss area in the
// upper left corner. Old areas go first, so a repeated displayed event does not stack layers.
void IAdsAdapter::layButtons(const Shown& shown) {
  removeButtons();
  auto layer = platform::newGroup();
  platform::Group* parent = s_.manager.params().group.get();
  (parent != nullptr ? *parent : s_.stage.overlayLayer()).insert(layer);
  buttons_ = layer;
  const auto invisible = [](double width, double height) {
    auto area = platform::newRect(width, height);
    area->alpha = 0.01;
    // Asked for explicitly, as the area is almost transparent but must still take touches.
    area->isHitTestable = true;
    return area;
  };
  auto click = layer->insert(invisible(s_.geometry.W, s_.geometry.H));
  click->x = s_.geometry.C.x;
  click->y = s_.geometry.C.y;
  // The area belongs to the display tree and can outlive the adapter, hence the owner test before
  // anything of the adapter is used.
  click->addTouchListener([this, shown, owner = scope_.owner()](const platform::TouchEvent& e) {
    if (e.phase == platform::TouchPhase::ended && !owner.expired()) {
      removeButtons();
      process(shown, Record{{"status", "adClicked"}});
    }
    return true;
  });
  // The timer holds a handle, which comes back null once the layer has been removed.
  const platform::DisplayHandle<platform::Group> handle = layer;
  scope_.after(s_.timers, kDismissButtonDelayMs, [this, shown, handle, invisible] {
    platform::Group* group = handle.get();
    if (group == nullptr) {
      return;  // clicked or closed meanwhile
    }
    // Inserted after the click area, so it lies on top and wins the corner. At 40 by 40 with its
    // centre 20 in from each edge, it covers the first 40 units both ways.
    auto dismiss = group->insert(invisible(40, 40));
    dismiss->x = s_.geometry.UL.x + 20;
    dismiss->y = s_.geometry.UL.y + 20;
    dismiss->addTouchListener([this, shown, owner = scope_.owner()](const platform::TouchEvent& e) {
      if (e.phase == platform::TouchPhase::ended && !owner.expired()) {
        removeButtons();
        process(shown, Record{{"status", "adDismissed"}});
      }
      return true;
    });
  });
}

void IAdsAdapter::removeButtons() {
  if (platform::Group* layer = buttons_.get()) {
    layer->removeSelf();
  }
  buttons_ = {};
}

// Interstitials have only the library's view and the touch areas to take away; a banner also has
// its placeholder group.
void IAdsAdapter::closeAd(const std::string& adType, const AdReference& reference) {
  s_.library.hide();
  removeButtons();
  if (adType == "banner") {
    if (platform::Group* group = reference.displayGroup.get()) {
      group->removeSelf();
    }
  }
}

// --- Vungle ----------------------------------------------------------------------------------------

void VungleAdapter::init() {
  // The app ID is looked up by platform key, so iPad and iPhone can have different ones.
  const Record& id = s_.manager.adConfig().getID(s_.manager.device().platformKey, "Vungle", "AppID");
  s_.library.start("vungle", record::toText(id), [this](const Record& e) { s_.router.deliver(e); });
}

void VungleAdapter::displayAd(const AdapterRequest& request) {
  if (s_.manager.device().isSimulator) {
    request.managerCallback(resultOf("Vungle", request, AdStatus::Failed, "Simulator"));
    return;
  }
  if (!request.methods.has(DisplayMethod::Sdk)) {
    return;
  }
  const Record& configured = record::path(s_.manager.adConfig().getAdParams(), {"Vungle"});
  const Record& closeShown = record::get(configured, "isCloseShown");
  // Shown unless the configuration holds a real boolean that says otherwise.
  const bool isCloseShown = closeShown.is_boolean() ? closeShown.get<bool>() : true;
  // A player who turned sounds off never gets a video with sound.
  bool isSoundEnabled = s_.manager.params().isSoundOn ? s_.manager.params().isSoundOn() : true;
  // The configuration can only turn sound off: with the player's sound on, a configured false
  // mutes the video, while with it off a configured true is not even read.
  if (const Record& sound = record::get(configured, "isSoundEnabled"); isSoundEnabled && sound.is_boolean()) {
    isSoundEnabled = sound.get<bool>();
  }
  // Unlike the iAds handler, this one ignores event types it does not know. A start with an error
  // is a failure and a clean start is the display; the end is reported as a dismissal.
  s_.router.install(scope_.guard([this, request](const Record& event) {
    if (s_.manager.isAdClosedOrFailed(request.adID)) {
      return;
    }
    const std::string type = record::text(event, "type");
    if (type == "adStart") {
      request.managerCallback(record::boolean(event, "isError")
                                  ? resultOf("Vungle", request, AdStatus::Failed, "No fill")
                                  : resultOf("Vungle", request, AdStatus::Displayed));
    } else if (type == "adEnd") {
      request.managerCallback(resultOf("Vungle", request, AdStatus::Dismissed));
    }
  }));
  s_.library.hide();
  s_.library.setCurrentProvider("vungle");
  const Record options{{"isCloseShown", isCloseShown}, {"isSoundEnabled", isSoundEnabled}};
  // Every ad type is shown as an interstitial, rewards included.
  scope_.after(s_.timers, 100, [this, options] { s_.library.show("interstitial", options); });
}

}  // namespace zarnick::ads
