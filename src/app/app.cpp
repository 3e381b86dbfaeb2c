/*
 * Assembles the whole game from its modules and drives it from command line to display. The
 * constructor only builds, registers scenes, fills the hooks that let upper layers call the online
 * and store services, and records named start-up steps; services start when those steps run. Later
 * control arrives through the runtime's event bus and timers: system events lead to the atlas and
 * the first scene, and application events go to the analytics pipeline. runGame checks the
 * arguments, claims the documents folder, builds App, runs the process-start steps or the whole
 * table, then hands over to the display loop.
 */
#include "app/app.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "app/analyticsProfile.hpp"
#include "app/documentsFolder.hpp"
#include "app/gameDisplay.hpp"
#include "app/inputScript.hpp"
#include "core/buildSettings.hpp"
#include "platform/resources.hpp"
#include "ui/sceneNames.hpp"

namespace zarnick::app {

namespace {
// The documents folder comes from documentsFolderFor(options), the same call whose result runGame
// locks. The two must stay in step, or the game would save into a folder it has not claimed.
platform::FileDirs dirsFor(const Options& options) {
  platform::FileDirs dirs;
  dirs.documents = documentsFolderFor(options);
  dirs.resources = platform::defaultResourceRoots();
  dirs.temporary = platform::FileDirs::defaultTemporary();
  return dirs;
}
// Builds the list of scene names for runGame's error message: {"a", "b"} gives "a, b", and an
// empty list gives an empty string.
std::string joinNames(const std::vector<std::string>& names) {
  std::string joined;
  for (const auto& name : names) {
    // The separator depends on whether text has been gathered so far, not on the position, so the
    // first name gets none and nothing has to be trimmed at the end.
    joined += (joined.empty() ? "" : ", ") + name;
  }
  return joined;
}
}  // namespace

// The shorter constructors each fill in one default and delegate, so the wiring in the last one
// runs exactly once whichever is called.
App::App(const Options& options, std::unique_ptr<platform::Clock> clock)
    : App(options, std::move(clock), dirsFor(options)) {}

App::App(const Options& options, std::unique_ptr<platform::Clock> clock, platform::FileDirs dirs)
    : App(options, std::move(clock), std::move(dirs), desktopOutside(options)) {}

// Members are built in the order app.hpp declares them, whatever the order of this list. The
// relays must exist before the content, economy, analytics and ads modules that take them, yet
// what answers them is built later; the three attach calls close that loop once online_ and ads_
// exist. If the outside supplies its own ads, they answer the ad relay instead of the ads module.
// startup_ must come before screens_, which is handed it.
App::App(const Options& options, std::unique_ptr<platform::Clock> clock, platform::FileDirs dirs,
         const Outside& outside)
    : options_(options),
      runtime_(std::move(clock)),
      files_(std::move(dirs), runtime_.log()),
      core_(runtime_, files_, options_, outside),
      outside_(outside.make(OutsideContext{runtime_, files_, core_.storage, core_.info})),
      adRelay_(runtime_),
      ui_(runtime_, files_, core_),
      content_(runtime_, files_, core_, ui_, syncRelay_),
      economy_(runtime_, core_, ui_, *outside_.store, outside_.sandbox, adRelay_),
      analytics_(runtime_, files_, core_, ui_, content_, economy_, profileRelay_),
      online_(runtime_, core_, ui_, economy_, analytics_.logging, outside, outside_),
      ads_(runtime_, files_, core_, ui_, content_, economy_, analytics_.logging, profileRelay_, outside_),
      profileFace_(profileRelay_.attach(online_.userInfoManager)),
      syncFace_(syncRelay_.attach(online_.syncManager)),
      adFace_(outside_.ads ? adRelay_.attach(*outside_.ads) : adRelay_.attach(ads_.face)),
      play_(runtime_, core_, ui_, content_, economy_, online_, ads_),
      startup_(runtime_.guard()),
      screens_(core_, ui_, content_, economy_, adRelay_, ads_.adExperience, startup_) {
  // Registration belongs in the constructor because runGame looks up the requested scene by name
  // right after building App, before any start-up step has run.
  ui_.registerScenes();
  content_.registerScenes();
  economy_.registerScenes();
  play_.registerScenes();
  screens_.registerScenes();
  // Scripted runs read when scenes enter (development builds).
  ui_.kit.storyboard.setScriptLines(core::compiledBuildType() != "Release");
  ui_.kit.windows.setScriptLines(core::compiledBuildType() != "Release");
  // This only fills the table. The steps' lambdas run later, so they read the modules as they are
  // at that time.
  addStartupSteps();
  wireHome();
  wireScreens();
}

// What options, about and the progress reset reach of the modules above the screens: the social
// network, the rating page and feedback mail, the username window, the store's restore, sync and
// the one opener of outside pages.
void App::wireScreens() {
  // A reference, so the assignments land in the screens module itself. The hooks capture this,
  // which stays valid because App can be neither copied nor moved.
  screens::ServiceHooks& hooks = screens_.serviceHooks;
  hooks.isFacebookLoggedIn = [this] { return online_.facebookExperience.isLoggedIn(); };
  hooks.facebookLogin = [this](const std::vector<std::string>& permissions, std::function<void()> succeeded,
                               std::function<void()> failed) {
    // Adapts two plain callbacks to the login's parameters. The session result is dropped, since
    // the screens only need to know that login succeeded; succeeded must hold a callable, as
    // calling an empty std::function throws.
    online_.facebookExperience.login(
        {permissions,
         [succeeded = std::move(succeeded)](const platform::SocialSessionResult&) { succeeded(); },
         std::move(failed)});
  };
  hooks.facebookLogout = [this] { online_.facebookExperience.logout(); };
  hooks.openFanPage = [this] { online_.facebookExperience.openFanPage(); };
  hooks.openRatingScreen = [this] { online_.feedbackManager.openRatingScreen("About"); };
  hooks.showEmailPopup = [this] { online_.feedbackManager.showEmailPopup(); };
  hooks.showUsernameDialog = [this] { online_.usernameExperience.showDialog(); };
  hooks.restorePurchases = [this] { economy_.storeTransactions.restore(); };
  hooks.syncAll = [this] { online_.syncManager.syncAll(); };
  hooks.openUrl = [this](const std::string& url) {
    // The opener is optional: without one, a request to open a page does nothing and reports
    // nothing.
    if (outside_.urlOpener) {
      outside_.urlOpener->open(url);
    }
  };
}

// What the main menu asks of the social side: the open dares, the invitations, the fan page, the
// sync button's social login and backend session, and the rating prompt of its visits; and the
// login of the social-network login offer.
void App::wireHome() {
  screens::HomeHooks& home = screens_.homeHooks;
  // The count covers dares of the "timeTrialScore" kind, not every kind there may be.
  home.numUnbeatenDares = [this] { return online_.daresExperience.getNumUnbeatenDares("timeTrialScore"); };
  home.inviteFriends = [this] { online_.invites.inviteFriends(); };
  home.openFanPage = [this] { online_.facebookExperience.openFanPage(); };
  screens::HomeSyncHooks& sync = screens_.syncHooks;
  sync.isLoggedIn = [this] { return online_.facebookExperience.isLoggedIn(); };
  // Folds success and failure into one callback: done(true) after a login, done(false) when it
  // fails. Both lambdas keep their own copy of done because either one may be the one that runs.
  sync.login = [this](std::function<void(bool)> done) {
    online_.facebookExperience.login({std::vector<std::string>{"public_profile"},
                                      [done](const platform::SocialSessionResult&) { done(true); },
                                      [done] { done(false); }});
  };
  // The login offer shares the sync button's login. This line has to follow the assignment of
  // sync.login, or it would copy an empty function.
  screens_.loginOfferHooks.login = sync.login;
  sync.onSocialSession = [this] { return online_.backendLogin.onSocialSession(); };
  // The flag handed to done here means error, so done(true) says the sync failed, the opposite
  // sense to sync.login above. The download is forced.
  sync.syncAll = [this](std::function<void(bool)> done) {
    online_.syncManager.syncAll(
        {.forceDownload = true, .onComplete = [done](const contracts::SyncOutcome& o) { done(o.isError); }});
  };
  screens_.shouldRequestFeedback = [this] { return online_.feedbackManager.shouldRequestFeedback(); };
  screens_.showFeedbackPopup = [this] { online_.feedbackManager.showFeedbackPopup(); };
  // After a solve in casual play: the rating prompt, and the celebrations' posts and tweets.
  play_.shouldRequestFeedback = [this] { return online_.feedbackManager.shouldRequestFeedback(); };
  // The play module and the main menu ask the same feedback manager, so both prompts follow one
  // set of rules.
  play_.showFeedbackPopup = [this] { online_.feedbackManager.showFeedbackPopup(); };
  play_.showFeedDialog = [this](online::ShareRequest r) {
    online_.facebookExperience.showFeedDialog(std::move(r));
  };
  play_.tweet = [this](online::ShareRequest r) { online_.twitterExperience.tweet(std::move(r)); };
}

// Members go in reverse order of declaration, so the scopes and subscriptions declared after the
// screens module go before the modules their callbacks use. Keep new listeners down there too.
App::~App() = default;

// The steps in the game's start-up order.
void App::addStartupSteps() {
  // Order matters within the table: later steps read what earlier ones set up. For example, stats
  // asks versioning for the current version, appConfig asks testing for the group, and analytics
  // reads the configuration and the version at install. The processStart steps run before the
  // loop; the loading steps wait for the loading screen, unless runAll runs both at once.
  startup_.add("errorHandler", StartupPhase::processStart, [this] {
    // Logging is decided in the first step, so the log lines of the later steps already obey
    // showLog.
    core_.logger.setSilenced(!core_.info.showLog);
    // Unhandled errors: the error block, one log call per element, then the game goes on.
    errorHandler_ = runtime_.bus().on("unhandledError", [this](const Record& event) {
      // errorBlock splits the message and stack trace into parts, and each is logged under the
      // error prefix.
      for (const auto& part : platform::Guard::errorBlock(record::text(event, "errorMessage"),
                                                          record::text(event, "stackTrace"))) {
        core_.logger.log(core_.info.logs.errorLog, part);
      }
      return true;
    });
  });
  startup_.add("backKey", StartupPhase::processStart, [this] {
    ui_.kit.storyboard.listenToBackKey();
    // Logging builds say which hardware keys reached the game (the window's Escape is the back key).
    keys_ = runtime_.bus().onEach("key", [this](const Record& event) {
      core_.logger.log(core_.info.logs.appLog,
                       "Key " + record::text(event, "keyName") + " " + record::text(event, "phase"));
    });
  });
  startup_.add("storage", StartupPhase::processStart, [this] {
    const core::LogPrefixes& logs = core_.info.logs;
    core::Logger& logger = core_.logger;
    const core::Device& device = core_.device;
    // A persona named A with model B on a real device logs "Device A (B, device): " followed by
    // the flags.
    logger.log(logs.appLog, "Device " + device.persona().name + " (" + device.persona().model + ", " +
                                (device.info().isSimulator ? "simulator" : "device") +
                                "): " + core::describeFlags(device.info()));
    // An absent log prefix is passed as false, not left out, so the "logPrefix" key is present
    // either way. The appConfig and analytics steps do the same.
    core_.storage.initialize(
        Record{{"version", core_.info.appVersion},
               {"salt", core::buildStorageSalt()},
               {"secure", core_.info.security},
               {"logPrefix", logs.storageLog ? Record(*logs.storageLog) : Record(false)}});
  });
  startup_.add("versioning", StartupPhase::processStart, [this] {
    core_.versioning.initialize({core_.info.appVersion, core_.info.appVersionHistory});
  });
  startup_.add("stats", StartupPhase::processStart, [this] {
    const core::LogPrefixes& logs = core_.info.logs;
    core::StatsParams statsParams;
    statsParams.version = core_.versioning.getCurrentVersion();
    // Stats gets the comparison as a callback, so version ordering is defined in one place, the
    // versioning service.
    statsParams.compareVersions = [this](const std::string& a, const std::string& b) {
      return core_.versioning.compareVersions(a, b);
    };
    statsParams.logPrefix = logs.statsLog;
    statsParams.secure = core_.info.security;
    core_.stats.initialize(statsParams);
  });
  startup_.add("userInfo", StartupPhase::processStart, [this] { online_.startProfile(); });
  startup_.add("networking", StartupPhase::processStart, [this] {
    const core::LogPrefixes& logs = core_.info.logs;
    core::Logger& logger = core_.logger;
    logger.log(logs.appLog, "Starting network connection status listener");
    core::NetworkingParams network;
    network.logPrefix = logs.networkLog;
    network.host = core_.info.connectivityHost;
    network.port = core_.info.connectivityPort;
    // An address override replaces host and port as a pair. With an empty override host, the
    // override port is ignored too and both values stay those of the build information.
    if (!core_.addresses.connectivityHost.empty()) {
      network.host = core_.addresses.connectivityHost;
      network.port = core_.addresses.connectivityPort;
    }
    network.isSimulator = core_.device.info().isSimulator;
    core_.networking.initialize(network);
  });
  startup_.add("testing", StartupPhase::processStart, [this] {
    const core::LogPrefixes& logs = core_.info.logs;
    core::Logger& logger = core_.logger;
    logger.log(logs.appLog, "Initializing a/b split testing");
    core_.testing.initialize();
  });
  startup_.add("appConfig", StartupPhase::processStart, [this] {
    const core::LogPrefixes& logs = core_.info.logs;
    core::Logger& logger = core_.logger;
    logger.log(logs.appLog, "Initializing app configuration");
    const Record prefix = logs.appConfigLog ? Record(*logs.appConfigLog) : Record(false);
    // The path is appended with its own leading slash, so appDataURL should not end in one. The
    // test group is read here, once, which is why the testing step comes first.
    core_.appConfig.initialize({{"url", core_.info.appDataURL + "/config/app_config.txt"},
                                {"version", core_.versioning.getCurrentVersion()},
                                {"resumeEvent", "applicationTrueResume"},
                                {"logPrefix", prefix},
                                {"testGroup", core_.testing.getGroup()}});
  });
  startup_.add("adConfig", StartupPhase::processStart, [this] { ads_.startConfig(); });
  startup_.add("analytics", StartupPhase::processStart, [this] { startAnalytics(); });
  startup_.add("settings", StartupPhase::processStart, [this] {
    const core::LogPrefixes& logs = core_.info.logs;
    core::Logger& logger = core_.logger;
    logger.log(logs.appLog, "Loading settings and color scheme");
    core_.settings.initialize();
    // The saved skin can be read only after the settings have been initialized on the line above.
    ui_.skins.setActiveSkin(core_.settings.get("skin"));
  });
  startup_.add("notifications", StartupPhase::processStart, [this] {
    const core::LogPrefixes& logs = core_.info.logs;
    core::Logger& logger = core_.logger;
    logger.log(logs.appLog, "Initializing local and push notifications");
    core_.notifications.initialize(nullptr, logs.appLog);
  });
  // Heard before the lifecycle's own handler: the ad manager starts before the atlases load.
  startup_.add("adManager", StartupPhase::processStart, [this] { ads_.startManager(); });
  startup_.add("lifecycle", StartupPhase::processStart, [this] {
    lifecycle_ = runtime_.bus().onEach("system", [this](const Record& event) { onSystem(event); });
  });
  // What the loading screen will run on its schedule.
  startup_.add("appData", StartupPhase::loading, [this] {
    const core::LogPrefixes& logs = core_.info.logs;
    core::Logger& logger = core_.logger;
    logger.log(logs.appLog, "Initializing app data");
    // The content layer receives a logging function instead of the logger; each line it reports
    // goes out under the error prefix.
    content_.appData.initialize(
        [this](std::string_view line) { core_.logger.log(core_.info.logs.errorLog, line); });
  });
  startup_.add("analyticsProfile", StartupPhase::loading, [this] { startAnalyticsProfile(); });
  startup_.add("userInfoListeners", StartupPhase::loading, [this] { online_.startSessionKeys(); });
  startup_.add("adExperience", StartupPhase::loading, [this] { ads_.startExperience(); });
  startup_.add("puzzleCache", StartupPhase::loading, [this] {
    const core::LogPrefixes& logs = core_.info.logs;
    core::Logger& logger = core_.logger;
    logger.log(logs.appLog, "Initializing puzzle cache");
    content_.puzzleCache.initialize();
  });
  startup_.add("syncManager", StartupPhase::loading, [this] { online_.startSync(); });
  startup_.add("progress", StartupPhase::loading, [this] {
    const core::LogPrefixes& logs = core_.info.logs;
    core::Logger& logger = core_.logger;
    logger.log(logs.appLog, "Initializing player progress and scores tracking");
    content_.progress.initialize();
  });
  startup_.add("leaderboards", StartupPhase::loading, [this] { online_.startLeaderboards(); });
  startup_.add("dares", StartupPhase::loading, [this] { online_.startDares(); });
  startup_.add("parse", StartupPhase::loading, [this] { online_.startBackend(); });
  startup_.add("store", StartupPhase::loading, [this] {
    const core::LogPrefixes& logs = core_.info.logs;
    core_.logger.log(logs.appLog, "Initializing in-app purchase module");
    // Forwarding starts before the store does, so "iap" events raised while it starts already
    // reach the analytics pipeline.
    forwardToAnalytics("iap");
    economy_.startStore();
    core_.logger.log(logs.appLog, "Initializing coins and energy experience");
    economy_.startCoins();
    economy_.startEnergy();
  });
  startup_.add("facebook", StartupPhase::loading, [this] { online_.startFacebook(); });
  startup_.add("twitter", StartupPhase::loading, [this] { online_.startTwitter(); });
  startup_.add("feedback", StartupPhase::loading, [this] { online_.startFeedback(); });
  startup_.add("puzzleDisplay", StartupPhase::loading, [this] {
    core_.logger.log(core_.info.logs.appLog, "Initializing puzzle display group caching");
    // The pool's pieces are cut from the atlas: a start straight onto a scene runs this step before
    // the application start has loaded it.
    ui_.textures.initialize();
    // In an ordinary run the application start has already initialized the textures, so the call
    // above is the second one; ui_.textures.initialize() must therefore stay harmless when
    // repeated.
    content_.boardDisplay.initialize();
  });
  startup_.add("sounds", StartupPhase::loading, [this] {
    core_.logger.log(core_.info.logs.appLog, "Initializing sounds");
    ui_.sounds.initialize();
  });
}

// The profile is rebuilt from the live services on each call, so a report sent after a change
// carries the new values.
void App::sendBaseProfile() {
  analytics_.mixpanelManager.editProfileBatch({{"set", baseProfile(*this)}}, true);
}

// These go onto the bus, not straight to a client. They reach analytics because startAnalytics
// forwards the "info" class, so dropping that class from its list would silence them.
void App::sendInfoEvents() {
  for (const Record& event : infoEvents(baseProfile(*this))) {
    runtime_.bus().dispatch(event);
  }
}

// A new analytics profile gets the base profile at once; both reports go out a second after this
// step (whatever the device's speed), on every profile change (the base profile) and on every true
// resume.
void App::startAnalyticsProfile() {
  core_.logger.log(core_.info.logs.appLog,
                   "Initializing basic Mixpanel profile information and Flurry information events");
  profileOnCreate_ = analytics_.mixpanelManager.setOnCreate([this] { sendBaseProfile(); });
  // With a delay of 1000 ms, a step that runs 5 seconds into the game sends its first reports at
  // about 6 seconds.
  profileReports_.after(runtime_.timers(), kProfileReportsAfterMs, [this] {
    sendBaseProfile();
    sendInfoEvents();
  });
  // Other "userInfo" events are ignored. A profile change resends only the base profile, while a
  // true resume below also repeats the info events.
  profileReports_.onEach(runtime_.bus(), "userInfo", [this](const Record& event) {
    if (record::text(event, "event") == "change") {
      sendBaseProfile();
    }
  });
  profileReports_.onEach(runtime_.bus(), "system", [this](const Record& event) {
    if (record::text(event, "type") == "applicationTrueResume") {
      sendBaseProfile();
      sendInfoEvents();
    }
  });
}

// The listeners gather in forwarding_ and last as long as it does. Hand over each class once: nine
// are forwarded in startAnalytics and "iap" in the store step.
void App::forwardToAnalytics(const std::string& eventClass) {
  forwarding_.onEach(runtime_.bus(), eventClass,
                     [this](const Record& event) { analytics_.logging.logEvent(event); });
}

// The analytics clients and the pipeline, started from the configuration in force (the defaults or
// the cached copy: the download has not finished), and the classes the pipeline hears.
void App::startAnalytics() {
  const core::LogPrefixes& logs = core_.info.logs;
  const auto prefix = [](const core::LogPrefix& p) { return p ? Record(*p) : Record(false); };
  core_.logger.log(logs.appLog, "Initializing logging and analytics");
  analytics_.tracking.initialize(logs.appLog);
  Record flurry{{"logPrefix", prefix(logs.flurryLog)},
                {"events", record::get(core_.appConfig.get("flurry"), "events")}};
  // The "id" key is left out when the build has none, unlike the prefix, which becomes false.
  if (core_.info.flurryID) {
    flurry["id"] = *core_.info.flurryID;
  }
  analytics_.flurry.initialize(flurry);
  analytics_.mixpanel.initialize(
      analytics::mixpanelStartParams(core_.info, core_.device.info(), core_.device.bestID()));
  analytics_.mixpanelManager.initialize(core_.appConfig.get("mixpanel"));
  // An unknown install version becomes an empty Record, so it cannot be mistaken for a version
  // text.
  const std::optional<std::string> atInstall = core_.stats.getVersionAtInstall();
  analytics_.logging.initialize(Record{{"version", core_.info.appVersion},
                                       {"versionAtInstall", atInstall ? Record(*atInstall) : Record()},
                                       {"logPrefix", prefix(logs.eventLog)},
                                       {"testGroup", core_.testing.getGroup()},
                                       {"flurry", true},
                                       {"mixpanel", true},
                                       {"stats", true}});
  // Forwarding begins only after the clients and the pipeline are initialized, so no bus event is
  // handed to logEvent before it has its settings.
  for (const char* eventClass :
       {"scene", "remoteConfig", "app", "currency", "info", "gameplay", "options", "stats", "ui"}) {
    forwardToAnalytics(eventClass);
  }
  // A valid new configuration brings new event rules and sampling rules.
  forwarding_.onEach(runtime_.bus(), "remoteConfig", [this](const Record& event) {
    // All three conditions must hold. An event about another configuration, one of another stage,
    // or a failed validation leaves the present rules in force.
    if (record::text(event, "remoteConfigName") == "appConfig" &&
        record::text(event, "event") == "validate" && !record::truthy(event, "isError")) {
      analytics_.flurry.setParams(Record{{"events", record::get(core_.appConfig.get("flurry"), "events")}});
      analytics_.mixpanelManager.setParams(core_.appConfig.get("mixpanel"));
    }
  });
}

void App::onSystem(const Record& event) {
  const core::LogPrefix& appLog = core_.info.logs.appLog;
  core::Logger& logger = core_.logger;
  const std::string type = record::text(event, "type");
  // started_ makes the start happen once. A second "applicationStart" fails this test, matches
  // none of the later branches and so does nothing.
  if (type == "applicationStart" && !started_) {
    started_ = true;
    logger.log(appLog, "Application started");
    if (core_.versioning.isNew()) {
      logger.log(appLog, "Application is new");
    } else if (core_.versioning.isUpdate()) {
      logger.log(appLog, "Application is updated.  Performing migration steps");
    }
    logger.log(appLog, "Loading texture atlas");
    ui_.textures.initialize();
    // If a scene is showing or a switch is under way, the choice has been made elsewhere, and
    // going on would replace it.
    if (!ui_.scenes.currentSceneName().empty() || ui_.kit.storyboard.isSwitching()) {
      return;
    }
    if (!options_.scene.empty()) {
      // A development run on a scene of its choice (the loading steps have all run).
      ui_.kit.storyboard.gotoScene(options_.scene, {.nextScene = options_.sceneParams});
      return;
    }
    // The loading screen follows, and brings up the rest.
    lifecycleScope_.after(runtime_.timers(), kLoadingAfterMs, [this] {
      // Checked again because 500 ms have passed: a scene entered at, say, 200 ms must not be
      // replaced by the loading screen.
      if (ui_.scenes.currentSceneName().empty() && !ui_.kit.storyboard.isSwitching()) {
        ui_.kit.storyboard.gotoScene(ui::scenes::loading);
      }
    });
  } else if (type == "applicationExit") {
    logger.log(appLog, "Application exited");
  } else if (type == "applicationSuspend") {
    logger.log(appLog, "Application suspended");
  } else if (type == "applicationResume") {
    logger.log(appLog, "Application resumed");
  }
}

// Returns 2 for a request that cannot be met (unknown device or scene, a scene in a Release build,
// an unusable input script), 1 when the documents folder cannot be claimed, and otherwise whatever
// the display loop returns. The checks that need no services come first, so a mistyped device
// leaves the documents folder untouched.
int runGame(const Options& options) {
  if (!core::findPersona(options.device)) {
    std::fprintf(stderr, "zarnick: unknown device \"%s\"; one of: %s\n", options.device.c_str(),
                 core::personaNames().c_str());
    return 2;
  }
  if (!options.scene.empty() && core::compiledBuildType() == "Release") {
    std::fprintf(stderr, "zarnick: --scene is for Development and Beta builds; this is a Release build\n");
    return 2;
  }
  // Stays empty when no script was asked for, which the display loop sees as a null pointer; a
  // script without events is still passed as a script.
  std::optional<InputScript> script;
  if (!options.input.empty()) {
    const platform::ReadResult text = platform::Files::readFilePath(options.input);
    if (!text.bytes) {
      // Says why: missing, not a file, or over the size limit.
      std::fprintf(stderr, "zarnick: cannot read the input script %s: %s\n", options.input.c_str(),
                   text.detail.c_str());
      return 2;
    }
    InputScriptParse parsed = parseInputScript(*text.bytes);
    // Parse errors arrive as text, and an empty text means success. The events are used only after
    // this check.
    if (!parsed.error.empty()) {
      std::fprintf(stderr, "zarnick: input script %s, %s\n", options.input.c_str(), parsed.error.c_str());
      return 2;
    }
    script.emplace(std::move(parsed.events));
  }
  // Before any service touches a saved file: a folder that cannot keep them, or one another instance
  // is using, ends the start here.
  const DocumentsFolder documents =
      openDocumentsFolder(documentsFolderFor(options), platform::FileDirs::defaultTemporary());
  // documents is declared before app and so outlives it: the lock is still held while App and its
  // services are being destroyed.
  if (!documents.lock) {
    std::fprintf(stderr, "zarnick: %s\n", documents.error.c_str());
    return 1;
  }
  // Headless, the clock moves exactly one frame per frame, so a run with a script and a screenshot
  // comes out the same every time.
  std::unique_ptr<platform::Clock> clock;
  if (options.headless) {
    // The manual clock starts at the real current time, so headless runs still see a plausible
    // date.
    clock = std::make_unique<platform::ManualClock>(platform::RealClock().epochSeconds());
  } else {
    clock = std::make_unique<platform::RealClock>();
  }
  App app(options, std::move(clock));
  // This check needs a built App, since its constructor registers the scenes, but comes before any
  // step runs, so a wrong name ends the run without starting a service.
  if (!options.scene.empty()) {
    // Any registered scene: the game's own, and in development builds the galleries and editors.
    if (app.scenes().scene(options.scene) == nullptr) {
      std::fprintf(stderr, "zarnick: no scene named \"%s\"; one of: %s\n", options.scene.c_str(),
                   joinNames(app.scenes().names()).c_str());
      return 2;
    }
    // Straight onto a scene: every step runs before the loop, as the loading screen would have.
    app.startup().runAll();
  } else {
    // The loading screen runs the loading steps on its schedule.
    app.startup().runProcessStart();
  }
  // The pointer refers to the local script, which lives until runGame returns and so lasts for the
  // whole display loop.
  return runOnDisplay(app, options, script ? &*script : nullptr);
}

}  // namespace zarnick::app
