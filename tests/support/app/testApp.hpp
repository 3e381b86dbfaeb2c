// The whole game, headless, for scene and screen tests: the App on a manual clock with a fresh
// documents folder and the build's resources, no window. Input goes through the loop as a player's
// would (each touch and key phase is delivered in a frame of its own), time moves only with
// advance(), and a frame can be drawn offscreen into a PNG.
//
// The outside is fakes: the sandbox store (scripted through store()), ads that answer as scripted
// (ads()), a connectivity probe that answers what setOnline() says (offline at first) and an app
// data server where nothing listens, so the game runs on its defaults. The social network is a scripted
// library (social()) unless the options name a graph service (--social), which the desktop's social
// layer then speaks to; Twitter's authorization page is played by a scripted authorizer
// (twitterAuthorizer()); pages, mails and the rating page opened are recorded.
//
//   TestApp t;                            // started: the first scene is up and active
//   t.open("template");
//   t.tap(160, 240);
//   t.key("back");
//   t.advance(1000);
//
// With Startup::onSchedule only the process-start steps run at construction (as the game runs them
// before its loop); the test then runs the loading steps at their times, as the loading screen does:
//
//   TestApp t({}, TestApp::Startup::onSchedule);
//   t.scheduleStartup({{1, "appData"}, {650, "store"}});
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "online/scriptedSocialNetwork.hpp"
#include "platform/display.hpp"
#include "platform/sandboxStore.hpp"
#include "support/fakeAds.hpp"
#include "support/scriptedTwitterAuthorizer.hpp"
#include "support/testRuntime.hpp"

namespace zarnick::platform {
class Display;
}

namespace zarnick::testkit {

class TestApp {
 public:
  // atOnce and onSchedule start on the developer gallery (or the options' --scene); game starts the
  // way the game does without --scene: the process-start steps, then the loading screen 500 ms after
  // the application start, which runs the loading steps on its own schedule and routes.
  enum class Startup { atOnce, onSchedule, game };
  // The ads: the scripted fake standing in for the whole ads layer, or the game's own layer with the
  // desktop's stand-in packages.
  enum class Ads { fake, layer };
  // A loading step of the schedule: the step `through` (with the steps before it) runs atMs after
  // scheduleStartup() is called.
  struct ScheduledStep {
    double atMs = 0;
    std::string through;
  };

  // At once: runs the whole start-up table, then frames until the application start is handled and
  // the first scene is on view and active. On schedule: runs the process-start steps and starts the
  // loop; nothing more. The options' documents folder is replaced by a fresh one, and the server,
  // unless the test gives one, by an address where nothing listens.
  // The ad packages the game's own layer runs on (Ads::layer): the desktop's stand-ins unless the
  // test makes its own.
  using AdPackagesFor = std::function<app::AdPackages(platform::Runtime&)>;
  explicit TestApp(app::Options options = {}, Startup startup = Startup::atOnce, Ads ads = Ads::fake,
                   AdPackagesFor adPackages = {});
  ~TestApp();
  TestApp(const TestApp&) = delete;
  TestApp& operator=(const TestApp&) = delete;

  app::App& app() { return *app_; }
  platform::Runtime& runtime() { return app_->runtime(); }
  platform::Stage& stage() { return app_->stage(); }
  platform::SceneLibrary& scenes() { return app_->scenes(); }
  [[nodiscard]] const std::filesystem::path& documents() const { return documents_.path(); }

  // The outside fakes.
  platform::SandboxStore& store() { return *store_; }
  FakeAds& ads() { return *ads_; }  // with Ads::fake
  // Every address the game opened in the system browser or the URL opener, in order.
  [[nodiscard]] const std::vector<std::string>& openedUrls() const { return opened_; }
  // Every mail handed to the mail program, and how often the rating page opened.
  [[nodiscard]] const std::vector<platform::MailDraft>& mails() const { return mails_; }
  [[nodiscard]] int ratingScreenOpens() const { return ratingOpens_; }
  // The scripted social network (null when the options name a graph service) and Twitter authorizer.
  ScriptedNetwork* social() { return social_; }
  ScriptedAuthorizer& twitterAuthorizer() { return *authorizer_; }
  // What the connectivity probe answers from now on (offline at first); the game probes at once and
  // frames run until its answer is in.
  void setOnline(bool online);

  // What the speed test measures from now on (elapsed ms of the loop; 80 gives k = 1, 150 k = 1.5).
  void setSpeedTestMs(double ms);

  // Runs the loading steps on the game's timers at their times from now, in the schedule's order.
  void scheduleStartup(const std::vector<ScheduledStep>& schedule);

  // Switches to a scene through the game's scene switch and runs frames until it is on view and
  // active (at most 5 s of game time); false when it did not get there.
  bool open(const std::string& name, const Record& params = Record::object());
  // Whether the scene on view is `name` and active.
  [[nodiscard]] bool isShowing(const std::string& name);

  // Whole frames covering ms of manual time.
  void advance(double ms) { app_->runtime().advance(ms); }
  // A finger down and up at one point, in content units.
  void tap(double x, double y);
  // Down at the first point, moving through the others, up at the last.
  void drag(const std::vector<platform::Point>& points);
  // A hardware key pressed and released ("back"); true when the game handled it.
  bool key(std::string_view name);

  // Draws the current frame offscreen at the persona's pixel size into a PNG.
  bool screenshot(const std::filesystem::path& file);
  // Draws the current frame offscreen and reads one pixel (0xRRGGBBAA) in screen pixels.
  std::uint32_t pixel(int x, int y);

 private:
  void touch(platform::TouchPhase phase, platform::Point at);
  bool waitUntilShowing(const std::string& name);
  // Null when no offscreen surface could be made.
  platform::Display* display();

  TempDir documents_;
  TempDir temporary_;
  std::shared_ptr<std::atomic<bool>> online_ = std::make_shared<std::atomic<bool>>(false);
  platform::SandboxStore* store_ = nullptr;
  FakeAds* ads_ = nullptr;
  std::vector<std::string> opened_;
  std::vector<platform::MailDraft> mails_;
  int ratingOpens_ = 0;
  ScriptedNetwork* social_ = nullptr;
  ScriptedAuthorizer* authorizer_ = nullptr;
  std::unique_ptr<app::App> app_;
  platform::Scope schedule_;
  std::unique_ptr<platform::Display> display_;
};

}  // namespace zarnick::testkit
