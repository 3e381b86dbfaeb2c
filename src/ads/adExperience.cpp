/*
 * Decides when ads may show and keeps banners cycling, on top of an ad manager that does the
 * fetching. Requests leave through requestFor, which wraps the caller's listener so that each
 * result passes onResult first; onResult records show times, starts the slides and arms the
 * banner's timer. Maps keyed by ad type hold the shared state, and closeAd clears a type's timer
 * and shown ad and bumps its generation, which silences its earlier requests. initialize must run
 * before shouldDisplayAd is asked, since the start wait counts from the session start it records.
 */
#include "ads/adExperience.hpp"

#include <cmath>
#include <utility>

namespace zarnick::ads {

namespace {

// Longer than the 300 ms slide-out in closeAd, so the old banner is closed in the manager before
// the next one is requested.
constexpr double kBannerRedisplayMs = 600;
constexpr double kBannerAfterClickMs = 5000;
constexpr double kMoreGamesDelayMs = 30;
constexpr double kBannerSlideIn = 50;
constexpr double kBannerSlideOut = 75;

// Used when a caller's options name no methods of their own.
const MethodSet kDefaultMethods{DisplayMethod::Image, DisplayMethod::WebView, DisplayMethod::Sdk};

// An ad shown by a network's own library has nothing in its display group to move: the iAds
// adapter hands back an empty group. Only image and web view ads are slid.
bool animatable(const AdReference& reference) {
  return reference.method == DisplayMethod::Image || reference.method == DisplayMethod::WebView;
}

}  // namespace

AdExperience::AdExperience(AdExperienceServices services) : s_(std::move(services)) {}

// Resetting the scope first keeps a second call from leaving two resume listeners behind.
void AdExperience::initialize() {
  scope_.reset();
  sessionStart_ = now();
  scope_.onEach(s_.bus, "system", [this](const Record& event) {
    if (record::text(event, "type") != "applicationTrueResume") {
      return;
    }
    // A true resume counts as a new session. With their last show times erased, these types go
    // back to the start-time rule in shouldDisplayAd, measured from this moment, instead of the
    // show-frequency rule.
    sessionStart_ = now();
    for (const char* type : {"banner", "rectangle", "interstitial", "wall", "realReward", "virtualReward"}) {
      lastShown_.erase(type);
    }
  });
}

// Only a finite number counts as configured; a missing entry, or a number written as text, gives
// the fallback.
double AdExperience::configured(const Record& table, const std::string& adType, double fallback) const {
  const Record& value = record::get(table, adType);
  return value.is_number() && std::isfinite(value.get<double>()) ? value.get<double>() : fallback;
}

// A refresh of zero or less would have the cycle close each banner as soon as it showed, so it
// takes the default too.
double AdExperience::bannerRefreshSeconds() const {
  const double seconds = configured(s_.adConfig.getAdRefreshFrequency(), "banner", kDefaultBannerRefresh);
  return seconds > 0 ? seconds : kDefaultBannerRefresh;
}

bool AdExperience::areAdsProhibited() const {
  return s_.removeAdsBought();
}

// True as soon as one of the three types has its puzzle threshold met. With thresholds of banner
// 10, rectangle 5 and interstitial 3, three solved puzzles are enough. Progress that has not
// loaded counts as zero solved, which still passes a type without a threshold. Purchases other
// than remove-ads are not looked at here; mayDisplayAd does that.
bool AdExperience::areAdsPossible() const {
  if (areAdsProhibited() || !s_.adConfig.isAdConfigLoaded()) {
    return false;
  }
  const int solved = s_.numSolved().value_or(0);
  for (const char* type : {"banner", "rectangle", "interstitial"}) {
    if (solved >= configured(s_.adConfig.getAdFirstDisplay(), type, 0)) {
      return true;
    }
  }
  return false;
}

bool AdExperience::mayDisplayAd(const std::string& adType) const {
  if (areAdsProhibited() || !s_.adConfig.isAdConfigLoaded()) {
    return false;
  }
  if (s_.purchaseDisablesAds() && s_.anyPurchaseMade()) {
    return false;
  }
  return s_.numSolved().value_or(0) >= configured(s_.adConfig.getAdFirstDisplay(), adType, 0);
}

// Before a type's first show in the session the wait runs from the session start, afterwards from
// its last show. Both comparisons are strict and the clock counts whole seconds: with a frequency
// of 60 and a show at 1000, the answer is still no at 1060 and yes at 1061.
bool AdExperience::shouldDisplayAd(const std::string& adType) const {
  if (!mayDisplayAd(adType)) {
    return false;
  }
  const double t = now();
  const auto shown = lastShown_.find(adType);
  if (shown == lastShown_.end()) {
    return configured(s_.adConfig.getAdStartTime(), adType, 0) < t - sessionStart_;
  }
  return configured(s_.adConfig.getAdShowFrequency(), adType, 0) < t - shown->second;
}

bool AdExperience::isAdLoaded(const std::string& adType) const {
  return s_.adManager.isAdLoadedByType(adType);
}

bool AdExperience::hasRefreshTimer(const std::string& adType) const {
  const auto it = refresh_.find(adType);
  return it != refresh_.end() && static_cast<bool>(it->second);
}

// Ties a request to the type's generation at the time it is made. A request made at generation 2
// goes silent once closeAd moves the type to 3. The number is checked once, before onResult, so a
// banner's click still reaches the caller even though onResult closes the banner and bumps the
// generation on the way. The caller runs last, so a closeAd from its listener also cancels a
// refresh that onResult has just armed.
ResultCallback AdExperience::listenerFor(const std::string& adType, ResultCallback callerListener) {
  const int generation = generation_[adType];
  return scope_.guard(
      [this, adType, generation, callerListener = std::move(callerListener)](const AdResult& r) {
        if (generation_[adType] != generation) {
          return;  // the type was closed since: this request is over for its caller
        }
        onResult(adType, r);
        if (callerListener) {
          callerListener(r);
        }
      });
}

AdRequest AdExperience::requestFor(const std::string& adType, const AdOptions& options) {
  AdRequest request{.adType = adType,
                    .x = options.x,
                    .y = options.y,
                    .methods = options.methods.value_or(kDefaultMethods),
                    .custom = options.custom,
                    .listener = listenerFor(adType, options.listener)};
  if (options.referencePoint) {
    request.referencePoint = *options.referencePoint;
  }
  // Each default fills only what the caller left out, so a banner given just a y keeps the centred
  // x.
  if (adType == "banner") {
    request.x = request.x.value_or(s_.geometry.C.x);
    request.y = request.y.value_or(s_.geometry.BL.y);
    request.referencePoint = options.referencePoint.value_or("BottomCenter");
  } else if (adType == "rectangle") {
    request.x = request.x.value_or(s_.geometry.C.x);
    request.y = request.y.value_or(s_.geometry.C.y);
    request.referencePoint = options.referencePoint.value_or("Center");
  }
  return request;
}

// Sends the request without asking mayDisplayAd or shouldDisplayAd; callers that want the policy's
// answer must ask first. New options replace the remembered ones as a whole, they are not merged.
// The remembered listener is what lets a refreshed banner go on reporting to the screen that first
// asked for it.
void AdExperience::displayAd(const std::string& adType, std::optional<AdOptions> options) {
  AdOptions chosen;
  if (options) {
    chosen = std::move(*options);
  } else if (const auto last = lastOptions_.find(adType); last != lastOptions_.end()) {
    chosen = last->second;
  }
  lastOptions_[adType] = chosen;
  s_.adManager.displayAd(requestFor(adType, chosen));
}

// Leaves the remembered options alone, so a later displayAd without options does not pick these
// up.
void AdExperience::loadAd(const std::string& adType, const AdOptions& options) {
  s_.adManager.loadAd(requestFor(adType, options));
}

// Show times are kept for every type, because shouldDisplayAd needs them for interstitials and
// rewards as well. The handling below is for banners and rectangles alone.
void AdExperience::onResult(const std::string& adType, const AdResult& result) {
  if (result.status == AdStatus::Displayed) {
    lastShown_[adType] = now();
  }
  if (adType == "banner") {
    switch (result.status) {
      case AdStatus::Displayed:
        shown_["banner"] = result.reference;
        if (platform::Group* group = result.reference.displayGroup.get();
            group != nullptr && animatable(result.reference)) {
          // A delta tween from an offset: the banner starts 50 units off in y and bounces to the
          // place it was laid out at.
          s_.tweens.own(
              scope_, s_.tweens.from(
                          *group, ui::TweenOptions{.time = 750, .transition = "outBounce", .delta = true}.set(
                                      "y", kBannerSlideIn)));
        }
        [[fallthrough]];
      case AdStatus::Failed:
      case AdStatus::Aborted:
      case AdStatus::Error:
        // Shown, failed or refused: asked for again after the refresh period.
        armRefresh("banner", bannerRefreshSeconds() * 1000, [this] {
          // closeAd empties the refresh slot, so the next timer has to be armed after it; in the
          // other order the close would cancel the new request. With a 30 s refresh the banner
          // closes at 30000 ms and is asked for again at 30600 ms.
          closeAd("banner");
          armRefresh("banner", kBannerRedisplayMs, [this] { redisplayBanner(); });
        });
        return;
      case AdStatus::Clicked:
        closeAd("banner");
        armRefresh("banner", kBannerAfterClickMs, [this] { redisplayBanner(); });
        return;
      default:
        return;
    }
  }
  if (adType == "rectangle" && result.status == AdStatus::Displayed) {
    shown_["rectangle"] = result.reference;
    if (platform::Group* group = result.reference.displayGroup.get();
        group != nullptr && animatable(result.reference)) {
      // Comes in from a full screen width away in x.
      s_.tweens.own(
          scope_,
          s_.tweens.from(*group, ui::TweenOptions{.time = 367, .transition = "outBack", .delta = true}.set(
                                     "x", s_.geometry.W)));
    }
  }
}

void AdExperience::redisplayBanner() {
  // The timer that led here has fired, so its slot is emptied first. If the cycle ends below,
  // hasRefreshTimer then reports none; if it goes on, the new request's result arms the next
  // timer.
  refresh_.erase("banner");
  // A purchase or anything else that ended banners since the cycle began ends the cycle.
  if (!mayDisplayAd("banner")) {
    return;
  }
  displayAd("banner");
}

// Holds at most one timer per type: a banner reported as displayed twice restarts its period
// instead of running two cycles.
void AdExperience::armRefresh(const std::string& adType, double delayMs, std::function<void()> then) {
  cancelRefresh(adType);
  refresh_[adType] = scope_.after(s_.timers, delayMs, std::move(then));
}

void AdExperience::cancelRefresh(const std::string& adType) {
  const auto it = refresh_.find(adType);
  if (it != refresh_.end()) {
    s_.timers.cancel(it->second);
    refresh_.erase(it);
  }
}

void AdExperience::closeAd(const std::string& adType, double direction) {
  cancelRefresh(adType);
  // Bumped even when nothing is on screen, so that a request still under way is silenced as well.
  ++generation_[adType];
  const auto shown = shown_.find(adType);
  // Copied before the entry is erased, because the slide below still needs the group. A second
  // closeAd during the slide finds no entry and closes in the manager at once.
  const AdReference reference = shown == shown_.end() ? AdReference{} : shown->second;
  if (shown != shown_.end()) {
    shown_.erase(shown);
  }
  platform::Group* group = reference.displayGroup.get();
  const auto closeInManager = [this, adType] { s_.adManager.closeAd(adType); };
  if (group != nullptr && animatable(reference) && adType == "banner") {
    ui::TweenOptions out{.time = 300, .transition = "outQuad", .delta = true};
    out.set("y", kBannerSlideOut);
    // The manager closes the ad only when the slide has ended; closing it earlier would take the
    // group away in mid-slide. The direction argument plays no part for banners.
    out.onComplete = closeInManager;
    s_.tweens.own(scope_, s_.tweens.to(*group, std::move(out)));
    return;
  }
  if (group != nullptr && animatable(reference) && adType == "rectangle") {
    ui::AnimationOptions out;
    out.direction = direction;
    out.onComplete = closeInManager;
    s_.tweens.own(scope_, s_.animation.dismiss(group, out));
    return;
  }
  // Any other type is closed in the manager too: an interstitial or reward whose network never
  // reports its dismissal would otherwise hold its type "displayed" for the rest of the run.
  closeInManager();
}

// Returns a reference, so the nothing case needs a record that outlives the call. On a platform
// that is neither iOS nor Android the empty record turns both the wall and its badge off.
const Record& AdExperience::moreGamesEntry() const {
  static const Record kNothing;
  const char* platform = s_.isiOS ? "iOS" : s_.isAndroid ? "Android" : nullptr;
  if (platform == nullptr) {
    return kNothing;
  }
  return record::path(s_.adConfig.getAdParams(), {"moreGames", platform});
}

bool AdExperience::canShowMoreGames() const {
  return s_.adConfig.isAdConfigLoaded() && record::boolean(moreGamesEntry(), "on");
}

bool AdExperience::shouldShowMoreGamesBadge() const {
  const Record& entry = moreGamesEntry();
  if (!s_.adConfig.isAdConfigLoaded() || !entry.is_object() || !s_.adManager.canDisplayAdByType("wall")) {
    return false;
  }
  if (record::text(entry, "badgeNum").empty()) {
    return false;
  }
  // Strictly more than the reset time: with 3600 configured, the badge stays hidden at 3600
  // seconds after a tap and returns just past it.
  return s_.secondsSinceMoreGamesTapped() > record::number(entry, "badgeResetTime", 0);
}

std::string AdExperience::getMoreGamesBadgeNum() const {
  return shouldShowMoreGamesBadge() ? record::text(moreGamesEntry(), "badgeNum") : "";
}

void AdExperience::showMoreGames() {
  // Without a network the tap is not announced on the bus and no indicator starts.
  if (!s_.isNetworkAvailable()) {
    s_.showNoNetworkAlert();
    return;
  }
  s_.bus.dispatch(Record{{"name", "ui"}, {"event", "tap"}, {"type", "button"}, {"element", "More Games"}});
  s_.setActivityIndicator(true);
  scope_.after(s_.timers, kMoreGamesDelayMs, [this] {
    // The indicator switched on above is switched off by this listener, so each outcome that ends
    // the wait has to be handled here; other reports, such as a click, leave it as it is.
    displayAd("wall", AdOptions{.listener = [this](const AdResult& r) {
                switch (r.status) {
                  case AdStatus::Displayed:
                  case AdStatus::Dismissed:
                    s_.setActivityIndicator(false);
                    return;
                  case AdStatus::Failed:
                  case AdStatus::Aborted:
                  case AdStatus::Error:
                    s_.setActivityIndicator(false);
                    s_.showAlert("no more games",
                                 "there are no more games right now.  please try again later.", {"ok"});
                    return;
                  default:
                    return;
                }
              }});
  });
}

}  // namespace zarnick::ads
