/*
 * Connects system events to the local notification schedule and notification events to analytics
 * taps, banners and the badge. The initialize call clears what is pending and subscribes to both
 * events; after that a suspend fills the schedule and a resume empties it. Arriving notifications
 * and the one that launched the app share the same handler.
 */
#include "core/notifications.hpp"

#include "core/appConfig.hpp"
#include "core/settings.hpp"

namespace zarnick::core {

void Notifications::initialize(const Record& launchNotification, LogPrefix logPrefix) {
  logPrefix_ = std::move(logPrefix);
  if (canSchedule()) {
    s_.local.cancelAll();
  }
  systemEvents_ = s_.bus.onEach("system", [this](const Record& event) {
    const std::string type = record::text(event, "type");
    if (type == "applicationSuspend") {
      scheduleReminders();
    } else if (type == "applicationResume" && canSchedule()) {
      s_.local.cancelAll();
    }
  });
  notificationEvents_ = s_.bus.onEach("notification", [this](const Record& event) { handle(event); });
  // The default argument is a null record, not an object, so an ordinary launch handles nothing.
  if (launchNotification.is_object()) {
    handle(launchNotification);
  }
}

void Notifications::scheduleReminders() {
  if (!canSchedule() || !record::truthy(s_.settings.get("notifications"))) {
    return;
  }
  const Record& reminders = s_.appConfig.get("notifications");
  if (!reminders.is_array()) {
    return;
  }
  // The time is read once, so all reminders of one suspend count from the same moment.
  const double now = s_.clock.epochSeconds();
  for (const Record& reminder : reminders) {
    if (!record::boolean(reminder, "on")) {
      continue;
    }
    const Record& time = record::get(reminder, "time");
    // A missing or non-numeric time becomes -1, which the range test refuses. That test is written
    // as a negated range so that NaN, which fails every comparison, is refused too. The upper
    // limit works out at 31622400 seconds.
    const double delay = time.is_number() ? time.get<double>() : -1;
    // The delay comes from the server: a reminder in the past, or more than a year away, is refused.
    if (!(delay >= 0 && delay <= kMaxReminderSeconds)) {
      s_.log.log(logPrefix_, "Retention notification skipped: its time " + record::toText(time) +
                                 " is not between 0 and " + record::numberToText(kMaxReminderSeconds) +
                                 " seconds");
      continue;
    }
    s_.log.log(logPrefix_, "Scheduling retention notification for " + plimLib::localTimeText(now + delay));
    // The badge is passed on at its current number, so a firing reminder does not raise it.
    s_.local.schedule({.delaySeconds = delay,
                       .fireEpochSeconds = now + delay,
                       .alert = record::text(reminder, "prompt"),
                       .badge = s_.local.badgeNumber(),
                       .sound = "pop.wav"});
  }
}

// Types other than "local" and "remote" pass through without a tap event or a badge change.
void Notifications::handle(const Record& notification) {
  const std::string type = record::text(notification, "type");
  if (type == "local") {
    sendTap("Play Reminder", false);
    s_.local.setBadgeNumber(0);
  } else if (type == "remote") {
    const std::string state = record::text(notification, "applicationState");
    // A notification arriving in the active state is shown but sends no tap, since the player has
    // not opened anything.
    if (state == "active") {
      const std::string alert = record::text(notification, "alert");
      if (showBanner_) {
        showBanner_(alert);
      } else {
        s_.log.log(logPrefix_, "Notification:", alert);
      }
    } else if (state == "inactive") {
      // The player opened the app from the notification.
      sendTap("Push", true);
    }
    // Runs for every remote notification, whatever its application state.
    s_.local.setBadgeNumber(0);
  }
}

void Notifications::sendTap(const char* element, bool withParams) {
  Record event{{"name", "ui"}, {"event", "tap"}, {"type", "notification"}, {"element", element}};
  if (withParams) {
    event["params"] = Record::object();
  }
  s_.bus.dispatch(event);
}

}  // namespace zarnick::core
