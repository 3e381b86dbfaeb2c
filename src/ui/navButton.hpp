// The framed buttons of the screens: a frame of the main atlas drawn in the active scheme's
// navigation colours ("dark" or "light"), or, when the atlas lacks the frame, a text-only button of
// a fallback size in the same colours. Callers add the label, font and handlers.
#pragma once

#include <string_view>

#include "platform/widgets.hpp"
#include "ui/skins.hpp"
#include "ui/sounds.hpp"
#include "ui/textures.hpp"

namespace zarnick::ui {

struct NavButtonLook {
  std::string_view frame;
  std::string_view colorKey = "dark";
  double fallbackWidth = 0;
  double fallbackHeight = 0;
  // Plays "click" when pressed; none: the caller's onPress decides.
  Sounds* click = nullptr;
};

[[nodiscard]] platform::ButtonOptions navButtonOptions(const Textures& textures, const Skins& skins,
                                                       const NavButtonLook& look);

}  // namespace zarnick::ui
