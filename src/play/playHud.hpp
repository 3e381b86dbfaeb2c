// The heads-up display the play scenes share: the top bar (50 high, its border line along the lower
// edge) and the bottom bar (100 high, its line along the upper edge), the exit button, and the two
// counters of the bottom bar: touches (the hand, up to 99) and lines (the border, up to 999, in the
// smaller font from 100 on), which grow and shrink when their number grew.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.hpp"
#include "platform/scope.hpp"
#include "platform/widgets.hpp"
#include "puzzle/puzzleDisplay.hpp"
#include "ui/kit.hpp"
#include "ui/sounds.hpp"

namespace zarnick::play {

inline constexpr double kTopBarHeight = 50, kBottomBarHeight = 100, kBarLine = 2;

// A bar across the visible width centred at y, in the window-title colours, its border line along the
// lower edge (top bar) or the upper edge (bottom bar).
std::shared_ptr<platform::Group> newPlayBar(platform::Group& parent, const ui::Kit& kit, double height,
                                            double y, bool lineBelow);

// The "exit" button ("button_left", light) 6 from the left edge of a bar; its press clicks.
std::shared_ptr<platform::Button> newExitButton(platform::Group& bar, ui::Kit& kit, ui::Sounds* sounds,
                                                std::function<void()> onRelease);

// The leaving slide of the two bars: the top one up and the bottom one down, after the board starts
// to go. Either may be missing.
void slideBarsOut(ui::Kit& kit, platform::Group* topBar, platform::Group* bottomBar);

// The staged swap of a top-bar panel's texts whose values changed: each shrinks away (the `hide`
// preset, 267 ms); 267 ms later, while `stillOn` holds, each takes its new value, `relayout` places the
// panel's texts anew (gliding them there, see glideTo) and the changed texts pop in again (the `show`
// preset). The timer and the tweens belong to `visit`, so nothing of it outlives the visit.
inline constexpr double kTextSwapMs = 267, kTextGlideMs = 300;
struct TextChange {
  platform::DisplayHandle<platform::Text> text;
  std::string value;
};
void swapTexts(ui::Kit& kit, platform::Scope& visit, std::vector<TextChange> changes,
               std::function<bool()> stillOn, std::function<void()> relayout);
// Moves a panel's text to (x, y): over 300 ms with `glide`, else at once.
void glideTo(ui::Kit& kit, platform::Scope& visit, platform::Text& text, double x, double y, bool glide);

// A boost button of the bottom bar: the small dark button ("button_small") carrying its glyph, with
// its price and a coin under it; its press clicks. The caller scales and places it.
std::shared_ptr<platform::Button> newBoostButton(platform::Group& bar, ui::Kit& kit, ui::Sounds* sounds,
                                                 const std::string& id, const char* glyph, double price,
                                                 std::function<void()> onRelease);

// The touches and lines counters, left in the bottom bar at a quarter of its height above its centre.
class TouchesAndLines {
 public:
  static constexpr int kMaxTouches = 99, kMaxLines = 999;

  TouchesAndLines(platform::Group& bar, ui::Kit& kit);

  // Shows the board's counters; with `animate` a counter whose number grew grows and shrinks.
  void update(const puzzle::BoardCounters& counters, bool animate);

  [[nodiscard]] std::string touchesShown() const;
  [[nodiscard]] std::string linesShown() const;
  [[nodiscard]] double linesFontSize() const;
  [[nodiscard]] platform::Group* touchesGroup() const { return touches_.get(); }
  [[nodiscard]] platform::Group* linesGroup() const { return lines_.get(); }
  // The right edge of the lines counter in the bar's coordinates (the pause button sits 8 to its right).
  [[nodiscard]] double rightEdge() const;

 private:
  ui::Kit& kit_;
  platform::DisplayHandle<platform::Group> touches_, lines_;
  platform::DisplayHandle<platform::Text> touchesText_, linesText_;
  int touchesN_ = 0, linesN_ = 0;
};

}  // namespace zarnick::play
