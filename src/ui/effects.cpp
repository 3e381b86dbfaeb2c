/*
 * Both effects take sprites from newSprite, colours from colorsOr and chance from the Random of
 * the Animation, but they run differently. A burst is fire and forget: one tween per sprite moves,
 * turns and fades it, then removes it. The border is a loop per sprite: blinkBorder starts a
 * timer, blinkIn places and shows the star, and the callbacks hide it and start the next timer.
 * That loop captures this, so the Effects object must outlive its pending timers and tweens.
 */
#include "ui/effects.hpp"

#include <cmath>
#include <numbers>

namespace zarnick::ui {

using platform::Color;
using platform::Image;

namespace {
// Caps the random tries within one blink, so the search ends even where free points are rare;
// blinkIn then picks a point on a free edge.
constexpr int kMaxDraws = 1000;

// An empty list gives a default Color, which also keeps range from being asked for 0 to -1.
Color pick(platform::Random& random, const std::vector<Color>& colors) {
  return colors.empty() ? Color{} : colors[static_cast<std::size_t>(random.range(0, int(colors.size()) - 1))];
}

// Linear from lo to hi: 0.5 and 1.5 with a fraction of 0.25 give 0.75, and equal ends give that
// very value.
double between(platform::Random& random, double lo, double hi) {
  return lo + (hi - lo) * random.fraction();
}
}  // namespace

// The state of one border star, carried from blink to blink by the callbacks. It holds the sprite
// weakly, so a pending blink does not keep a removed star alive.
struct Effects::Blinker {
  std::weak_ptr<Image> sprite;
  BlinkBorderOptions options;
  std::vector<Color> colors;
  int blinks = 0;
  // The whole points of the visible area.
  int xMin = 0, xMax = 0, yMin = 0, yMax = 0;

  [[nodiscard]] bool isFree(int x, int y) const {
    if (!options.bounds) {
      return true;
    }
    const BlinkBounds& b = *options.bounds;
    return x < b.left || x > b.right || y < b.top || y > b.bottom;
  }
};

// The result can still be empty when the scheme has neither kind of colour; pick copes with that.
std::vector<Color> Effects::colorsOr(const std::vector<Color>& given) const {
  if (!given.empty()) {
    return given;
  }
  std::vector<Color> colors;
  if (!colors_.ins().empty()) {
    colors.push_back(colors_.ins().front().box);
  }
  if (!colors_.outs().empty()) {
    colors.push_back(colors_.outs().front().box);
  }
  return colors;
}

// Returns null, after logging, when there is no main texture set or it lacks the frame. Both
// callers stop at the first null, so a bad key logs one line rather than one per star.
std::shared_ptr<Image> Effects::newSprite(const std::string& key, platform::Group* group) {
  const TextureSet* main = textures_.main();
  std::shared_ptr<Image> sprite = main ? main->newImage(key) : nullptr;
  if (!sprite) {
    animation_.tweens().runtime().log().write("effects: no atlas frame \"" + key + "\"");
    return nullptr;
  }
  (group ? *group : stage_.root()).insert(sprite);
  return sprite;
}

void Effects::burst(const BurstOptions& o) {
  platform::Random& random = animation_.random();
  const std::vector<Color> colors = colorsOr(o.colors);
  const int n = std::max(0, o.numStars);
  for (int i = 1; i <= n; ++i) {
    auto sprite = newSprite(o.key, o.group);
    if (!sprite) {
      return;
    }
    sprite->xScale = sprite->yScale = between(random, o.minScale, o.maxScale);
    sprite->fill = pick(random, colors);
    sprite->x = o.x;
    sprite->y = o.y;
    // Each star gets an equal slice of the circle and strays up to 30% of a slice either way. With
    // 10 stars the slice is 36 degrees, so the third aims at 72 degrees, give or take 10.8. The
    // division is reached only when n is at least 1.
    const double step = 360.0 / n;
    const double angle = (step * (i - 1) + step * random.range(-30, 30) / 100) * std::numbers::pi / 180;
    // Separate factors for x and y make the ring uneven: a radius of 30 reaches between 24 and 36
    // along each axis.
    const double u = random.range(80, 120) / 100.0;
    const double w = random.range(80, 120) / 100.0;
    std::weak_ptr<Image> weak = sprite;
    animation_.tweens().to(*sprite, TweenOptions{.time = o.burstTime,
                                                 .transition = "outCirc",
                                                 .onComplete =
                                                     [weak] {
                                                       if (auto s = weak.lock()) {
                                                         s->removeSelf();
                                                       }
                                                     }}
                                        .set("x", o.x + std::cos(angle) * o.radius * u)
                                        .set("y", o.y + std::sin(angle) * o.radius * w)
                                        .set("rotation", random.range(-15, 15))
                                        .set("alpha", 0));
  }
}

void Effects::blinkBorder(const BlinkBorderOptions& o) {
  const core::ScreenGeometry& g = animation_.geometry();
  Blinker area;
  area.options = o;
  // Rounding inwards keeps every drawn whole point on the screen: edges at -0.5 and 320.5 give 0
  // to 320.
  area.xMin = static_cast<int>(std::ceil(g.UL.x));
  area.xMax = static_cast<int>(std::floor(g.BR.x));
  area.yMin = static_cast<int>(std::ceil(g.UL.y));
  area.yMax = static_cast<int>(std::floor(g.BR.y));
  if (o.bounds) {
    const BlinkBounds& b = *o.bounds;
    // One side of the area reaching past the bounds is enough. The fallback in blinkIn relies on
    // this check having passed.
    const bool anyFree =
        area.xMin < b.left || area.xMax > b.right || area.yMin < b.top || area.yMax > b.bottom;
    if (!anyFree || area.xMin > area.xMax || area.yMin > area.yMax) {
      animation_.tweens().runtime().log().write("effects: the border's bounds leave no free point; no stars");
      return;
    }
  }
  const std::vector<Color> colors = colorsOr(o.colors);
  platform::Random& random = animation_.random();
  for (int i = 0; i < o.maxObj; ++i) {
    auto sprite = newSprite(o.key, o.group);
    if (!sprite) {
      return;
    }
    sprite->isVisible = false;
    // Each star gets its own copy of the options and area, since blinks is counted per star. The
    // random first delay keeps the stars from blinking in step.
    auto blinker = std::make_shared<Blinker>(area);
    blinker->sprite = sprite;
    blinker->colors = colors;
    animation_.tweens().after(*sprite, random.range(50, 1050), [this, blinker] { blinkIn(blinker); });
  }
}

void Effects::blinkIn(const std::shared_ptr<Blinker>& blinker) {
  auto sprite = blinker->sprite.lock();
  if (!sprite || sprite->isRemoved()) {
    return;
  }
  const BlinkBorderOptions& o = blinker->options;
  // Returning without a new timer is what ends a star's loop. With a count of 10, the eleventh
  // call stops here; a null scene sets no limit.
  if ((o.scene && !o.scene->isActive) || blinker->blinks >= o.count) {
    return;
  }
  ++blinker->blinks;
  platform::Random& random = animation_.random();
  int x = 0, y = 0;
  bool found = false;
  for (int draw = 0; draw < kMaxDraws && !found; ++draw) {
    x = random.range(blinker->xMin, blinker->xMax);
    y = random.range(blinker->yMin, blinker->yMax);
    found = blinker->isFree(x, y);
  }
  // Reached only with bounds set, because without them isFree accepts the first draw.
  if (!found) {
    // Only a thin strip is free: every point of an edge column or row beyond the bounds is.
    const BlinkBounds& b = *o.bounds;
    if (blinker->xMin < b.left || blinker->xMax > b.right) {
      x = blinker->xMin < b.left ? blinker->xMin : blinker->xMax;
      y = random.range(blinker->yMin, blinker->yMax);
    } else {
      x = random.range(blinker->xMin, blinker->xMax);
      y = blinker->yMin < b.top ? blinker->yMin : blinker->yMax;
    }
  }
  sprite->x = x;
  sprite->y = y;
  sprite->xScale = sprite->yScale = between(random, o.minScale, o.maxScale);
  sprite->fill = pick(random, blinker->colors);
  Image* raw = sprite.get();
  // The next blink is scheduled only after the hide ends, so a star never has two blinks running.
  // A cycle lasts 400 to 500: 200 in, 200 out and a pause of up to 100.
  animation_.show(raw, {.time = 200, .transition = "outCubic", .onComplete = [this, blinker, raw] {
                          animation_.hide(
                              raw, {.time = 200, .transition = "inCubic", .onComplete = [this, blinker, raw] {
                                      animation_.tweens().after(*raw, animation_.random().range(0, 100),
                                                                [this, blinker] { blinkIn(blinker); });
                                    }});
                        }});
}

}  // namespace zarnick::ui
