// The main menu, the hub the routing, the onboarding and the selection screens lead to. It offers the
// two play modes, options, about, inviting friends and the more-games wall, shows the balances, keeps
// the time-mode lock (lifted for good once "Gameplay Time Mode Lock Unlocked" was counted), and has
// three corner buttons: buying the removal of ads, liking the fan page and syncing progress.
//
// Menu entries act only while the scene is active; the corner buttons act at any time (during the
// exit too). A route whose screen this build does not have is logged and the menu stays. Each visit
// may end its enter with one start-of-visit pop-up (homePopups.hpp).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/appConfig.hpp"
#include "core/plimLib.hpp"
#include "core/stats.hpp"
#include "economy/storeTransactions.hpp"
#include "platform/eventBus.hpp"
#include "platform/widgets.hpp"
#include "puzzle/progress.hpp"
#include "ui/sceneNames.hpp"
#include "ui/screen.hpp"

namespace zarnick::screens {

// What the menu asks of the ad policy and the social side; each may be empty (then: no ads, no
// more-games wall, no social network).
struct HomeHooks {
  std::function<bool()> areAdsPossible;
  std::function<bool()> areAdsProhibited;
  std::function<bool()> canShowMoreGames;
  std::function<void()> showMoreGames;
  std::function<std::string()> moreGamesBadgeNum;
  std::function<bool()> shouldShowMoreGamesBadge;
  std::function<int()> numUnbeatenDares;  // of type "timeTrialScore"
  std::function<void()> inviteFriends;
  std::function<void()> openFanPage;
  // The sync button's flow (the scene's own when empty).
  std::function<void()> sync;
  // The start-of-visit pop-ups, run once the scene is active.
  std::function<void()> startOfVisit;
};

struct HomeServices {
  const core::Stats& stats;
  const puzzle::Progress& progress;
  const core::AppConfig& appConfig;
  platform::EventBus& bus;
  economy::StoreTransactions& transactions;
  const core::Logger& logger;
  core::LogPrefix appLog;
  std::string bundleID;
  const HomeHooks& hooks;  // read at each use: the layers that own them may fill them in later
};

class HomeScene : public ui::Screen {
 public:
  static constexpr const char* kName = ui::scenes::home;
  static constexpr const char* kUnlocked = "Gameplay Time Mode Lock Unlocked";
  static constexpr double kMenuLeftOfCentre = 70;
  static constexpr double kMenuTopAboveCentre = 30;
  static constexpr double kMenuGap = 10;
  static constexpr double kMenuStaggerMs = 67;
  static constexpr double kDismissStaggerMs = 33;

  HomeScene(Frame frame, HomeServices services);

  // The buttons of the visit on view, by entry key ("casual", "compete", ...); null when absent.
  [[nodiscard]] platform::Button* entry(const std::string& key) const;
  // The corner buttons ("buttonRemoveAds", "buttonLike", "buttonSync"); null when absent.
  [[nodiscard]] platform::Button* corner(const std::string& id) const;
  // Whether the lock mark of "competitive play" shows.
  [[nodiscard]] bool lockShown() const;
  [[nodiscard]] std::size_t entryCount() const { return entries_.size(); }

 protected:
  void build(platform::Group& view, const Record& params) override;
  void entered(const Record& params) override;

 private:
  struct Entry {
    std::string key;
    platform::DisplayHandle<platform::Button> button;
    platform::DisplayHandle<> image;
    platform::DisplayHandle<platform::Text> superscript;
  };
  struct Corner {
    std::string id;
    platform::DisplayHandle<platform::Button> button;
  };

  [[nodiscard]] bool isTimeModeLocked() const;
  void unlockTimeModeIfEarned();
  void buildMenu(platform::Group& view);
  void buildCorners(platform::Group& view);
  void play(const char* selection);
  void goTo(const std::string& name, ui::SceneSwitchParams params);
  void showLockWindow();
  void refreshLock();
  void ui(const Record& fields);

  HomeServices s_;
  std::vector<Entry> entries_;
  std::vector<Corner> corners_;
};

}  // namespace zarnick::screens
