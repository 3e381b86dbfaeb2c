// Framed buttons take the frame when the atlas has it and a text-only box of the fallback size when
// it does not, in the navigation colours of the scheme active when they are made.
#include "ui/navButton.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "uiFixture.hpp"

namespace zarnick::ui {
namespace {

namespace fs = std::filesystem;

TEST(NavButton, TakesTheFrameOrTheFallbackInTheActiveSchemesColours) {
  testkit::SettingsHarness h;
  Skins skins(h.settings);
  Textures textures{{fs::path(ZARNICK_BINARY_DIR) / "resources"}, h.rt.log().log()};
  ASSERT_TRUE(textures.initialize());

  struct Case {
    std::string scheme;
    std::string frame;
    std::string colorKey;
    bool framed;
  };
  const std::vector<Case> cases = {
      {"default", "button", "dark", true},
      {"night", "button_long", "light", true},
      {"sand", "no_such_frame", "dark", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scheme + " " + c.frame + " " + c.colorKey);
    skins.setActiveSkin(c.scheme);
    const platform::ButtonOptions b = navButtonOptions(
        textures, skins,
        {.frame = c.frame, .colorKey = c.colorKey, .fallbackWidth = 70, .fallbackHeight = 30});
    const NavButtonStyle& style = skins.getSkinData(c.scheme)->navButtonStyle(c.colorKey);
    EXPECT_EQ(b.defaultFill, style.bkg.normal);
    EXPECT_EQ(b.overFill, style.bkg.over);
    EXPECT_EQ(b.labelDefault, style.label.normal);
    EXPECT_EQ(b.labelOver, style.label.over);
    if (c.framed) {
      EXPECT_EQ(b.atlas, textures.main()->sheet());
      EXPECT_EQ(b.defaultFrame, c.frame);
      EXPECT_EQ(b.width, 0);
    } else {
      EXPECT_EQ(b.atlas, nullptr);
      EXPECT_EQ(b.width, 70);
      EXPECT_EQ(b.height, 30);
    }
  }
}

}  // namespace
}  // namespace zarnick::ui
