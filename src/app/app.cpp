#include "app/app.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "app/documentsFolder.hpp"
#include "app/gameDisplay.hpp"
#include "app/inputScript.hpp"
#include "core/appConfigDefaults.hpp"
#include "core/buildSettings.hpp"
#include "economy/announcementScenes.hpp"
#include "economy/economyGallery.hpp"
#include "economy/sandboxOutcomeWindow.hpp"
#include "platform/resources.hpp"
#include "platform/widgets.hpp"
#include "puzzle/editorScenes.hpp"
#include "ui/galleryScenes.hpp"
#include "ui/templateScene.hpp"

namespace zarnick::app {

namespace {
platform::FileDirs dirsFor(const Options& options) {
  platform::FileDirs dirs;
  dirs.documents = documentsFolderFor(options);
  dirs.resources = platform::defaultResourceRoots();
  dirs.temporary = platform::FileDirs::defaultTemporary();
  return dirs;
}

// The fonts of the game: the build copies the font next to the game; a system install serves as well.
std::shared_ptr<platform::Fonts> makeFonts(const platform::FileDirs& dirs, const platform::Screen& screen,
                                           const platform::Log& log) {
  std::vector<std::filesystem::path> folders = dirs.resources;
  folders.emplace_back("/usr/share/fonts/truetype/quicksand");
  auto fonts = std::make_shared<platform::Fonts>(std::move(folders), log);
  fonts->setMeasureScale(screen.scale);
  return fonts;
}

// The persona the command line names; runGame() refuses unknown names before an App is made.
const core::DevicePersona& personaFor(const Options& options) {
  const core::DevicePersona* persona = core::findPersona(options.device);
  return persona ? *persona : core::devicePersonas().front();
}
}  // namespace

App::App(const Options& options, std::unique_ptr<platform::Clock> clock)
    : App(options, std::move(clock), dirsFor(options)) {}

App::App(const Options& options, std::unique_ptr<platform::Clock> clock, platform::FileDirs dirs)
    : options_(options),
      runtime_(std::move(clock)),
      files_(std::move(dirs), runtime_.log()),
      random_(platform::Random::fromClock(runtime_.clock())),
      logger_(runtime_.log()),
      storage_(files_, logger_),
      device_(personaFor(options), options.environment, storage_),
      info_(core::makeBuildInfo({std::string(core::compiledBuildType()), device_.platformName(),
                                 device_.info().isSimulator, options.server},
                                core::buildSettings())),
      display_(core::displaySetupFor(device_.persona().pixelWidth, device_.persona().pixelHeight)),
      geometry_(core::screenGeometryFor(display_)),
      versioning_(storage_),
      stats_(runtime_.bus(), runtime_.clock(), storage_, logger_),
      networking_(runtime_.timers(), logger_),
      testing_(storage_, random_),
      appConfig_({runtime_.timers(), runtime_.bus(), runtime_.http(), runtime_.clock(), storage_, logger_},
                 core::appConfigDefaults(info_.emailAddress)),
      settings_(storage_),
      skins_(settings_),
      notifications_({runtime_.bus(), runtime_.clock(), localNotifications_, settings_, appConfig_,
                      device_.info(), logger_}),
      benchmark_(runtime_.clock()),
      puzzleRandom_(random_),
      puzzleCache_({storage_, logger_, runtime_.clock(), runtime_.bus(), appConfig_, puzzleRandom_},
                   {info_.logs.cacheLog, info_.frameLength}),
      progress_({storage_, logger_, runtime_.bus(), nullptr},
                {info_.appVersion, [this] { return device_.bestID(); }, info_.logs.appLog}),
      // Development and beta builds show what would go to the events service in the log.
      analyticsLibrary_(info_.showLog ? &runtime_.log() : nullptr),
      tracking_(storage_, files_, stats_, versioning_, logger_),
      flurry_(analyticsLibrary_, logger_),
      mixpanel_({runtime_.bus(), runtime_.http(), runtime_.clock(), storage_, logger_}),
      mixpanelManager_({mixpanel_, runtime_.timers(), runtime_.bus(), storage_, random_, logger_}),
      progressReadings_(progress_),
      storeReadings_(iap_),
      coinsReadings_(coinsExperience_),
      energyReadings_(energyExperience_),
      logging_({runtime_.bus(), runtime_.clock(), stats_, flurry_, mixpanelManager_, logger_,
                contracts::AnalyticsSources{.progress = &progressReadings_,
                                            .store = &storeReadings_,
                                            .coins = &coinsReadings_,
                                            .energy = &energyReadings_},
                analytics::DeviceFacts{device_.persona().model, device_.platformName(), std::nullopt,
                                       device_.info().isPhone, std::nullopt, std::nullopt}}),
      screen_(core::toScreen(display_)),
      fonts_(makeFonts(files_.dirs(), screen_, runtime_.log())),
      stage_(runtime_, screen_, fonts_),
      audio_(runtime_.log()),
      textures_(files_.dirs().resources, runtime_.log()),
      sounds_(audio_, settings_, files_.dirs().resources),
      scenes_(stage_),
      kit_(stage_, scenes_, textures_, skins_, &sounds_, random_, geometry_),
      boardDisplay_(puzzle::BoardServices{stage_, runtime_.timers(), kit_.animation, textures_, skins_,
                                          &sounds_,
                                          info_.buildType == "Development" ? &runtime_.log() : nullptr}),
      sandboxStore_(runtime_, files_, info_.storeSandboxKey),
      iap_({storage_, runtime_.bus(), runtime_.http(), runtime_.clock(), sandboxStore_, logger_,
            economy::StorePlatform{device_.platformName(), device_.info().isSimulator}},
           [this](economy::Iap&) { products_.initialize(); }),
      storeTransactions_({.iap = iap_,
                          .store = sandboxStore_,
                          .timers = runtime_.timers(),
                          .bus = runtime_.bus(),
                          .log = logger_,
                          .isNetworkAvailable = [this] { return networking_.isNetworkAvailable(); },
                          .showNoNetworkAlert = [this] { networking_.showNoNetworkAlert(); },
                          .showAlert = [this](const std::string& title,
                                              const std::string& text) { showStoreAlert(title, text); },
                          .setActivityIndicator = [this](bool on) { setStoreIndicator(on); },
                          .receiptKey = info_.storeSandboxKey}),
      products_({.iap = iap_,
                 .bus = runtime_.bus(),
                 .timers = runtime_.timers(),
                 .appConfig = appConfig_,
                 .bundleID = info_.bundleID,
                 .currentSceneName = [this] { return scenes_.currentSceneName(); },
                 .gotoScene =
                     [this](const std::string& name, const ui::SceneSwitchParams& params) {
                       kit_.storyboard.gotoScene(name, params);
                     },
                 .showAlert = [this](const std::string& title,
                                     const std::string& text) { showStoreAlert(title, text); },
                 .playSound = [this](const std::string& sound) { sounds_.play(sound); }}),
      coinsExperience_(
          {.storage = storage_,
           .bus = runtime_.bus(),
           .timers = runtime_.timers(),
           .iap = iap_,
           .transactions = storeTransactions_,
           .stats = stats_,
           .appConfig = appConfig_,
           .kit = kit_,
           .sounds = &sounds_,
           .productID = [this](const std::string& suffix) { return products_.productID(suffix); }}),
      ads_(runtime_),
      energyExperience_({.iap = iap_,
                         .runtime = runtime_,
                         .bus = runtime_.bus(),
                         .clock = runtime_.clock(),
                         .storage = storage_,
                         .appConfig = appConfig_,
                         .settings = settings_,
                         .notifications = localNotifications_,
                         .device = device_.info(),
                         .log = logger_}),
      energyOffer_(
          {.energy = energyExperience_,
           .iap = iap_,
           .transactions = storeTransactions_,
           .stats = stats_,
           .appConfig = appConfig_,
           .timers = runtime_.timers(),
           .bus = runtime_.bus(),
           .ads = ads_,
           .isNetworkAvailable = [this] { return networking_.isNetworkAvailable(); },
           .showNoNetworkAlert = [this] { networking_.showNoNetworkAlert(); },
           .showBanner = [this](const std::string& message) { kit_.alerts.show({.message = message}); },
           .setActivityIndicator = [this](bool on) { setStoreIndicator(on); },
           .productID = [this](const std::string& suffix) { return products_.productID(suffix); }}),
      energyUi_({.energy = energyExperience_,
                 .offer = energyOffer_,
                 .iap = iap_,
                 .runtime = runtime_,
                 .kit = kit_,
                 .sounds = &sounds_}) {
  startServices();
  startPresentation();
  startStore();
  coinsExperience_.initialize();  // right after the store, before energy
  startEnergy();
}

App::~App() {
  networking_.setAlertPresenter(nullptr);
  notifications_.setBannerPresenter(nullptr);
}

void App::startServices() {
  const core::LogPrefixes& logs = info_.logs;
  logger_.setSilenced(!info_.showLog);
  // Unhandled errors: the error block, one log call per element, then the game goes on.
  errorHandler_ = runtime_.bus().on("unhandledError", [this](const Record& event) {
    for (const auto& part : platform::Guard::errorBlock(record::text(event, "errorMessage"),
                                                        record::text(event, "stackTrace"))) {
      logger_.log(info_.logs.errorLog, part);
    }
    return true;
  });
  logger_.log(logs.appLog, "Device " + device_.persona().name + " (" + device_.persona().model + ", " +
                               (device_.info().isSimulator ? "simulator" : "device") +
                               "): " + core::describeFlags(device_.info()));

  storage_.initialize(Record{{"version", info_.appVersion},
                             {"salt", core::buildStorageSalt()},
                             {"secure", info_.security},
                             {"logPrefix", logs.storageLog ? Record(*logs.storageLog) : Record(false)}});
  versioning_.initialize({info_.appVersion, info_.appVersionHistory});

  core::StatsParams statsParams;
  statsParams.version = versioning_.getCurrentVersion();
  statsParams.compareVersions = [this](const std::string& a, const std::string& b) {
    return versioning_.compareVersions(a, b);
  };
  statsParams.logPrefix = logs.statsLog;
  statsParams.secure = info_.security;
  stats_.initialize(statsParams);

  logger_.log(logs.appLog, "Starting network connection status listener");
  core::NetworkingParams network;
  network.logPrefix = logs.networkLog;
  network.host = info_.connectivityHost;
  network.port = info_.connectivityPort;
  if (!options_.connectivityHost.empty()) {
    network.host = options_.connectivityHost;
    network.port = options_.connectivityPort;
  }
  network.isSimulator = device_.info().isSimulator;
  networking_.initialize(network);

  logger_.log(logs.appLog, "Initializing a/b split testing");
  testing_.initialize();

  logger_.log(logs.appLog, "Initializing app configuration");
  const Record prefix = logs.appConfigLog ? Record(*logs.appConfigLog) : Record(false);
  appConfig_.initialize({{"url", info_.appDataURL + "/config/app_config.txt"},
                         {"version", versioning_.getCurrentVersion()},
                         {"resumeEvent", "applicationTrueResume"},
                         {"logPrefix", prefix},
                         {"testGroup", testing_.getGroup()}});

  logger_.log(logs.appLog, "Loading settings and color scheme");
  settings_.initialize();
  skins_.setActiveSkin(settings_.get("skin"));

  logger_.log(logs.appLog, "Initializing local and push notifications");
  notifications_.initialize(nullptr, logs.appLog);

  logger_.log(logs.appLog, "Loading the puzzle catalogue, the puzzle pools and the player's progress");
  appData_.initialize([this](std::string_view line) { logger_.log(info_.logs.errorLog, line); });
  puzzleCache_.initialize();
  progress_.initialize();

  lifecycle_ = runtime_.bus().onEach("system", [this](const Record& event) { onSystem(event); });
  // Logging builds say which hardware keys reached the game (the window's Escape is the back key).
  keys_ = runtime_.bus().onEach("key", [this](const Record& event) {
    logger_.log(info_.logs.appLog,
                "Key " + record::text(event, "keyName") + " " + record::text(event, "phase"));
  });
}

economy::StoreParams App::storeParams() const {
  economy::StoreParams params = economy::storeParamsFromSection(appConfig_.get("iap"));
  params.resumeEvent = "applicationTrueResume";
  params.logPrefix = info_.logs.iapLog;
  params.products.url = info_.appDataURL + "/config/iap.txt";
  params.products.suffixHandler = [bundle = info_.bundleID](const std::string& suffix) {
    return economy::productIdFor(bundle, suffix);
  };
  if (device_.info().isAndroid)
    params.products.getLocalizedPriceByValue = economy::dollarPrice;
  return params;
}

// The store starts where the loading sequence will start it, once that exists: after the content,
// with the catalogue registered while the store layer loads "iap.txt".
void App::startStore() {
  logger_.log(info_.logs.appLog, "Initializing the store");
  // Development builds play the sandbox store by hand: a purchase with no scripted outcome asks in a
  // window.
  if (info_.buildType == "Development")
    economy::askSandboxOutcomesInWindows(sandboxStore_, kit_.windows);
  iap_.initialize(storeParams());
  storeConfig_ = runtime_.bus().onEach("remoteConfig", [this](const Record& event) {
    if (record::text(event, "remoteConfigName") == "appConfig" &&
        record::text(event, "event") == "validate" && !record::truthy(record::get(event, "isError"))) {
      iap_.setParams(storeParams());
    }
  });
}

// Energy starts right after the store, as the loading sequence will start it.
void App::startEnergy() {
  logger_.log(info_.logs.appLog, "Initializing energy");
  energyExperience_.initialize({.logPrefix = info_.logs.appLog});
}

void App::showStoreAlert(const std::string& title, const std::string& text) {
  platform::showAlert(stage_, {title, text, {"OK"}, {}});
}

void App::setStoreIndicator(bool on) {
  if (on && !storeIndicator_) {
    storeIndicator_ = stage_.overlayLayer().insert(platform::newActivityIndicator(stage_));
    storeIndicator_->x = geometry_.C.x;
    storeIndicator_->y = geometry_.C.y;
    storeIndicator_->start();
  } else if (!on && storeIndicator_) {
    storeIndicator_->stop();
    storeIndicator_->removeSelf();
    storeIndicator_.reset();
  }
}

void App::startPresentation() {
  ui::registerGalleryScenes(scenes_, kit_);
  scenes_.registerScene(ui::TemplateScene::kName,
                        std::make_shared<ui::TemplateScene>(
                            ui::TemplateScene::Services{stage_, runtime_.timers(), scenes_.returnRoute(),
                                                        textures_, skins_, sounds_, kit_.animation},
                            ui::kFirstScene));
  // The puzzle editors, for development and beta builds (--scene).
  for (auto kind : {puzzle::EditorScene::Kind::packs, puzzle::EditorScene::Kind::sizes}) {
    scenes_.registerScene(
        kind == puzzle::EditorScene::Kind::packs ? puzzle::EditorScene::kPacksName
                                                 : puzzle::EditorScene::kSizesName,
        std::make_shared<puzzle::EditorScene>(
            kind, puzzle::EditorScene::Services{boardDisplay_, files_, appData_, runtime_.log()}));
  }
  // The one-time announcements the start-up routing leads to after an update.
  economy::registerAnnouncementScenes(
      scenes_,
      economy::AnnouncementScene::Services{stage_, runtime_.timers(), geometry_, textures_, skins_, sounds_,
                                           kit_.animation, kit_.graphicText, kit_.storyboard});
  // The economy's balance buttons on one page, live on the store.
  scenes_.registerScene(
      economy::EconomyGalleryScene::kName,
      std::make_shared<economy::EconomyGalleryScene>(
          kit_, std::vector<economy::GalleryButtonMaker>{
                    {"coin", [this] { return economy::galleryButton(coinsExperience_.newButton()); }},
                    {"energy", [this] { return economy::galleryButton(energyUi_.newButton()); }}}));
  // Alerts the services raise are drawn on the stage.
  networking_.setAlertPresenter([this](const core::AlertText& alert) {
    platform::showAlert(stage_, {alert.title, alert.message, alert.buttons, {}});
  });
  // A remote notification arriving while the game is in front drops in as a banner.
  notifications_.setBannerPresenter(
      [this](const std::string& message) { kit_.alerts.show({.message = message}); });
  kit_.storyboard.listenToBackKey();
}

void App::onSystem(const Record& event) {
  const core::LogPrefix& appLog = info_.logs.appLog;
  const std::string type = record::text(event, "type");
  if (type == "applicationStart" && !started_) {
    started_ = true;
    logger_.log(appLog, "Application started");
    if (versioning_.isNew()) {
      logger_.log(appLog, "Application is new");
    } else if (versioning_.isUpdate()) {
      logger_.log(appLog, "Application is updated.  Performing migration steps");
    }
    logger_.log(appLog, "Loading texture atlas");
    textures_.initialize();
    // The sounds are the loading scene's to load: opening the audio device starts SDL's event
    // machinery, whose signal handlers would keep a headless run from ending on SIGTERM.
    if (scenes_.currentSceneName().empty() && !kit_.storyboard.isSwitching()) {
      kit_.storyboard.gotoScene(options_.scene.empty() ? std::string(ui::kFirstScene) : options_.scene);
    }
  } else if (type == "applicationExit") {
    logger_.log(appLog, "Application exited");
  } else if (type == "applicationSuspend") {
    logger_.log(appLog, "Application suspended");
  } else if (type == "applicationResume") {
    logger_.log(appLog, "Application resumed");
  }
}

int runGame(const Options& options) {
  if (!core::findPersona(options.device)) {
    std::fprintf(stderr, "zarnick: unknown device \"%s\"; one of: %s\n", options.device.c_str(),
                 core::personaNames().c_str());
    return 2;
  }
  if (!options.scene.empty()) {
    if (core::compiledBuildType() == "Release") {
      std::fprintf(stderr, "zarnick: --scene is for Development and Beta builds; this is a Release build\n");
      return 2;
    }
    auto scenes = ui::galleryScenes();
    scenes.emplace_back(puzzle::EditorScene::kPacksName);
    scenes.emplace_back(puzzle::EditorScene::kSizesName);
    scenes.emplace_back(economy::EconomyGalleryScene::kName);
    for (auto& name : economy::announcementScenes()) {
      scenes.push_back(std::move(name));
    }
    if (std::find(scenes.begin(), scenes.end(), options.scene) == scenes.end()) {
      std::string known;
      for (const auto& name : scenes) {
        known += (known.empty() ? "" : ", ") + name;
      }
      std::fprintf(stderr, "zarnick: no scene named \"%s\"; one of: %s\n", options.scene.c_str(),
                   known.c_str());
      return 2;
    }
  }
  std::optional<InputScript> script;
  if (!options.input.empty()) {
    const std::optional<std::string> text = platform::Files::readPath(options.input);
    if (!text) {
      std::fprintf(stderr, "zarnick: cannot read the input script %s\n", options.input.c_str());
      return 2;
    }
    InputScriptParse parsed = parseInputScript(*text);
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
  if (!documents.lock) {
    std::fprintf(stderr, "zarnick: %s\n", documents.error.c_str());
    return 1;
  }
  // Headless, the clock moves exactly one frame per frame, so a run with a script and a screenshot
  // comes out the same every time.
  std::unique_ptr<platform::Clock> clock;
  if (options.headless) {
    clock = std::make_unique<platform::ManualClock>(platform::RealClock().epochSeconds());
  } else {
    clock = std::make_unique<platform::RealClock>();
  }
  App app(options, std::move(clock));
  return runOnDisplay(app, options, script ? &*script : nullptr);
}

}  // namespace zarnick::app
