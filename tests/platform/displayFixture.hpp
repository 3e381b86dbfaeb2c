// A stage on a manual-clock runtime with the game's font, 320 x 480 content units at 1 pixel each.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/fonts.hpp"
#include "platform/stage.hpp"
#include "support/testRuntime.hpp"

namespace zarnick::platform {

inline Screen testScreen() {
  Screen s;
  s.pixelWidth = 320;
  s.pixelHeight = 480;
  s.contentWidth = 320;
  s.contentHeight = 480;
  s.scale = 1;
  return s;
}

class StageTest : public ::testing::Test {
 protected:
  testkit::TestRuntime t;
  std::shared_ptr<Fonts> fonts = std::make_shared<Fonts>(
      std::vector<std::filesystem::path>{std::filesystem::path(ZARNICK_BINARY_DIR) / "resources",
                                         "/usr/share/fonts/truetype/quicksand"},
      t.runtime().log());
  Stage stage{t.runtime(), testScreen(), fonts};

  // A tap: began and ended at one point.
  void tap(double x, double y) {
    stage.injectTouch(TouchPhase::began, x, y);
    stage.injectTouch(TouchPhase::ended, x, y);
  }
};

}  // namespace zarnick::platform
