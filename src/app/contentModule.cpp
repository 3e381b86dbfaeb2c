/*
 * Wires the puzzle content to the core and UI modules and, outside release builds, registers the
 * two puzzle editors as scenes. Construction does the wiring, with later members taking earlier
 * ones; registerScenes() then gives both editors the same board display and catalogue data.
 */
#include "app/contentModule.hpp"

#include <memory>

#include "core/info.hpp"
#include "puzzle/editorScenes.hpp"

namespace zarnick::app {

// The members are built in the header's order, so puzzleRandom exists before puzzleCache takes it.
// Progress asks for the device ID and the time through callbacks, at each call and not here; they
// refer to core and the runtime, which must outlive it. The clock's seconds are multiplied before
// the cast so that the milliseconds survive: 12.345 s becomes 12345, not 12000.
ContentModule::ContentModule(platform::Runtime& runtimeIn, platform::Files& filesIn, CoreModule& core,
                             UiModule& uiModule, contracts::SyncService& sync)
    : runtime(runtimeIn),
      files(filesIn),
      puzzleRandom(core.random),
      puzzleCache({core.storage, core.logger, runtime.clock(), runtime.bus(), core.appConfig, puzzleRandom},
                  {core.info.logs.cacheLog, core.info.frameLength}),
      progress({core.storage, core.logger, runtime.bus(), &sync},
               {core.info.appVersion, [&core] { return core.device.bestID(); }, core.info.logs.appLog,
                [&runtimeIn] { return static_cast<std::int64_t>(runtimeIn.clock().epochSeconds() * 1000); }}),
      boardDisplay(puzzle::BoardServices{uiModule.stage, runtime.timers(), uiModule.kit.animation,
                                         uiModule.textures, uiModule.skins, &uiModule.sounds,
                                         core.info.buildType == "Development" ? &runtime.log() : nullptr}),
      ui(uiModule) {}

// The puzzle editors, for development and beta builds (--scene).
void ContentModule::registerScenes() {
  // The editors are development tools: not in release builds.
  if (core::compiledBuildType() == "Release") {
    return;
  }
  for (auto kind : {puzzle::EditorScene::Kind::packs, puzzle::EditorScene::Kind::sizes}) {
    ui.scenes.registerScene(kind == puzzle::EditorScene::Kind::packs ? puzzle::EditorScene::kPacksName
                                                                     : puzzle::EditorScene::kSizesName,
                            std::make_shared<puzzle::EditorScene>(
                                kind, ui.screenFrame(),
                                puzzle::EditorScene::Services{boardDisplay, files, appData, runtime.log()}));
  }
}

}  // namespace zarnick::app
