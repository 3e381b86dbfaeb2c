// Every scene of the game by name, in one place: the modules register their scenes under these names
// (`--scene` accepts whichever are registered), and a layer that routes to a scene above it (an
// announcement leading home) names it from here. Scenes of screens not built yet are named here
// before they are registered; routing to one of them goes home with a log line.
#pragma once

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
inline constexpr const char* facebookLoginOffer = "facebookLoginOffer";

// The developer gallery: where the template's back route leads, and the scene tests start on.
inline constexpr const char* first = displayGallery;

}  // namespace zarnick::ui::scenes
