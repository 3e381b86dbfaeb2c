/*
 * Builds the app around recording and scripted fakes and drives it frame by frame. The constructor
 * gives the app two factories, which create the fakes, hand over ownership and leave raw pointers
 * to some of them here, so accessors such as store() hold only while the app side keeps those
 * objects. Touches and keys are posted and then given a frame in which the loop delivers them.
 * Scene changes are followed by a wait bounded in game time.
 */
#include "support/app/testApp.hpp"

#include <chrono>
#include <thread>

#include "app/standInAds.hpp"
#include "platform/sdlWindow.hpp"
#include "ui/sceneNames.hpp"

namespace zarnick::testkit {

namespace {
// One frame, as the loop delivers input at the start of each.
constexpr double kFrame = platform::Runtime::kFrameMs;

// Writes through a reference into a list the TestApp owns, so the record can be read without
// reaching the opener itself. The list must outlive the opener. The true result reports each
// address as opened.
struct RecordingOpener : platform::UrlOpener {
  explicit RecordingOpener(std::vector<std::string>& opened) : opened_(opened) {}
  bool open(const std::string& url) override {
    opened_.push_back(url);
    return true;
  }
  std::vector<std::string>& opened_;
};
struct RecordingMail : platform::MailComposer {
  explicit RecordingMail(std::vector<platform::MailDraft>& mails) : mails_(mails) {}
  bool compose(const platform::MailDraft& draft) override {
    mails_.push_back(draft);
    return true;
  }
  std::vector<platform::MailDraft>& mails_;
};
struct RecordingRatingScreen : platform::RatingScreen {
  explicit RecordingRatingScreen(int& opens) : opens_(opens) {}
  bool open() override {
    ++opens_;
    return true;
  }
  int& opens_;
};
}  // namespace

TestApp::TestApp(app::Options options, Startup startup, Ads ads, AdPackagesFor adPackages) {
  options.documents = documents_.path().string();
  if (options.server.empty()) {
    options.server = "http://127.0.0.1:9";
  }
  // Startup::game keeps an empty scene name as it is. The other two modes fall back to the first
  // scene, and the atOnce path below waits for this same name.
  if (startup != Startup::game && options.scene.empty()) {
    options.scene = ui::scenes::first;
  }
  platform::FileDirs dirs;
  dirs.documents = documents_.path();
  dirs.resources = {std::filesystem::path(ZARNICK_BINARY_DIR) / "resources",
                    std::filesystem::path(ZARNICK_SOURCE_DIR) / "resources"};
  dirs.temporary = temporary_.path();
  app::Outside outside;
  outside.addresses = {options.server, "", 0, options.backend, options.adServer, options.social, ""};
  outside.locale = "en_US.UTF-8";
  // Captures the shared flag instead of this, so the probe's flag stays alive as long as the probe
  // does. Being atomic, it can be read from another thread while setOnline() writes it.
  outside.connectivity = [online = online_](const std::string&, int, int) { return online->load(); };
  outside.make = [this, ads, adPackages = std::move(adPackages)](const app::OutsideContext& context) {
    app::OutsideParts parts;
    auto store = std::make_unique<platform::SandboxStore>(
        context.runtime, app::sandboxLedger(context.storage), context.info.storeSandboxKey);
    // The pointer is taken before the move below: the parts receive the same store twice, once as
    // owner and once as a plain pointer to the sandbox.
    store_ = store.get();
    parts.sandbox = store_;
    parts.store = std::move(store);
    // Only the fake branch sets ads_. With Ads::layer it stays null, so ads() must not be called.
    if (ads == Ads::fake) {
      auto fake = std::make_unique<FakeAds>(context.runtime);
      ads_ = fake.get();
      parts.ads = std::move(fake);
    } else {
      parts.adPackages = adPackages ? adPackages(context.runtime) : app::desktopAdPackages(context.runtime);
    }
    parts.openUrl = [this](const std::string& url) { opened_.push_back(url); };
    parts.urlOpener = std::make_unique<RecordingOpener>(opened_);
    parts.mail = std::make_unique<RecordingMail>(mails_);
    parts.ratingScreen = std::make_unique<RecordingRatingScreen>(ratingOpens_);
    return parts;
  };
  // The choice is captured as a bool because options is a constructor parameter and the factory
  // must not depend on its lifetime. When a graph service is named, social_ stays null; the
  // authorizer is scripted either way.
  outside.social = [this, desktop = !options.social.empty()](const app::SocialContext& context) {
    app::SocialLayers layers;
    if (desktop) {
      layers.network = app::desktopSocialLayers(context).network;
    } else {
      auto scripted = std::make_unique<ScriptedNetwork>();
      social_ = scripted.get();
      layers.network = std::move(scripted);
    }
    auto authorizer = std::make_unique<ScriptedAuthorizer>();
    authorizer_ = authorizer.get();
    layers.twitterAuthorizer = std::move(authorizer);
    return layers;
  };
  app_ = std::make_unique<app::App>(options, std::make_unique<platform::ManualClock>(), std::move(dirs),
                                    std::move(outside));
  if (startup != Startup::atOnce) {
    app_->startup().runProcessStart();
    app_->runtime().start();
    return;
  }
  const std::string scene = options.scene;
  app_->startup().runAll();
  app_->runtime().start();
  // One frame runs unconditionally, since waitUntilShowing() runs none when the scene already
  // shows.
  advance(kFrame);
  waitUntilShowing(scene);
}

void TestApp::setOnline(bool online) {
  *online_ = online;
  static_cast<void>(app_->networking().isNetworkAvailable(true));
  // The limit is real time, not game time. Each round runs one frame and sleeps 1 ms, so a probe
  // working outside the loop gets time to finish.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (app_->networking().isProbing() && std::chrono::steady_clock::now() < limit) {
    advance(kFrame);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void TestApp::setSpeedTestMs(double ms) {
  app_->benchmark().setLoop([ms] { return ms; });
}

void TestApp::scheduleStartup(const std::vector<ScheduledStep>& schedule) {
  for (const ScheduledStep& step : schedule) {
    // Each time counts from this call, not from the step before: with {1, "appData"} and {650,
    // "store"}, store is due 649 ms after appData.
    schedule_.after(runtime().timers(), step.atMs,
                    [this, through = step.through] { app_->startup().runThrough(through); });
  }
}

bool TestApp::isShowing(const std::string& name) {
  const platform::Scene* scene = scenes().scene(name);
  return scene != nullptr && scenes().currentSceneName() == name && scene->isActive &&
         !app_->kit().storyboard.isSwitching();
}

bool TestApp::waitUntilShowing(const std::string& name) {
  // A scene already showing costs no frame. Otherwise the check precedes every frame, and the one
  // after the loop takes in the last frame too.
  for (double waited = 0; waited < 5000 && !isShowing(name); waited += kFrame) {
    advance(kFrame);
  }
  return isShowing(name);
}

bool TestApp::open(const std::string& name, const Record& params) {
  app_->kit().storyboard.gotoScene(name, {.nextScene = params});
  return waitUntilShowing(name);
}

TestApp::~TestApp() {
  // The scheduled steps go first because their callbacks use app_, then the display made from the
  // app's screen and log. The app goes last, while the lists its fakes write to still exist.
  schedule_.reset();
  display_.reset();
  app_.reset();
}

void TestApp::touch(platform::TouchPhase phase, platform::Point at) {
  stage().postTouch(phase, at.x, at.y);
  advance(kFrame);
}

void TestApp::tap(double x, double y) {
  touch(platform::TouchPhase::began, {x, y});
  touch(platform::TouchPhase::ended, {x, y});
}

void TestApp::drag(const std::vector<platform::Point>& points) {
  if (points.empty()) {
    return;
  }
  // Points A, B, C give began A, moved B, moved C, ended C, in four frames. A single point amounts
  // to a tap.
  touch(platform::TouchPhase::began, points.front());
  for (std::size_t i = 1; i < points.size(); ++i) {
    touch(platform::TouchPhase::moved, points[i]);
  }
  touch(platform::TouchPhase::ended, points.back());
}

bool TestApp::key(std::string_view name) {
  bool handled = false;
  const std::string keyName(name);
  for (const char* phase : {"down", "up"}) {
    // The callback writes to a local by reference, so it has to run before this function returns;
    // the frame below delivers it. Dispatching comes before the || so that a handled "down" does
    // not skip the "up".
    runtime().postInput(
        [this, keyName, phase, &handled] { handled = runtime().dispatchKey(keyName, phase) || handled; });
    advance(kFrame);
  }
  return handled;
}

platform::Display* TestApp::display() {
  // Created on first use, so tests that draw nothing need no surface. A failed attempt leaves the
  // pointer null and the next call tries again.
  if (!display_) {
    display_ = platform::Display::openHeadless(app_->screen(), runtime().log());
  }
  return display_.get();
}

bool TestApp::screenshot(const std::filesystem::path& file) {
  platform::Display* shown = display();
  return shown != nullptr && shown->saveScreenshot(stage(), file);
}

std::uint32_t TestApp::pixel(int x, int y) {
  platform::Display* shown = display();
  if (shown == nullptr) {
    return 0;
  }
  shown->present(stage());
  return shown->pixel(x, y);
}

}  // namespace zarnick::testkit
