// A store of our own for the desktop (development builds), where no phone store exists. It sells only
// the products of its catalogue; outcomes are scripted per product. Every sale goes into a ledger
// first and is reported only once the ledger holds it, so a purchase that was not finished before the
// program died is delivered again at the next init, as a phone store does. Each ledger entry is signed
// with the sandbox key when it is written and checked when the ledger is loaded: an entry edited or
// added by hand is refused with a log line and never delivered. Transaction ids are random, so they
// stay unique when the ledger is lost. Each report carries a receipt (the transaction's fields) and an
// HMAC-SHA1 signature over it with the same key, which `verify` checks.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/record.hpp"
#include "platform/recordFile.hpp"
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
  // The error a purchase of a product outside the catalogue fails with.
  static constexpr const char* kUnknownProductError = "unknownProduct";
  // The error a sale fails with when the ledger could not be written.
  static constexpr const char* kNotRecordedError = "notRecorded";
  // Asked for the outcome of a purchase that has no scripted one; it calls answer when it knows, at
  // any later time. Only the first answer counts, and none after the store is started again.
  using Answer = std::function<void(const SandboxOutcome& outcome)>;
  using Ask = std::function<void(const std::string& productId, Answer answer)>;

  // The ledger lives in `ledger` (App gives it the storage's file kLedgerFile).
  SandboxStore(Runtime& runtime, RecordFile ledger, std::string key);

  void init(const std::string& storeName, Listener listener) override;
  [[nodiscard]] bool canMakePurchases() const override { return canMakePurchases_; }
  void loadProducts(const std::vector<std::string>& productIds, ProductsCallback done) override;
  void purchase(const std::string& productId) override;
  void restore() override;
  void finishTransaction(const StoreTransaction& transaction) override;
  void consumePurchase(const std::string& productId) override;
  [[nodiscard]] bool verify(const StoreTransaction& transaction) const override;

  // The products it sells, with their shown prices; a product not in it cannot be bought.
  void setCatalogue(std::map<std::string, std::string> pricesById) { prices_ = std::move(pricesById); }
  void setPrice(const std::string& productId, const std::string& price) { prices_[productId] = price; }

  // The script.
  void setOutcome(const std::string& productId, const SandboxOutcome& outcome) {
    outcomes_[productId] = outcome;
  }
  // Without an ask hook a purchase with no scripted outcome is sold at once.
  void setAsk(Ask ask) { ask_ = std::move(ask); }
  void setCanMakePurchases(bool allowed) { canMakePurchases_ = allowed; }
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
  // Adds an unfinished, signed entry to the ledger; record() also writes it (false: not written, and
  // the entry is taken out again).
  void addEntry(const StoreTransaction& transaction);
  bool record(const StoreTransaction& transaction);
  void report(StoreTransaction transaction, double delayMs);
  void loadLedger();
  bool saveLedger();
  [[nodiscard]] std::string entrySignature(const Record& entry) const;
  void sign(Record& entry) const;
  void logLine(const std::string& what, const std::string& detail) const;

  Runtime& runtime_;
  RecordFile ledgerFile_;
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
