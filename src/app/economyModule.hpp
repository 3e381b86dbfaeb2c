// The economy: the store layer over the outside store, its transactions and catalogue, coins and
// energy, and the store's presentation (its alerts and its activity indicator). It registers the
// announcements and the economy gallery.
#pragma once

#include <memory>
#include <string>

#include "app/contentModule.hpp"
#include "app/coreModule.hpp"
#include "app/uiModule.hpp"
#include "contracts/ads.hpp"
#include "economy/coinsExperience.hpp"
#include "economy/energyExperience.hpp"
#include "economy/energyOffer.hpp"
#include "economy/energyUi.hpp"
#include "economy/iap.hpp"
#include "economy/products.hpp"
#include "economy/storeTransactions.hpp"
#include "platform/sandboxStore.hpp"
#include "platform/store.hpp"
#include "platform/widgets.hpp"

namespace zarnick::app {

struct EconomyModule {
  // sandbox: the store when it is the desktop's sandbox (development builds then ask for the outcome
  // of an unscripted purchase in a window); nullptr otherwise.
  EconomyModule(platform::Runtime& runtime, CoreModule& core, UiModule& ui, platform::Store& store,
                platform::SandboxStore* sandbox, contracts::AdService& ads);
  // Takes the balance bar back from the screens' frame.
  ~EconomyModule();
  EconomyModule(const EconomyModule&) = delete;
  EconomyModule& operator=(const EconomyModule&) = delete;

  void registerScenes();
  // The store layer with the catalogue, then coins, then energy (the loading sequence's order).
  void startStore();
  void startCoins();
  void startEnergy();

  // The store layer's parameters as the configuration in force gives them.
  [[nodiscard]] economy::StoreParams storeParams() const;
  // The store's presentation: the in-app system alert with "OK", and the activity indicator spinning
  // at the screen's centre in the overlay layer.
  void showStoreAlert(const std::string& title, const std::string& text);
  void setStoreIndicator(bool on);

  platform::Runtime& runtime;
  CoreModule& core;
  UiModule& ui;
  platform::Store& store;
  platform::SandboxStore* sandbox;
  contracts::AdService& ads;
  economy::Iap iap;
  economy::StoreTransactions storeTransactions;
  economy::Products products;
  economy::CoinsExperience coinsExperience;
  economy::EnergyExperience energyExperience;
  economy::EnergyOffer energyOffer;
  economy::EnergyUi energyUi;

 private:
  std::shared_ptr<platform::ActivityIndicator> storeIndicator_;
  platform::Subscription storeConfig_;
};

}  // namespace zarnick::app
