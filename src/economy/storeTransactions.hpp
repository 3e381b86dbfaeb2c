// The transaction half of the store layer: purchase and restore through the platform store, local
// gifts, and the handling of every report the store sends. A report counts only when the store
// verifies it as its own; every transaction credited or refunded is remembered in "iap.txt", so one
// the store delivers again is never applied twice; balances are saved with that mark after each
// credit or debit, before the store hears the transaction is finished. Only registered products move
// balances, flags or the revenue total.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/service.hpp"
#include "economy/iap.hpp"
#include "platform/scope.hpp"
#include "platform/store.hpp"
#include "platform/timers.hpp"

namespace zarnick::economy {

struct TransactionServices {
  Iap& iap;
  platform::Store& store;
  platform::Timers& timers;
  platform::EventBus& bus;
  const core::Logger& log;
  std::function<bool()> isNetworkAvailable;
  std::function<void()> showNoNetworkAlert;
  std::function<void(const std::string& title, const std::string& text)> showAlert;
  std::function<void(bool on)> setActivityIndicator;
};

struct TransactionParams {};

class StoreTransactions : public core::Service<TransactionServices, TransactionParams> {
 public:
  using Listener = std::function<void(const Record&)>;
  using Services = TransactionServices;
  enum class GiftSource { Local, Configuration };

  static constexpr double kRequestDelayMs = 500;

  using Service::Service;
  // Starts hearing the store layer's reports (again).
  using Service::initialize;
  void initialize() { Service::initialize({}); }

  void purchase(const std::vector<std::string>& productIDs, Listener listener = {});
  void restore(Listener listener = {});
  // A gift the downloaded configuration asks for is made only of the products it may give.
  void gift(const std::vector<std::string>& productIDs, Listener listener = {},
            GiftSource source = GiftSource::Local);
  void setConfigurableGifts(std::set<std::string> productIDs) { configurableGifts_ = std::move(productIDs); }
  // The window that waits on the pending listener closed: nothing more goes to it.
  void dropListener() { listener_ = nullptr; }
  [[nodiscard]] bool hasListener() const { return static_cast<bool>(listener_); }

  void handle(const platform::StoreReport& report);

 private:
  void start() override;
  platform::Scope& scope() override { return scope_; }
  // Without a network or with purchases disabled: the player is told, and nothing starts.
  [[nodiscard]] bool refused() const;
  void handleTransaction(const platform::StoreTransaction& t);
  void stopWaiting();
  void armTimeout(std::string text);
  void send(const Record& event, bool terminal);
  // Revenue, flag or balances, then onPurchase (a purchase only); the transaction marked credited and
  // everything saved before it returns.
  void credit(const platform::StoreTransaction& t, const ProductDefinition* product);
  void refund(const platform::StoreTransaction& t, const ProductDefinition* product);
  void restored(const platform::StoreTransaction& t, const ProductDefinition* product);

  Listener listener_;
  platform::TimerHandle timeout_{};
  bool waiting_ = false;
  bool restoring_ = false;
  int restoredCount_ = 0;
  std::set<std::string> configurableGifts_;
  platform::Scope scope_;  // last member
};

}  // namespace zarnick::economy
