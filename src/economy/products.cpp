/*
 * Registers the catalogue of purchasable products and the two balance items with the store layer.
 * start first sorts the lockable packs into phone, tablet and combined lists, then registers the
 * managed products that unlock them and, after each item, the unmanaged products that credit it.
 * Alerts, the ad event and the scene change are attached as callbacks that run later, so they
 * check at that moment whether the optional services are set.
 */
#include "economy/products.hpp"

#include <array>
#include <cstdio>
#include <utility>

#include "core/appConfig.hpp"

namespace zarnick::economy {

namespace {

constexpr const char* kSuccessTitle = "Success";
constexpr const char* kOopsTitle = "Oops";
constexpr const char* kRestoreText =
    "Something went wrong.  If you already bought this item, try restoring your purchases in the options "
    "menu.";
constexpr const char* kRetryText = "Something went wrong.  Please try again.";

}  // namespace

std::string productIdFor(const std::string& bundleID, const std::string& suffix) {
  return bundleID + "." + suffix;
}

// Keeps trailing zeros: 3 gives "$3.00", where dollarPrice gives "$3".
std::string twoDecimalPrice(double value) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "$%.2f", value);
  return text.data();
}

// An amount may occur twice, at the normal price and discounted: 25000 costs 9.99 or 2.99. The
// flag must therefore be part of the product id, as in "coins_25000" and "coins_25000_discount".
const std::vector<Products::CoinPack>& Products::coinPacks() {
  static const std::vector<CoinPack> packs = {
      {500, 0.99, false},    {1000, 0.99, false},    {2500, 2.99, false},  {5000, 2.99, false},
      {7500, 3.99, false},   {10000, 4.99, false},   {25000, 9.99, false}, {50000, 9.99, false},
      {75000, 14.99, false}, {100000, 19.99, false}, {25000, 2.99, true},  {50000, 2.99, true},
      {75000, 2.99, true},   {100000, 4.99, true}};
  return packs;
}

std::string Products::coinSuffix(int amount, bool discount) {
  return "coins_" + std::to_string(amount) + (discount ? "_discount" : "");
}

std::vector<std::string> Products::lockablePacks(bool phone, bool tablet) const {
  std::vector<std::string> ids;
  for (const puzzle::PackEntry& pack : s_.packs) {
    // isTablet picks which argument applies, so (true, true) yields all lockable packs, in the
    // order of s_.packs.
    if (pack.isLockable && (pack.isTablet ? tablet : phone))
      ids.push_back(pack.id);
  }
  return ids;
}

void Products::sendAdChange() {
  s_.bus.dispatch(Record{{"name", kAdChange}});
}

// The ad event is sent even when showAlert is not set; otherwise it follows the alert.
Products::Callback Products::successAlert(std::string text, bool adChange) {
  return [this, text = std::move(text), adChange] {
    if (s_.showAlert)
      s_.showAlert(kSuccessTitle, text);
    if (adChange)
      sendAdChange();
  };
}

Products::Callback Products::failAlert(FailAlert fail) {
  // An empty callback still counts as the product's own: the store layer then shows nothing.
  if (fail == FailAlert::none)
    return [] {};
  // Both texts are string literals, so the captured pointer stays valid however late the callback
  // runs.
  const char* text = fail == FailAlert::restore ? kRestoreText : kRetryText;
  return [this, text] {
    if (s_.showAlert)
      s_.showAlert(kOopsTitle, text);
  };
}

void Products::followUpPack(const std::string& packID) {
  // After the store layer has sent its "purchase" event and finished the transaction.
  scope_.after(s_.timers, 1, [this, packID] {
    // The scene is read when the timer fires, not at the purchase, so a player who has left the
    // pack selection by then is not pulled into the new pack.
    if (!s_.currentSceneName || s_.currentSceneName() != kPackSelectScene || !s_.gotoScene)
      return;
    s_.gotoScene(kPuzzleSelectScene, {.currentScene = Record{{"direction", -1}},
                                      .nextScene = Record{{"packID", packID}, {"puzzleNum", 1}}});
  });
}

void Products::registerManaged(const std::string& suffix, double value, std::vector<std::string> content,
                               Callback onPurchase, Callback onRestore, FailAlert fail) {
  ProductDefinition definition;
  definition.productID = productID(suffix);
  definition.productType = "managed";
  definition.value = value;
  definition.localizedPrice = twoDecimalPrice(value);
  definition.content = std::move(content);
  // An empty callback is left unset, as a wrapper around it could pass for a real one. onFail is
  // set in every case, even for FailAlert::none.
  if (onPurchase)
    definition.onPurchase = scope_.guard(std::move(onPurchase));
  if (onRestore)
    definition.onRestore = scope_.guard(std::move(onRestore));
  definition.onFail = scope_.guard(failAlert(fail));
  s_.iap.registerProduct(definition);
}

void Products::registerUnmanaged(const std::string& suffix, double value, const std::string& itemID,
                                 double amount) {
  // No onPurchase is given: what the player gets is the items entry, amount units of itemID.
  s_.iap.registerProduct({.productID = productID(suffix),
                          .productType = "unmanaged",
                          .value = value,
                          .localizedPrice = twoDecimalPrice(value),
                          .items = {{itemID, amount}},
                          .onFail = scope_.guard(failAlert(FailAlert::retry))});
}

void Products::registerItem(const std::string& itemID, const std::string& sound) {
  // An id other than kCoin reads the energy setting, so a third item would need its own case here.
  s_.iap.registerItem({.itemID = itemID,
                       .defaultValue = s_.appConfig.number({itemID == kCoin ? "coins" : "energy", "initial"}),
                       .onChange = scope_.guard([this, sound](const ItemChange& change) {
                         // Spending arrives as a negative delta and stays silent.
                         if (change.delta > 0 && s_.playSound)
                           s_.playSound(sound);
                       })});
}

void Products::start() {
  const std::vector<std::string> phonePacks = lockablePacks(true, false);
  const std::vector<std::string> tabletPacks = lockablePacks(false, true);
  const std::vector<std::string> allPacks = lockablePacks(true, true);

  for (const int size : puzzle::puzzleSizes) {
    const std::string n = std::to_string(size);
    std::string suffix = "unlock_";
    suffix.append(n).append("x").append(n);
    // The size only selects a list: size 4 gives "unlock_4x4" with all lockable phone packs, while
    // sizes above 8 get the tablet ones.
    registerManaged(suffix, 0.99, size <= 8 ? phonePacks : tabletPacks, {}, {}, FailAlert::none);
  }
  registerManaged("unlock_4x4_5x5_6x6", 0.99, phonePacks,
                  successAlert("You have unlocked the extra 4x4, 5x5, and 6x6 puzzles."), {},
                  FailAlert::none);
  // The ad entry goes into a copy, because phonePacks is used again for "unlock_all_phone", which
  // must not remove ads.
  std::vector<std::string> phoneAndAds = phonePacks;
  phoneAndAds.insert(phoneAndAds.begin(), kRemoveAds);
  registerManaged(
      "unlock_4x4_5x5_6x6_remove_ads", 1.99, phoneAndAds,
      successAlert("You have unlocked the extra 4x4, 5x5, and 6x6 puzzles and will no longer see ads.", true),
      [this] { sendAdChange(); }, FailAlert::none);
  for (const std::string& pack : allPacks) {
    registerManaged(
        "unlock_" + pack, 0.99, {pack}, [this, pack] { followUpPack(pack); }, {}, FailAlert::restore);
  }
  registerManaged("unlock_all_phone", 2.99, phonePacks,
                  successAlert("You have unlocked all of the extra small and medium puzzle packs."), {},
                  FailAlert::restore);
  registerManaged("unlock_all_tablet", 2.99, tabletPacks,
                  successAlert("You have unlocked all of the extra giant puzzle packs."), {},
                  FailAlert::restore);
  registerManaged("unlock_all", 4.99, allPacks,
                  successAlert("You have unlocked all of the extra puzzle packs."), {}, FailAlert::restore);
  std::vector<std::string> allAndAds = allPacks;
  allAndAds.insert(allAndAds.begin(), kRemoveAds);
  registerManaged(
      "unlock_all_remove_ads", 5.99, allAndAds,
      successAlert("You have unlocked all of the extra puzzle packs and will no longer see ads.", true),
      [this] { sendAdChange(); }, FailAlert::restore);
  registerManaged(
      kRemoveAds, 0.99, {kRemoveAds}, successAlert("You'll no longer see ads.", true),
      [this] { sendAdChange(); }, FailAlert::restore);
  // A managed product carries content, not items, so the energy is credited by hand: the negative
  // value makes consumeItem add kEnergyCredit. With no restore callback, this credit belongs to
  // the purchase alone.
  registerManaged(
      kEnergyUnlimited, 9.99, {kEnergyUnlimited},
      [this] { s_.iap.consumeItem({.itemID = kEnergy, .value = -kEnergyCredit}); }, {}, FailAlert::restore);

  registerItem(kCoin, "coins");
  // {500, 0.99, false} becomes "coins_500" at "$0.99", worth 500 of kCoin.
  for (const CoinPack& pack : coinPacks())
    registerUnmanaged(coinSuffix(pack.amount, pack.discount), pack.value, kCoin, pack.amount);
  registerItem(kEnergy, "chime");
  registerUnmanaged("energy_refill", 0.99, kEnergy, kEnergyCredit);
}

}  // namespace zarnick::economy
