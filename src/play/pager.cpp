/*
 * Drags a strip of pages with the finger and settles it on one page at the release. A touch
 * reaches begin from the pager's own listener or from handOver, then move shifts the content and
 * release picks the page, starts the glide and calls onSnap. attachPageControlTouch gives a
 * control the first claim on a touch, and the stage's focus tells which of the two owns it from
 * then on. Horizontal and vertical offsets pass through setOffsets or a tween on content_.
 */
#include "play/pager.hpp"

#include <algorithm>
#include <cmath>

#include "platform/stage.hpp"

namespace zarnick::play {

using platform::TouchEvent;
using platform::TouchPhase;

Pager::Pager(PagerOptions options) : options_(std::move(options)) {
  // std::clamp needs a lower bound no greater than the upper one, so page counts below 1 become 1.
  options_.pages = std::max(options_.pages, 1);
  setClip(platform::Bounds{-options_.width / 2, -options_.height / 2, options_.width / 2, options_.height / 2,
                           false});
  // The pager's own touch area behind the pages: a drag anywhere moves them.
  area_ = insert(platform::newRect(options_.width, options_.height));
  area_->isVisible = false;
  area_->isHitTestable = true;
  // On the pager itself, so a touch handed over (the focus set to the pager) reaches it too.
  addTouchListener([this](const TouchEvent& event) { return touch(event); });
  content_ = insert(platform::newGroup());
  setOffsets(-options_.pageWidth, 0);
}

// A view 400 high over content 608 high gives -208; content shorter than the view gives 0, which
// leaves nothing to scroll.
double Pager::lowestOffsetY() const {
  return options_.verticalScroll ? std::min(0.0, options_.height - options_.contentHeight) : 0.0;
}

void Pager::setOffsets(double x, double y) {
  content_->x = x;
  content_->y = y - options_.height / 2;
}

void Pager::jumpTo(int page) {
  if (options_.tweens != nullptr) {
    options_.tweens->cancel(glide_);
  }
  page_ = std::clamp(page, 1, options_.pages);
  setOffsets(-page_ * options_.pageWidth, std::clamp(offsetY(), lowestOffsetY(), 0.0));
}

bool Pager::touch(const TouchEvent& event) {
  switch (event.phase) {
    case TouchPhase::began:
      begin(event);
      break;
    case TouchPhase::moved:
      if (dragging_) {
        move(event);
      }
      break;
    case TouchPhase::ended:
    case TouchPhase::cancelled:
      if (dragging_) {
        release(event);
      }
      break;
  }
  return true;
}

void Pager::begin(const TouchEvent& event) {
  event.stage->setFocus(this, event.id);
  if (options_.tweens != nullptr) {
    options_.tweens->cancel(glide_);
  }
  dragging_ = true;
  startX_ = event.xStart;
  startY_ = event.yStart;
  // Read after the glide is cancelled, so a finger that catches the content in mid-glide drags on
  // from where it is.
  startOffsetX_ = offsetX();
  startOffsetY_ = offsetY();
  lastX_ = event.x;
  lastY_ = event.y;
  lastStepX_ = 0;
  lastVertical_ = false;
}

void Pager::handOver(const TouchEvent& event) {
  begin(event);
  // begin has already set lastX_ and lastY_ to this event, so the step here is zero: a release
  // straight after goes to the nearest page instead of flicking.
  move(event);
}

void Pager::move(const TouchEvent& event) {
  // Positive when the finger moves left.
  const double stepX = lastX_ - event.x;
  const double stepY = lastY_ - event.y;
  if (stepX != 0 || stepY != 0) {
    lastStepX_ = stepX;
    lastVertical_ = std::abs(stepY) > std::abs(stepX);
  }
  lastX_ = event.x;
  lastY_ = event.y;
  double y = startOffsetY_;
  if (options_.verticalScroll) {
    // Past either end the content gives half of the finger's way, and glides back at the release.
    const double wanted = startOffsetY_ + (event.y - startY_);
    const double top = 0, bottom = lowestOffsetY();
    // With the bottom at -208, a wanted -248 gives -228, and a wanted 40 gives 20.
    y = wanted > top ? top + (wanted - top) / 2 : wanted < bottom ? bottom + (wanted - bottom) / 2 : wanted;
  }
  setOffsets(startOffsetX_ + (event.x - startX_), y);
}

void Pager::release(const TouchEvent& event) {
  dragging_ = false;
  event.stage->setFocus(nullptr, event.id);
  int page = page_;
  const bool keepPage = options_.snap == SnapRule::lastStepUnlessVertical && lastVertical_;
  if (!keepPage) {
    if (std::abs(lastStepX_) > kFlickStep) {
      // A flick moves one page from page_, however far the content was dragged.
      page = page_ + (lastStepX_ > 0 ? 1 : -1);
    } else {
      // The nearest page, halves going up.
      page = static_cast<int>(std::floor(-offsetX() / options_.pageWidth + 0.5));
    }
  }
  page_ = std::clamp(page, 1, options_.pages);
  glideTo(-page_ * options_.pageWidth, std::clamp(offsetY(), lowestOffsetY(), 0.0));
  if (options_.onSnap) {
    options_.onSnap(page_);
  }
}

void Pager::glideTo(double x, double y) {
  if (options_.tweens == nullptr) {
    setOffsets(x, y);
    return;
  }
  options_.tweens->cancel(glide_);
  ui::TweenOptions tween;
  tween.time = options_.glideMs;
  tween.transition = "outQuad";
  tween.set("x", x).set("y", y - options_.height / 2);
  glide_ = options_.tweens->to(*content_, std::move(tween));
}

void attachPageControlTouch(platform::DisplayObject& control, PageControlTouch behaviour) {
  control.addTouchListener([&control, b = std::move(behaviour)](const TouchEvent& event) {
    auto press = [&b](bool pressed) {
      if (b.showPressed) {
        b.showPressed(pressed);
      }
    };
    switch (event.phase) {
      case TouchPhase::began:
        event.stage->setFocus(&control, event.id);
        press(true);
        break;
      case TouchPhase::moved:
        // After a hand-over the focus is the pager's, so later moves are ignored here, and the
        // release check below keeps onTap from running.
        if (event.stage->focus(event.id) != &control) {
          break;
        }
        if (std::abs(event.x - event.xStart) > Pager::kHandOverSlop ||
            (b.vertical && std::abs(event.y - event.yStart) > Pager::kHandOverSlop)) {
          press(false);
          if (b.pager != nullptr) {
            b.pager->handOver(event);
          } else {
            event.stage->setFocus(nullptr, event.id);
          }
        }
        break;
      case TouchPhase::ended:
      case TouchPhase::cancelled:
        if (event.stage->focus(event.id) == &control) {
          // The focus is given back before onTap, which may change the scene.
          event.stage->setFocus(nullptr, event.id);
          press(false);
          if (b.onTap) {
            b.onTap();
          }
        }
        break;
    }
    return true;
  });
}

}  // namespace zarnick::play
