/*
 * Turns purchases, restores and refunds into signed transaction reports, with a signed ledger
 * behind them. A purchase passes from purchase() through sell(), which builds it, writes it down
 * if it succeeded and hands it to report(). Reports go through the runtime's completion queue, so
 * the listener runs in the loop and not inside the call. The methods share ledger_, whose entries
 * are signed again whenever a flag changes. init() sets the listener and loads the ledger, so it
 * comes before other use.
 */
#include "platform/sandboxStore.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "platform/digest.hpp"

namespace zarnick::platform {

namespace {

// Dates are milliseconds since the epoch; anything outside year 0 to about year 33,000 (or not a
// number) is brought within it before it becomes an integer.
constexpr double kLatestDateMs = 1e15;

std::int64_t dateMs(double ms) {
  // NaN is caught first because clamp would pass it through to llround. Otherwise -5 gives 0 and
  // 2e15 gives 1e15.
  if (std::isnan(ms))
    return 0;
  return static_cast<std::int64_t>(std::llround(std::clamp(ms, 0.0, kLatestDateMs)));
}

// The fields of an entry its signature covers: all but the signature itself.
Record unsigned_(Record entry) {
  // Erasing by key throws on a JSON value that is not an object.
  if (entry.is_object())
    entry.erase("signature");
  return entry;
}

// Both the receipt text and the base of a ledger entry. The JSON type keeps its keys sorted, so
// equal fields dump to equal text whatever order they were added in.
Record toRecord(const StoreTransaction& t) {
  return Record{{"state", t.state},
                {"productIdentifier", t.productIdentifier},
                {"date", t.date.value_or(0)},
                {"identifier", t.identifier},
                {"originalIdentifier", t.originalIdentifier}};
}

// Receipt and signature are not stored; report() builds them again. The date is read as a double,
// which is exact for whole milliseconds up to the 1e15 limit.
StoreTransaction fromRecord(const Record& r) {
  StoreTransaction t;
  t.state = record::text(r, "state");
  t.productIdentifier = record::text(r, "productIdentifier");
  t.date = dateMs(record::number(r, "date"));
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

SandboxStore::SandboxStore(Runtime& runtime, RecordFile ledger, std::string key)
    : runtime_(runtime), ledgerFile_(std::move(ledger)), key_(std::move(key)) {}

void SandboxStore::logLine(const std::string& what, const std::string& detail) const {
  runtime_.log().write("SANDBOX STORE:\t" + what + (detail.empty() ? "" : "\t" + detail));
}

void SandboxStore::init(const std::string& /*storeName*/, Listener listener) {
  scope_.reset();
  listener_ = std::move(listener);
  loadLedger();
  for (const StoreTransaction& transaction : unfinished())
    report(transaction, 0);
}

// Covers the finished and consumed flags too, so changing either without calling sign() gets the
// entry refused at the next load.
std::string SandboxStore::entrySignature(const Record& entry) const {
  return toHex(hmacSha1(key_, unsigned_(entry).dump()));
}

void SandboxStore::sign(Record& entry) const {
  entry["signature"] = entrySignature(entry);
}

void SandboxStore::loadLedger() {
  // No load function, no saved record and a record that is not an object all lead to an empty
  // ledger.
  std::optional<Record> loaded = ledgerFile_.load ? ledgerFile_.load() : std::nullopt;
  Record stored = loaded && loaded->is_object() ? std::move(*loaded) : Record::object();
  ledger_ = Record::object();
  ledger_["transactions"] = Record::array();
  // Only entries this store signed count: one edited or added by hand is refused, never delivered.
  for (const Record& entry : record::get(stored, "transactions")) {
    // Refused entries are left out of ledger_, so the next successful save drops them from the
    // file as well.
    if (entry.is_object() && record::text(entry, "signature") == entrySignature(entry))
      ledger_["transactions"].push_back(entry);
    else
      logLine("refused a ledger entry that does not check out", record::get(entry, "identifier").dump());
  }
}

bool SandboxStore::saveLedger() {
  // A missing save function counts as a failed write, which turns sales into kNotRecordedError.
  if (ledgerFile_.save && ledgerFile_.save(ledger_))
    return true;
  logLine("the ledger could not be written", "");
  return false;
}

std::vector<StoreTransaction> SandboxStore::unfinished() const {
  std::vector<StoreTransaction> result;
  for (const Record& entry : record::get(ledger_, "transactions")) {
    // An entry without the flag counts as unfinished.
    if (!record::truthy(record::get(entry, "finished")))
      result.push_back(fromRecord(entry));
  }
  return result;
}

StoreTransaction SandboxStore::make(const std::string& productId, const std::string& state) {
  // ledger_ is null until loaded. Without this, a sale made before init() would save a fresh
  // ledger over the stored one.
  if (!ledger_.is_object())
    loadLedger();
  StoreTransaction t;
  t.state = state;
  t.productIdentifier = productId;
  // The offset is added in milliseconds before clamping: 1700000000 s with an offset of 3600000
  // gives 1700003600000.
  t.date = dateMs(runtime_.clock().epochSeconds() * 1000 + clockOffsetMs_);
  // Random, not counted from the ledger: a lost or damaged ledger never gives an id out twice.
  t.identifier = "sandbox." + toHex(secureRandomBytes(12));
  return t;
}

void SandboxStore::addEntry(const StoreTransaction& transaction) {
  Record entry = toRecord(transaction);
  entry["finished"] = false;
  entry["consumed"] = false;
  // Signed last, once both flags are in place.
  sign(entry);
  ledger_["transactions"].push_back(std::move(entry));
}

bool SandboxStore::record(const StoreTransaction& transaction) {
  addEntry(transaction);
  if (saveLedger())
    return true;
  // Takes out the entry just appended. Left in, it would be written by the next successful save
  // and delivered at a later init() although the sale was reported as failed.
  ledger_["transactions"].erase(ledger_["transactions"].size() - 1);
  return false;
}

// Receipt and signature are made here, from the final state, so callers must finish changing the
// transaction first. A delayed report is posted when its timer fires; timers run before
// completions, so it arrives in that same frame.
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
  // Unknown ids are left out, the rest keep the order asked for, and prices are those at the time
  // of the call.
  std::vector<StoreProduct> answer;
  for (const std::string& id : productIds) {
    if (const auto found = prices_.find(id); found != prices_.end())
      answer.push_back({id, found->second});
  }
  runtime_.post(scope_.guard([done = std::move(done), answer = std::move(answer)] { done(answer); }),
                scope_.owner());
}

void SandboxStore::purchase(const std::string& productId) {
  if (!prices_.contains(productId)) {
    logLine("no such product", productId);
    // This failure skips the ledger, so it is not delivered again at the next init().
    StoreTransaction t = make(productId, "failed");
    t.errorType = kUnknownProductError;
    t.errorString = "This product is not sold in the store.";
    report(std::move(t), 0);
    return;
  }
  // A scripted outcome wins over the ask hook; with neither, the default outcome sells the
  // product.
  const auto found = outcomes_.find(productId);
  if (found != outcomes_.end() || !ask_) {
    sell(productId, found == outcomes_.end() ? SandboxOutcome{} : found->second);
    return;
  }
  // Shared, so that copies of the answer callback see one flag.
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
  // A sale is written down before it is reported, so a crash in between still delivers it later; one
  // the ledger could not take is no sale.
  if (outcome.state == "purchased" && !record(t)) {
    // The identifier stays the same; the state changes before report(), so the signed receipt says
    // "failed".
    t.state = "failed";
    t.errorType = kNotRecordedError;
    t.errorString = "The store could not record the sale.";
  }
  // The delay holds back only the report. A sale is already in the ledger, so quitting during the
  // wait leaves it for the next init().
  report(std::move(t), outcome.delayMs);
}

void SandboxStore::restore() {
  // Each restored transaction names the purchase it restores, so a consumable is never paid twice.
  std::map<std::string, std::string> restored;
  // Entered first so that a ledger purchase replaces the empty original id. If "a" is owned and
  // the ledger holds unconsumed purchases x and then y of it, one transaction is restored, naming
  // y.
  for (const std::string& id : owned_)
    restored[id] = "";
  for (const Record& entry : record::get(ledger_, "transactions")) {
    if (record::text(entry, "state") == "purchased" && !record::truthy(record::get(entry, "consumed")))
      restored[record::text(entry, "productIdentifier")] = record::text(entry, "identifier");
  }
  std::vector<StoreTransaction> reports;
  // Walks the collected map, as addEntry() grows the ledger array.
  for (const auto& [id, original] : restored) {
    StoreTransaction t = make(id, "restored");
    t.originalIdentifier = original;
    addEntry(t);
    reports.push_back(std::move(t));
  }
  // One write for the whole restore, before any of it is reported; when it fails, nothing is restored.
  if (!reports.empty() && !saveLedger()) {
    // Each report added one entry at the end, so three reports mean three removals from the back.
    for (std::size_t i = 0; i < reports.size(); ++i)
      ledger_["transactions"].erase(ledger_["transactions"].size() - 1);
    reports.clear();
  }
  for (StoreTransaction& t : reports)
    report(std::move(t), 0);
  // Posted after the reports, and completions run in order, so the listener hears this last, even
  // when nothing was restored.
  runtime_.post(scope_.guard([this] {
    if (listener_)
      listener_({.kind = StoreReport::Kind::RestoreFinished, .transaction = std::nullopt});
  }),
                scope_.owner());
}

void SandboxStore::refund(const std::string& productId) {
  StoreTransaction t = make(productId, "refunded");
  // Unlike a sale, a refund that cannot be written is dropped without a report.
  if (record(t))
    report(std::move(t), 0);
}

void SandboxStore::finishTransaction(const StoreTransaction& transaction) {
  // Failed and cancelled purchases have no entry, so finishing one changes no flag.
  for (Record& entry : ledger_["transactions"]) {
    if (record::text(entry, "identifier") == transaction.identifier) {
      entry["finished"] = true;
      sign(entry);
    }
  }
  // If this write fails, the flag exists only in memory and the transaction is delivered again
  // after a restart.
  saveLedger();
}

void SandboxStore::consumePurchase(const std::string& productId) {
  // A consumed purchase is no longer owned: the next restore leaves it out.
  owned_.erase(productId);
  // Marks every purchase of the product, older ones included, since any left unconsumed would be
  // restored.
  for (Record& entry : ledger_["transactions"]) {
    if (record::text(entry, "productIdentifier") == productId &&
        record::text(entry, "state") == "purchased") {
      entry["consumed"] = true;
      sign(entry);
    }
  }
  saveLedger();
}

bool SandboxStore::verify(const StoreTransaction& transaction) const {
  // Rebuilding the receipt catches fields changed after signing: a state altered from "failed" to
  // "purchased" no longer matches the text. The signature then ties that text to the key.
  return !transaction.signature.empty() && transaction.receipt == sandboxReceipt(transaction) &&
         transaction.signature == sandboxSignature(key_, transaction.receipt);
}

}  // namespace zarnick::platform
