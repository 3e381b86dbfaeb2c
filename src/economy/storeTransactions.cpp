/*
 * Carries purchases, restores and gifts through to balances, owned flags and revenue. A request
 * first passes the refusal check, then stores its listener and starts a wait with an indicator and
 * a timeout; the store's answer comes back later through handle, which verifies it, ends the wait
 * and branches on its state. Credits and refunds are marked and saved before the store is told to
 * finish, and the marks are checked first when a report comes again. Purchase, restore and gift
 * share one listener, so a new request takes the place of the one before.
 */
#include "economy/storeTransactions.hpp"

#include <utility>

namespace zarnick::economy {

namespace {

constexpr const char* kPurchaseTimeoutText =
    "The request is taking longer than usual.  If you already paid for your purchase, please wait a few "
    "minutes for it to go through.";
constexpr const char* kRestoreTimeoutText =
    "The request is taking longer than usual.  Please wait a few minutes and then try again.";
constexpr const char* kDisabledText =
    "Purchases are disabled on your device.  Please check your settings and try again.";
constexpr const char* kFailedText =
    "Something went wrong.  If you already bought this item, try restoring your purchases in the options "
    "menu.";

Record transactionEvent(const std::string& type, const std::string& productID) {
  return Record{{"name", "iap"}, {"event", "transaction"}, {"type", type}, {"productID", productID}};
}

}  // namespace

void StoreTransactions::start() {
  s_.iap.setStoreListener(scope_.guard([this](const platform::StoreReport& report) { handle(report); }));
}

// The bus hears each event before the listener does. A terminal event clears listener_ before the
// call, so a listener that starts another purchase from inside the call keeps the new listener it
// sets. The call runs on a copy, because dropListener may empty the field while it runs.
void StoreTransactions::send(const Record& event, bool terminal) {
  s_.bus.dispatch(event);
  if (listener_) {
    Listener listener = listener_;
    if (terminal)
      listener_ = nullptr;
    listener(event);
  }
}

// May be called when nothing is waiting: the indicator is switched off only if a wait had switched
// it on.
void StoreTransactions::stopWaiting() {
  if (timeout_.id != 0)
    s_.timers.cancel(timeout_);
  timeout_ = {};
  if (waiting_ && s_.setActivityIndicator)
    s_.setActivityIndicator(false);
  waiting_ = false;
}

// Ends an earlier wait first, so one timer at most is pending and an old timeout can't show its
// alert during a new request.
void StoreTransactions::armTimeout(std::string text) {
  stopWaiting();
  waiting_ = true;
  if (s_.setActivityIndicator)
    s_.setActivityIndicator(true);
  // The timeout parameter is in seconds and the timer takes milliseconds: 30 becomes 30000.
  timeout_ = scope_.after(s_.timers, s_.iap.params().timeout * 1000, [this, text = std::move(text)] {
    // This timer has just fired, so its handle is emptied before stopWaiting, which would
    // otherwise cancel it. The listener stays: a report that comes after the alert is still
    // handled and still reaches it.
    timeout_ = {};
    stopWaiting();
    if (s_.showAlert)
      s_.showAlert("Sorry", text);
  });
}

bool StoreTransactions::refused() const {
  // The network is checked first, so an offline player sees that alert alone. Without an
  // isNetworkAvailable callback the network counts as available.
  if (s_.isNetworkAvailable && !s_.isNetworkAvailable()) {
    if (s_.showNoNetworkAlert)
      s_.showNoNetworkAlert();
    return true;
  }
  if (!s_.store.canMakePurchases()) {
    if (s_.showAlert)
      s_.showAlert("Oops", kDisabledText);
    return true;
  }
  return false;
}

void StoreTransactions::purchase(const std::vector<std::string>& productIDs, Listener listener) {
  // A refused request returns before it touches the listener or the wait of an earlier one.
  if (refused())
    return;
  listener_ = std::move(listener);
  // Cleared so that the end of an earlier restore, if it arrives now, doesn't end this purchase's
  // wait or drop its listener.
  restoring_ = false;
  armTimeout(kPurchaseTimeoutText);
  for (const std::string& id : productIDs)
    send(transactionEvent("attempt", id), false);
  // The attempts are already reported and the indicator is on when the store is asked, half a
  // second later. The ids are captured by copy because the caller's list may be gone by then.
  scope_.after(s_.timers, kRequestDelayMs, [this, productIDs] {
    for (const std::string& id : productIDs)
      s_.store.purchase(id);
    s_.iap.refreshPrices();
  });
}

void StoreTransactions::restore(Listener listener) {
  if (refused())
    return;
  listener_ = std::move(listener);
  restoring_ = true;
  restoredCount_ = 0;
  armTimeout(kRestoreTimeoutText);
  s_.store.restore();
}

// A gift never reaches the platform store: it is made up as a transaction in the state "gifted"
// and passed to credit, which adds no revenue for it and doesn't run onPurchase. The listener
// hears one event for each id given, and is dropped after the last.
void StoreTransactions::gift(const std::vector<std::string>& productIDs, Listener listener,
                             GiftSource source) {
  listener_ = std::move(listener);
  for (const std::string& id : productIDs) {
    // The list is checked for gifts from the configuration only. While it is empty, each of those
    // is refused; a refused id is skipped and the rest go on.
    if (source == GiftSource::Configuration && !configurableGifts_.contains(id)) {
      s_.log.log(s_.iap.params().logPrefix, "Gift refused: the configuration may not give", id);
      continue;
    }
    if (source == GiftSource::Configuration)
      s_.log.log(s_.iap.params().logPrefix, "Gift from the configuration", id);
    stopWaiting();
    platform::StoreTransaction t;
    t.state = "gifted";
    t.productIdentifier = id;
    const ProductDefinition* product = s_.iap.product(id);
    credit(t, product);
    send(transactionEvent("gift", id), false);
  }
  listener_ = nullptr;
}

void StoreTransactions::handle(const platform::StoreReport& report) {
  // The end of a restore is tested before the missing transaction below, so that it isn't reported
  // as an unknown failure when it carries none.
  if (report.kind == platform::StoreReport::Kind::RestoreFinished) {
    // Nothing restored: the request simply ends, and nothing more goes to its listener. A purchase
    // asked for since keeps its own wait.
    if (restoring_) {
      stopWaiting();
      listener_ = nullptr;
    }
    restoring_ = false;
    return;
  }
  if (!report.transaction) {
    stopWaiting();
    s_.log.log(s_.iap.params().logPrefix, "Unknown event type or error occurred");
    Record event = transactionEvent("fail", "");
    event["errorType"] = "Unknown";
    event["errorMessage"] = "Unknown";
    send(event, true);
    return;
  }
  handleTransaction(*report.transaction);
}

// Callers check isCredited first where a report can be repeated; credit itself doesn't. For a new
// purchase listed at 0.99 that holds 50 of an item, revenue grows by 0.99 and the balance by 50;
// as a gift, only the balance grows.
void StoreTransactions::credit(const platform::StoreTransaction& t, const ProductDefinition* product) {
  if (product == nullptr) {
    s_.log.log(s_.iap.params().logPrefix, "No such product: nothing credited", t.productIdentifier);
  } else {
    // What was paid counts once: a new purchase, or a restored consumable whose purchase was never
    // credited. A redownload and a gift pay nothing.
    const bool paid = (t.state == "purchased" && t.originalIdentifier.empty()) || t.state == "restored";
    if (paid)
      s_.iap.addRevenue(s_.iap.listValue(t.productIdentifier));
    if (product->productType == "managed") {
      s_.iap.setPurchased(t.productIdentifier, true);
    } else {
      const std::string reason = t.state == "gifted" ? "gift" : "purchase";
      for (const auto& [itemID, amount] : product->items)
        s_.iap.addToBalance(itemID, amount, reason);
    }
  }
  // Marked even when the product is unknown, so a repeated purchase report takes the path for one
  // already credited.
  s_.iap.markCredited(t.identifier);
  // A restored consumable has its own identifier and that of the purchase behind it. Both are
  // marked, so a late report of that purchase adds nothing.
  if (t.state == "restored")
    s_.iap.markCredited(t.originalIdentifier);
  s_.iap.save();
  // Runs after the save, so the credit is already stored whatever the callback does. Gifts and
  // restores don't run it.
  if (t.state == "purchased" && product != nullptr && product->onPurchase)
    product->onPurchase();
}

// The reverse of credit: a product listed at 0.99 that holds 50 of an item takes 50 from the
// balance and 0.99 from revenue. An unknown product has the value 0 and changes neither, but is
// still marked.
void StoreTransactions::refund(const platform::StoreTransaction& t, const ProductDefinition* product) {
  const double value = product != nullptr ? s_.iap.listValue(t.productIdentifier) : 0;
  // Delivered again after a kill between the save and the finish: debited already.
  if (s_.iap.isRefunded(t.identifier)) {
    s_.log.log(s_.iap.params().logPrefix, "Refund applied already", t.productIdentifier, t.identifier);
  } else {
    if (product == nullptr) {
      s_.log.log(s_.iap.params().logPrefix, "No such product: nothing debited", t.productIdentifier);
    } else if (product->productType == "managed") {
      s_.iap.setPurchased(t.productIdentifier, false);
    } else {
      for (const auto& [itemID, amount] : product->items)
        s_.iap.addToBalance(itemID, -amount, "purchase");
    }
    s_.iap.addRevenue(-value);
    s_.iap.markRefunded(t.identifier);
    s_.iap.save();
    if (product != nullptr && product->onRefund)
      product->onRefund();
  }
  Record event = transactionEvent("refund", t.productIdentifier);
  event["value"] = -value;
  // Not terminal: a refund isn't the outcome of a request, so a listener waiting for one stays.
  send(event, false);
}

void StoreTransactions::restored(const platform::StoreTransaction& t, const ProductDefinition* product) {
  const core::LogPrefix& prefix = s_.iap.params().logPrefix;
  ++restoredCount_;
  if (product != nullptr && product->productType == "managed") {
    // Owning it again is no new payment, so the flag is set without adding revenue.
    s_.iap.setPurchased(t.productIdentifier, true);
    s_.iap.markCredited(t.identifier);
    s_.iap.save();
  } else if (product != nullptr && product->productType == "unmanaged") {
    // A consumable the store still holds unconsumed was paid for: credit it before it is consumed
    // (its own purchase report, if one still comes, credits nothing). One that names no purchase, or
    // this restore delivered again, pays nothing.
    if (t.originalIdentifier.empty())
      s_.log.log(prefix, "Restored consumable names no purchase: nothing credited", t.productIdentifier);
    else if (s_.iap.isCredited(t.identifier) || s_.iap.isCredited(t.originalIdentifier))
      s_.log.log(prefix, "Restored consumable credited already", t.productIdentifier, t.originalIdentifier);
    else
      credit(t, product);
  }
  if (product != nullptr && product->onRestore)
    product->onRestore();
  // Not terminal, because one restore may report several products; the listener is dropped when
  // the restore finishes.
  send(transactionEvent("restore", t.productIdentifier), false);
}

void StoreTransactions::handleTransaction(const platform::StoreTransaction& t) {
  const core::LogPrefix& prefix = s_.iap.params().logPrefix;
  // Comes before any other effect: a report that fails the check changes no balance, isn't
  // finished with the store and leaves the wait running.
  if (!s_.store.verify(t)) {
    s_.log.log(prefix, "Refused a store report whose receipt does not check out", t.productIdentifier);
    return;
  }
  s_.log.log(prefix, "Transaction", t.state, t.productIdentifier, t.identifier);
  stopWaiting();
  const ProductDefinition* product = s_.iap.product(t.productIdentifier);
  const bool consumable = product != nullptr && product->productType == "unmanaged";
  const std::string& id = t.productIdentifier;
  if (t.state == "purchased") {
    // Delivered again after a restart that came before the finish: credited already.
    if (s_.iap.isCredited(t.identifier)) {
      s_.log.log(prefix, "Purchase credited already", id, t.identifier);
    } else {
      credit(t, product);
      // An original identifier on a purchase means a redownload: its event carries no value,
      // matching credit, which adds no revenue for it.
      Record event = transactionEvent(t.originalIdentifier.empty() ? "purchase" : "redownload", id);
      if (t.originalIdentifier.empty())
        event["value"] = s_.iap.listValue(id);
      send(event, true);
    }
    // Done for a purchase credited earlier too, or the store would go on delivering it. A
    // consumable is also consumed, after its credit is saved, so that it can be bought again.
    s_.store.finishTransaction(t);
    if (consumable)
      s_.store.consumePurchase(id);
  } else if (t.state == "restored") {
    restored(t, product);
    s_.store.finishTransaction(t);
    if (consumable)
      s_.store.consumePurchase(id);
  } else if (t.state == "refunded") {
    refund(t, product);
    s_.store.finishTransaction(t);
  } else if (t.state == "cancelled") {
    if (product != nullptr && product->onCancel)
      product->onCancel();
    send(transactionEvent("cancel", id), true);
    s_.store.finishTransaction(t);
  } else if (t.state == "failed") {
    // A product with its own onFail answers for the failure itself; the general alert is shown
    // only without one.
    if (product != nullptr && product->onFail)
      product->onFail();
    else if (s_.showAlert)
      s_.showAlert("Oops", kFailedText);
    Record event = transactionEvent("fail", id);
    event["errorType"] = t.errorType;
    event["errorMessage"] = t.errorString;
    send(event, true);
    s_.store.finishTransaction(t);
  } else if (t.state != "consumed") {
    s_.log.log(prefix, "Unknown event type or error occurred");
    Record event = transactionEvent("fail", id);
    event["errorType"] = "Unknown";
    event["errorMessage"] = "Unknown";
    send(event, true);
    s_.store.finishTransaction(t);
  }
}

}  // namespace zarnick::economy
