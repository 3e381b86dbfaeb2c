// Banner alerts: short messages that drop in at the top of the visible area one at a time from a
// first-in first-out queue, stay for a time that grows with their word count and slide out; the
// next follows after a short gap. Banners are top-level groups of the overlay layer, over everything
// that exists when they are built.
//
// Every banner carries its own token: its timer, its scroll and its slide-out act on that banner
// only, so after hideAll the old banner's pending timer can never end a banner shown since.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/config.hpp"
#include "platform/display.hpp"
#include "platform/scope.hpp"
#include "platform/stage.hpp"
#include "ui/colors.hpp"
#include "ui/graphicText.hpp"
#include "ui/plimTransition.hpp"

namespace zarnick::ui {

struct AlertOptions {
  std::string message;             // rich-text markup
  bool isLarge = false;            // a tall banner of several lines, shown for 8000 ms
  std::vector<std::string> lines;  // the lines of a large banner
  bool isBold = false;             // the scheme's "dark" banner colours instead of the "light" ones
  std::function<void()> onTap;     // the first tap on the banner
  std::function<void()> onDisplay;
};

class Alerts {
 public:
  static constexpr double kHeight = 28, kLargeHeight = 50;
  static constexpr double kMsPerWord = 630, kMinMs = 3000, kMaxMs = 8000;
  static constexpr double kSlideInMs = 500, kSlideOutMs = 300, kGapMs = 600;
  static constexpr double kScrollWaitMs = 1750, kScrollShortenMs = 3800;
  static constexpr std::string_view kErrorMessage = "oops, something went wrong - please try again";

  Alerts(platform::Stage& stage, PlimTransition& tweens, const GraphicText& graphicText, const Colors& colors,
         const core::ScreenGeometry& geometry)
      : stage_(stage), tweens_(tweens), graphicText_(graphicText), colors_(colors), geometry_(geometry) {}
  Alerts(const Alerts&) = delete;
  Alerts& operator=(const Alerts&) = delete;

  void show(AlertOptions options);
  void showErrorAlert();
  // Empties the queue, slides out the banner on screen and stops the loop.
  void hideAll();

  // How long a banner stays: 630 ms a word (runs of characters without blanks), 3 to 8 s; a large
  // banner 8 s.
  [[nodiscard]] static double durationOf(const AlertOptions& options);

  [[nodiscard]] bool isRunning() const { return running_; }
  [[nodiscard]] std::size_t queued() const { return queue_.size(); }
  // The banner on screen (null when none).
  [[nodiscard]] platform::Group* current() const { return current_.lock().get(); }

 private:
  void step();
  std::shared_ptr<platform::Group> build(const AlertOptions& options, double height, double durationMs);
  void slideOut(const std::shared_ptr<platform::Group>& banner, double height, bool thenNext);

  platform::Stage& stage_;
  PlimTransition& tweens_;
  const GraphicText& graphicText_;
  const Colors& colors_;
  const core::ScreenGeometry& geometry_;
  std::deque<AlertOptions> queue_;
  std::weak_ptr<platform::Group> current_;
  std::uint64_t currentToken_ = 0;  // the banner on screen; 0 when none
  std::uint64_t nextToken_ = 1;
  bool running_ = false;
  // The gap timers and every tween callback that calls back in: none runs once the alerts are gone.
  // Last member.
  platform::Scope scope_;
};

}  // namespace zarnick::ui
