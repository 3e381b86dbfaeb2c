// Retention reminders and notification taps. When the app goes to the background with the
// "notifications" setting on, every reminder of the configuration's "notifications" list that is on
// is scheduled as a local notification; reminders only fire while the app stays away, because every
// pending one is cancelled when the app starts and whenever it comes back. Taps on local and remote
// notifications become "ui" events for the analytics pipeline.
//
// Local notifications exist on iOS devices only (not on the simulator, not on Android): elsewhere a
// suspend schedules nothing.
#pragma once

#include <functional>
#include <string>

#include "core/device.hpp"
#include "core/plimLib.hpp"
#include "platform/callbackSlot.hpp"
#include "platform/clock.hpp"
#include "platform/eventBus.hpp"
#include "platform/notifications.hpp"
#include "platform/record.hpp"

namespace zarnick::core {

class AppConfig;
class Settings;

struct NotificationsServices {
  platform::EventBus& bus;
  const platform::Clock& clock;
  platform::LocalNotifications& local;
  const Settings& settings;
  const AppConfig& appConfig;
  DeviceInfo device;
  const Logger& log;
};

class Notifications {
 public:
  using ShowBanner = std::function<void(const std::string& message)>;

  explicit Notifications(NotificationsServices services) : s_(services) {}

  // A reminder's `time` (seconds after the suspend) must lie between 0 and this, or it is skipped.
  static constexpr double kMaxReminderSeconds = 366 * 86400;

  // Starts listening for system and "notification" events. A notification that launched the app
  // ({type, applicationState, alert}) is handled at once, as if it had just arrived.
  void initialize(const Record& launchNotification = nullptr, LogPrefix logPrefix = std::nullopt);
  // A remote notification arriving while the app is in front is shown as a banner alert by the
  // presenter the app installs; without one it is only logged. The presenter stays until the
  // subscription ends.
  [[nodiscard]] platform::Subscription setBannerPresenter(ShowBanner show) {
    return showBanner_.install(std::move(show));
  }

  // {type "local" | "remote" | "remoteRegistration", applicationState "active" | "inactive", alert}.
  void handle(const Record& notification);

  [[nodiscard]] bool canSchedule() const { return s_.device.isiOS && !s_.device.isSimulator; }

 private:
  void scheduleReminders();
  void sendTap(const char* element, bool withParams);

  NotificationsServices s_;
  LogPrefix logPrefix_;
  platform::CallbackSlot<void(const std::string& message)> showBanner_;
  platform::Subscription systemEvents_;
  platform::Subscription notificationEvents_;
};

}  // namespace zarnick::core
