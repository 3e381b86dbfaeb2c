/*
 * Keeps running totals of coin movements and sells coin packs through an offer window. start loads
 * the totals and then listens: "iap" events go to count, which sorts coin changes by reason and
 * saves on store transactions, and "system" events save on suspend and exit. Buttons from
 * newButton open the offer window, whose rows come from packRow. A tapped row reports the choice,
 * then starts a purchase, and an OfferState shared by rows and window tells whether that purchase
 * is still waiting when the window closes.
 */
#include "economy/coinsExperience.hpp"

#include <array>
#include <utility>

#include "core/plimLib.hpp"
#include "core/storage.hpp"
#include "ui/graphicText.hpp"

namespace zarnick::economy {

namespace {

// The keys kept in the stats record and in the file. start copies just these, so a missing or
// non-numeric entry becomes 0 and an unknown one is dropped at the next save.
constexpr std::array<const char*, 6> kTotals = {"numPurchased", "numGifted",   "numEarned",
                                                "numCredited",  "numConsumed", "numDebited"};

std::string wholeNumber(double n) {
  return core::plimLib::formatNum(Record(n), 0).value_or("0");
}

// The shared part of the offer window's "ui" events.
Record offerParams(const std::string& reason) {
  Record params{{"Offer", "Coin Packs"}};
  if (!reason.empty()) {
    params["Reason for Offer"] = reason;
  }
  return params;
}

}  // namespace

std::string CoinsExperience::labelText(double count) {
  return count > 0 ? wholeNumber(count) : "coins";
}

// Longer numbers get smaller type so they fit the button. The limits are exclusive: 999 gives 15,
// 1000 gives 14, 10000 gives 12 and 100000 gives 11.
double CoinsExperience::labelSize(double count) {
  if (count > 99999) {
    return 11;
  }
  if (count > 9999) {
    return 12;
  }
  if (count > 999) {
    return 14;
  }
  return 15;
}

// The totals are loaded before the listeners are added, so that the first coin change adds to the
// stored numbers and is not overwritten by them.
void CoinsExperience::start() {
  const core::LoadResult loaded = s_.storage.load({.filename = kFilename, .secure = true});
  const Record& stored = record::get(loaded.value, "stats");
  stats_ = Record::object();
  for (const char* key : kTotals) {
    const Record& value = record::get(stored, key);
    stats_[key] = value.is_number() ? value.get<double>() : 0.0;
  }
  scope_.onEach(s_.bus, "iap", [this](const Record& event) { count(event); });
  scope_.onEach(s_.bus, "system", [this](const Record& event) {
    const std::string type = record::text(event, "type");
    // Exit saves too: on the desktop a window closed without a suspend would lose the totals.
    if (type == "applicationSuspend" || type == "applicationExit") {
      save();
    } else if (type == "applicationTrueResume") {
      checkForCoins();
    }
  });
}

bool CoinsExperience::save() const {
  // Before initialization stats_ is still empty, and writing it would wipe the totals already in
  // the file.
  if (!isInitialized()) {
    return false;
  }
  return s_.storage.save({.filename = kFilename, .data = Record{{"stats", stats_}}, .secure = true});
}

void CoinsExperience::count(const Record& event) {
  // A store transaction is saved with its credit or debit (the store layer has saved its own file by
  // the time the transaction's event comes), so a crash after a purchase keeps the totals.
  if (record::text(event, "event") == "transaction") {
    const std::string type = record::text(event, "type");
    if (type == "purchase" || type == "redownload" || type == "restore" || type == "gift" ||
        type == "refund") {
      save();
    }
    return;
  }
  if (record::text(event, "event") != "itemChange" || record::text(event, "itemID") != "coin") {
    return;
  }
  const double delta = record::number(event, "delta");
  const std::string reason = record::text(event, "reason");
  // Changes the totals in memory only; earned and spent coins reach the file with the next
  // transaction, suspend or exit.
  auto add = [this](const char* key, double amount) { stats_[key] = record::number(stats_, key) + amount; };
  if (reason == "purchase") {
    add("numPurchased", delta);
  } else if (reason == "gift") {
    add("numGifted", delta);
  } else if (reason == "earn") {
    add("numEarned", delta);
  } else if (reason == "consume") {
    // A spend arrives with a negative delta and is stored as a positive amount: a delta of -50
    // adds 50 to both totals. The return keeps it out of numCredited.
    add("numConsumed", -delta);
    add("numDebited", -delta);
    return;
  } else {
    // A change with another reason counts in no total, not even in numCredited.
    return;
  }
  add("numCredited", delta);
}

// The caller owns the button, but its release calls back into this object, which must therefore
// outlive it. A display-only button loses its badge and takes the light colours, yet a tap still
// opens the offer.
std::unique_ptr<BalanceButton> CoinsExperience::newButton(CoinButtonOptions options) {
  return std::make_unique<BalanceButton>(
      s_.kit, s_.sounds, s_.iap, s_.bus,
      BalanceButtonOptions{.widgetID = "buttonCoins",
                           .itemID = "coin",
                           .icon = "coin",
                           .labelXOffset = 4,
                           .displayOnly = options.displayOnly,
                           .buildBadge = !options.displayOnly,
                           .labelText = &CoinsExperience::labelText,
                           .labelSize = &CoinsExperience::labelSize,
                           .onRelease = [this] { offerCoinOptions({.reason = "Button"}); }});
}

void CoinsExperience::offerCoinOptions(const OfferParams& params) {
  offerCoinPacks(params);
}

// Builds one row and the chain its tap starts. Each step is guarded by or scheduled on offers_,
// because the delay and the store's answer both come after this call has returned.
OfferRow CoinsExperience::packRow(double amount, const std::string& reason,
                                  const std::shared_ptr<OfferState>& offer) {
  const std::string suffix = "coins_" + core::plimLib::toText(amount);
  // Without a productID hook the suffix itself is the product id, such as "coins_1000".
  const std::string productID = s_.productID ? s_.productID(suffix) : suffix;
  const std::string shown = wholeNumber(amount);
  return {.name = "pack of " + shown + " coins",
          .caption = shown + " " +
                     ui::inlineImageToken(
                         {.key = "coin", .xScale = 0.4, .yScale = 0.4, .yOffset = -0.05, .widthFactor = 1}) +
                     " for hints, zaps, and more!",
          .label = s_.iap.product(productID) != nullptr ? s_.iap.getLocalizedPrice(productID) : "",
          .onRelease = offers_.guard([this, amount, reason, productID, offer] {
            Record params = offerParams(reason);
            params["Choice"] = amount;
            s_.bus.dispatch(Record{{"name", "ui"},
                                   {"event", "tap"},
                                   {"type", "popup"},
                                   {"element", "IAP Offer"},
                                   {"params", std::move(params)}});
            offers_.after(s_.timers, kPurchaseDelayMs, [this, productID, offer] {
              // Set when the purchase really starts, not at the tap, so closing the window during
              // the delay leaves the transaction listener alone.
              offer->purchasing = true;
              s_.transactions.purchase({productID}, offers_.guard([this, offer](const Record& event) {
                const std::string type = record::text(event, "type");
                // An "attempt" is only progress, so the wait goes on; any other type ends it. The
                // flag is cleared before the window is hidden, so the close handler does not drop
                // the listener of a finished purchase.
                if (type != "attempt") {
                  offer->purchasing = false;
                }
                // This window, not whatever is on top: the store's own outcome window may be.
                if (type == "purchase") {
                  s_.kit.windows.hide(offer->window.lock().get());
                }
              }));
            });
          })};
}

void CoinsExperience::offerCoinPacks(const OfferParams& params) {
  const std::string& reason = params.reason;
  const Record& packs = record::get(s_.appConfig.get("coins"), "packsOffered");

  // Shared because the rows are built before the window exists; its handle is filled in once the
  // window is made. The handle is weak, so row callbacks that hold the state do not keep the
  // window alive.
  auto offer = std::make_shared<OfferState>();
  OfferContent content(s_.kit, s_.sounds);
  content.addLine("buy larger packs for a better value!", 18, s_.kit.colors.header().normal);
  if (packs.is_array()) {
    for (const Record& pack : packs) {
      if (pack.is_number()) {
        content.addRow(packRow(pack.get<double>(), reason, offer));
      }
    }
  }
  // A purchase still waiting when the window closes must not act on it later.
  auto window =
      makeOfferWindow(s_.kit, content, reason == "Button" ? "get more coins" : "you need more coins",
                      {.onWillClose = offers_.guard([this, offer](const std::string&) {
                        if (offer->purchasing) {
                          offer->purchasing = false;
                          s_.transactions.dropListener();
                        }
                      })});
  offer->window = window;

  // Any reason but "Button" means the player ran short, so a depletion is reported as well. The
  // count is read before the event goes out.
  if (reason != "Button") {
    s_.bus.dispatch(
        Record{{"name", "currency"},
               {"event", "depleted"},
               {"currency", "Coins"},
               {"params", {{"# Depletions", s_.stats.getEventStats(kDepletedName).total.count}}}});
  }
  s_.bus.dispatch(Record{{"name", "ui"},
                         {"event", "display"},
                         {"type", "popup"},
                         {"element", "IAP Offer"},
                         {"params", offerParams(reason)}});
  window->show();
}

}  // namespace zarnick::economy
