// The developer scenes, each with "gallery" in its name, that `--scene NAME` starts on: the display
// engine's gallery (the game's first scene until its real scenes exist) and the presentation kit's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/atlas.hpp"
#include "platform/scenes.hpp"
#include "ui/kit.hpp"
#include "ui/sceneNames.hpp"

namespace zarnick::ui {

inline constexpr const char* kFirstScene = scenes::first;

// The names registerGalleryScenes registers, the first scene first.
[[nodiscard]] std::vector<std::string> galleryScenes();
// The display gallery draws with the main atlas of the kit's Textures.
void registerGalleryScenes(platform::SceneLibrary& library, Kit& kit);

}  // namespace zarnick::ui
