// The game's logo: the product's name, one word on each of three overlapping tiles, tinted with the
// cell colours of a colour scheme (left: the first "in" variant, middle: the first "any" variant,
// right: the first "out" variant). Its origin is the centre of the middle tile.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/display.hpp"
#include "platform/fonts.hpp"
#include "ui/skins.hpp"
#include "ui/textures.hpp"

namespace zarnick::ui {

class Logo : public platform::Group {
 public:
  static constexpr std::array<std::string_view, 3> kWords = {"zar", "nick", "loop"};
  static constexpr double kOverlap = 18;

  // Tinted from the scheme `schemeId`, or from the active scheme when it names none.
  Logo(const std::shared_ptr<platform::Fonts>& fonts, const Textures& textures, const Skins& skins,
       std::optional<std::string> schemeId = std::nullopt);

  // Tints the tiles again: from the scheme given at creation, else from the one active now.
  void color();

  struct Tile {
    std::shared_ptr<platform::Group> group;
    std::shared_ptr<platform::Image> square;  // null when the atlas lacks the frame
    std::shared_ptr<platform::Text> word;
  };
  [[nodiscard]] const std::array<Tile, 3>& tiles() const { return tiles_; }

 private:
  const Skins& skins_;
  std::optional<std::string> schemeId_;
  std::array<Tile, 3> tiles_;
};

[[nodiscard]] std::shared_ptr<Logo> newLogo(const std::shared_ptr<platform::Fonts>& fonts,
                                            const Textures& textures, const Skins& skins,
                                            std::optional<std::string> schemeId = std::nullopt);

}  // namespace zarnick::ui
