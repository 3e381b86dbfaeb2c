// A store of our own for the desktop, where no phone store exists. Outcomes are scripted per product;
// every transaction goes into a ledger file in the documents folder first, so a purchase that was not
// finished before the program died is delivered again at the next init, as a phone store does. Each
// report carries a receipt (the transaction's fields) and an HMAC-SHA1 signature over it with the
// sandbox key, which the store layer checks before crediting.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/record.hpp"
#include "platform/runtime.hpp"
#include "platform/scope.hpp"
#include "platform/store.hpp"

namespace zarnick::platform {

struct SandboxOutcome {
  std::string state = "purchased";  // "purchased", "cancelled", "failed" or "refunded"
  std::string errorType;            // for "failed"
  std::string errorString;
  double delayMs = 0;  // after the request, before the report
  bool answer = true;  // false: the store never reports
};

// The receipt text of a transaction and its signature: what the sandbox signs and the store layer checks.
[[nodiscard]] std::string sandboxReceipt(const StoreTransaction& transaction);
[[nodiscard]] std::string sandboxSignature(const std::string& key, const std::string& receipt);

class SandboxStore : public Store {
 public:
  static constexpr const char* kLedgerFile = "sandboxStore.txt";
  // Asked for the outcome of a purchase that has no scripted one; it calls answer when it knows, at
  // any later time. Only the first answer counts, and none after the store is started again.
  using Answer = std::function<void(const SandboxOutcome& outcome)>;
  using Ask = std::function<void(const std::string& productId, Answer answer)>;

  SandboxStore(Runtime& runtime, const Files& files, std::string key);

  void init(const std::string& storeName, Listener listener) override;
  [[nodiscard]] bool canMakePurchases() const override { return canMakePurchases_; }
  void loadProducts(const std::vector<std::string>& productIds, ProductsCallback done) override;
  void purchase(const std::string& productId) override;
  void restore() override;
  void finishTransaction(const StoreTransaction& transaction) override;
  void consumePurchase(const std::string& productId) override;

  // The script.
  void setOutcome(const std::string& productId, const SandboxOutcome& outcome) {
    outcomes_[productId] = outcome;
  }
  // Without an ask hook a purchase with no scripted outcome is sold at once.
  void setAsk(Ask ask) { ask_ = std::move(ask); }
  void setCanMakePurchases(bool allowed) { canMakePurchases_ = allowed; }
  void setPrice(const std::string& productId, const std::string& price) { prices_[productId] = price; }
  // Products that restore reports as owned besides what the ledger holds unconsumed.
  void setOwned(std::set<std::string> productIds) { owned_ = std::move(productIds); }
  // Added to the clock for the reports' dates (a device clock that is off).
  void setClockOffsetMs(double offsetMs) { clockOffsetMs_ = offsetMs; }
  // Reports a refund of the product now (later on the loop), as the store may at any time.
  void refund(const std::string& productId);

  // Transactions in the ledger not yet finished.
  [[nodiscard]] std::vector<StoreTransaction> unfinished() const;

 private:
  void sell(const std::string& productId, const SandboxOutcome& outcome);
  [[nodiscard]] StoreTransaction make(const std::string& productId, const std::string& state);
  // Adds an unfinished entry to the ledger; record() also writes it.
  void addEntry(const StoreTransaction& transaction);
  void record(const StoreTransaction& transaction);
  void report(StoreTransaction transaction, double delayMs);
  void loadLedger();
  void saveLedger() const;

  Runtime& runtime_;
  const Files& files_;
  std::string key_;
  Listener listener_;
  Record ledger_;
  std::map<std::string, SandboxOutcome> outcomes_;
  Ask ask_;
  std::map<std::string, std::string> prices_;
  std::set<std::string> owned_;
  bool canMakePurchases_ = true;
  double clockOffsetMs_ = 0;
  Scope scope_;
};

}  // namespace zarnick::platform
