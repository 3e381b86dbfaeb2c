// The ad policy: the side of advertising the screens talk to. It decides whether ads are possible at
// all (not after the remove-ads purchase), whether an ad of a type may show (enough puzzles solved,
// no purchase when purchases turn ads off) and whether it should show now (time since the session
// start, time since the type last showed); it places banners at the bottom centre and rectangles at
// the centre, slides them in and out, replaces a shown banner every `refreshFrequency/banner`
// seconds, and runs the "more games" wall with the badge on its button. Every ad comes from the ad
// manager; the policy never talks to a network.
//
// The banner cycle: a shown, failed or refused banner arms the type's refresh timer; when it fires
// the banner is closed and asked for again 600 ms later, and a tapped banner is closed at once and
// asked for again 5000 ms later. Both delayed requests are held as the type's refresh timer, so a
// screen's closeAd stops the cycle whatever phase it is in, and each tests mayDisplayAd again first
// (a remove-ads purchase ends the cycle). Results of a request made before the type's last closeAd
// reach no one: a screen that closed its ads hears nothing more of them.
//
// A configuration without a value for a type takes: no puzzles to solve first, no wait after the
// session start or between ads, and a 30 s banner refresh (also for a refresh that is not a
// positive number).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ads/adManager.hpp"
#include "core/config.hpp"
#include "platform/clock.hpp"
#include "platform/eventBus.hpp"
#include "platform/scope.hpp"
#include "platform/timers.hpp"
#include "ui/animation.hpp"
#include "ui/plimTransition.hpp"

namespace zarnick::ads {

struct AdExperienceServices {
  AdManager& adManager;
  const AdConfig& adConfig;
  const platform::Clock& clock;
  platform::Timers& timers;
  platform::EventBus& bus;
  ui::PlimTransition& tweens;
  ui::Animation& animation;
  const core::ScreenGeometry& geometry;
  bool isiOS = false;
  bool isAndroid = false;
  // The content "remove_ads" is bought.
  std::function<bool()> removeAdsBought;
  // The remote configuration's ads/purchaseDisablesAds (true by default).
  std::function<bool()> purchaseDisablesAds;
  // The statistics name "IAP Purchase" was ever counted.
  std::function<bool()> anyPurchaseMade;
  // Puzzles solved (casual puzzles solved once, plus time-mode solves); none before progress loads.
  std::function<std::optional<int>()> numSolved;
  // Seconds since "UI More Games Button Tapped" was last counted, 9999999999 when never.
  std::function<double()> secondsSinceMoreGamesTapped;
  std::function<bool()> isNetworkAvailable;
  std::function<void()> showNoNetworkAlert;
  // The in-game alert: title, message, buttons.
  std::function<void(const std::string&, const std::string&, const std::vector<std::string>&)> showAlert;
  std::function<void(bool)> setActivityIndicator;
};

// The options of loadAd and displayAd: an ad request without its type, which the policy fills in.
struct AdOptions {
  ResultCallback listener;
  std::optional<double> x, y;
  std::optional<std::string> referencePoint;
  std::optional<MethodSet> methods;  // "image", "webView" and "sdk" by default
  Record custom = Record::object();
};

class AdExperience {
 public:
  explicit AdExperience(AdExperienceServices services);
  AdExperience(const AdExperience&) = delete;
  AdExperience& operator=(const AdExperience&) = delete;

  // Records the session start and listens for the return to the app after a long break.
  void initialize();

  void loadAd(const std::string& adType, const AdOptions& options = {});
  // Without options, the type's last options (placement and listener) are used again.
  void displayAd(const std::string& adType, std::optional<AdOptions> options = std::nullopt);
  // Takes a shown banner or rectangle off the screen (direction: the side a rectangle leaves to)
  // and closes the ad of any type in the manager; ends the type's refresh.
  void closeAd(const std::string& adType, double direction = 1);
  [[nodiscard]] bool isAdLoaded(const std::string& adType) const;

  [[nodiscard]] bool areAdsProhibited() const;
  [[nodiscard]] bool areAdsPossible() const;
  [[nodiscard]] bool mayDisplayAd(const std::string& adType) const;
  [[nodiscard]] bool shouldDisplayAd(const std::string& adType) const;

  [[nodiscard]] bool canShowMoreGames() const;
  void showMoreGames();
  [[nodiscard]] std::string getMoreGamesBadgeNum() const;
  [[nodiscard]] bool shouldShowMoreGamesBadge() const;

  [[nodiscard]] bool hasRefreshTimer(const std::string& adType) const;

  static constexpr double kDefaultBannerRefresh = 30;

 private:
  // The handler of every result of a request made through the policy, then the caller's listener.
  ResultCallback listenerFor(const std::string& adType, ResultCallback callerListener);
  void onResult(const std::string& adType, const AdResult& result);
  void armRefresh(const std::string& adType, double delayMs, std::function<void()> then);
  void cancelRefresh(const std::string& adType);
  void redisplayBanner();
  AdRequest requestFor(const std::string& adType, const AdOptions& options);
  [[nodiscard]] double configured(const Record& table, const std::string& adType, double fallback) const;
  [[nodiscard]] double bannerRefreshSeconds() const;
  [[nodiscard]] const Record& moreGamesEntry() const;
  [[nodiscard]] double now() const { return static_cast<double>(s_.clock.epochWholeSeconds()); }

  AdExperienceServices s_;
  double sessionStart_ = 0;
  std::map<std::string, double, std::less<>> lastShown_;
  std::map<std::string, AdOptions, std::less<>> lastOptions_;
  std::map<std::string, AdReference, std::less<>> shown_;
  std::map<std::string, platform::TimerHandle, std::less<>> refresh_;
  // Bumped by every closeAd of the type: results of older requests reach no one.
  std::map<std::string, int, std::less<>> generation_;
  // The resume listener, timers and tweens: none runs once the policy is gone.
  platform::Scope scope_;
};

}  // namespace zarnick::ads
