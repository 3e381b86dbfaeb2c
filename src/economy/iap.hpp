// The store layer: everything the player owns or spends. It keeps the balances of the store items
// ("coin", "energy"), the purchase flags of managed products, each product's list value and shown
// price, and the revenue total, in "iap.txt" (protected). Every gain or spending of an item goes
// through consumeItem. The catalogue registers its products and items while the layer starts.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/plimLib.hpp"
#include "core/service.hpp"
#include "platform/clock.hpp"
#include "platform/eventBus.hpp"
#include "platform/http.hpp"
#include "platform/record.hpp"
#include "platform/scope.hpp"
#include "platform/store.hpp"

namespace zarnick::core {
class Storage;
}

namespace zarnick::economy {

struct ProductSource {
  std::string url;  // the product values document; empty: no download
  std::function<std::string(const std::string& suffix)> suffixHandler;
  // Set on Android: the shown price follows the list value.
  std::function<std::string(double value)> getLocalizedPriceByValue;
};

struct StoreParams {
  double timeout = 30;  // seconds a purchase or restore may wait for the store
  std::string resumeEvent = "applicationResume";
  core::LogPrefix logPrefix;
  ProductSource products;
};

struct ProductDefinition {
  std::string productID;
  std::string productType;  // "managed" or "unmanaged"
  double value = 0.99;
  std::string localizedPrice = "$0.99";
  std::vector<std::string> content;     // managed products
  std::map<std::string, double> items;  // unmanaged products
  std::function<void()> onPurchase, onRefund, onRestore, onCancel, onFail;
};

struct ItemChange {
  double delta = 0;
  std::string reason;
};

struct ItemDefinition {
  std::string itemID;
  double defaultValue = 0;
  std::function<void(const ItemChange&)> onChange;
};

struct ConsumeItemParams {
  std::string itemID;
  double value = 0;  // units taken away; negative credits
  std::string reason;
};

// Which store and platform the layer runs on.
struct StorePlatform {
  std::string name = "iOS";  // "iOS" or "Android": the key read from the values document
  bool isSimulator = false;
  [[nodiscard]] bool isAndroid() const { return name == "Android"; }
  [[nodiscard]] std::string storeName() const { return isAndroid() ? "google" : "apple"; }
};

// The store parameters that the "iap" configuration section sets: its `timeout`, where a missing,
// non-numeric or non-positive value keeps the default (a time-out of 0 would alert at once).
[[nodiscard]] StoreParams storeParamsFromSection(const Record& section, StoreParams base = {});

// "$" and the value as a plain decimal number: 0.99 gives "$0.99", 3 gives "$3".
[[nodiscard]] std::string dollarPrice(double value);

struct StoreServices {
  core::Storage& storage;
  platform::EventBus& bus;
  platform::HttpClient& http;
  const platform::Clock& clock;
  platform::Store& store;
  const core::Logger& log;
  StorePlatform platform;
};

class Iap : public core::Service<StoreServices, StoreParams> {
 public:
  using Services = StoreServices;
  // Registers the catalogue's products and items; run by initialize before the first save.
  using Catalogue = std::function<void(Iap&)>;

  static constexpr const char* kFilename = "iap.txt";

  Iap(Services services, Catalogue catalogue);

  // initialize(params) starts the platform store, loads "iap.txt", registers the catalogue and saves.
  // Reset: params replace the current ones; the caller builds the record it wants kept.
  void setParams(const StoreParams& params);

  void registerProduct(const ProductDefinition& definition);
  void registerItem(const ItemDefinition& definition);

  [[nodiscard]] bool isPurchased(const std::string& productID) const;
  [[nodiscard]] bool isContentPurchased(const std::string& contentID) const;
  [[nodiscard]] std::optional<double> estimateContentValue(const std::string& contentID) const;
  [[nodiscard]] bool isProductEconomical(const std::string& productID) const;
  [[nodiscard]] bool isProductContentPurchased(const std::string& productID) const;
  [[nodiscard]] std::string getLocalizedPrice(const std::string& productID) const;
  [[nodiscard]] std::optional<double> getItemValue(const std::string& itemID) const;
  void setItemValue(const std::string& itemID, double value);
  void consumeItem(const ConsumeItemParams& params);
  [[nodiscard]] double getTotalRevenue() const;

  // Re-reads prices from the store and list values from the values document.
  void refreshPrices();
  // Writes "iap.txt"; false when the save failed.
  bool save();

  // What the transactions change. addToBalance has no floor (a refund may leave a debt) and reports
  // the change like consumeItem; none of these saves.
  bool addToBalance(const std::string& itemID, double delta, const std::string& reason) {
    return changeBalance(itemID, delta, reason);
  }
  void setPurchased(const std::string& productID, bool purchased);
  void addRevenue(double value);
  [[nodiscard]] double listValue(const std::string& productID) const;
  // Store transactions already credited, by the store's transaction id.
  [[nodiscard]] bool isCredited(const std::string& transactionID) const;
  void markCredited(const std::string& transactionID);
  // Refunds already debited, by the store's transaction id.
  [[nodiscard]] bool isRefunded(const std::string& transactionID) const;
  void markRefunded(const std::string& transactionID);

  // Where the platform store's reports go once initialize has started it.
  void setStoreListener(platform::Store::Listener listener) { storeListener_ = std::move(listener); }

  // The stored record (for the transaction half and tests).
  [[nodiscard]] const Record& state() const { return state_; }
  [[nodiscard]] const ProductDefinition* product(const std::string& productID) const;
  // Every registered product, in id order.
  [[nodiscard]] std::vector<std::string> productIDs() const;
  [[nodiscard]] const ItemDefinition* item(const std::string& itemID) const;

 private:
  void start() override;
  platform::Scope& scope() override { return scope_; }
  void load();
  void refreshStorePrices();
  void refreshValues();
  // Adds delta to a balance (no floor) and reports it; false when the item has no balance.
  bool changeBalance(const std::string& itemID, double delta, const std::string& reason);
  void sendItemChange(const std::string& itemID, double delta, const std::string& reason);
  Record& productState(const std::string& productID);

  Catalogue catalogue_;
  platform::Store::Listener storeListener_;
  Record state_ = Record::object();
  std::map<std::string, ProductDefinition> products_;
  std::map<std::string, ItemDefinition> items_;
  platform::Scope scope_;  // last member
};

}  // namespace zarnick::economy
