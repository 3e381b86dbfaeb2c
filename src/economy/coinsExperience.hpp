// The game-facing side of the coin balance (the store item "coin"): the coin button every menu and
// play screen shows, the coin-pack offer window, and running totals of where coins came from and
// went, kept in "coins.txt" (protected) for the analytics profile. Spending and earning go through
// the store layer's consumeItem; this only watches the changes.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/appConfig.hpp"
#include "core/service.hpp"
#include "core/stats.hpp"
#include "economy/balanceButton.hpp"
#include "economy/iap.hpp"
#include "economy/offerWindow.hpp"
#include "economy/storeTransactions.hpp"
#include "platform/scope.hpp"
#include "ui/kit.hpp"

namespace zarnick::core {
class Storage;
}

namespace zarnick::economy {

struct CoinButtonOptions {
  bool displayOnly = false;
};

struct CoinsServices {
  core::Storage& storage;
  platform::EventBus& bus;
  platform::Timers& timers;
  Iap& iap;
  StoreTransactions& transactions;
  const core::Stats& stats;
  const core::AppConfig& appConfig;
  ui::Kit& kit;
  ui::Sounds* sounds;
  // The store's product id for a catalogue suffix ("coins_1000").
  std::function<std::string(const std::string& suffix)> productID;
};

struct CoinsParams {};

class CoinsExperience : public core::Service<CoinsServices, CoinsParams> {
 public:
  using Services = CoinsServices;

  static constexpr const char* kFilename = "coins.txt";
  static constexpr const char* kDepletedName = "Currency Coins Depleted";
  static constexpr double kPurchaseDelayMs = 100;

  using Service::Service;

  // Loads the totals, counts every coin change from now on, saves on suspend.
  using Service::initialize;
  void initialize() { Service::initialize({}); }

  [[nodiscard]] std::unique_ptr<BalanceButton> newButton(CoinButtonOptions options = {});
  void offerCoinOptions(const OfferParams& params = {});
  // The coin-pack window: one row per configured pack, titled by the reason; shown at once.
  void offerCoinPacks(const OfferParams& params = {});
  // Kept for the screens that call it on entering; coins need nothing checked at present.
  void checkForCoins() {}
  // numPurchased, numGifted, numEarned, numCredited, numConsumed, numDebited; empty before initialize.
  [[nodiscard]] Record getCoinsStats() const { return stats_; }
  bool save() const;

  // The coin button's label for a count: the count with thousands separators, "coins" for none.
  [[nodiscard]] static std::string labelText(double count);
  [[nodiscard]] static double labelSize(double count);

 private:
  void start() override;
  platform::Scope& scope() override { return scope_; }
  // One open coin window and whether a purchase made from it still waits for the store.
  struct OfferState {
    std::weak_ptr<ui::WindowObject> window;
    bool purchasing = false;
  };
  void count(const Record& event);
  [[nodiscard]] OfferRow packRow(double amount, const std::string& reason,
                                 const std::shared_ptr<OfferState>& offer);

  Record stats_ = Record::object();
  platform::Scope offers_;  // what open offer windows started
  platform::Scope scope_;   // last member
};

}  // namespace zarnick::economy
