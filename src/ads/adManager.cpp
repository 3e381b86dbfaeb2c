/*
 * Each request becomes an AdIdRecord under a fresh ID, and from there work is driven by callbacks:
 * an adapter gets the ID's callback, its AdResult comes back to handleResult, and that either
 * settles the record, shows what was loaded, or draws the next network. An ad loaded earlier takes
 * a shorter path through handlePreloadedResult, which has no fallback. The two paths share ids_
 * and latestIDs_, and a result counts only while its record is open, is the latest of its type and
 * names the network now being tried. Requests are turned away until startUp has finished, which
 * needs the user agent first.
 */
#include "ads/adManager.hpp"

#include <arpa/inet.h>

#include <utility>

namespace zarnick::ads {

namespace {

// A public IP address as the script answers it: one IPv4 or IPv6 literal, blanks around it allowed.
std::optional<std::string> ipLiteral(std::string_view body) {
  // The literal is returned as trimmed text; the binary form in the buffer serves only as proof
  // that it parses. The buffer has the size of an IPv6 address, the larger of the two, so either
  // family fits.
  const std::string text = core::plimLib::trim(body);
  if (text.empty() || text.size() > INET6_ADDRSTRLEN) {
    return std::nullopt;
  }
  unsigned char buffer[sizeof(struct in6_addr)];
  if (inet_pton(AF_INET, text.c_str(), buffer) == 1 || inet_pton(AF_INET6, text.c_str(), buffer) == 1) {
    return text;
  }
  return std::nullopt;
}

}  // namespace

AdManager::AdManager(AdManagerServices services) : s_(std::move(services)) {
  // On every platform resume: the IP address is learned again and the started networks that ask for
  // it hear of the resume. One listener for the manager's life, so a second initialize adds none.
  scope_.onEach(s_.bus, "system", [this](const Record& event) {
    // Before initialize there are no parameters, and so no script address to ask, hence the second
    // condition.
    if (record::text(event, "type") != "applicationResume" || !initializeCalled_) {
      return;
    }
    // The old address goes before the adapters hear of the resume: the device may have changed
    // networks, and no address is better than a stale one. It stays empty if the new fetch fails.
    ipAddress_.reset();
    fetchIpAddress();
    for (AdNetworkEntry& entry : s_.registry.entries()) {
      if (entry.isInitialized && resumeHooked_.contains(entry.name) && entry.adapter) {
        entry.adapter->resume();
      }
    }
  });
}

void AdManager::initialize(AdManagerParams params) {
  params_ = std::move(params);
  // Only the first call starts the numbering. A later one takes new parameters but keeps the IDs
  // and the latest requests, so callbacks already handed to adapters still find their records.
  if (!initializeCalled_) {
    latestIDs_.clear();
    nextAdID_ = 1;
  }
  initializeCalled_ = true;
  startUp();
  fetchIpAddress();
}

void AdManager::startUp() {
  if (initialized_ || discovering_) {
    return;  // started, or one discovery already on its way
  }
  // The user agent is stored before the networks start, so an adapter's init can read it.
  // initialized_ turns true last, so runRequest accepts nothing until the whole registry has been
  // gone through.
  const auto finish = [this](std::string userAgent) {
    discovering_ = false;
    userAgent_ = std::move(userAgent);
    startNetworks();
    initialized_ = true;
  };
  // In these cases finish runs inside this call, and the manager is initialized when startUp
  // returns. Otherwise it is initialized only when the source answers, and requests until then
  // fail with "Initializing".
  if (s_.device.isSimulator || !s_.device.hasWebViews || s_.userAgentSource == nullptr) {
    finish(s_.device.fixedUserAgent());
    return;
  }
  discovering_ = true;
  s_.userAgentSource->discover(scope_.guard(finish));
}

void AdManager::startNetworks() {
  for (AdNetworkEntry& entry : s_.registry.entries()) {
    if (!entry.usableOn(s_.device.isiOS, s_.device.isAndroid) ||
        !s_.adConfig.isSupported(s_.device.platformKey, entry.name)) {
      continue;
    }
    // The flag lives in the registry's entry and is shared with attemptNextService, which starts a
    // network itself if it is not yet marked or its start failed.
    if (!entry.isInitialized) {
      log(entry.name + " will be initialized");
      entry.adapter->init();
      entry.isInitialized = true;
      log(entry.name + " has been initialized");
    }
    if (entry.adapter->hasResume()) {
      resumeHooked_.insert(entry.name);
    }
  }
}

void AdManager::fetchIpAddress() {
  // This fetch has a scope of its own, so that dropping it leaves the timers and adapter callbacks
  // in scope_ alone. The reset comes before the empty check, so new parameters without a script
  // also cancel a fetch under way.
  ipScope_.reset();  // an answer to an earlier fetch no longer counts
  if (params_.ipAddressScriptUrl.empty()) {
    return;
  }
  platform::HttpRequest request;
  request.url = params_.ipAddressScriptUrl;
  request.timeoutMs = 15000;
  ipScope_.send(s_.http, std::move(request), [this](const platform::HttpResponse& response) {
    // A failed fetch leaves ipAddress_ as it was: empty after a resume, which cleared it, but
    // still the earlier address after a repeated initialize.
    if (response.isError || response.status != 200) {
      log("Unable to learn the IP address",
          response.isError ? response.errorMessage : "HTTP status " + std::to_string(response.status));
      return;
    }
    // A 200 answer replaces the address even when it holds no literal, so an error page served
    // with status 200 clears it.
    ipAddress_ = ipLiteral(response.body);
    if (!ipAddress_) {
      log("The IP address script answered no IP address");
    }
  });
}

// Fields are merged: one left unset in the argument keeps its earlier value, so successive calls
// can each supply a part.
void AdManager::setDemographics(const Demographics& demographics) {
  // Gender and age are logged; the e-mail address and the birthday are personal data and never are.
  if (demographics.gender) {
    demographics_.gender = demographics.gender;
    log("Setting user demographic", "gender", *demographics.gender);
  }
  if (demographics.age) {
    demographics_.age = demographics.age;
    log("Setting user demographic", "age", record::numberToText(*demographics.age));
  }
  if (demographics.birthday) {
    demographics_.birthday = demographics.birthday;
    log("Setting user demographic", "birthday");
  }
  if (demographics.email) {
    demographics_.email = demographics.email;
    log("Setting user demographic", "email");
  }
}

void AdManager::loadAd(AdRequest request) {
  runRequest(AdAction::Load, std::move(request));
}

void AdManager::displayAd(AdRequest request) {
  // Without a loaded ad this is an ordinary request, with checks, fallback and time-out.
  if (!isAdLoadedByType(request.adType)) {
    runRequest(AdAction::Display, std::move(request));
    return;
  }
  // The latest request of the type holds a loaded ad: show it, with no checks and no time-out.
  const int adID = latestIDs_.at(request.adType);
  // Neither at() can throw here, since isAdLoadedByType has just found both the latest ID and its
  // record.
  AdIdRecord& rec = ids_.at(adID);
  // From here on the caller who shows the ad hears the results, not the one who preloaded it.
  rec.listener = std::move(request.listener);
  AdNetworkAdapter* adapter = adapterOf(rec.serviceName);
  if (adapter == nullptr) {
    return;
  }
  AdapterRequest show{.adID = adID,
                      .adType = rec.adType,
                      .x = request.x.value_or(params_.upperLeft.x),
                      .y = request.y.value_or(params_.upperLeft.y),
                      .referencePoint = request.referencePoint,
                      .custom = request.custom,
                      .data = rec.data};
  // The name is copied into the callback, so a result can be compared with the network that loaded
  // this ad whatever the record says by then.
  const std::string loadedBy = rec.serviceName;
  show.managerCallback = scope_.guard(
      [this, adID, loadedBy](const AdResult& result) { handlePreloadedResult(adID, loadedBy, result); });
  adapter->displayAd(show);
}

void AdManager::runRequest(AdAction action, AdRequest request) {
  const std::string& adType = request.adType;
  // Reports made through tell reach only the listener, with no bus event. It reads
  // request.listener, so it must not be used once the listener has been moved into the record
  // below. The adType reference stays good, as that field is never moved.
  const auto tell = [&](AdResult result) {
    result.adType = adType;
    if (request.listener) {
      request.listener(result);
    }
  };
  // A missing configuration is checked first, so it is the reason given when the network is
  // missing as well.
  const bool configLoaded = s_.adConfig.isAdConfigLoaded();
  if (!configLoaded || !s_.isNetworkAvailable()) {
    const std::string reason = configLoaded ? "No network" : "No config";
    log(adType + " adFailed " + reason);
    tell({.status = AdStatus::Failed, .reason = reason});
    return;
  }
  // The request is not queued. It sets off the start if none is under way, and the caller has to
  // ask again.
  if (!initialized_) {
    startUp();
    log(adType + " adFailed Initializing");
    tell({.status = AdStatus::Failed, .reason = "Initializing"});
    return;
  }
  if (!isAdType(adType)) {
    log(adType + " error Unrecognized adType");
    tell({.status = AdStatus::Error, .reason = "Unrecognized adType"});
    return;
  }
  // Web methods are useless without web views. If nothing remains, no offer can match and the
  // request ends in "No fill".
  MethodSet methods = request.methods.value_or(MethodSet::all());
  if (!s_.device.hasWebViews) {
    methods.remove(DisplayMethod::WebPopup);
    methods.remove(DisplayMethod::WebView);
  }
  // A closed or failed predecessor never blocks. With `replace`, a loaded ad is released below and
  // a displayed one is taken down by closeAd, but a request still being processed aborts the new
  // one either way.
  if (const AdIdRecord* previous = latest(adType)) {
    const bool held = previous->status == AdStatus::Loaded || previous->status == AdStatus::Displayed;
    if (previous->status == AdStatus::Processing || (held && !request.replace)) {
      log(adType + " has already been loaded, displayed, or is being processed from a previous request");
      log(adType + " adAborted");
      tell({.status = AdStatus::Aborted});
      return;
    }
    if (previous->status == AdStatus::Loaded) {
      // Replaced before it was shown: the loaded ad is released, and its late reports void.
      const int previousID = latestIDs_.at(adType);
      // closeAd leaves loaded ads alone, so this case is handled here. The status changes before
      // unloadAd, so anything the adapter reports meanwhile counts as late.
      AdIdRecord& old = ids_.at(previousID);
      old.status = AdStatus::Closed;
      if (AdNetworkAdapter* adapter = adapterOf(old.serviceName)) {
        adapter->unloadAd(old.adType, old.data);
      }
    }
  }
  // This must come before latestIDs_ moves to the new ID, because closeAd finds the old ad through
  // it.
  closeAd(adType);
  tell({.status = AdStatus::Attempted});
  log(adType + " adAttempted");

  const int adID = nextAdID_++;
  AdIdRecord rec{.adType = adType,
                 .status = AdStatus::Processing,
                 .listener = std::move(request.listener),
                 .potentialServices = getPotentialServices(adType, methods, action),
                 .action = action,
                 .methods = methods,
                 .x = request.x.value_or(0),
                 .y = request.y.value_or(0),
                 .referencePoint = request.referencePoint,
                 .custom = request.custom};
  // The record and the latest ID are both in place before the first attempt. An adapter may answer
  // inside its call, and isLate would drop that answer if either were missing.
  ids_.insert_or_assign(adID, std::move(rec));
  latestIDs_[adType] = adID;
  attemptNextService(adID);
  // Armed once for the whole request, after the first attempt. If that attempt already ended in
  // "No fill", the record is Failed and no timer starts.
  armTimeout(adID);
}

// Goes through the configured weights and drops each network that is unknown, unusable on this
// platform, unsupported, without an offer for the type, or unable to do what is asked. An unset
// `methods` or `action` skips its test, which is how canDisplayAdByType asks in general.
std::map<std::string, std::int64_t, std::less<>> AdManager::getPotentialServices(
    std::string_view adType, std::optional<MethodSet> methods, std::optional<AdAction> action) const {
  std::map<std::string, std::int64_t, std::less<>> candidates;
  const Record& weights =
      record::get(s_.adConfig.getAdServicePriorities({.platform = s_.device.platformKey,
                                                      .country = s_.device.country,
                                                      .isSimulator = s_.device.isSimulator}),
                  adType);
  if (!weights.is_object()) {
    return candidates;
  }
  for (auto it = weights.begin(); it != weights.end(); ++it) {
    const AdNetworkEntry* entry = s_.registry.find(it.key());
    if (entry == nullptr || !entry->usableOn(s_.device.isiOS, s_.device.isAndroid) ||
        !s_.adConfig.isSupported(s_.device.platformKey, entry->name) || !it->is_number()) {
      continue;
    }
    const AdTypeOffer* offer = entry->offer(adType);
    if (offer == nullptr || (action == AdAction::Load && !offer->canPreload)) {
      continue;
    }
    if (methods && !offer->methods.intersects(*methods)) {
      continue;
    }
    candidates.emplace(it.key(), it->get<std::int64_t>());
  }
  return candidates;
}

// Draws a network from those left in the record and hands it the request. handleResult removes a
// network that failed before calling again, so the pool shrinks until its total is 0 and the
// request fails.
void AdManager::attemptNextService(int adID) {
  AdIdRecord* rec = record(adID);
  if (rec == nullptr) {
    return;
  }
  std::int64_t total = 0;
  for (const auto& [name, weight] : rec->potentialServices) {
    total += weight;
  }
  if (total <= 0) {
    if (rec->hasTimer) {
      rec->hasTimer = false;  // the timer fires on a failed record and does nothing
    }
    failAdRequest(adID, "No fill");
    return;
  }
  // Each network owns a stretch of 1 to total as long as its weight. With weights 3 and 1, draws 1
  // to 3 fall in (0, 3] and take the first, and draw 4 falls in (3, 4] and takes the second. A
  // weight of 0 has an empty stretch.
  const std::int64_t r = s_.drawUpTo(total);
  std::string picked;
  std::int64_t sum = 0;
  for (const auto& [name, weight] : rec->potentialServices) {
    if (sum < r && r <= sum + weight) {
      picked = name;
      break;
    }
    sum += weight;
  }
  if (picked.empty()) {
    picked = rec->potentialServices.rbegin()->first;  // a draw out of its range counts as the last
  }
  log(rec->adType + " " + picked + " adAttempted");
  sendEvent("adAttempted", rec->adType, picked, "");
  // Set before the adapter is called, since isLate compares each result's network with this name.
  rec->serviceName = picked;
  AdNetworkEntry* entry = s_.registry.find(picked);
  // A network whose start failed gets another try each time it is drawn.
  if (!entry->isInitialized || entry->adapter->startFailed()) {
    entry->adapter->init();
    log(picked + " has been initialized");
    entry->isInitialized = true;
  }
  const AdTypeOffer* offer = entry->offer(rec->adType);
  // A network that can preload is asked to load even for a display request; handleResult shows the
  // ad once it reports Loaded. The position is not passed here, as that later call takes it from
  // the record. The others fetch and show in one step.
  if (rec->action == AdAction::Load || offer->canPreload) {
    entry->adapter->loadAd(
        {.adID = adID, .adType = rec->adType, .methods = rec->methods, .managerCallback = callbackFor(adID)});
  } else {
    entry->adapter->displayAd({.adID = adID,
                               .adType = rec->adType,
                               .methods = rec->methods,
                               .x = rec->x,
                               .y = rec->y,
                               .referencePoint = rec->referencePoint,
                               .custom = rec->custom,
                               .managerCallback = callbackFor(adID)});
  }
}

void AdManager::armTimeout(int adID) {
  AdIdRecord* rec = record(adID);
  if (rec == nullptr || rec->hasTimer || rec->status == AdStatus::Failed) {
    return;
  }
  const double seconds = record::number(s_.adConfig.getAdTimeouts(), rec->adType, 0);
  // Written this way round so that a value that is not a number also means no time-out.
  if (!(seconds > 0)) {
    return;  // no time-out of the manager's own: each network's HTTP limit still ends a dead request
  }
  rec->hasTimer = true;
  // The timer runs on across fallbacks: with 20 seconds configured and a first network that fails
  // after 8, the next has 12 left. The record is looked up again when it fires, because it may be
  // gone, and an ad loaded or shown in time is left alone.
  scope_.after(s_.timers, seconds * 1000, [this, adID] {
    AdIdRecord* timedOut = record(adID);
    if (timedOut != nullptr && timedOut->hasTimer && timedOut->status == AdStatus::Processing) {
      failAdRequest(adID, "Timeout");
    }
  });
}

void AdManager::failAdRequest(int adID, const std::string& reason) {
  AdIdRecord* rec = record(adID);
  if (rec == nullptr) {
    return;
  }
  rec->status = AdStatus::Failed;
  // The failed record stays for five minutes so adapters can still ask about its ID. Once it is
  // erased, isLate and isAdClosedOrFailed treat the missing record as ended, and latest() finds
  // nothing for the type.
  scope_.after(s_.timers, kFailedRecordLifetimeMs, [this, adID] { ids_.erase(adID); });
  log(rec->adType + " adFailed " + reason);
  sendEvent("adFailed", rec->adType, "", reason);
  if (rec->listener) {
    const ResultCallback listener = rec->listener;  // the listener may make a new request
    listener({.status = AdStatus::Failed, .adType = rec->adType, .reason = reason});
  }
}

// Adapters must fill in serviceName with their registered name, or their results are all taken for
// late ones.
bool AdManager::isLate(int adID, const AdResult& result) const {
  const auto it = ids_.find(adID);
  if (it == ids_.end()) {
    return true;
  }
  const AdIdRecord& rec = it->second;
  const auto latestIt = latestIDs_.find(rec.adType);
  return rec.status == AdStatus::Closed || rec.status == AdStatus::Failed || latestIt == latestIDs_.end() ||
         latestIt->second != adID || result.serviceName != rec.serviceName;
}

void AdManager::releaseLate(const AdResult& result) {
  log(result.adType + " " + result.serviceName + " " + std::string(statusName(result.status)) +
      " came after its request ended; ignored");
  // The data comes from the result, not the record: a load that arrives late was never stored, and
  // this is the last chance to free it.
  if (result.status == AdStatus::Loaded) {
    if (AdNetworkAdapter* adapter = adapterOf(result.serviceName)) {
      adapter->unloadAd(result.adType, result.data);
    }
  }
}

void AdManager::handleResult(int adID, const AdResult& result) {
  if (isLate(adID, result)) {
    releaseLate(result);
    return;
  }
  logResult(result);
  sendEvent(statusName(result.status), result.adType, result.serviceName, result.reason);
  AdIdRecord& rec = ids_.at(adID);
  // A copy, because the listener may make or close requests while it runs.
  const ResultCallback listener = rec.listener;
  const auto tell = [&] {
    if (listener) {
      listener(result);
    }
  };
  switch (result.status) {
    case AdStatus::Loaded:
    case AdStatus::Displayed: {
      rec.reference = result.reference;
      rec.status = result.status;
      // The pool is filled again after a success, so if this ad fails later, networks that failed
      // earlier in the request can be drawn once more.
      rec.potentialServices = getPotentialServices(rec.adType, rec.methods, rec.action);
      if (result.status == AdStatus::Loaded) {
        rec.data = result.data;
      }
      tell();
      // The listener has just run and may have closed or replaced the ad, so the record is fetched
      // anew and shown only if it is still Loaded. For a display request the listener thus hears
      // Loaded first and Displayed later.
      AdIdRecord* now = record(adID);
      if (result.status == AdStatus::Loaded && now != nullptr && now->status == AdStatus::Loaded &&
          now->action == AdAction::Display) {
        if (AdNetworkAdapter* adapter = adapterOf(now->serviceName)) {
          adapter->displayAd({.adID = adID,
                              .adType = now->adType,
                              .x = now->x,
                              .y = now->y,
                              .referencePoint = now->referencePoint,
                              .custom = now->custom,
                              .data = now->data,
                              .managerCallback = callbackFor(adID)});
        }
      }
      return;
    }
    // One network's failure goes to the log and the bus but not to the listener, which hears of a
    // failure only when failAdRequest ends the whole request.
    case AdStatus::Failed: {
      const bool open = rec.status == AdStatus::Processing || rec.status == AdStatus::Loaded ||
                        rec.status == AdStatus::Displayed;
      // A network already taken out of the pool cannot set off a second fallback.
      if (!open || !rec.potentialServices.contains(result.serviceName)) {
        return;
      }
      if (rec.status == AdStatus::Displayed) {
        // What the failing network put on screen goes before another network shows its ad.
        if (AdNetworkAdapter* adapter = adapterOf(rec.serviceName)) {
          adapter->closeAd(rec.adType, rec.reference);
        }
        log(rec.adType + " " + rec.serviceName + " has been closed");
        rec.reference = {};
      }
      rec.potentialServices.erase(result.serviceName);
      // Processing again puts the request back under its time-out if that is still running, and
      // makes new requests of the type abort.
      rec.status = AdStatus::Processing;
      rec.data.reset();
      attemptNextService(adID);
      return;
    }
    case AdStatus::Dismissed:
      // Closed before the listener hears of it, so a listener that asks for the next ad at once is
      // not refused because of this one.
      closeAd(rec.adType);
      tell();
      return;
    default:
      tell();
      return;
  }
}

// Handles the results of showing an ad that was loaded beforehand. A failure ends the record and
// goes to the listener without trying another network.
void AdManager::handlePreloadedResult(int adID, const std::string& loadedBy, const AdResult& result) {
  const auto it = ids_.find(adID);
  const bool foreign = result.serviceName != loadedBy;
  if (foreign || isLate(adID, result)) {
    // A failure reported under another network's name is dropped without even a log line; other
    // stray results are logged, and a stray load is released.
    if (!foreign || result.status != AdStatus::Failed) {
      releaseLate(result);
    }
    return;
  }
  logResult(result);
  sendEvent(statusName(result.status), result.adType, result.serviceName, result.reason);
  // The iterator is valid here, as isLate has returned true for a missing record.
  AdIdRecord& rec = it->second;
  const ResultCallback listener = rec.listener;
  switch (result.status) {
    case AdStatus::Displayed:
      rec.reference = result.reference;
      rec.status = AdStatus::Displayed;
      break;
    case AdStatus::Failed:
      rec.status = AdStatus::Failed;
      break;
    case AdStatus::Dismissed:
      closeAd(rec.adType);
      break;
    default:
      break;
  }
  if (listener) {
    listener(result);
  }
}

// Acts on the latest request of the type, and only if it is displayed or being processed. A loaded
// ad stays ready for a later displayAd.
void AdManager::closeAd(std::string_view adType) {
  if (!s_.adConfig.isAdConfigLoaded()) {
    return;
  }
  const auto latestIt = latestIDs_.find(adType);
  AdIdRecord* rec = latestIt == latestIDs_.end() ? nullptr : record(latestIt->second);
  if (rec != nullptr && rec->status == AdStatus::Displayed) {
    rec->status = AdStatus::Closed;  // first, so whatever the adapter reports while closing is late
    if (AdNetworkAdapter* adapter = adapterOf(rec->serviceName)) {
      adapter->closeAd(rec->adType, rec->reference);
    }
    log(rec->adType + " " + rec->serviceName + " has been closed");
    return;
  }
  if (rec != nullptr && rec->status == AdStatus::Processing) {
    // The adapter is not told. Its answer will find the record Closed and be treated as late,
    // which also releases a load.
    rec->status = AdStatus::Closed;
    log(rec->adType + " has ceased to be processed");
    return;
  }
  log(std::string(adType) + " requested to be closed, but no such ad was being displayed or being processed");
}

void AdManager::dismissAd(std::string_view adType) {
  const auto latestIt = latestIDs_.find(adType);
  AdIdRecord* rec = latestIt == latestIDs_.end() ? nullptr : record(latestIt->second);
  if (rec != nullptr) {
    log(rec->adType + " " + rec->serviceName + " adDismissed");
    sendEvent("adDismissed", rec->adType, rec->serviceName, "");
    if (rec->listener) {
      const ResultCallback listener = rec->listener;
      listener({.status = AdStatus::Dismissed, .adType = rec->adType, .serviceName = rec->serviceName});
    }
  }
  closeAd(adType);
}

bool AdManager::isAdLoadedByType(std::string_view adType) const {
  const AdIdRecord* rec = latest(adType);
  return rec != nullptr && rec->status == AdStatus::Loaded;
}

bool AdManager::isAdDisplayedByType(std::string_view adType) const {
  const AdIdRecord* rec = latest(adType);
  return rec != nullptr && rec->status == AdStatus::Displayed;
}

// Looks only at the configuration and the registry, not at the connection or at a request under
// way, so true does not promise that an ad will come.
bool AdManager::canDisplayAdByType(std::string_view adType) const {
  for (const auto& [name, weight] : getPotentialServices(adType, std::nullopt, std::nullopt)) {
    if (weight > 0) {
      return true;
    }
  }
  return false;
}

bool AdManager::isAdClosedOrFailed(int adID) const {
  const AdIdRecord* rec = getAdIdRecord(adID);
  // A record already removed belonged to a failed request.
  return rec == nullptr || rec->status == AdStatus::Closed || rec->status == AdStatus::Failed;
}

bool AdManager::isAdDisplayed(int adID) const {
  const AdIdRecord* rec = getAdIdRecord(adID);
  return rec != nullptr && rec->status == AdStatus::Displayed;
}

const AdIdRecord* AdManager::getAdIdRecord(int adID) const {
  const auto it = ids_.find(adID);
  return it == ids_.end() ? nullptr : &it->second;
}

// Records live in a std::map, so the pointer survives the adding of other requests and is invalid
// only once this record is erased.
AdIdRecord* AdManager::record(int adID) {
  const auto it = ids_.find(adID);
  return it == ids_.end() ? nullptr : &it->second;
}

const AdIdRecord* AdManager::latest(std::string_view adType) const {
  const auto it = latestIDs_.find(adType);
  return it == latestIDs_.end() ? nullptr : getAdIdRecord(it->second);
}

AdNetworkAdapter* AdManager::adapterOf(std::string_view serviceName) const {
  const AdNetworkEntry* entry = s_.registry.find(serviceName);
  return entry == nullptr ? nullptr : entry->adapter.get();
}

// The callback carries the ID instead of a pointer, so it may outlive its record, and the guard
// silences it once the manager is gone.
ResultCallback AdManager::callbackFor(int adID) {
  return scope_.guard([this, adID](const AdResult& result) { handleResult(adID, result); });
}

void AdManager::logResult(const AdResult& result) const {
  log(result.adType + " " + result.serviceName + " " + std::string(statusName(result.status)));
  if (!result.reason.empty()) {
    log(result.reason);
  }
}

void AdManager::sendEvent(std::string_view event, std::string_view adType, std::string_view service,
                          std::string_view reason) const {
  // Empty service and reason are left out of the event, so bus listeners must expect either key to
  // be absent.
  Record e{{"name", "ad"}, {"event", event}, {"adType", adType}};
  if (!service.empty()) {
    e["adService"] = service;
  }
  if (!reason.empty()) {
    e["reason"] = reason;
  }
  s_.bus.dispatch(e);
}

}  // namespace zarnick::ads
