/*
 * Builds the profile, backend, sync, leaderboard and social services on the modules handed in,
 * then brings them up one start step at a time. The services meet mainly on the runtime's bus: a
 * "facebook" event can fill the profile, move the backend session, load dares and reach the
 * analytics log. Listeners are kept in members, so they outlast the step that made them. A step
 * that listens should run before the one that starts the sender, or it misses the first events.
 */
#include "app/onlineModule.hpp"

#include <stdexcept>

#include "core/buildSettings.hpp"
#include "puzzle/appData.hpp"

namespace zarnick::app {

namespace {

// Keeps the order of the app data. The leaderboards take this list as their modes and the dares as
// their subjects, so a new entry reaches both.
std::vector<std::string> timeModes() {
  std::vector<std::string> modes;
  for (const puzzle::TimeModeEntry& mode : puzzle::AppData::timeModeInfo()) {
    modes.push_back(mode.id);
  }
  return modes;
}

// The parts the social side cannot run without; the outside bundle must carry them.
OutsideParts& checked(OutsideParts& parts, const Outside& outside) {
  // Runs before outside.social is called and before the constructor dereferences the URL opener,
  // the mail and the rating page. One empty member is enough to throw, and the module is then not
  // built.
  if (!parts.urlOpener || !parts.mail || !parts.ratingScreen || !outside.social) {
    throw std::invalid_argument(
        "the outside bundle lacks the URL opener, the mail, the rating page or the social layers");
  }
  return parts;
}

SocialLayers socialLayersFor(const Outside& outside, platform::Runtime& runtime, UiModule& ui,
                             OutsideParts& parts, const core::BuildInfo& info) {
  const std::string& graph =
      outside.addresses.social.empty() ? info.socialGraphURL : outside.addresses.social;
  SocialLayers layers = outside.social(
      SocialContext{runtime, ui.kit.windows, ui.stage, ui.kit.colors, *parts.urlOpener, graph});
  // The constructor dereferences both pointers to build the Facebook and Twitter managers, so a
  // missing one has to stop construction here.
  if (!layers.network || !layers.twitterAuthorizer) {
    throw std::invalid_argument(
        "the outside's social layers lack the social network or the Twitter authorizer");
  }
  return layers;
}

// Every "<store>" of a text replaced by the store's name.
std::string withStore(std::string text, const std::string& store) {
  const std::string marker = "<store>";
  // The search goes on after the inserted name, so a name that itself held the marker could not
  // loop for ever. For "Rate on <store>" and "Google Play" the marker is found at 8 and the next
  // search starts at 8 + 11 = 19, the end of the new text.
  for (std::size_t at = text.find(marker); at != std::string::npos;
       at = text.find(marker, at + store.size())) {
    text.replace(at, marker.size(), store);
  }
  return text;
}

}  // namespace

// Members are built in the order the header declares them, and later ones take references to
// earlier ones, as backendLogin does to parse and userInfoManager. The lambdas refer to economy,
// ui and this module, so all three must outlive their use. ui_ is bound last, so nativeAlert must
// not be called until construction is over.
OnlineModule::OnlineModule(platform::Runtime& runtimeIn, CoreModule& coreIn, UiModule& ui,
                           EconomyModule& economy, analytics::Logging& loggingIn, const Outside& outside,
                           OutsideParts& parts)
    : runtime(runtimeIn),
      core(coreIn),
      logging(loggingIn),
      userInfoManager({core.storage, runtime.bus(), core.random, runtime.clock(), core.logger}),
      parse({runtime.http(), runtime.bus(), core.logger}),
      backendLogin({parse, userInfoManager, runtime.bus(), core.logger}),
      syncManager({parse, core.networking, core.appConfig, runtime.bus(), core.logger}),
      leaderboardManager({parse, userInfoManager, core.stats, core.appConfig, core.storage, runtime.bus(),
                          runtime.clock(), core.logger}),
      usernameExperience({.profile = userInfoManager,
                          .windows = ui.kit.windows,
                          .stage = ui.stage,
                          .bus = runtime.bus(),
                          .colors = ui.kit.colors,
                          .geometry = core.geometry,
                          .isTablet = !core.device.info().isPhone}),
      socialLayers(socialLayersFor(outside, runtime, ui, checked(parts, outside), core.info)),
      urlOpener(*parts.urlOpener),
      oauth(runtime.http(), runtime.clock()),
      facebookManager({.network = *socialLayers.network,
                       .storage = core.storage,
                       .networking = core.networking,
                       .events = runtime.bus(),
                       .random = core.random,
                       .log = core.logger,
                       .nativeAlert = [this](platform::AlertOptions a) { nativeAlert(std::move(a)); }}),
      facebookExperience({.facebook = facebookManager,
                          .networking = core.networking,
                          .stats = core.stats,
                          .events = runtime.bus(),
                          .timers = runtime.timers(),
                          .opener = urlOpener,
                          .nativeAlert = [this](platform::AlertOptions a) { nativeAlert(std::move(a)); },
                          .activity = [&economy](bool on) { economy.setStoreIndicator(on); }}),
      twitterManager({.oauth = oauth,
                      .storage = core.storage,
                      .networking = core.networking,
                      .events = runtime.bus(),
                      .random = core.random,
                      .log = core.logger,
                      .authorizer = *socialLayers.twitterAuthorizer,
                      .nativeAlert = [this](platform::AlertOptions a) { nativeAlert(std::move(a)); },
                      .activity = [&economy](bool on) { economy.setStoreIndicator(on); }}),
      twitterExperience({.twitter = twitterManager,
                         .networking = core.networking,
                         .windows = ui.kit.windows,
                         .timers = runtime.timers(),
                         .events = runtime.bus()}),
      invites({.facebook = facebookExperience,
               .appConfig = core.appConfig,
               .storage = core.storage,
               .consumeItem = [&economy](const economy::ConsumeItemParams& c) { economy.iap.consumeItem(c); },
               .banner = [&ui](ui::AlertOptions a) { ui.kit.alerts.show(std::move(a)); }}),
      feedbackManager({.storage = core.storage,
                       .events = runtime.bus(),
                       .timers = runtime.timers(),
                       .nativeAlert = [this](platform::AlertOptions a) { nativeAlert(std::move(a)); },
                       .ratingScreen = *parts.ratingScreen,
                       .mail = *parts.mail}),
      daresManager({.storage = core.storage,
                    .events = runtime.bus(),
                    .clock = runtime.clock(),
                    .appConfig = core.appConfig,
                    .facebook = facebookExperience,
                    .sync = &syncManager,
                    .setBadge = {},  // the desktop has no app icon badge
                    .log = core.logger}),
      daresExperience(
          {.dares = daresManager,
           .facebook = facebookExperience,
           .appConfig = core.appConfig,
           .windows = ui.kit.windows,
           .banner = [&ui](ui::AlertOptions a) { ui.kit.alerts.show(std::move(a)); },
           .errorBanner = [&ui] { ui.kit.alerts.showErrorAlert(); },
           .stage = ui.stage,
           .colors = ui.kit.colors,
           .sounds = &ui.sounds,
           .timers = runtime.timers(),
           .events = runtime.bus(),
           .clock = runtime.clock(),
           .consumeItem = [&economy](const economy::ConsumeItemParams& c) { economy.iap.consumeItem(c); },
           .currentScene = [&ui] { return ui.scenes.currentSceneName(); }}),
      ui_(ui) {}

void OnlineModule::nativeAlert(platform::AlertOptions options) {
  static_cast<void>(platform::showAlert(ui_.stage, std::move(options)));
}

void OnlineModule::startProfile() {
  core.logger.log(core.info.logs.appLog, "Initializing user info");
  userInfoManager.initialize({.logPrefix = core.info.logs.appLog});
}

void OnlineModule::startSessionKeys() {
  core.logger.log(core.info.logs.appLog, "Setting userInfo listeners");
  // The social network's user becomes the player's name, gender, email, birthday and account id.
  wiring_.onEach(runtime.bus(), "facebook", [this](const Record& event) {
    if (record::text(event, "event") == "userInfo") {
      userInfoManager.set(online::BackendLogin::profileFromSocialUser(event));
    }
  });
  backendLogin.initialize({.logPrefix = core.info.logs.parseLog});
}

void OnlineModule::startSync() {
  core.logger.log(core.info.logs.appLog, "Initializing sync manager");
  // Subscribed before initialize, so that an event sync raises while starting is logged too.
  syncEvents_ = runtime.bus().onEach("sync", [this](const Record& event) { logging.logEvent(event); });
  syncManager.initialize({.resumeEvent = "disabled", .logPrefix = core.info.logs.syncLog});
  // Sync gave up after repeated failures: the next sync needs a fresh social login.
  wiring_.onEach(runtime.bus(), "sync", [this](const Record& event) {
    // The listener above logs the same event; this one reacts to errors alone. The logout comes
    // before the alert, so "had to log you out" is true when the player reads it.
    if (record::text(event, "event") == "error") {
      facebookExperience.logout();
      nativeAlert(
          {"Oops",
           "We noticed an issue with Facebook and had to log you out.  Please try logging into Facebook "
           "again from the options menu.",
           {"OK"},
           {}});
    }
  });
}

void OnlineModule::startLeaderboards() {
  scoreEvents_ = runtime.bus().onEach("scores", [this](const Record& event) { logging.logEvent(event); });
  // A dare from a friend lifts the time-mode lock for good.
  wiring_.onEach(runtime.bus(), "daresNew", [this](const Record&) {
    // The name looked up has the same words as the record dispatched below (name, mode, topic and
    // event), so the two must change together. Once the statistics hold the event, further dares
    // dispatch nothing.
    if (!core.stats.eventDidOccur("Gameplay Time Mode Lock Unlocked")) {
      runtime.bus().dispatch(Record{{"name", "gameplay"},
                                    {"mode", "Time Mode"},
                                    {"topic", "Lock"},
                                    {"event", "Unlocked"},
                                    {"params", {{"Reason", "dare"}}}});
    }
  });
  // The simulator has no locale of its own: its players stand under the US flag.
  const std::string country =
      core.device.info().isSimulator ? std::string("US") : core.device.country().value_or("US");
  leaderboardManager.initialize({.modes = timeModes(),
                                 .countryCode = country,
                                 .appVersion = core.info.appVersion,
                                 .hashWords = online::scoreHashWords(core::buildSettings()),
                                 .logPrefix = core.info.logs.scoreLog});
}

void OnlineModule::startBackend() {
  const core::LogPrefixes& logs = core.info.logs;
  core.logger.log(logs.appLog, "Initializing Parse");
  // Leaves before any listener is added, so offline neither a social login nor a resume can start
  // a backend login from here.
  if (!hasBackend()) {
    core.logger.log(logs.parseLog, "No backend configured: playing offline");
    return;
  }
  // The "/1" is joined on without looking for a slash, so the address must come without a trailing
  // one, which is the form parseOptions leaves --backend in.
  parse.initialize({.baseUrl = core.addresses.backend + "/1",
                    .appId = core.info.parse.appId,
                    .apiKey = core.info.parse.apiKey,
                    .logPrefix = logs.parseLog});
  backendLogin.logIn();
  // The social network's login and logout move the backend session (the profile read afresh).
  wiring_.onEach(runtime.bus(), "facebook", [this](const Record& event) {
    // Every "facebook" event is passed on unfiltered, and the choice is left to onSocialEvent. The
    // token is read when the event arrives, so it is the current one.
    const online::AccessTokenInfo token = facebookManager.getAccessTokenInfo();
    backendLogin.onSocialEvent(event, {token.token, token.expiration});
  });
  trueResume_ = runtime.bus().onEach("system", [this](const Record& event) {
    // A session still open is left alone; a true resume without one tries again, for instance
    // after the login at the start failed.
    if (record::text(event, "type") == "applicationTrueResume" && !parse.isLoggedIn()) {
      backendLogin.logIn();
    }
  });
}

void OnlineModule::startDares() {
  core.logger.log(core.info.logs.appLog, "Initializing dares experience and manager");
  daresExperience.initialize({.postLink = core.info.smartURLFull});
  // A device without a best ID is passed as an empty string, so deviceID may be empty.
  daresManager.initialize({.subjects = timeModes(),
                           .logPrefix = core.info.logs.appLog,
                           .version = core.versioning.getCurrentVersion(),
                           .deviceID = core.device.bestID().value_or(""),
                           .isIOS = core.device.info().isiOS});
  wiring_.onEach(runtime.bus(), "facebook", [this](const Record& event) {
    // Runs on each user report, not just the first, so a later login loads dares afresh.
    if (record::text(event, "event") == "userInfo") {
      daresExperience.loadNewDares();
    }
  });
}

// The other steps' "facebook" listeners must already be in place to hear the events of a silent
// login. Public actions are off only when the build type is exactly "Beta".
void OnlineModule::startFacebook() {
  core.logger.log(core.info.logs.appLog, "Initializing Facebook manager");
  wiring_.onEach(runtime.bus(), "facebook", [this](const Record& event) { logging.logEvent(event); });
  // The desktop's layers are real: the simulator's branches (a failed login, the test token) are not
  // taken, and no test token ships.
  facebookManager.initialize({.facebookAppID = core.info.facebookAppID,
                              .allowPublicActions = core.info.buildType != "Beta",
                              .logPrefix = core.info.logs.facebookLog,
                              .isSimulator = false,
                              .isIOS = core.device.info().isiOS});
  facebookExperience.initialize({.pageID = core.info.facebookPageID,
                                 .pageURL = core.info.facebookRedirectURL,
                                 .postCaption = core.info.facebookPostCaption,
                                 .postDescription = core.info.websiteDescription,
                                 .postLink = core.info.smartURLFull,
                                 .version = core.versioning.getCurrentVersion(),
                                 .isIOS = core.device.info().isiOS});
  invites.initialize({});
}

void OnlineModule::startTwitter() {
  core.logger.log(core.info.logs.appLog, "Initializing Twitter manager");
  wiring_.onEach(runtime.bus(), "twitter", [this](const Record& event) { logging.logEvent(event); });
  // An address set in core.addresses replaces the build's API URL, while the keys and the callback
  // address still come from the build.
  twitterManager.initialize(
      {.consumerKey = core.info.twitter.consumerKey,
       .consumerSecret = core.info.twitter.consumerSecret,
       .allowPublicActions = core.info.buildType != "Beta",
       .logPrefix = core.info.logs.twitterLog,
       .apiBase = core.addresses.twitter.empty() ? core.info.twitter.apiURL : core.addresses.twitter,
       .callbackAddress = core.info.twitter.callbackURL,
       .isSimulator = false});
  twitterExperience.initialize({});
}

void OnlineModule::startFeedback() {
  core.logger.log(core.info.logs.appLog, "Initializing user feedback manager");
  // Works on the storage without needing the manager, and runs before initialize so that the
  // manager starts from data already adapted to the update.
  if (core.versioning.isUpdate()) {
    online::FeedbackManager::handleAppUpdate(core.storage);
  }
  feedbackManager.initialize(feedbackParams());
  wiring_.onEach(runtime.bus(), "remoteConfig", [this](const Record& event) {
    // All three tests must hold. A failed validation, or an event for another configuration,
    // leaves the current parameters in use.
    if (record::text(event, "remoteConfigName") == "appConfig" &&
        record::text(event, "event") == "validate" && !record::truthy(event, "isError")) {
      feedbackManager.setParams(feedbackParams());
    }
  });
}

// Texts and ids are fixed when this runs, while the three tests are closures that look up the
// configuration and statistics at each call. The closures hold this, so the parameters must not be
// used after the module is gone.
online::FeedbackParams OnlineModule::feedbackParams() const {
  const bool iOS = core.device.info().isiOS;
  const std::string store = iOS ? "the App Store" : "Google Play";
  // The fallback is used only when the key is missing, so a text left empty in the configuration
  // stays empty. The store marker is replaced in either case.
  const auto text = [&store](const Record& section, const char* key, const std::string& fallback = {}) {
    return withStore(record::has(section, key) ? record::text(section, key) : fallback, store);
  };
  // This lambda and text refer to locals, which holds while they are called only before the
  // function returns; a closure stored in params must not capture them.
  const auto prompt = [&](const char* kind) {
    const Record& popup = record::path(core.appConfig.get("feedback"), {kind, "popup"});
    online::PromptTexts texts;
    // The gate is optional: without a gate object texts.gate keeps its default. Only its two
    // buttons have built-in words, so a missing prompt or message comes out empty.
    if (const Record& gate = record::get(popup, "gate"); gate.is_object()) {
      texts.gate = online::GateTexts{text(gate, "prompt"), text(gate, "message"), text(gate, "yes", "Yes"),
                                     text(gate, "no", "No")};
    }
    const Record& rate = record::get(popup, "rate");
    texts.rate = {text(rate, "prompt"), text(rate, "message"), text(rate, "rate"), text(rate, "reminder"),
                  text(rate, "never")};
    return texts;
  };
  online::FeedbackParams params;
  params.popups.initial = prompt("initial");
  params.popups.version = prompt("version");
  params.popups.reminder = prompt("reminder");
  // Set only when the section is an object, like the gate; a missing address or subject comes out
  // empty.
  if (const Record& email = record::get(core.appConfig.get("feedback"), "email"); email.is_object()) {
    params.popups.email = online::EmailTexts{text(email, "prompt"),
                                             text(email, "message"),
                                             text(email, "yes", "Send Email"),
                                             text(email, "no", "No Thanks"),
                                             text(email, "address"),
                                             text(email, "subject"),
                                             text(email, "body")};
  }
  if (iOS) {
    params.popups.instruction = online::InstructionTexts{
        "Rate the Game",
        "You'll be redirected to the " + core.info.appName +
            " App Store page.  To rate the game, tap Reviews, then scroll down and tap Write a Review.",
        "OK"};
  }
  params.iOSAppStoreID = core.info.iOSAppStoreID;
  const Record profile = userInfoManager.get();
  params.ids = {core.versioning.getCurrentVersion(), core.device.bestID().value_or(""),
                record::text(profile, "uuid"), std::nullopt};
  // objectId stays nullopt unless the profile holds one, which keeps a player without a backend
  // user distinct from one with an empty id.
  if (record::has(profile, "parse_current_userObjectId")) {
    params.ids.objectId = record::text(profile, "parse_current_userObjectId");
  }
  // The tests read the configuration and the statistics each time they run.
  const auto test = [this](const char* kind, const char* key, double fallback) {
    // Looks under "feedback", then the kind, then "test"; the fallback gives each limit a value
    // when the configuration has none.
    return record::number(record::path(core.appConfig.get("feedback"), {kind, "test"}), key, fallback);
  };
  // Captures test by value because the copies stored in params outlive this call.
  const auto playTest = [this, test](const char* kind) {
    const core::HistoryStats history = core.stats.getHistoryStats();
    const core::EventStats solves = core.stats.getEventStats("Puzzle Solved");
    // All five limits must be met, each inclusive. With the fallbacks, 2 sessions, 900 seconds in
    // all, 160 in this session, 33 solves in this version and 10 in this session pass; 32 version
    // solves fail however long the play.
    return static_cast<double>(history.total.numSessions) >= test(kind, "numSessions", 2) &&
           static_cast<double>(history.total.numSeconds) >= test(kind, "totalTime", 900) &&
           static_cast<double>(core.stats.getSessionStats().numSeconds) >= test(kind, "sessionTime", 160) &&
           static_cast<double>(solves.version.count) >= test(kind, "totalSolves", 33) &&
           static_cast<double>(solves.session.count) >= test(kind, "sessionSolves", 10);
  };
  params.tests.initial = [playTest] { return playTest("initial"); };
  // Off iOS this test is false without reading the statistics; iOS is copied in when the
  // parameters are built.
  params.tests.version = [playTest, iOS] { return iOS && playTest("version"); };
  params.tests.reminder = [this, test] {
    const core::EventStats tapped = core.stats.getEventStats("UI Review Request Popup Tapped");
    // With no tap counted for this version the large constant stands for "long ago", so the
    // fallback time limit is passed. With a tap, numSeconds decides: 3600 fails against the
    // fallback of 86400, 90000 passes.
    const double since =
        tapped.version.count > 0 ? static_cast<double>(tapped.version.numSeconds) : 9999999999.0;
    return since >= test("reminder", "timeSince", 86400) &&
           static_cast<double>(core.stats.getEventStats("Puzzle Solved").session.count) >=
               test("reminder", "sessionSolves", 10);
  };
  return params;
}

}  // namespace zarnick::app
