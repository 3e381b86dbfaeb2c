// Two decorative effects made of atlas sprites in the active scheme's colours: a ring burst of stars
// flying out and fading, and a border of stars that blink in and out at random free places of the
// screen. Used by the rank-promotion celebrations and the promotion window.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.hpp"
#include "platform/scenes.hpp"
#include "ui/animation.hpp"
#include "ui/colors.hpp"
#include "ui/textures.hpp"

namespace zarnick::ui {

struct BurstOptions {
  std::string key;  // main-atlas frame of the sprites
  double x = 0, y = 0;
  platform::Group* group = nullptr;  // the sprites' parent; the stage's top when absent
  double radius = 30;
  int numStars = 10;
  double minScale = 1, maxScale = 1;
  double burstTime = 200;
  std::vector<platform::Color> colors;  // empty: the first "in" and "out" box colours of the scheme
};

// A rectangle of content coordinates where no star may appear; its edge counts as inside.
struct BlinkBounds {
  double left = 0, top = 0, right = 0, bottom = 0;
};

struct BlinkBorderOptions {
  std::string key;
  platform::Group* group = nullptr;
  const platform::Scene* scene = nullptr;  // blinking stops once this scene is inactive
  int maxObj = 1;
  double minScale = 1, maxScale = 1;
  int count = 10;  // blinks per sprite
  std::optional<BlinkBounds> bounds;
  std::vector<platform::Color> colors;
};

class Effects {
 public:
  Effects(Animation& animation, platform::Stage& stage, const Textures& textures, const Colors& colors)
      : animation_(animation), stage_(stage), textures_(textures), colors_(colors) {}

  void burst(const BurstOptions& options);
  // When the bounds cover every whole point of the visible area no star can show: nothing blinks
  // and a line is logged.
  void blinkBorder(const BlinkBorderOptions& options);

 private:
  struct Blinker;
  void blinkIn(const std::shared_ptr<Blinker>& blinker);
  [[nodiscard]] std::vector<platform::Color> colorsOr(const std::vector<platform::Color>& given) const;
  std::shared_ptr<platform::Image> newSprite(const std::string& key, platform::Group* group);

  Animation& animation_;
  platform::Stage& stage_;
  const Textures& textures_;
  const Colors& colors_;
};

}  // namespace zarnick::ui
