#include "platform/sandboxStore.hpp"

#include <cmath>
#include <memory>
#include <utility>

#include "platform/digest.hpp"

namespace zarnick::platform {

namespace {

Record toRecord(const StoreTransaction& t) {
  return Record{{"state", t.state},
                {"productIdentifier", t.productIdentifier},
                {"date", t.date.value_or(0)},
                {"identifier", t.identifier},
                {"originalIdentifier", t.originalIdentifier}};
}

StoreTransaction fromRecord(const Record& r) {
  StoreTransaction t;
  t.state = record::text(r, "state");
  t.productIdentifier = record::text(r, "productIdentifier");
  t.date = static_cast<std::int64_t>(record::number(r, "date"));
  t.identifier = record::text(r, "identifier");
  t.originalIdentifier = record::text(r, "originalIdentifier");
  return t;
}

}  // namespace

std::string sandboxReceipt(const StoreTransaction& transaction) {
  return toRecord(transaction).dump();
}

std::string sandboxSignature(const std::string& key, const std::string& receipt) {
  return toHex(hmacSha1(key, receipt));
}

SandboxStore::SandboxStore(Runtime& runtime, const Files& files, std::string key)
    : runtime_(runtime), files_(files), key_(std::move(key)) {}

void SandboxStore::init(const std::string& /*storeName*/, Listener listener) {
  scope_.reset();
  listener_ = std::move(listener);
  loadLedger();
  for (const StoreTransaction& transaction : unfinished())
    report(transaction, 0);
}

void SandboxStore::loadLedger() {
  const std::optional<std::string> text = files_.read(kLedgerFile);
  ledger_ = text ? record::decode(*text) : Record();
  if (!ledger_.is_object())
    ledger_ = Record::object();
  if (!ledger_["transactions"].is_array())
    ledger_["transactions"] = Record::array();
  if (!ledger_["next"].is_number())
    ledger_["next"] = 1;
}

void SandboxStore::saveLedger() const {
  files_.writeAtomic(kLedgerFile, ledger_.dump());
}

std::vector<StoreTransaction> SandboxStore::unfinished() const {
  std::vector<StoreTransaction> result;
  for (const Record& entry : record::get(ledger_, "transactions")) {
    if (!record::truthy(record::get(entry, "finished")))
      result.push_back(fromRecord(entry));
  }
  return result;
}

StoreTransaction SandboxStore::make(const std::string& productId, const std::string& state) {
  if (!ledger_.is_object())
    loadLedger();
  StoreTransaction t;
  t.state = state;
  t.productIdentifier = productId;
  t.date = static_cast<std::int64_t>(std::llround(runtime_.clock().epochSeconds() * 1000 + clockOffsetMs_));
  const auto next = static_cast<std::int64_t>(record::number(ledger_, "next", 1));
  ledger_["next"] = next + 1;
  t.identifier = "sandbox." + std::to_string(next);
  return t;
}

void SandboxStore::addEntry(const StoreTransaction& transaction) {
  Record entry = toRecord(transaction);
  entry["finished"] = false;
  entry["consumed"] = false;
  ledger_["transactions"].push_back(std::move(entry));
}

void SandboxStore::record(const StoreTransaction& transaction) {
  addEntry(transaction);
  saveLedger();
}

void SandboxStore::report(StoreTransaction transaction, double delayMs) {
  transaction.receipt = sandboxReceipt(transaction);
  transaction.signature = sandboxSignature(key_, transaction.receipt);
  auto deliver = [this, transaction = std::move(transaction)] {
    runtime_.post(scope_.guard([this, transaction] {
      if (listener_)
        listener_({.kind = StoreReport::Kind::Transaction, .transaction = transaction});
    }),
                  scope_.owner());
  };
  if (delayMs > 0)
    scope_.after(runtime_.timers(), delayMs, std::move(deliver));
  else
    deliver();
}

void SandboxStore::loadProducts(const std::vector<std::string>& productIds, ProductsCallback done) {
  std::vector<StoreProduct> answer;
  for (const std::string& id : productIds) {
    if (const auto found = prices_.find(id); found != prices_.end())
      answer.push_back({id, found->second});
  }
  runtime_.post(scope_.guard([done = std::move(done), answer = std::move(answer)] { done(answer); }),
                scope_.owner());
}

void SandboxStore::purchase(const std::string& productId) {
  const auto found = outcomes_.find(productId);
  if (found != outcomes_.end() || !ask_) {
    sell(productId, found == outcomes_.end() ? SandboxOutcome{} : found->second);
    return;
  }
  auto answered = std::make_shared<bool>(false);
  ask_(productId, scope_.guard([this, productId, answered](const SandboxOutcome& outcome) {
    if (*answered)
      return;
    *answered = true;
    sell(productId, outcome);
  }));
}

void SandboxStore::sell(const std::string& productId, const SandboxOutcome& outcome) {
  if (!outcome.answer)
    return;
  StoreTransaction t = make(productId, outcome.state);
  t.errorType = outcome.errorType;
  t.errorString = outcome.errorString;
  // A sale is written down before it is reported, so a crash in between still delivers it later.
  if (outcome.state == "purchased")
    record(t);
  else
    saveLedger();
  report(std::move(t), outcome.delayMs);
}

void SandboxStore::restore() {
  // Each restored transaction names the purchase it restores, so a consumable is never paid twice.
  std::map<std::string, std::string> restored;
  for (const std::string& id : owned_)
    restored[id] = "";
  for (const Record& entry : record::get(ledger_, "transactions")) {
    if (record::text(entry, "state") == "purchased" && !record::truthy(record::get(entry, "consumed")))
      restored[record::text(entry, "productIdentifier")] = record::text(entry, "identifier");
  }
  std::vector<StoreTransaction> reports;
  for (const auto& [id, original] : restored) {
    StoreTransaction t = make(id, "restored");
    t.originalIdentifier = original;
    addEntry(t);
    reports.push_back(std::move(t));
  }
  // One write for the whole restore, before any of it is reported.
  if (!reports.empty())
    saveLedger();
  for (StoreTransaction& t : reports)
    report(std::move(t), 0);
  runtime_.post(scope_.guard([this] {
    if (listener_)
      listener_({.kind = StoreReport::Kind::RestoreFinished, .transaction = std::nullopt});
  }),
                scope_.owner());
}

void SandboxStore::refund(const std::string& productId) {
  StoreTransaction t = make(productId, "refunded");
  record(t);
  report(std::move(t), 0);
}

void SandboxStore::finishTransaction(const StoreTransaction& transaction) {
  for (Record& entry : ledger_["transactions"]) {
    if (record::text(entry, "identifier") == transaction.identifier)
      entry["finished"] = true;
  }
  saveLedger();
}

void SandboxStore::consumePurchase(const std::string& productId) {
  // A consumed purchase is no longer owned: the next restore leaves it out.
  owned_.erase(productId);
  for (Record& entry : ledger_["transactions"]) {
    if (record::text(entry, "productIdentifier") == productId && record::text(entry, "state") == "purchased")
      entry["consumed"] = true;
  }
  saveLedger();
}

}  // namespace zarnick::platform
