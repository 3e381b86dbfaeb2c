/*
 * Runs the Notifications service on a simulated install and checks which reminders it schedules on
 * suspend, when it cancels them, and how it reacts to notifications that arrive. Install prepares
 * the stored configuration and the settings first, then builds the service from them; system
 * events and bus events drive it after that. Results are read from the shared LocalNotifications
 * object, the log, the recorded "ui" events and the banner presenter. The server address refuses
 * connections, so the configuration in force is the cached one or the defaults.
 */
#include "core/notifications.hpp"

#include <gtest/gtest.h>

#include "core/appConfig.hpp"
#include "core/appConfigDefaults.hpp"
#include "core/settings.hpp"
#include "serviceHarness.hpp"
#include "support/httpServer.hpp"

namespace zarnick::core {
namespace {

// The two spaces after the full stop are part of the expected text, which is compared exactly.
const std::string kPrompt = "We haven't seen you in a while.  Come on back and solve some puzzles!";

// The game's services on one install, the configuration from the cache of an earlier run (or the
// defaults), and no server.
struct Install {
  // The order matters: the cache file has to exist before appConfig.initialize, and the
  // notification setting has to be in place before the service starts. With firstReminderOn false
  // no cache is written, so a configuration the test saved beforehand stays in force.
  void start(const std::string& persona, const std::string& environment, bool firstReminderOn,
             bool settingOn) {
    if (firstReminderOn) {
      Record cached = appConfigDefaults("");
      cached["version"] = "1.7.1";
      cached["notifications"][0]["on"] = true;
      h.storage.save({.filename = "app_config.txt", .data = cached});
    }
    settings.initialize();
    settings.set({{"notifications", settingOn}});
    appConfig.initialize({{"url", "http://127.0.0.1:" + std::to_string(testkit::HttpServer::refusedPort())},
                          {"version", "1.7.1"}});
    notifications = std::make_unique<Notifications>(
        NotificationsServices{h.t.bus(), h.t.clock(), local, settings, appConfig,
                              deviceInfoFor(*findPersona(persona), environment == "simulator"), h.logger});
    notifications->initialize(nullptr, LogPrefix("APP:"));
  }

  // Declaration order is construction order. The harness comes first because settings and
  // appConfig are built from its parts, and the service comes last so that it is destroyed before
  // what it was given.
  testkit::ServiceHarness h;
  platform::LocalNotifications local;
  Settings settings{h.storage};
  AppConfig appConfig{{h.t.timers(), h.t.bus(), h.t.runtime().http(), h.t.clock(), h.storage, h.logger},
                      appConfigDefaults("")};
  std::unique_ptr<Notifications> notifications;
};

// Inheriting from Install lets test bodies use its members directly, and each test gets a new
// fixture.
class NotificationsTest : public ::testing::Test, public Install {};

struct SuspendCase {
  std::string name;
  std::string persona;
  std::string environment;
  bool firstReminderOn;
  bool settingOn;
  std::size_t scheduled;
};

TEST(NotificationsSuspend, SchedulesTheRemindersThatAreOn) {
  // The second row is the working baseline. The setting, simulator and Android rows each change
  // one condition and expect nothing scheduled, while the iPad row shows that the device model
  // alone makes no difference.
  const std::vector<SuspendCase> cases = {
      {"defaults: every reminder off", "iphone-640x1136", "device", false, true, 0},
      {"first reminder on", "iphone-640x1136", "device", true, true, 1},
      {"setting off", "iphone-640x1136", "device", true, false, 0},
      {"simulator", "iphone-640x1136", "simulator", true, true, 0},
      {"android", "android-phone", "device", true, true, 0},
      {"ipad", "ipad-768x1024", "device", true, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new Install for each row keeps one row's pending reminders out of the next row's count.
    Install run;
    run.start(c.persona, c.environment, c.firstReminderOn, c.settingOn);
    run.local.setBadgeNumber(4);
    run.h.t.runtime().dispatchSystem("applicationSuspend");
    // This has to be an ASSERT, because the first pending entry is read below.
    ASSERT_EQ(run.local.pending().size(), c.scheduled);
    if (c.scheduled == 1) {
      const platform::LocalNotification& n = run.local.pending()[0];
      // 259200 seconds is three days (3 * 86400), the delay of the first default reminder.
      EXPECT_EQ(n.delaySeconds, 259200);
      EXPECT_EQ(n.fireEpochSeconds, run.h.t.clock().epochSeconds() + 259200);
      EXPECT_EQ(n.alert, kPrompt);
      // The reminder carries the badge number in force at suspend, the 4 set above.
      EXPECT_EQ(n.badge, 4);
      EXPECT_EQ(n.sound, "pop.wav");
      EXPECT_TRUE(run.h.t.log().contains("Scheduling retention notification for "));
    }
  }
}

TEST_F(NotificationsTest, ARemindersTimeOutsideAYearIsRefused) {
  Record cached = appConfigDefaults("");
  cached["version"] = "1.7.1";
  const double year = Notifications::kMaxReminderSeconds;
  cached["notifications"] = Record::array();
  // Both limits are inclusive: 0 and the full year are accepted, while -5, year + 1 and 1e30 are
  // refused.
  for (const double time : {1e30, -5.0, 3600.0, year, year + 1, 0.0}) {
    cached["notifications"].push_back({{"on", true}, {"time", time}, {"prompt", "back"}});
  }
  h.storage.save({.filename = "app_config.txt", .data = cached});
  start("iphone-640x1136", "device", false, true);
  h.t.runtime().dispatchSystem("applicationSuspend");
  std::vector<double> delays;
  for (const auto& n : local.pending()) {
    delays.push_back(n.delaySeconds);
    EXPECT_EQ(n.fireEpochSeconds, h.t.clock().epochSeconds() + n.delaySeconds);
  }
  // A refused reminder is skipped on its own. Those after it are still scheduled, in their
  // configured order.
  EXPECT_EQ(delays, (std::vector<double>{3600, year, 0}));
  EXPECT_TRUE(
      h.t.log().contains("Retention notification skipped: its time 1e+30 is not between 0 and 31622400"));
  EXPECT_TRUE(h.t.log().contains("Retention notification skipped: its time -5 is not"));
}

TEST_F(NotificationsTest, StartAndResumeCancelWhatIsPendingOnIOSDevices) {
  // Scheduled before the service exists, this stands for a reminder left over from an earlier run.
  local.schedule({.delaySeconds = 60, .alert = "from the last run"});
  start("iphone-640x960", "device", true, true);
  EXPECT_TRUE(local.pending().empty());
  h.t.runtime().dispatchSystem("applicationSuspend");
  EXPECT_EQ(local.pending().size(), 1u);
  h.t.runtime().dispatchSystem("applicationResume");
  EXPECT_TRUE(local.pending().empty());
  h.t.runtime().dispatchSystem("applicationSuspend");
  EXPECT_EQ(local.pending().size(), 1u);
  // History keeps cancelled entries: the one scheduled by hand and one from each of the two
  // suspends.
  EXPECT_EQ(local.history().size(), 3u);
}

TEST_F(NotificationsTest, TheSimulatorLeavesPendingNotificationsAlone) {
  local.schedule({.delaySeconds = 60, .alert = "elsewhere"});
  start("iphone-640x960", "simulator", true, true);
  h.t.runtime().dispatchSystem("applicationResume");
  EXPECT_EQ(local.pending().size(), 1u);
  // The count shows that no cancel was even attempted, which the pending list alone would not
  // prove.
  EXPECT_EQ(local.cancelAllCount(), 0);
}

struct ArrivalCase {
  std::string name;
  Record notification;
  std::vector<Record> taps;
  std::vector<std::string> banners;
  int badge;
};

TEST_F(NotificationsTest, ArrivingNotifications) {
  start("iphone-640x1136", "device", false, true);
  std::vector<std::string> banners;
  // The subscription is held for the whole test, since the presenter stays registered only as long
  // as it lives.
  const platform::Subscription presenter =
      notifications->setBannerPresenter([&](const std::string& text) { banners.push_back(text); });
  testkit::ServiceHarness::Recorder taps;
  h.record("ui", taps);

  const Record reminderTap = {
      {"name", "ui"}, {"event", "tap"}, {"type", "notification"}, {"element", "Play Reminder"}};
  const Record pushTap = {{"name", "ui"},
                          {"event", "tap"},
                          {"type", "notification"},
                          {"element", "Push"},
                          {"params", Record::object()}};
  // For remote notifications applicationState decides: "inactive" is reported as a tap, "active"
  // shows a banner. Registration is not a message, so it leaves the badge at 7 where the others
  // clear it.
  const std::vector<ArrivalCase> cases = {
      {"local", {{"type", "local"}}, {reminderTap}, {}, 0},
      {"remote, opened from it",
       {{"type", "remote"}, {"applicationState", "inactive"}, {"alert", "hi"}},
       {pushTap},
       {},
       0},
      {"remote, app in front",
       {{"type", "remote"}, {"applicationState", "active"}, {"alert", "hello"}},
       {},
       {"hello"},
       0},
      {"registration", {{"type", "remoteRegistration"}}, {}, {}, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one service, so what the previous row recorded has to be emptied first.
    taps.events.clear();
    banners.clear();
    // Starting from 7 makes a cleared badge distinguishable from an untouched one.
    local.setBadgeNumber(7);
    Record event = c.notification;
    event["name"] = "notification";
    h.t.bus().dispatch(event);
    EXPECT_EQ(taps.events, c.taps);
    EXPECT_EQ(banners, c.banners);
    EXPECT_EQ(local.badgeNumber(), c.badge);
  }
}

TEST_F(NotificationsTest, TheLaunchNotificationIsHandledAtOnce) {
  start("iphone-640x1136", "device", false, true);
  testkit::ServiceHarness::Recorder taps;
  h.record("ui", taps);
  // A second service is needed because start() already initialized the first without a launch
  // notification. The recorder is attached beforehand, as the tap is sent during initialize and
  // would otherwise be missed.
  Notifications launched(NotificationsServices{h.t.bus(), h.t.clock(), local, settings, appConfig,
                                               deviceInfoFor(*findPersona("iphone-640x1136"), false),
                                               h.logger});
  launched.initialize(Record{{"type", "local"}});
  ASSERT_EQ(taps.events.size(), 1u);
  EXPECT_EQ(taps.events[0]["element"], "Play Reminder");
}

}  // namespace
}  // namespace zarnick::core
