// The economy's screens on a manual clock: the presentation kit of the ui tests, the store layer on
// the sandbox store with three coin packs ("test.coins_1000", "_5000", "_25000"), store transactions,
// usage statistics, the built-in configuration and the coin part. The analytics pipeline is not
// here: `countCurrencyEvents` stands in for it by counting "currency" events under their statistics
// name, as the pipeline does.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/appConfig.hpp"
#include "core/appConfigDefaults.hpp"
#include "core/stats.hpp"
#include "economy/coinsExperience.hpp"
#include "economy/iap.hpp"
#include "economy/storeTransactions.hpp"
#include "platform/sandboxStore.hpp"
#include "platform/scenes.hpp"
#include "storeServices.hpp"
#include "ui/kit.hpp"
#include "ui/kitFixture.hpp"

namespace zarnick::economy {

inline constexpr const char* kTestReceiptKey = "test-sandbox-key";

class EconomyKitTest : public ui::KitTest {
 protected:
  platform::SceneLibrary library{stage};
  ui::Kit kit{stage, library, textures, skins, nullptr, random, geometry};
  platform::SandboxStore store{t.runtime(), sandboxLedger(h.storage), kTestReceiptKey};
  Iap iap{iapServices(t, h.storage, h.logger, store), [](Iap& iap) { catalogue(iap); }};
  StoreTransactions transactions{transactionServices(t, iap, store, h.logger)};
  core::Stats stats{t.bus(), t.clock(), h.storage, h.logger};
  Record configDefaults = core::appConfigDefaults("");
  core::AppConfig appConfig{{t.timers(), t.bus(), t.runtime().http(), t.clock(), h.storage, h.logger},
                            configDefaults};
  std::unique_ptr<CoinsExperience> coins;
  platform::Subscription storeReports;

  static void catalogue(Iap& iap) {
    for (const auto& [amount, value] : {std::pair{1000, 0.99}, {5000, 2.99}, {25000, 9.99}}) {
      iap.registerProduct({.productID = "test.coins_" + std::to_string(amount),
                           .productType = "unmanaged",
                           .value = value,
                           .localizedPrice = dollarPrice(value),
                           .items = {{"coin", static_cast<double>(amount)}}});
    }
    iap.registerItem({.itemID = "coin", .defaultValue = 200});
  }

  void SetUp() override {
    KitTest::SetUp();
    h.storage.initialize(Record{{"version", "1.7.1"}, {"salt", "test-salt"}, {"secure", true}});
    stats.initialize({.version = "1.7.1"});
    appConfig.initialize(Record{{"version", "1.7.1"}});
    iap.setStoreListener([this](const platform::StoreReport& report) { transactions.handle(report); });
    iap.initialize({});
    stockSandbox(store, iap);
    coins = std::make_unique<CoinsExperience>(makeCoins());
    coins->initialize();
  }

  CoinsExperience::Services makeCoins() {
    return {.storage = h.storage,
            .bus = t.bus(),
            .timers = t.timers(),
            .iap = iap,
            .transactions = transactions,
            .stats = stats,
            .appConfig = appConfig,
            .kit = kit,
            .sounds = nullptr,
            .productID = [](const std::string& suffix) { return "test." + suffix; }};
  }

  // What the analytics pipeline would count for each "currency" event.
  platform::Subscription countCurrencyEvents() {
    return t.bus().onEach("currency", [this](const Record& e) {
      if (record::text(e, "event") == "depleted") {
        stats.logEvent(std::string_view("Currency " + record::text(e, "currency") + " Depleted"));
      }
    });
  }

  double balance() const { return iap.getItemValue("coin").value_or(-1); }
  void credit(double amount, const std::string& reason = "earn") {
    iap.consumeItem({.itemID = "coin", .value = -amount, .reason = reason});
  }
  void press(const platform::DisplayObject& object) {
    const auto p = object.localToContent({0, 0});
    tap(p.x, p.y);
  }

  // Every text shown in a subtree, in drawing order (rich text gives one entry per run).
  static std::vector<std::string> textsIn(const platform::DisplayObject& object) {
    std::vector<std::string> out;
    collectTexts(object, out);
    return out;
  }
  static std::string joinedTexts(const platform::DisplayObject& object) {
    std::string joined;
    for (const std::string& text : textsIn(object)) {
      joined += text;
    }
    return joined;
  }

 private:
  static void collectTexts(const platform::DisplayObject& object, std::vector<std::string>& out) {
    if (const auto* text = dynamic_cast<const platform::Text*>(&object)) {
      if (!text->text().empty()) {
        out.push_back(text->text());
      }
    }
    if (const auto* group = dynamic_cast<const platform::Group*>(&object)) {
      for (const auto& child : group->children()) {
        collectTexts(*child, out);
      }
    }
  }
};

}  // namespace zarnick::economy
