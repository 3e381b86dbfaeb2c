// The store's framed buttons (balance buttons, offer rows): one main-atlas frame for both states,
// filled and labelled in a navButton style, clicking when pressed. Callers add the label and release.
#pragma once

#include <string>

#include "platform/widgets.hpp"
#include "ui/kit.hpp"

namespace zarnick::economy {

inline platform::ButtonOptions framedButtonOptions(const ui::Kit& kit, ui::Sounds* sounds,
                                                   const std::string& frame,
                                                   const ui::NavButtonStyle& style) {
  const ui::TextureSet* main = kit.textures.main();
  return {.atlas = main ? main->sheet() : nullptr,
          .defaultFrame = frame,
          .overFrame = frame,
          .defaultFill = style.bkg.normal,
          .overFill = style.bkg.over,
          .labelDefault = style.label.normal,
          .labelOver = style.label.over,
          .onPress = [sounds](platform::Button&, const platform::TouchEvent&) {
            if (sounds) {
              sounds->play("click");
            }
          }};
}

}  // namespace zarnick::economy
