// Every scene of the game by name, in one place: the modules register their scenes under these names,
// `--scene` accepts the developer ones, and a layer that routes to a scene above it (an announcement
// leading home) names it from here. The scenes of the screens and play layers are registered when
// those layers land; routing may name them before.
#pragma once

#include <array>
#include <string_view>

namespace zarnick::ui::scenes {

// Developer scenes: the galleries, the template, the puzzle editors.
inline constexpr const char* displayGallery = "displayGallery";
inline constexpr const char* kitGallery = "kitGallery";
inline constexpr const char* economyGallery = "economyGallery";
inline constexpr const char* templateScene = "template";
inline constexpr const char* editor = "editor";
inline constexpr const char* editorCache = "editorCache";
// The one-time announcements.
inline constexpr const char* coinsExplanation = "coinsExplanation";
inline constexpr const char* energyExplanation = "energyExplanation";
// Screens and play.
inline constexpr const char* loading = "loading";
inline constexpr const char* home = "home";
inline constexpr const char* packSelectQuest = "packSelectQuest";
inline constexpr const char* puzzleSelect = "puzzleSelect";
inline constexpr const char* sizeSelectTime = "sizeSelectTime";
inline constexpr const char* tutorial = "tutorial";
inline constexpr const char* skinSelectInitialOffer = "skinSelectInitialOffer";
inline constexpr const char* settingsSelect = "settingsSelect";
inline constexpr const char* skinSelect = "skinSelect";
inline constexpr const char* resetProgress = "resetProgress";
inline constexpr const char* about = "about";
inline constexpr const char* instructions = "instructions";
inline constexpr const char* packsExplanation = "packsExplanation";
inline constexpr const char* interstitialScene = "interstitialScene";
inline constexpr const char* cutScene = "cutScene";
inline constexpr const char* skinSelectReload = "skinSelectReload";
inline constexpr const char* gameplayQuest = "gameplayQuest";
inline constexpr const char* gameplayTime = "gameplayTime";

// The scene the game starts on until the loading screen exists.
inline constexpr const char* first = displayGallery;

// The scenes `--scene NAME` may start on (development and beta builds).
inline constexpr std::array<const char*, 10> developerScenes = {
    displayGallery,   kitGallery,        editor,          editorCache,  economyGallery,
    coinsExplanation, energyExplanation, packSelectQuest, puzzleSelect, gameplayQuest};

}  // namespace zarnick::ui::scenes
