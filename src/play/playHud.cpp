/*
 * Builds the bars, buttons and counters the play scenes show, and runs the timed changes of their
 * texts. The builders insert what they make into the group they are given and return it, placed in
 * coordinates whose origin is the middle of the bar. TouchesAndLines keeps handles to its display
 * objects and the numbers it last showed, so that update can tell growth from any other change.
 * swapTexts works in two stages joined by a timer: the old texts shrink, then the new values are
 * set, laid out and shown. glideTo is the step a relayout can use to move a text to its new place.
 */
#include "play/playHud.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/plimLib.hpp"
#include "ui/colors.hpp"
#include "ui/navButton.hpp"

namespace zarnick::play {

using platform::TextAlign;
using platform::TextOptions;

std::shared_ptr<platform::Group> newPlayBar(platform::Group& parent, const ui::Kit& kit, double height,
                                            double y, bool lineBelow) {
  const core::ScreenGeometry& g = kit.geometry;
  const ui::Colors colors(kit.skins);
  auto bar = parent.insert(platform::newGroup());
  bar->x = g.C.x;
  bar->y = y;
  auto strip = bar->insert(platform::newRect(g.W, height));
  strip->fill = colors.windowTitleBkg();
  auto line = bar->insert(platform::newRect(g.W, kBarLine));
  // The children are centred on the bar's origin and y grows downward. Taking half the line's
  // thickness off keeps the line inside the strip: a 50 high bar gets it at 25 - 1 = 24, a 100
  // high bar with the line on top at -50 + 1 = -49.
  line->y = lineBelow ? height / 2 - kBarLine / 2 : -height / 2 + kBarLine / 2;
  line->fill = colors.windowBorder();
  return bar;
}

std::shared_ptr<platform::Button> newExitButton(platform::Group& bar, ui::Kit& kit, ui::Sounds* sounds,
                                                std::function<void()> onRelease) {
  platform::ButtonOptions b = ui::navButtonOptions(kit.textures, kit.skins,
                                                   {.frame = "button_left",
                                                    .colorKey = "light",
                                                    .fallbackWidth = 64,
                                                    .fallbackHeight = 40,
                                                    .click = sounds});
  b.label = "exit";
  b.fontSize = 15;
  // The callback is called without a test, so callers must pass a non-empty function; an empty
  // std::function would throw on the press.
  b.onRelease = [onRelease = std::move(onRelease)](platform::Button&, const platform::TouchEvent&) {
    onRelease();
  };
  auto exit = bar.insert(platform::newButton(kit.stage, std::move(b)));
  exit->userData["id"] = "buttonExit";
  // The button is placed by its centre. In a bar 320 wide a button 64 wide goes to -160 + 6 + 32 =
  // -122, which puts its left edge at -154.
  exit->x = -kit.geometry.W / 2 + 6 + exit->width() / 2;
  return exit;
}

std::shared_ptr<platform::Button> newBoostButton(platform::Group& bar, ui::Kit& kit, ui::Sounds* sounds,
                                                 const std::string& id, const char* glyph, double price,
                                                 std::function<void()> onRelease) {
  const ui::Colors colors(kit.skins);
  platform::ButtonOptions b = ui::navButtonOptions(kit.textures, kit.skins,
                                                   {.frame = "button_small",
                                                    .colorKey = "dark",
                                                    .fallbackWidth = 32,
                                                    .fallbackHeight = 32,
                                                    .click = sounds});
  b.onRelease = [onRelease = std::move(onRelease)](platform::Button&, const platform::TouchEvent&) {
    onRelease();
  };
  auto button = bar.insert(platform::newButton(kit.stage, std::move(b)));
  button->userData["id"] = id;
  // Without an atlas, or without that frame in it, the button is still made and works, only bare
  // of its glyph.
  if (const ui::TextureSet* atlas = kit.textures.main()) {
    if (auto image = atlas->newImage(glyph)) {
      image->fill = colors.navButton().dark.label.normal;
      button->insert(image);
    }
  }
  auto caption = kit.graphicText.make(
      {.text = core::plimLib::commaValue(price) + " " +
               ui::inlineImageToken(
                   {.key = "coin", .xScale = 0.3, .yScale = 0.3, .yOffset = -0.05, .widthFactor = 1}),
       .fontSize = 10,
       .fillColor = colors.header().normal});
  // The caption is centred 6 below the button's lower edge, at 16 + 6 = 22 for a button 32 high.
  // As a child of the button it moves and scales with it.
  caption->y = button->height() / 2 + 6;
  button->insert(caption);
  return button;
}

TouchesAndLines::TouchesAndLines(platform::Group& bar, ui::Kit& kit) : kit_(kit) {
  const core::ScreenGeometry& g = kit.geometry;
  const ui::Colors colors(kit.skins);
  const double y = -kBottomBarHeight / 4;
  const ui::TextureSet* atlas = kit.textures.main();
  // Builds one counter: a group holding the symbol, if the atlas has it, and then the number. The
  // symbol must go in first, because the code below reaches it as child 0.
  auto counter = [&](const char* frame, double scale) {
    auto group = bar.insert(platform::newGroup());
    group->y = y;
    std::shared_ptr<platform::Image> symbol = atlas != nullptr ? atlas->newImage(frame) : nullptr;
    if (symbol) {
      symbol->xScale = symbol->yScale = scale;
      symbol->fill = colors.subheader().normal;
      group->insert(symbol);
    }
    auto count = group->insert(
        platform::newText(kit.stage.fonts(), TextOptions{"0", "vadovezad", 16, 0, TextAlign::center}));
    count->fill = colors.header().normal;
    return std::pair{group, count};
  };
  auto [touches, touchesCount] = counter("symbol_hand", 0.8);
  // The count to the left of the hand, the two centred as one row.
  touchesCount->x = -14;
  // With a single child the symbol is missing and child 0 is the number itself, which must keep
  // the place it was just given.
  if (touches->numChildren() > 1) {
    touches->child(0)->x = 10;
  }
  // The widths are read only after the children stand in their final places, and the lines counter
  // is placed from the touches counter, so the order of these steps matters.
  touches->x = -g.W / 2 + 9 + touches->width() / 2;
  auto [lines, linesCount] = counter("symbol_border", 0.85);
  lines->x = touches->x + touches->width() / 2 + 8 + lines->width() / 2;
  touches_ = touches;
  lines_ = lines;
  touchesText_ = touchesCount;
  linesText_ = linesCount;
}

void TouchesAndLines::update(const puzzle::BoardCounters& counters, bool animate) {
  // Everything below works on the clamped numbers. Going from 99 to 120 touches shows 99 again and
  // does not pulse, since 99 is not greater than the remembered 99.
  const int touches = std::clamp(counters.numTouches, 0, kMaxTouches);
  const int lines = std::clamp(counters.numDraws, 0, kMaxLines);
  if (auto* text = touchesText_.get()) {
    text->setText(core::plimLib::commaValue(touches));
    if (animate && touches > touchesN_) {
      // The parent is the counter's group, so the symbol and the number pulse together.
      kit_.animation.growShrink(text->parent());
    }
  }
  if (auto* text = linesText_.get()) {
    text->setText(core::plimLib::commaValue(lines));
    // The size is chosen anew on each update, so it returns to 16 when the count falls below 100
    // again.
    text->setFontSize(lines >= 100 ? 12 : 16);
    if (animate && lines > linesN_) {
      kit_.animation.growShrink(text->parent());
    }
  }
  // Remembered without regard to animate, and after the comparisons above. A drop is remembered
  // too: after 12 falls to 0, the next 1 counts as growth.
  touchesN_ = touches;
  linesN_ = lines;
}

std::string TouchesAndLines::touchesShown() const {
  const auto* text = touchesText_.get();
  return text != nullptr ? text->text() : "";
}

std::string TouchesAndLines::linesShown() const {
  const auto* text = linesText_.get();
  return text != nullptr ? text->text() : "";
}

double TouchesAndLines::linesFontSize() const {
  const auto* text = linesText_.get();
  return text != nullptr ? text->options().fontSize : 0;
}

double TouchesAndLines::rightEdge() const {
  const auto* lines = lines_.get();
  // The fallback 0 is the middle of the bar, not its left edge.
  return lines != nullptr ? lines->x + lines->width() / 2 : 0;
}

// The loop reads the changes before the timer's callback takes them over. The callback keeps kit
// by reference, so the kit must outlive the visit's timers.
void swapTexts(ui::Kit& kit, platform::Scope& visit, std::vector<TextChange> changes,
               std::function<bool()> stillOn, std::function<void()> relayout) {
  std::vector<ui::TweenHandle> shrinking;
  for (const TextChange& change : changes) {
    if (auto* text = change.text.get()) {
      shrinking.push_back(kit.tweens.own(visit, kit.animation.hide(text, {.time = kTextSwapMs})));
    }
  }
  visit.after(kit.stage.runtime().timers(), kTextSwapMs,
              [&kit, changes = std::move(changes), shrinking = std::move(shrinking),
               stillOn = std::move(stillOn), relayout = std::move(relayout)] {
                // An empty stillOn counts as yes. A false answer drops the new values and the
                // relayout together.
                if (stillOn && !stillOn()) {
                  return;
                }
                // The shrink may end in this same frame; it must not hide the text that comes back.
                for (const ui::TweenHandle handle : shrinking) {
                  kit.tweens.cancel(handle);
                }
                // Only texts that still exist are collected. Scale and value are set before
                // relayout runs, so it places the texts as they will stand, and show starts once
                // they are in place.
                std::vector<platform::Text*> back;
                for (const TextChange& change : changes) {
                  if (auto* text = change.text.get()) {
                    text->xScale = text->yScale = 1;
                    text->setText(change.value);
                    back.push_back(text);
                  }
                }
                if (relayout) {
                  relayout();
                }
                for (platform::Text* text : back) {
                  kit.animation.show(text);
                }
              });
}

void glideTo(ui::Kit& kit, platform::Scope& visit, platform::Text& text, double x, double y, bool glide) {
  if (!glide) {
    text.x = x;
    text.y = y;
    return;
  }
  ui::TweenOptions move;
  move.time = kTextGlideMs;
  // One tween carries both coordinates, so they share one clock and the text takes a straight
  // path.
  move.set("x", x).set("y", y);
  kit.tweens.own(visit, kit.tweens.to(text, std::move(move)));
}

// The targets are relative to where each bar stands at the call, so a second call during the slide
// would aim further out. The slide ends 700 ms after the call, 200 of delay and 500 of movement.
// Unlike the text tweens above, these are not handed to a visit.
void slideBarsOut(ui::Kit& kit, platform::Group* topBar, platform::Group* bottomBar) {
  for (auto [bar, dy] : {std::pair{topBar, -75.0}, std::pair{bottomBar, 225.0}}) {
    if (bar != nullptr) {
      ui::TweenOptions out;
      out.time = 500;
      out.delay = 200;
      out.transition = "outQuad";
      out.set("y", bar->y + dy);
      kit.tweens.to(*bar, out);
    }
  }
}

}  // namespace zarnick::play
