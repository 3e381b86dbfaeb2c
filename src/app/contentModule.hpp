// The puzzle content: the catalogue, the pools (drawing from the game's random generator), the
// player's progress and the board's shared sprite pool. It registers the puzzle editors.
#pragma once

#include "app/coreModule.hpp"
#include "app/uiModule.hpp"
#include "contracts/sync.hpp"
#include "puzzle/appData.hpp"
#include "puzzle/platformRandomSource.hpp"
#include "puzzle/progress.hpp"
#include "puzzle/puzzleCache.hpp"
#include "puzzle/puzzleDisplay.hpp"

namespace zarnick::app {

struct ContentModule {
  // sync: cross-device sync as progress registers with it.
  ContentModule(platform::Runtime& runtime, platform::Files& files, CoreModule& core, UiModule& ui,
                contracts::SyncService& sync);
  ContentModule(const ContentModule&) = delete;
  ContentModule& operator=(const ContentModule&) = delete;

  void registerScenes();

  platform::Runtime& runtime;
  platform::Files& files;
  puzzle::AppData appData;
  puzzle::PlatformRandomSource puzzleRandom;
  puzzle::PuzzleCache puzzleCache;
  puzzle::Progress progress;
  puzzle::PuzzleDisplay boardDisplay;
  UiModule& ui;
};

}  // namespace zarnick::app
