#include "app/app.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "app/documentsFolder.hpp"
#include "app/gameDisplay.hpp"
#include "app/inputScript.hpp"
#include "core/buildSettings.hpp"
#include "economy/announcementScenes.hpp"
#include "economy/economyGallery.hpp"
#include "platform/resources.hpp"
#include "puzzle/editorScenes.hpp"
#include "ui/galleryScenes.hpp"

namespace zarnick::app {

namespace {
platform::FileDirs dirsFor(const Options& options) {
  platform::FileDirs dirs;
  dirs.documents = documentsFolderFor(options);
  dirs.resources = platform::defaultResourceRoots();
  dirs.temporary = platform::FileDirs::defaultTemporary();
  return dirs;
}
}  // namespace

App::App(const Options& options, std::unique_ptr<platform::Clock> clock)
    : App(options, std::move(clock), dirsFor(options)) {}

App::App(const Options& options, std::unique_ptr<platform::Clock> clock, platform::FileDirs dirs)
    : options_(options),
      runtime_(std::move(clock)),
      files_(std::move(dirs), runtime_.log()),
      core_(runtime_, files_, options_),
      sandboxStore_(runtime_, files_, core_.info.storeSandboxKey),
      ads_(runtime_),
      ui_(runtime_, files_, core_),
      content_(runtime_, files_, core_, ui_),
      economy_(runtime_, core_, ui_, sandboxStore_, &sandboxStore_, ads_),
      analytics_(runtime_, files_, core_, content_, economy_),
      startup_(runtime_.guard()) {
  ui_.registerScenes();
  content_.registerScenes();
  economy_.registerScenes();
  addStartupSteps();
}

App::~App() = default;

// The steps in the game's start-up order. Services not built yet (the player profile, the ad
// configuration and manager, sync, leaderboards, dares, the backend, the social networks, the rating
// prompts) have no step until they land; the analytics clients, the benchmark, the board's sprite
// pool and the sounds are not started yet.
void App::addStartupSteps() {
  startup_.add("errorHandler", [this] {
    core_.logger.setSilenced(!core_.info.showLog);
    // Unhandled errors: the error block, one log call per element, then the game goes on.
    errorHandler_ = runtime_.bus().on("unhandledError", [this](const Record& event) {
      for (const auto& part : platform::Guard::errorBlock(record::text(event, "errorMessage"),
                                                          record::text(event, "stackTrace"))) {
        core_.logger.log(core_.info.logs.errorLog, part);
      }
      return true;
    });
  });
  startup_.add("backKey", [this] {
    ui_.kit.storyboard.listenToBackKey();
    // Logging builds say which hardware keys reached the game (the window's Escape is the back key).
    keys_ = runtime_.bus().onEach("key", [this](const Record& event) {
      core_.logger.log(core_.info.logs.appLog,
                       "Key " + record::text(event, "keyName") + " " + record::text(event, "phase"));
    });
  });
  startup_.add("storage", [this] {
    const core::LogPrefixes& logs = core_.info.logs;
    core::Logger& logger = core_.logger;
    const core::Device& device = core_.device;
    logger.log(logs.appLog, "Device " + device.persona().name + " (" + device.persona().model + ", " +
                                (device.info().isSimulator ? "simulator" : "device") +
                                "): " + core::describeFlags(device.info()));
    core_.storage.initialize(
        Record{{"version", core_.info.appVersion},
               {"salt", core::buildStorageSalt()},
               {"secure", core_.info.security},
               {"logPrefix", logs.storageLog ? Record(*logs.storageLog) : Record(false)}});
  });
  startup_.add("versioning", [this] {
    core_.versioning.initialize({core_.info.appVersion, core_.info.appVersionHistory});
  });
  startup_.add("stats", [this] {
    const core::LogPrefixes& logs = core_.info.logs;
    core::StatsParams statsParams;
    statsParams.version = core_.versioning.getCurrentVersion();
    statsParams.compareVersions = [this](const std::string& a, const std::string& b) {
      return core_.versioning.compareVersions(a, b);
    };
    statsParams.logPrefix = logs.statsLog;
    statsParams.secure = core_.info.security;
    core_.stats.initialize(statsParams);
  });
  startup_.add("networking", [this] {
    const core::LogPrefixes& logs = core_.info.logs;
    core::Logger& logger = core_.logger;
    logger.log(logs.appLog, "Starting network connection status listener");
    core::NetworkingParams network;
    network.logPrefix = logs.networkLog;
    network.host = core_.info.connectivityHost;
    network.port = core_.info.connectivityPort;
    if (!options_.connectivityHost.empty()) {
      network.host = options_.connectivityHost;
      network.port = options_.connectivityPort;
    }
    network.isSimulator = core_.device.info().isSimulator;
    core_.networking.initialize(network);
  });
  startup_.add("testing", [this] {
    const core::LogPrefixes& logs = core_.info.logs;
    core::Logger& logger = core_.logger;
    logger.log(logs.appLog, "Initializing a/b split testing");
    core_.testing.initialize();
  });
  startup_.add("appConfig", [this] {
    const core::LogPrefixes& logs = core_.info.logs;
    core::Logger& logger = core_.logger;
    logger.log(logs.appLog, "Initializing app configuration");
    const Record prefix = logs.appConfigLog ? Record(*logs.appConfigLog) : Record(false);
    core_.appConfig.initialize({{"url", core_.info.appDataURL + "/config/app_config.txt"},
                                {"version", core_.versioning.getCurrentVersion()},
                                {"resumeEvent", "applicationTrueResume"},
                                {"logPrefix", prefix},
                                {"testGroup", core_.testing.getGroup()}});
  });
  startup_.add("settings", [this] {
    const core::LogPrefixes& logs = core_.info.logs;
    core::Logger& logger = core_.logger;
    logger.log(logs.appLog, "Loading settings and color scheme");
    core_.settings.initialize();
    ui_.skins.setActiveSkin(core_.settings.get("skin"));
  });
  startup_.add("notifications", [this] {
    const core::LogPrefixes& logs = core_.info.logs;
    core::Logger& logger = core_.logger;
    logger.log(logs.appLog, "Initializing local and push notifications");
    core_.notifications.initialize(nullptr, logs.appLog);
  });
  startup_.add("lifecycle", [this] {
    lifecycle_ = runtime_.bus().onEach("system", [this](const Record& event) { onSystem(event); });
  });
  // What the loading screen will run on its schedule.
  startup_.add("appData", [this] {
    const core::LogPrefixes& logs = core_.info.logs;
    core::Logger& logger = core_.logger;
    logger.log(logs.appLog, "Initializing app data");
    content_.appData.initialize(
        [this](std::string_view line) { core_.logger.log(core_.info.logs.errorLog, line); });
  });
  startup_.add("puzzleCache", [this] {
    const core::LogPrefixes& logs = core_.info.logs;
    core::Logger& logger = core_.logger;
    logger.log(logs.appLog, "Initializing puzzle cache");
    content_.puzzleCache.initialize();
  });
  startup_.add("progress", [this] {
    const core::LogPrefixes& logs = core_.info.logs;
    core::Logger& logger = core_.logger;
    logger.log(logs.appLog, "Initializing player progress");
    content_.progress.initialize();
  });
  startup_.add("store", [this] {
    economy_.startStore();
    economy_.startCoins();
    economy_.startEnergy();
  });
}

void App::onSystem(const Record& event) {
  const core::LogPrefix& appLog = core_.info.logs.appLog;
  core::Logger& logger = core_.logger;
  const std::string type = record::text(event, "type");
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
    // The sounds are the loading scene's to load: opening the audio device starts SDL's event
    // machinery, whose signal handlers would keep a headless run from ending on SIGTERM.
    if (ui_.scenes.currentSceneName().empty() && !ui_.kit.storyboard.isSwitching()) {
      ui_.kit.storyboard.gotoScene(options_.scene.empty() ? std::string(ui::kFirstScene) : options_.scene);
    }
  } else if (type == "applicationExit") {
    logger.log(appLog, "Application exited");
  } else if (type == "applicationSuspend") {
    logger.log(appLog, "Application suspended");
  } else if (type == "applicationResume") {
    logger.log(appLog, "Application resumed");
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
  app.startup().runAll();
  return runOnDisplay(app, options, script ? &*script : nullptr);
}

}  // namespace zarnick::app
