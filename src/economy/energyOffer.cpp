/*
 * Decides what the energy offer contains and carries out the choice made in it. The result of
 * freeRefill() is handed on to rows(), windowEntry() and sendOpened(), so the window, its actions
 * and its events agree on one state. A released row checks what could stop it, reports the tap,
 * and acts a moment later through a timer of scope_. The ad takes the longest path: the request
 * leads to hearRewarded(), which may fall back to hearInterstitial(), and one shared AdRun holds
 * the reward for both. The window is reached only through the closeWindow callback, which may be
 * empty.
 */
#include "economy/energyOffer.hpp"

#include <algorithm>

#include "core/appConfig.hpp"
#include "core/plimLib.hpp"
#include "core/stats.hpp"
#include "economy/adReward.hpp"
#include "economy/energyExperience.hpp"
#include "economy/iap.hpp"
#include "economy/storeTransactions.hpp"
#include "ui/graphicText.hpp"

namespace zarnick::economy {

namespace {

// freeRefill() reads both statistics back by these names, so they must stay as they are: under a
// new gift name the gifts already taken would no longer be counted.
constexpr const char* kGiftName = "New User Energy Refill Gift";
constexpr const char* kPriceName = "New User Energy Refill Price";

// The search goes on after the inserted text, so a replacement that contains the placeholder is
// not expanded again. With "3" for "<reward>", "<reward> or <reward>" is changed at 0, searched
// again from 1 and ends as "3 or 3". The text to replace must not be empty, since an empty one
// matches at every position.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

std::string energyIcon(double scale, double widthFactor) {
  return ui::inlineImageToken(
      {.key = "energy", .xScale = scale, .yScale = scale, .yOffset = -0.05, .widthFactor = widthFactor});
}

// One press of the ad row: the reward is credited at most once, whatever the ads report.
struct EnergyOffer::AdRun {
  AdReward reward;
};

// With the default limit of 1, a player with 0 gifts gets available and first; after one gift 1 <
// 1 fails and the offer is over. With a limit of 2 the second refill is available but not first,
// so it is never forced. The call can write to the statistics, so ask once for an opening and pass
// the result on.
FreeRefill EnergyOffer::freeRefill(const std::string& reason) {
  const std::int64_t gifts = s_.stats.getEventStats(kGiftName).total.count;
  const double allowed = s_.appConfig.number({"energy", "numFreeRefills"}, 1);
  FreeRefill free;
  free.available = static_cast<double>(gifts) < allowed && !s_.stats.eventDidOccur(kPriceName);
  free.first = free.available && gifts == 0;
  free.forced = reason != kButtonReason && free.first;
  // One logged price event is enough to keep available false from then on, even if numFreeRefills
  // is raised in the configuration later.
  if (!free.available) {
    s_.stats.logEvent(kPriceName);
  }
  return free;
}

// The hide flags leave three possible offers: the refill alone when it is forced, the refill with
// unlimited energy when it is available but not forced, and the ad with unlimited energy when
// there is no free refill.
std::vector<EnergyOfferRow> EnergyOffer::rows(const std::string& reason, const FreeRefill& free,
                                              const std::function<void()>& closeWindow) {
  const Record& ad = s_.appConfig.at({"ui", "energyWindow", "ad"});
  const std::string reward = record::numberToText(s_.energy.adReward());
  const auto adText = [&ad, &reward](const char* key, double scale, double widthFactor) {
    return replaceAll(replaceAll(record::text(ad, key), "<reward>", reward), "<icon>",
                      energyIcon(scale, widthFactor));
  };
  // At full energy the ad row does not pulse, because releasing it would only bring up the
  // "already full" banner.
  const bool belowMax = !s_.energy.isFull();
  const bool available = free.available;
  const auto row = [](std::string id, std::string name, std::string caption, std::string label, bool pulse,
                      bool hide, std::function<void()> onRelease) {
    EnergyOfferRow r;
    r.id = std::move(id);
    r.name = std::move(name);
    r.caption = std::move(caption);
    r.label = std::move(label);
    r.pulse = pulse;
    r.hide = hide;
    r.onRelease = std::move(onRelease);
    return r;
  };
  std::vector<EnergyOfferRow> rows;
  // The actions run after rows() has returned, so they hold copies of the reason, the availability
  // and closeWindow. They also hold this, so the EnergyOffer has to outlive the rows.
  rows.push_back(row(
      "refill", "refill your energy", "instantly refill your " + energyIcon(0.4, 0.625) + " to the maximum",
      "free!", free.forced, !free.available,
      [this, reason, available, closeWindow] { releaseRefill(reason, available, closeWindow); }));
  rows.push_back(row("ad", adText("name", 0.6, 0.825), adText("caption", 0.4, 0.625),
                     record::text(ad, "label"), belowMax && record::boolean(ad, "pulse"), free.available,
                     [this, reason, available, closeWindow] { releaseAd(reason, available, closeWindow); }));
  rows.push_back(
      row("unlimited", "buy unlimited energy",
          "one-time purchase to get unlimited " + energyIcon(0.4, 0.625) + " forever!",
          s_.iap.getLocalizedPrice(product(EnergyExperience::kUnlimitedContent)), false, free.forced,
          [this, reason, available, closeWindow] { releaseUnlimited(reason, available, closeWindow); }));
  return rows;
}

std::string EnergyOffer::buttonCaption() const {
  const std::optional<std::int64_t> seconds = s_.energy.secondsToNextUnit();
  if (!seconds) {
    return "";
  }
  return "+" + record::numberToText(s_.energy.unitsPerPeriod()) + " in " +
         core::plimLib::secondsToClock(static_cast<double>(*seconds), true);
}

std::string EnergyOffer::windowCountdown() const {
  const std::optional<std::int64_t> seconds = s_.energy.secondsToNextUnit();
  if (!seconds) {
    return "";
  }
  return "or wait " + core::plimLib::secondsToClock(static_cast<double>(*seconds), true) + " for +" +
         record::numberToText(s_.energy.unitsPerPeriod()) + " energy";
}

EnergyWindowEntry EnergyOffer::windowEntry(const std::string& reason, const FreeRefill& free) const {
  const Record& entry =
      s_.appConfig.at({"ui", "energyWindow", "reason", reason == kButtonReason ? "button" : "other"});
  EnergyWindowEntry window{.title = record::text(entry, "title"), .hideCloseButton = free.forced};
  // A forced offer has no close button to bring in late, so its configured delay is ignored.
  // Otherwise a negative delay counts as 0.
  if (!free.forced && record::boolean(entry, "delayCloseButton")) {
    window.delayCloseButton = true;
    window.delayMs = std::max(0.0, record::number(entry, "delay"));
  }
  return window;
}

void EnergyOffer::sendOpened(const std::string& reason, const FreeRefill& free) {
  if (reason != kButtonReason) {
    // The total is read before "depleted" is dispatched, so it leaves out anything a listener
    // records on hearing that event.
    const std::int64_t depletions = s_.stats.getEventStats("Currency Energy Depleted").total.count;
    s_.bus.dispatch(Record{{"name", "currency"},
                           {"event", "depleted"},
                           {"currency", "Energy"},
                           {"params", {{"# Depletions", depletions}}}});
  }
  s_.bus.dispatch(Record{
      {"name", "ui"},
      {"event", "display"},
      {"type", "popup"},
      {"element", "IAP Offer"},
      {"params", {{"Offer", "Energy"}, {"Reason for Offer", reason}, {"Free Refill", free.available}}}});
}

void EnergyOffer::showUnlimitedBanner() const {
  s_.showBanner("you already have unlimited " + energyIcon(0.5, 0.6) + " !");
}

// Asked at the moment of release, because the energy can fill up while the window is open. True
// means the banner was shown and the caller must stop.
bool EnergyOffer::showFullBanner() const {
  if (!s_.energy.isFull()) {
    return false;
  }
  s_.showBanner("your " + energyIcon(0.5, 0.625) + " is already full!");
  return true;
}

// The availability is the one found when the offer opened, so a tap event matches the display
// event before it.
void EnergyOffer::sendTap(const std::string& reason, bool available, const std::string& choice) const {
  s_.bus.dispatch(Record{
      {"name", "ui"},
      {"event", "tap"},
      {"type", "popup"},
      {"element", "IAP Offer"},
      {"params",
       {{"Offer", "Energy"}, {"Reason for Offer", reason}, {"Free Refill", available}, {"Choice", choice}}}});
}

void EnergyOffer::releaseRefill(const std::string& reason, bool available,
                                const std::function<void()>& closeWindow) {
  if (showFullBanner()) {
    return;
  }
  sendTap(reason, available, "Refill");
  scope_.after(s_.timers, kActionDelayMs, [this, closeWindow] {
    // Only the gift transaction closes the window; other events passed to this callback leave it
    // open.
    s_.transactions.gift({product("energy_refill")}, [closeWindow](const Record& event) {
      if (record::text(event, "event") == "transaction" && record::text(event, "type") == "gift" &&
          closeWindow) {
        closeWindow();
      }
    });
    s_.stats.logEvent(kGiftName);
  });
}

// There is no check for full energy here, unlike in the other two actions: unlimited energy can be
// bought at a full balance too.
void EnergyOffer::releaseUnlimited(const std::string& reason, bool available,
                                   const std::function<void()>& closeWindow) {
  sendTap(reason, available, "Unlimited");
  scope_.after(s_.timers, kActionDelayMs, [this, closeWindow] {
    s_.transactions.purchase({product(EnergyExperience::kUnlimitedContent)},
                             [closeWindow](const Record& event) {
                               if (record::text(event, "event") == "transaction" &&
                                   record::text(event, "type") == "purchase" && closeWindow) {
                                 closeWindow();
                               }
                             });
  });
}

// Both checks come before sendTap(), so a press that ends in a banner or an alert is not reported
// as a choice.
void EnergyOffer::releaseAd(const std::string& reason, bool available,
                            const std::function<void()>& closeWindow) {
  if (showFullBanner()) {
    return;
  }
  if (!s_.isNetworkAvailable()) {
    s_.showNoNetworkAlert();
    return;
  }
  sendTap(reason, available, "Ad");
  auto run = std::make_shared<AdRun>(AdRun{AdReward([this, closeWindow] {
    // Consuming a negative amount credits it: with a balance of 2 and a reward of 3, 2 - (-3)
    // gives 5. The reward is read again when it is paid, not taken from the row's text.
    s_.iap.consumeItem({.itemID = EnergyExperience::kItem, .value = -s_.energy.adReward()});
    if (closeWindow) {
      closeWindow();
    }
  })});
  // The request goes out 350 ms after the release, 100 and then 250. The activity indicator stays
  // on until one of the two listeners below turns it off.
  scope_.after(s_.timers, kActionDelayMs, [this, run] {
    s_.setActivityIndicator(true);
    s_.ads.closeAd("banner");
    scope_.after(s_.timers, kAdRequestDelayMs, [this, run] {
      s_.ads.displayAd("virtualReward",
                       {.listener = [this, run](const contracts::AdResult& r) { hearRewarded(run, r); }},
                       scope_.owner());
    });
  });
}

void EnergyOffer::hearRewarded(const std::shared_ptr<AdRun>& run, const contracts::AdResult& result) {
  if (result.status == contracts::AdStatus::displayed) {
    s_.setActivityIndicator(false);
  } else if (result.status == contracts::AdStatus::rewarded) {
    s_.setActivityIndicator(false);
    scope_.after(s_.timers, kActionDelayMs, [run] { run->reward.pay(); });
  } else if (contracts::isFailure(result.status)) {
    // The indicator is left on here, since the player is still waiting; hearInterstitial() turns
    // it off. The same run is passed along, so both ads share one reward.
    scope_.after(s_.timers, kFallbackDelayMs, [this, run] {
      s_.ads.displayAd("interstitial",
                       {.listener = [this, run](const contracts::AdResult& r) { hearInterstitial(run, r); }},
                       scope_.owner());
    });
  }
}

void EnergyOffer::hearInterstitial(const std::shared_ptr<AdRun>& run, const contracts::AdResult& result) {
  if (result.status == contracts::AdStatus::displayed) {
    s_.setActivityIndicator(false);
  } else if (contracts::isFailure(result.status)) {
    s_.setActivityIndicator(false);
    // Without a network the player gets the alert and no units. After any other failure the reward
    // is paid although no ad was shown.
    if (result.reason == "No network") {
      s_.showNoNetworkAlert();
    } else {
      scope_.after(s_.timers, kActionDelayMs, [run] { run->reward.pay(); });
    }
  } else if (result.status == contracts::AdStatus::dismissed) {
    // An interstitial is paid for when it is dismissed; this listener waits for no rewarded
    // status.
    scope_.after(s_.timers, kActionDelayMs, [run] { run->reward.pay(); });
  }
}

}  // namespace zarnick::economy
