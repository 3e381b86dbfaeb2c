// The presentation kit on a manual clock: a stage of 320 x 480 content units at one pixel each with
// the game's font, the built atlas, the built-in colour schemes, a seeded random source, the tween
// engine and the animation presets.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "core/config.hpp"
#include "platform/displayFixture.hpp"
#include "platform/fonts.hpp"
#include "platform/random.hpp"
#include "platform/stage.hpp"
#include "ui/animation.hpp"
#include "ui/colors.hpp"
#include "ui/plimTransition.hpp"
#include "ui/skins.hpp"
#include "ui/textures.hpp"
#include "uiFixture.hpp"

namespace zarnick::ui {

inline core::ScreenGeometry kitGeometry() {
  core::ScreenGeometry g;
  g.W = 320;
  g.H = 480;
  g.UL = {0, 0};
  g.UR = {320, 0};
  g.BL = {0, 480};
  g.BR = {320, 480};
  g.C = {160, 240};
  return g;
}

class KitTest : public ::testing::Test {
 protected:
  testkit::SettingsHarness h;
  testkit::TestRuntime& t = h.rt;
  std::shared_ptr<platform::Fonts> fonts = std::make_shared<platform::Fonts>(
      std::vector<std::filesystem::path>{std::filesystem::path(ZARNICK_BINARY_DIR) / "resources",
                                         "/usr/share/fonts/truetype/quicksand"},
      t.runtime().log());
  platform::Stage stage{t.runtime(), platform::testScreen(), fonts};
  core::ScreenGeometry geometry = kitGeometry();
  platform::Random random{20261227};
  Textures textures{{std::filesystem::path(ZARNICK_BINARY_DIR) / "resources"}, t.runtime().log()};
  Skins skins{h.settings};
  Colors colors{skins};
  PlimTransition tweens{t.runtime()};
  Animation animation{tweens, random, geometry};

  void SetUp() override { ASSERT_TRUE(textures.initialize()) << "build the zarnick_assets target first"; }

  double now() { return t.runtime().clock().nowMs(); }
  // Runs frames until the clock reaches ms.
  void until(double ms) { t.advance(ms - now()); }
  void frame() { t.advance(platform::Runtime::kFrameMs); }
  void tap(double x, double y) {
    stage.injectTouch(platform::TouchPhase::began, x, y);
    stage.injectTouch(platform::TouchPhase::ended, x, y);
  }
};

}  // namespace zarnick::ui
