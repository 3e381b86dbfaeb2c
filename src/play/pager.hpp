// The pager of the selection screens: pages side by side in a view the finger drags, snapping to a
// page at the release. Page p (from 1) is centred when the horizontal offset is -p x pageWidth, so the
// edges of the neighbouring pages show at the sides. Optionally the content also scrolls vertically
// (rows taller than the view), with the edges giving under the finger and gliding back at release.
//
// The controls on the pages keep a touch of their own until the finger strays more than
// kHandOverSlop points from where it went down; then they hand it to the pager (handOver), which
// drags from the touch's start, so a drag that began on a button moves the pages like any other.
#pragma once

#include <functional>
#include <memory>

#include "platform/display.hpp"
#include "platform/scope.hpp"
#include "ui/plimTransition.hpp"

namespace zarnick::play {

enum class SnapRule {
  // The last move step decides when it exceeds kFlickStep, else the page nearest the offset.
  lastStep,
  // As lastStep, but a touch whose last move went more up or down than across keeps the page.
  lastStepUnlessVertical,
};

struct PagerOptions {
  double width = 320, height = 480;  // the view, centred on the pager's origin
  double pageWidth = 270;
  int pages = 1;
  bool verticalScroll = false;
  double contentHeight = 0;  // for the vertical range
  SnapRule snap = SnapRule::lastStep;
  double glideMs = 250;
  ui::PlimTransition* tweens = nullptr;  // without it the pager jumps
  // After every release, with the page on view (the same page included).
  std::function<void(int page)> onSnap;
};

class Pager : public platform::Group {
 public:
  static constexpr double kHandOverSlop = 4;
  static constexpr double kFlickStep = 5;

  explicit Pager(PagerOptions options);

  // Lay the pages out here: page p's centre at x = p x pageWidth, the view's top edge at y = 0.
  platform::Group& content() { return *content_; }
  [[nodiscard]] int page() const { return page_; }
  // The content's offsets: x is -p x pageWidth at rest on page p; y is 0 at the top and goes down to
  // lowestOffsetY() as the content scrolls up.
  [[nodiscard]] double offsetX() const { return content_->x; }
  [[nodiscard]] double offsetY() const { return content_->y + options_.height / 2; }
  [[nodiscard]] double lowestOffsetY() const;
  [[nodiscard]] const PagerOptions& options() const { return options_; }
  void setContentHeight(double height) { options_.contentHeight = height; }
  // Puts page p on view at once (held within the pages).
  void jumpTo(int page);
  // A control on a page gives up its touch: the pager drags from the touch's start from now on.
  void handOver(const platform::TouchEvent& event);
  [[nodiscard]] bool isDragging() const { return dragging_; }

 private:
  bool touch(const platform::TouchEvent& event);
  void begin(const platform::TouchEvent& event);
  void move(const platform::TouchEvent& event);
  void release(const platform::TouchEvent& event);
  void setOffsets(double x, double y);
  void glideTo(double x, double y);

  PagerOptions options_;
  std::shared_ptr<platform::Shape> area_;
  std::shared_ptr<platform::Group> content_;
  int page_ = 1;
  bool dragging_ = false;
  double startX_ = 0, startY_ = 0, startOffsetX_ = 0, startOffsetY_ = 0;
  double lastX_ = 0, lastY_ = 0;
  double lastStepX_ = 0;
  bool lastVertical_ = false;
  ui::TweenHandle glide_{};
};

// The touch of a control on a page (a row, a puzzle button): it keeps the touch while the finger
// stays within the slop (across only, or across and down), shows itself pressed meanwhile, and runs
// onTap at a release or cancellation of a touch it kept.
struct PageControlTouch {
  Pager* pager = nullptr;
  bool vertical = false;  // movement up or down also hands the touch over
  std::function<void(bool pressed)> showPressed;
  std::function<void()> onTap;
};
void attachPageControlTouch(platform::DisplayObject& control, PageControlTouch behaviour);

}  // namespace zarnick::play
