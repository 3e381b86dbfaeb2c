/*
 * Fills a button's options from a look in three steps: shape from the atlas frame or the fallback
 * size, colours from the scheme active at the time of the call, then the click handler if one is
 * wanted.
 */
#include "ui/navButton.hpp"

#include <string>

namespace zarnick::ui {

platform::ButtonOptions navButtonOptions(const Textures& textures, const Skins& skins,
                                         const NavButtonLook& look) {
  platform::ButtonOptions b;
  const TextureSet* atlas = textures.main();
  if (atlas != nullptr && atlas->frame(look.frame)) {
    b.atlas = atlas->sheet();
    b.defaultFrame = std::string(look.frame);
  } else {
    b.width = look.fallbackWidth;
    b.height = look.fallbackHeight;
  }
  const NavButtonStyle& style = skins.getActiveSkinData().navButtonStyle(look.colorKey);
  b.defaultFill = style.bkg.normal;
  b.overFill = style.bkg.over;
  b.labelDefault = style.label.normal;
  b.labelOver = style.label.over;
  if (look.click != nullptr) {
    // The lambda keeps the bare Sounds pointer, which must therefore outlive the button. A caller
    // that assigns onPress afterwards replaces the click.
    b.onPress = [sounds = look.click](platform::Button&, const platform::TouchEvent&) {
      sounds->play("click");
    };
  }
  return b;
}

}  // namespace zarnick::ui
