// The gallery's pages of the game's own art: every frame of the main atlas with its number, and each
// colour scheme's colours, so one screenshot shows whether the art and the schemes came out right.
#pragma once

#include <memory>

#include "platform/atlas.hpp"
#include "platform/stage.hpp"
#include "ui/gallery.hpp"

namespace zarnick::ui {

void addAtlasFrames(Gallery& gallery, platform::Stage& stage,
                    const std::shared_ptr<const platform::Atlas>& atlas);
void addSchemeSwatches(Gallery& gallery, platform::Stage& stage);

}  // namespace zarnick::ui
