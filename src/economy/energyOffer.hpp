// What the energy offer and the energy button do, apart from how they look: whether a new player's
// free refill is on offer, the rows of the offer with their texts and actions (the free refill, a
// rewarded ad, unlimited energy), the ad's run from the request to the reward with its fallback to an
// interstitial, the countdown texts, and the offer's "ui" and "currency" events.
//
// The offer window and the button draw what this gives them; the window hands in how to close
// itself, so a reward that comes after the window is gone closes nothing else.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "contracts/ads.hpp"
#include "core/service.hpp"
#include "economy/offerWindow.hpp"
#include "platform/eventBus.hpp"
#include "platform/scope.hpp"
#include "platform/timers.hpp"

namespace zarnick::core {
class AppConfig;
class Stats;
}  // namespace zarnick::core

namespace zarnick::economy {

class EnergyExperience;
class Iap;
class StoreTransactions;

// An inline energy icon of rich text, at the given scale.
[[nodiscard]] std::string energyIcon(double scale, double widthFactor = 0.625);

struct FreeRefill {
  bool available = false;  // a new player's free refill is on offer
  bool first = false;      // ... and none was taken yet
  bool forced = false;     // ... and the player ran out of energy: the offer shows nothing else
};

// An offer row with what only the energy offer has: it may pulse, or be left out.
struct EnergyOfferRow : OfferRow {
  std::string id;  // "refill", "ad" or "unlimited"
  bool pulse = false;
  bool hide = false;
};

// The offer window's configuration entry for a reason: "button" for the energy button, "other" else.
struct EnergyWindowEntry {
  std::string title;
  bool hideCloseButton = false;   // the forced offer has none
  bool delayCloseButton = false;  // shown only after delayMs
  double delayMs = 0;
};

struct EnergyOfferServices {
  EnergyExperience& energy;
  Iap& iap;
  StoreTransactions& transactions;
  core::Stats& stats;
  const core::AppConfig& appConfig;
  platform::Timers& timers;
  platform::EventBus& bus;
  contracts::AdService& ads;
  std::function<bool()> isNetworkAvailable;
  std::function<void()> showNoNetworkAlert;
  std::function<void(const std::string& message)> showBanner;
  std::function<void(bool on)> setActivityIndicator;
  // The id the store knows a product by, from its suffix ("energy_refill").
  std::function<std::string(const std::string& suffix)> productID;
};

struct EnergyOfferParams {};

class EnergyOffer : public core::Service<EnergyOfferServices, EnergyOfferParams> {
 public:
  static constexpr const char* kButtonReason = "Button";
  static constexpr double kActionDelayMs = 100, kAdRequestDelayMs = 250, kFallbackDelayMs = 250;

  using Service::Service;

  // The free refill's state for an offer opened for this reason. Once it is not available, the
  // statistics name "New User Energy Refill Price" is counted, which ends free refills for good.
  FreeRefill freeRefill(const std::string& reason);

  // The three rows, hidden ones included, for an offer opened for the reason; closeWindow closes the
  // offer's own window (nothing once it has gone).
  [[nodiscard]] std::vector<EnergyOfferRow> rows(const std::string& reason, const FreeRefill& free,
                                                 const std::function<void()>& closeWindow);

  // "+1 in 0:09:59" under the button's count; "" when no unit is due.
  [[nodiscard]] std::string buttonCaption() const;
  // "or wait 0:09:59 for +1 energy" in the window; "" when no unit is due.
  [[nodiscard]] std::string windowCountdown() const;

  [[nodiscard]] EnergyWindowEntry windowEntry(const std::string& reason, const FreeRefill& free) const;

  // "currency" "depleted" (only for a reason other than "Button") and the "ui" display event.
  void sendOpened(const std::string& reason, const FreeRefill& free);

  // The banner of a player who already has unlimited energy.
  void showUnlimitedBanner() const;

 private:
  void start() override {}
  void releaseRefill(const std::string& reason, bool available, const std::function<void()>& closeWindow);
  void releaseAd(const std::string& reason, bool available, const std::function<void()>& closeWindow);
  void releaseUnlimited(const std::string& reason, bool available, const std::function<void()>& closeWindow);
  void sendTap(const std::string& reason, bool available, const std::string& choice) const;
  [[nodiscard]] bool showFullBanner() const;
  [[nodiscard]] std::string product(const std::string& suffix) const {
    return s_.productID ? s_.productID(suffix) : suffix;
  }

  struct AdRun;
  void hearRewarded(const std::shared_ptr<AdRun>& run, const contracts::AdResult& result);
  void hearInterstitial(const std::shared_ptr<AdRun>& run, const contracts::AdResult& result);
  platform::Scope& scope() override { return scope_; }

  platform::Scope scope_;  // last member
};

}  // namespace zarnick::economy
