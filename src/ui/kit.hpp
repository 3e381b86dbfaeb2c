// The presentation kit as one bundle: the tween engine, the presets and effects, rich text, windows,
// banners and the scene switch, wired to one stage and one scene library. The app makes one; tests
// make their own.
#pragma once

#include "core/config.hpp"
#include "platform/random.hpp"
#include "platform/scenes.hpp"
#include "platform/stage.hpp"
#include "ui/alerts.hpp"
#include "ui/animation.hpp"
#include "ui/colors.hpp"
#include "ui/effects.hpp"
#include "ui/graphicText.hpp"
#include "ui/plimTransition.hpp"
#include "ui/skins.hpp"
#include "ui/sounds.hpp"
#include "ui/storyboardManager.hpp"
#include "ui/textures.hpp"
#include "ui/windows.hpp"

namespace zarnick::ui {

struct Kit {
  Kit(platform::Stage& stage, platform::SceneLibrary& library, const Textures& textures, const Skins& skins,
      Sounds* sounds, platform::Random& random, const core::ScreenGeometry& geometry)
      : stage(stage),
        textures(textures),
        skins(skins),
        geometry(geometry),
        tweens(stage.runtime()),
        colors(skins),
        animation(tweens, random, geometry),
        effects(animation, stage, textures, colors),
        graphicText(stage.fonts(), textures, stage.runtime().log()),
        windows(stage, animation, graphicText, textures, colors, sounds, geometry),
        alerts(stage, tweens, graphicText, colors, geometry),
        storyboard(library, stage.runtime(), &windows) {}
  Kit(const Kit&) = delete;
  Kit& operator=(const Kit&) = delete;

  platform::Stage& stage;
  const Textures& textures;
  const Skins& skins;
  const core::ScreenGeometry& geometry;
  PlimTransition tweens;
  Colors colors;
  Animation animation;
  Effects effects;
  GraphicText graphicText;
  Windows windows;
  Alerts alerts;
  StoryboardManager storyboard;
};

}  // namespace zarnick::ui
