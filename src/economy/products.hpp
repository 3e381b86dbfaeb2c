// The store catalogue: every product the game sells, restores or gives, what each unlocks or credits,
// what the game does after a purchase (a success alert, the "adChange" event, a switch to the bought
// pack's puzzles), which alert a failure shows, and the two store items with their starting balances.
// initialize registers all of it with the store layer, which calls it while it starts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/service.hpp"
#include "economy/iap.hpp"
#include "platform/eventBus.hpp"
#include "platform/scope.hpp"
#include "platform/timers.hpp"
#include "puzzle/appData.hpp"
#include "ui/storyboardManager.hpp"

namespace zarnick::core {
class AppConfig;
}

namespace zarnick::economy {

// The id the stores know a product by: the bundle identifier, a point and the product's suffix.
[[nodiscard]] std::string productIdFor(const std::string& bundleID, const std::string& suffix);

// "$" and the value with two decimals: 0.99 gives "$0.99", 15 gives "$15.00".
[[nodiscard]] std::string twoDecimalPrice(double value);

struct ProductsServices {
  Iap& iap;
  platform::EventBus& bus;
  platform::Timers& timers;
  const core::AppConfig& appConfig;  // "coins" and "energy" `initial`: the balances of a new player
  std::string bundleID;
  // The content catalogue's packs; those marked lockable get an unlock product and join the bundles.
  std::vector<puzzle::PackEntry> packs = puzzle::AppData::packInfo();
  // The scene on view, and the switch to another.
  std::function<std::string()> currentSceneName;
  std::function<void(const std::string& name, const ui::SceneSwitchParams& params)> gotoScene;
  // The system's alert with the one button "OK".
  std::function<void(const std::string& title, const std::string& text)> showAlert;
  std::function<void(const std::string& sound)> playSound;
};

struct ProductsParams {};

class Products : public core::Service<ProductsServices, ProductsParams> {
 public:
  static constexpr const char* kCoin = "coin";
  static constexpr const char* kEnergy = "energy";
  static constexpr const char* kRemoveAds = "remove_ads";
  static constexpr const char* kEnergyUnlimited = "energy_unlimited";
  static constexpr const char* kAdChange = "adChange";
  static constexpr const char* kPackSelectScene = "packSelectQuest";
  static constexpr const char* kPuzzleSelectScene = "puzzleSelect";
  static constexpr double kEnergyCredit = 999;
  // The coin packs in the order they are registered: amount and list value, then the discounted ones.
  struct CoinPack {
    int amount;
    double value;
    bool discount;
  };
  static const std::vector<CoinPack>& coinPacks();

  using Service::Service;

  // Registers every product and both items with the store layer.
  using Service::initialize;
  void initialize() { Service::initialize({}); }

  [[nodiscard]] std::string productID(const std::string& suffix) const {
    return productIdFor(s_.bundleID, suffix);
  }
  // "coins_" and the amount, with "_discount" for the discounted packs.
  [[nodiscard]] static std::string coinSuffix(int amount, bool discount = false);

 private:
  void start() override;
  platform::Scope& scope() override { return scope_; }
  using Callback = std::function<void()>;
  enum class FailAlert { none, restore, retry };

  void registerManaged(const std::string& suffix, double value, std::vector<std::string> content,
                       Callback onPurchase, Callback onRestore, FailAlert fail);
  void registerUnmanaged(const std::string& suffix, double value, const std::string& itemID, double amount);
  void registerItem(const std::string& itemID, const std::string& sound);
  [[nodiscard]] std::vector<std::string> lockablePacks(bool phone, bool tablet) const;
  [[nodiscard]] Callback successAlert(std::string text, bool adChange = false);
  [[nodiscard]] Callback failAlert(FailAlert fail);
  void sendAdChange();
  void followUpPack(const std::string& packID);

  platform::Scope scope_;  // last: guards every callback registered with the store layer
};

}  // namespace zarnick::economy
