#include "app/onlineModule.hpp"

#include "core/buildSettings.hpp"
#include "puzzle/appData.hpp"

namespace zarnick::app {

namespace {

std::vector<std::string> timeModes() {
  std::vector<std::string> modes;
  for (const puzzle::TimeModeEntry& mode : puzzle::AppData::timeModeInfo()) {
    modes.push_back(mode.id);
  }
  return modes;
}

}  // namespace

OnlineModule::OnlineModule(platform::Runtime& runtimeIn, CoreModule& coreIn, UiModule& ui,
                           analytics::Logging& loggingIn)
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
                          .isTablet = !core.device.info().isPhone}) {}

void OnlineModule::startProfile() {
  core.logger.log(core.info.logs.appLog, "Initializing user info");
  userInfoManager.initialize({.logPrefix = core.info.logs.appLog});
}

void OnlineModule::startSessionKeys() {
  core.logger.log(core.info.logs.appLog, "Setting userInfo listeners");
  backendLogin.initialize({.logPrefix = core.info.logs.parseLog});
}

void OnlineModule::startSync() {
  core.logger.log(core.info.logs.appLog, "Initializing sync manager");
  syncEvents_ = runtime.bus().onEach("sync", [this](const Record& event) { logging.logEvent(event); });
  syncManager.initialize({.resumeEvent = "disabled", .logPrefix = core.info.logs.syncLog});
}

void OnlineModule::startLeaderboards() {
  scoreEvents_ = runtime.bus().onEach("scores", [this](const Record& event) { logging.logEvent(event); });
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
  if (!hasBackend()) {
    core.logger.log(logs.parseLog, "No backend configured: playing offline");
    return;
  }
  parse.initialize({.baseUrl = core.addresses.backend + "/1",
                    .appId = core.info.parse.appId,
                    .apiKey = core.info.parse.apiKey,
                    .logPrefix = logs.parseLog});
  backendLogin.logIn();
  trueResume_ = runtime.bus().onEach("system", [this](const Record& event) {
    if (record::text(event, "type") == "applicationTrueResume" && !parse.isLoggedIn()) {
      backendLogin.logIn();
    }
  });
}

}  // namespace zarnick::app
