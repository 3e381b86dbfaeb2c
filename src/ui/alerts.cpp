/*
 * Shows alert banners one at a time, in the order they were asked for, at the top of the screen.
 * show queues an alert and starts the loop if it is idle; step builds the next banner and times
 * it, and slideOut removes it and after a gap calls step again, until the queue is empty. Each
 * banner gets a token, and currentToken_ is 0 while none is being held on screen, so a timer left
 * over from a banner that hideAll has ended finds a mismatch and does nothing.
 */
#include "ui/alerts.hpp"

#include <algorithm>
#include <cctype>

namespace zarnick::ui {

// A word begins at a non-blank that follows a blank or the start, so a run of spaces separates
// words once. An empty message has 0 words and gets kMinMs.
double Alerts::durationOf(const AlertOptions& options) {
  if (options.isLarge) {
    return kMaxMs;
  }
  int words = 0;
  bool inWord = false;
  for (const char c : options.message) {
    const bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
    if (!blank && !inWord) {
      ++words;
    }
    inWord = !blank;
  }
  return std::clamp(kMsPerWord * words, kMinMs, kMaxMs);
}

void Alerts::show(AlertOptions options) {
  queue_.push_back(std::move(options));
  if (!running_) {
    // Set before step, so a show called from onDisplay only queues and does not start a second
    // loop.
    running_ = true;
    step();
  }
}

void Alerts::showErrorAlert() {
  show({.message = std::string(kErrorMessage)});
}

void Alerts::hideAll() {
  queue_.clear();
  running_ = false;
  if (auto banner = current_.lock()) {
    const double height = banner->height();
    currentToken_ = 0;
    current_.reset();
    tweens_.cancelAll(banner.get());
    // The slide is relative, so it also works for a banner caught part way in; false keeps the
    // loop from going on afterwards.
    slideOut(banner, height, false);
  }
  currentToken_ = 0;
}

void Alerts::step() {
  if (queue_.empty()) {
    running_ = false;
    return;
  }
  AlertOptions options = std::move(queue_.front());
  queue_.pop_front();
  const double height = options.isLarge ? kLargeHeight : kHeight;
  const double duration = durationOf(options);
  auto banner = build(options, height, duration);
  const std::uint64_t token = nextToken_++;
  currentToken_ = token;
  current_ = banner;
  tweens_.from(*banner,
               TweenOptions{.time = kSlideInMs, .transition = "outQuad", .delta = true}.set("y", -height));
  // The token and current_ are already set, so a hideAll from this callback finds the banner; the
  // timer below then sees another token and leaves it alone.
  if (options.onDisplay) {
    options.onDisplay();
  }
  std::weak_ptr<platform::Group> weak = banner;
  tweens_.after(*banner, duration, scope_.guard([this, weak, token, height] {
    auto b = weak.lock();
    if (!b || token != currentToken_ || !running_) {
      return;
    }
    currentToken_ = 0;
    current_.reset();
    slideOut(b, height, true);
  }));
}

void Alerts::slideOut(const std::shared_ptr<platform::Group>& banner, double height, bool thenNext) {
  std::weak_ptr<platform::Group> weak = banner;
  // The banner goes when its slide ends, whether or not the alerts are still there.
  auto remove = [weak] {
    if (auto b = weak.lock()) {
      b->removeSelf();
    }
  };
  auto next = scope_.guard([this, thenNext] {
    if (!thenNext) {
      return;
    }
    // The gap belongs to this loop: a hideAll meanwhile ends it.
    const std::uint64_t loop = nextToken_;
    scope_.after(stage_.runtime().timers(), kGapMs, [this, loop] {
      if (running_ && currentToken_ == 0 && nextToken_ == loop) {
        step();
      }
    });
  });
  tweens_.to(*banner, TweenOptions{.time = kSlideOutMs,
                                   .transition = "inQuad",
                                   .delta = true,
                                   .onComplete =
                                       [remove, next] {
                                         remove();
                                         next();
                                       }}
                          .set("y", -height));
}

std::shared_ptr<platform::Group> Alerts::build(const AlertOptions& o, double h, double durationMs) {
  const AlertStyle& style = o.isBold ? colors_.alert().dark : colors_.alert().light;
  auto banner = stage_.overlayLayer().insert(platform::newGroup());
  banner->x = geometry_.UL.x + geometry_.W / 2;
  banner->y = geometry_.UL.y + h / 2;
  auto border = banner->insert(platform::newRect(geometry_.W, h));
  border->fill = style.border;
  auto bkg = banner->insert(platform::newRect(geometry_.W, h - 1));
  // Leaves one unit of border showing at the lower edge: for h = 40 the background spans -20 to
  // 19.
  bkg->y = -0.5;
  bkg->fill = style.bkg;
  const GraphicTextOptions text{.fontSize = 15, .fillColor = style.label};
  if (o.isLarge) {
    const double n = static_cast<double>(o.lines.size());
    for (std::size_t i = 0; i < o.lines.size(); ++i) {
      GraphicTextOptions line = text;
      line.text = o.lines[i];
      auto label = banner->insert(graphicText_.make(line));
      // Spreads the lines evenly about the centre: three lines sit at -18, 0 and 18.
      label->y = 18 * (static_cast<double>(i + 1) - (n + 1) / 2);
    }
  } else {
    GraphicTextOptions line = text;
    line.text = o.message;
    auto label = banner->insert(graphicText_.make(line));
    const double width = label->width();
    if (width > geometry_.W - 8) {
      // With W = 320 and a label 400 wide, x goes from 44 to -44: first the left edge is 4 inside
      // the screen, at the end the right edge is.
      label->x = -geometry_.W / 2 + 4 + width / 2;
      const double endX = geometry_.W / 2 - 4 - width / 2;
      const double scrollMs = durationMs - kScrollShortenMs;
      tweens_.after(
          *label, kSlideInMs + kScrollWaitMs, scope_.guard([this, raw = label.get(), endX, scrollMs] {
            if (scrollMs <= 0) {
              raw->x = endX;
              return;
            }
            tweens_.to(*raw, TweenOptions{.time = scrollMs, .transition = "inOutQuad"}.set("x", endX));
          }));
    }
  }
  if (o.onTap) {
    // Shared because the listener outlives this call; later taps still return true but do not call
    // onTap again.
    auto tapped = std::make_shared<bool>(false);
    bkg->addTapListener([onTap = o.onTap, tapped](const platform::TapEvent&) {
      if (!*tapped) {
        *tapped = true;
        onTap();
      }
      return true;
    });
  }
  return banner;
}

}  // namespace zarnick::ui
