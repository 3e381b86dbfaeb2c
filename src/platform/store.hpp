// The platform's in-app store, as the store layer sees it. Every transaction the store handles comes
// back as one report to the listener given at init, always later on the loop (through Runtime::post),
// never inside the call that caused it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zarnick::platform {

struct StoreTransaction {
  std::string state;  // "purchased", "restored", "refunded", "cancelled", "failed", "consumed"
  std::string productIdentifier;
  std::optional<std::int64_t> date;  // milliseconds since the epoch
  std::string identifier;            // this transaction's own id
  std::string originalIdentifier;    // not empty when the store re-delivers an earlier purchase
  std::string errorType;
  std::string errorString;
  std::string receipt;    // the store's text for this transaction
  std::string signature;  // the store's signature over the receipt
};

struct StoreReport {
  enum class Kind { Transaction, RestoreFinished };
  Kind kind = Kind::Transaction;
  std::optional<StoreTransaction> transaction;  // absent: a report without a transaction
};

struct StoreProduct {
  std::string productIdentifier;
  std::string localizedPrice;
};

class Store {
 public:
  using Listener = std::function<void(const StoreReport&)>;
  using ProductsCallback = std::function<void(const std::vector<StoreProduct>&)>;

  virtual ~Store() = default;
  virtual void init(const std::string& storeName, Listener listener) = 0;
  [[nodiscard]] virtual bool canMakePurchases() const = 0;
  virtual void loadProducts(const std::vector<std::string>& productIds, ProductsCallback done) = 0;
  virtual void purchase(const std::string& productId) = 0;
  virtual void restore() = 0;
  virtual void finishTransaction(const StoreTransaction& transaction) = 0;
  virtual void consumePurchase(const std::string& productId) = 0;
  // Whether a reported transaction carries this store's own receipt for it, in the store's own
  // receipt format: nothing is credited on a report that does not.
  [[nodiscard]] virtual bool verify(const StoreTransaction& transaction) const = 0;
};

}  // namespace zarnick::platform
