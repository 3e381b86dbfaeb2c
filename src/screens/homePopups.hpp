// The one pop-up a visit of the main menu may open once it is active, as the remote configuration's
// campaigns ask: a gift for one chosen device, a giveaway for new installs, an announcement, a
// purchase promotion, or (when the configuration puts it at home) the rating prompt. Candidates are
// tried in that order and the first one selected is the only one considered on the visit, whether or
// not it then shows. Display counts live in statistics names carrying the campaign's id, so the
// once-only and how-often rules hold across runs. A selected section that lacks a key these rules
// read shows nothing.
//
// A gift's display is counted and saved before its products are credited: a run that ends between
// the two loses the gift rather than granting it again at the next start.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/appConfig.hpp"
#include "core/stats.hpp"
#include "core/versioning.hpp"
#include "economy/iap.hpp"
#include "economy/storeTransactions.hpp"
#include "platform/eventBus.hpp"
#include "platform/scope.hpp"
#include "platform/timers.hpp"
#include "puzzle/progress.hpp"
#include "ui/windows.hpp"

namespace zarnick::screens {

struct HomePopupServices {
  const core::AppConfig& appConfig;
  core::Stats& stats;
  const core::Versioning& versioning;
  const puzzle::Progress& progress;
  economy::Iap& iap;
  economy::StoreTransactions& transactions;
  ui::Windows& windows;
  platform::EventBus& bus;
  platform::Timers& timers;
  std::string bundleID;
  bool isiOS = false;
  std::optional<std::string> language;
  // The device-match digest of this device (the MD5 of the two build words and its best id).
  std::function<std::optional<std::string>()> deviceDigest;
  // A native alert with one "OK" button.
  std::function<void(const std::string& title, const std::string& message)> showNativeAlert;
  std::function<bool()> isNetworkAvailable;
  // The rating prompt (empty until the rating prompts exist).
  std::function<bool()> shouldRequestFeedback;
  std::function<void()> showFeedbackPopup;
};

enum class HomePopup { none, gift, giveaway, announcement, promotion, rating };

class HomePopups {
 public:
  static constexpr double kPurchaseDelayMs = 100;

  explicit HomePopups(HomePopupServices services) : s_(std::move(services)) {}

  // Tries the candidates in order; what the first selected one does (its window, the promotion's
  // purchase) belongs to `visit`. Returns the candidate selected.
  HomePopup run(platform::Scope& visit);

  // The digest a gift's `device` is compared with: md5(first + bestID + second + bestID).
  [[nodiscard]] static std::string deviceDigestFor(const std::string& first, const std::string& second,
                                                   const std::string& bestID);

 private:
  [[nodiscard]] bool activeHere(const Record& section) const;
  [[nodiscard]] const Record* localization(const Record& section) const;
  [[nodiscard]] std::int64_t total(const std::string& name) const;
  [[nodiscard]] std::int64_t session(const std::string& name) const;
  void ui(Record fields);
  void gift(const Record& section);
  void giveaway(const Record& section);
  void announcement(const Record& section);
  void promotion(const Record& section, platform::Scope& visit);
  void giftAll(const Record& suffixes);

  HomePopupServices s_;
};

}  // namespace zarnick::screens
