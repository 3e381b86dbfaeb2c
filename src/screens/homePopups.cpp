/*
 * Selects at most one campaign pop-up per call of run and carries it out. run reads the sections
 * of the configuration in a fixed order; once a section is selected its handler may still decline,
 * and nothing later is tried. The handlers that open a window share one pattern: check the
 * section's keys, compare the statistics with its limits, dispatch a display event through ui,
 * then show the window. The limits are read back under the name prefixes below plus the campaign
 * id, so the displays must be counted under exactly these names for the limits to hold.
 */
#include "screens/homePopups.hpp"

#include "platform/digest.hpp"

namespace zarnick::screens {

namespace {

constexpr const char* kGiftShown = "UI Gift Popup Displayed ";
constexpr const char* kGiveawayShown = "UI Giveaway Popup Displayed ";
constexpr const char* kAnnouncementShown = "UI Announcement Popup Displayed ";
constexpr const char* kOfferShown = "UI IAP Offer Popup Displayed ";

// A campaign id as text: the configuration may give a number or a text.
std::optional<std::string> idOf(const Record& section) {
  const Record& id = record::get(section, "id");
  if (id.is_string()) {
    return id.get<std::string>();
  }
  if (id.is_number()) {
    return record::numberToText(id.get<double>());
  }
  return std::nullopt;
}

// Empty for a missing key and also for a number written as text, so a caller can tell an absent
// limit from zero.
std::optional<double> numberIn(const Record& section, std::string_view key) {
  const Record& value = record::get(section, key);
  return value.is_number() ? std::optional<double>(value.get<double>()) : std::nullopt;
}

std::string replaceAll(std::string text, const std::string& marker, const std::string& with) {
  // The search goes on after the inserted text, so a replacement that contains the marker is not
  // replaced again. The marker must not be empty, or the loop would not end.
  for (std::size_t at = text.find(marker); at != std::string::npos;
       at = text.find(marker, at + with.size())) {
    text.replace(at, marker.size(), with);
  }
  return text;
}

}  // namespace

std::string HomePopups::deviceDigestFor(const std::string& first, const std::string& second,
                                        const std::string& bestID) {
  // The id goes in twice, once after each word: for "a", "b" and the id "7" the hashed text is
  // "a7b7". A configured digest made in another order would match no device.
  return platform::md5Hex(first + bestID + second + bestID);
}

bool HomePopups::activeHere(const Record& section) const {
  // isActive holds one flag per platform, so a campaign can run on one and rest on the other.
  return record::truthy(record::get(section, "isActive"), s_.isiOS ? "iOS" : "Android");
}

// Takes the device language when the section has it, else English, and returns null when title,
// message or dismiss is not a text. A language entry that lacks one of them is not replaced by the
// English one. The pointer leads into the section itself, so it must not be used after that record
// is gone.
const Record* HomePopups::localization(const Record& section) const {
  const Record& all = record::get(section, "localizations");
  const Record* chosen = nullptr;
  if (s_.language && record::get(all, *s_.language).is_object()) {
    chosen = &record::get(all, *s_.language);
  } else if (record::get(all, "en").is_object()) {
    chosen = &record::get(all, "en");
  }
  if (chosen == nullptr) {
    return nullptr;
  }
  for (const char* key : {"title", "message", "dismiss"}) {
    if (!record::get(*chosen, key).is_string()) {
      return nullptr;
    }
  }
  return chosen;
}

std::int64_t HomePopups::total(const std::string& name) const {
  return s_.stats.getEventStats(name).total.count;
}

std::int64_t HomePopups::session(const std::string& name) const {
  return s_.stats.getEventStats(name).session.count;
}

// Takes the fields by value, so the name is set on a copy and the caller's record stays as it was.
void HomePopups::ui(Record fields) {
  fields["name"] = "ui";
  s_.bus.dispatch(fields);
}

// A list that is not an array gives nothing, and an entry that is not text is skipped without
// stopping the others.
void HomePopups::giftAll(const Record& suffixes) {
  if (!suffixes.is_array()) {
    return;
  }
  for (const Record& suffix : suffixes) {
    if (suffix.is_string()) {
      s_.transactions.gift({s_.bundleID + "." + suffix.get<std::string>()});
    }
  }
}

HomePopup HomePopups::run(platform::Scope& visit) {
  const Record& gift = record::get(s_.appConfig.get("iap"), "gift");
  const std::optional<std::string> giftID = idOf(gift);
  // These tests come before the digest is asked for, and giftID may be dereferenced below only
  // because it is tested here.
  if (gift.is_object() && record::boolean(gift, "on") && giftID && s_.deviceDigest) {
    const std::optional<std::string> digest = s_.deviceDigest();
    // The display count is part of the selection here, so a gift already shown lets the later
    // candidates have their turn. The other campaigns check their counts after they are selected
    // and then block what follows.
    if (digest && record::text(gift, "device") == *digest && total(kGiftShown + *giftID) == 0) {
      this->gift(gift);
      return HomePopup::gift;
    }
  }
  if (const Record& section = s_.appConfig.get("giveaway"); section.is_object() && activeHere(section)) {
    giveaway(section);
    return HomePopup::giveaway;
  }
  if (const Record& section = s_.appConfig.get("announcement"); section.is_object() && activeHere(section)) {
    announcement(section);
    return HomePopup::announcement;
  }
  if (const Record& section = s_.appConfig.get("iapPromotion"); section.is_object() && activeHere(section)) {
    promotion(section, visit);
    return HomePopup::promotion;
  }
  // A missing location counts as "gameplay", so the prompt opens here only when the configuration
  // says "home". An empty hook for either question counts as no.
  if (record::text(s_.appConfig.get("feedback"), "location", "gameplay") == "home" &&
      s_.shouldRequestFeedback && s_.shouldRequestFeedback() && s_.isNetworkAvailable &&
      s_.isNetworkAvailable()) {
    if (s_.showFeedbackPopup) {
      s_.showFeedbackPopup();
    }
    return HomePopup::rating;
  }
  return HomePopup::none;
}

void HomePopups::gift(const Record& section) {
  // Needs a section with an id, which run has checked; the optional is dereferenced without a
  // test.
  const std::string id = *idOf(section);
  // Counted and saved first: the products are credited (and saved) only once the display is on disk.
  ui({{"event", "display"},
      {"type", "popup"},
      {"element", "Gift"},
      {"details", id},
      {"params", {{"Gift ID", id}}}});
  s_.stats.save();
  giftAll(record::get(section, "productIDSuffixes"));
  if (s_.showNativeAlert) {
    s_.showNativeAlert("Congratulations", "Your gift has been processed!");
  }
}

void HomePopups::giveaway(const Record& section) {
  const std::optional<std::string> id = idOf(section);
  const Record* texts = localization(section);
  const std::optional<double> numDisplays = numberIn(section, "numDisplays");
  if (!id || texts == nullptr || !numDisplays) {
    return;
  }
  const std::int64_t shown = total(kGiveawayShown + *id);
  // A new install gets the first display, and later runs repeat it once a session while the count
  // is below numDisplays. With numDisplays 3, two later sessions show it at counts 1 and 2, and at
  // 3 it stops. A player who is not new and has no display counted gets nothing, since a reminder
  // needs a count above zero.
  const bool first = s_.versioning.isNew() && shown == 0;
  const bool reminder = !s_.versioning.isNew() && shown > 0 && static_cast<double>(shown) < *numDisplays &&
                        session(kGiveawayShown + *id) == 0;
  if (!first && !reminder) {
    return;
  }
  ui({{"event", "display"},
      {"type", "popup"},
      {"element", "Giveaway"},
      {"details", *id},
      {"params", {{"Giveaway ID", *id}}}});
  ui::WindowOptions w;
  w.title = record::text(*texts, "title");
  w.message = record::text(*texts, "message");
  w.hideCloseButton = true;
  w.buttons = {{.label = record::text(*texts, "dismiss")}};
  s_.windows.showAlert(std::move(w));
  // shown was read before the display event went out, so it is zero on the first display and the
  // reminders grant no products.
  if (shown == 0) {
    // As with a gift, the display is on disk before the products are.
    s_.stats.save();
    giftAll(record::get(section, "productIDSuffixes"));
  }
}

void HomePopups::announcement(const Record& section) {
  const std::optional<std::string> id = idOf(section);
  const Record* texts = localization(section);
  const std::optional<double> sessions = numberIn(section, "sessions");
  const std::optional<double> count = numberIn(section, "count");
  const std::optional<double> numDisplays = numberIn(section, "numDisplays");
  if (!id || texts == nullptr || !sessions || !count || !numDisplays) {
    return;
  }
  const std::string name = kAnnouncementShown + *id;
  // sessions and count are lower bounds, numDisplays an upper one. With 3, 10 and 2 it takes at
  // least 3 sessions of this version, 10 solved and fewer than 2 displays so far, none of them in
  // this session.
  if (static_cast<double>(s_.stats.getHistoryStats().version.numSessions) < *sessions ||
      s_.progress.getNumSolved().value_or(0) < *count || static_cast<double>(total(name)) >= *numDisplays ||
      session(name) > 0) {
    return;
  }
  ui({{"event", "display"}, {"type", "popup"}, {"element", "Announcement"}, {"details", *id}});
  ui::WindowOptions w;
  w.title = record::text(*texts, "title");
  w.message = record::text(*texts, "message");
  w.hideCloseButton = true;
  w.buttons = {{.label = record::text(*texts, "dismiss")}};
  s_.windows.showAlert(std::move(w));
}

void HomePopups::promotion(const Record& section, platform::Scope& visit) {
  const std::optional<std::string> id = idOf(section);
  const std::optional<double> sessions = numberIn(section, "sessions");
  const std::optional<double> count = numberIn(section, "count");
  const std::optional<double> numDisplays = numberIn(section, "numDisplays");
  const Record& suffix = record::get(section, "productIDSuffix");
  if (!id || !sessions || !count || !numDisplays || !suffix.is_string() ||
      !record::get(section, "title").is_string() || !record::get(section, "message").is_string()) {
    return;
  }
  const std::string product = s_.bundleID + "." + suffix.get<std::string>();
  const std::string name = kOfferShown + *id;
  // The limits are those of an announcement, with one more: the offer is dropped when iap does not
  // call the product economical.
  if (static_cast<double>(s_.stats.getHistoryStats().version.numSessions) < *sessions ||
      s_.progress.getNumSolved().value_or(0) < *count || !s_.iap.isProductEconomical(product) ||
      static_cast<double>(total(name)) >= *numDisplays || session(name) > 0) {
    return;
  }
  const Record params{
      {"Offer", "Promotion"}, {"Reason for Offer", "Promotion"}, {"Promotion ID", *id}, {"Product", product}};
  ui({{"event", "display"},
      {"type", "popup"},
      {"element", "IAP Offer"},
      {"details", *id},
      {"params", params}});

  // The purchase callback has to close a window that does not exist until alertWindow returns, so
  // the callbacks share this holder and it is filled in the last step.
  auto own = std::make_shared<platform::DisplayHandle<ui::WindowObject>>();
  ui::WindowOptions w;
  w.title = record::text(section, "title");
  w.message = replaceAll(record::text(section, "message"), "<price>", s_.iap.getLocalizedPrice(product));
  w.onWillClose = [this, params](const std::string& reason) {
    // Only the reason "cancel" is reported as a close; the hide after a purchase passes "external"
    // and so adds no close event.
    if (reason == "cancel") {
      ui({{"event", "close"}, {"type", "popup"}, {"element", "IAP Offer"}, {"params", params}});
    }
  };
  w.buttons = {{.label = "buy now",
                .key = "button_long",
                .colorKey = "dark",
                .onTap = [this, params, product, own, &visit] {
                  ui({{"event", "tap"}, {"type", "popup"}, {"element", "IAP Offer"}, {"params", params}});
                  // The delayed purchase belongs to the visit, not to the window. The scope is
                  // captured by reference, so it must still exist whenever the button can be
                  // tapped.
                  visit.after(s_.timers, kPurchaseDelayMs, [this, product, own] {
                    // Only a purchase of this product closes this window; the window stays open
                    // through a cancel or a failure.
                    s_.transactions.purchase({product}, [product, own](const Record& event) {
                      if (record::text(event, "event") == "transaction" &&
                          record::text(event, "type") == "purchase" &&
                          record::text(event, "productID") == product) {
                        if (auto* window = own->get()) {
                          window->hide("external");
                        }
                      }
                    });
                  });
                  return false;
                }}};
  *own = s_.windows.alertWindow(std::move(w));
}

}  // namespace zarnick::screens
