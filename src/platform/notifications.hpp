// Local notifications of the desktop platform: a stand-in that keeps what the game schedules and
// cancels, so tests can read it, and shows nothing. The app icon's badge number lives here too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zarnick::platform {

struct LocalNotification {
  std::uint64_t id = 0;
  double delaySeconds = 0;      // from the moment it was scheduled
  double fireEpochSeconds = 0;  // when it would fire
  std::string alert;
  int badge = 0;
  std::string sound;
};

class LocalNotifications {
 public:
  std::uint64_t schedule(LocalNotification notification);
  // Cancels one scheduled notification; false when it is not pending.
  bool cancel(std::uint64_t id);
  void cancelAll();

  [[nodiscard]] const std::vector<LocalNotification>& pending() const { return pending_; }
  // Every notification scheduled since the start, cancelled or not, in order.
  [[nodiscard]] const std::vector<LocalNotification>& history() const { return history_; }
  [[nodiscard]] int cancelAllCount() const { return cancelAllCount_; }

  [[nodiscard]] int badgeNumber() const { return badge_; }
  void setBadgeNumber(int badge) { badge_ = badge; }

 private:
  std::vector<LocalNotification> pending_;
  std::vector<LocalNotification> history_;
  std::uint64_t nextId_ = 1;
  int cancelAllCount_ = 0;
  int badge_ = 0;
};

}  // namespace zarnick::platform
