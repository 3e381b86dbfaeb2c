// The first screen of every run: the logo, the word "loading" and a progress bar, while the services
// that the start-up sequence left are brought up on a fixed schedule. At enter it times the speed
// test once and stretches the schedule by the delay multiplier k (1 on a fast device, up to 2.5 on a
// slow one); every step has a timer of its own, due t x k ms after the enter, so a step that fails
// holds back nothing but its own bar fraction. The last step routes the player to the first real
// screen, which ends the scene.
//
// What a step does is the start-up table's (app/startup.hpp): the scene names the step and the app
// runs it. The listeners the steps register belong to the services, not to this scene.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string_view>

#include "core/benchmark.hpp"
#include "core/plimLib.hpp"
#include "platform/display.hpp"
#include "ui/sceneNames.hpp"
#include "ui/screen.hpp"

namespace zarnick::screens {

// One row of the schedule: at t x k ms after the enter, the start-up step of that name runs (none:
// the bar only), then the bar moves to its fraction (none: it stays).
struct LoadingStep {
  double t = 0;
  std::string_view step;
  std::optional<double> bar;
};

// The routing row has the step name kRouteStep.
inline constexpr std::string_view kRouteStep = "route";

inline constexpr std::array<LoadingStep, 22> kLoadingSchedule = {{
    {1, "appData", 0.01},
    {1, "analyticsProfile", std::nullopt},
    {16, "userInfoListeners", std::nullopt},
    {33, "adExperience", 0.1},
    {67, "puzzleCache", 0.15},
    {150, "syncManager", 0.2},
    {200, "leaderboards", 0.275},
    {550, "dares", std::nullopt},
    {600, "parse", std::nullopt},
    {650, "store", 0.4},
    {700, "facebook", 0.5},
    {800, "twitter", 0.525},
    {900, "feedback", 0.575},
    {1300, "", 0.6},
    {1500, "", 0.7},
    {1600, "puzzleDisplay", 0.75},
    {2000, "", 0.8},
    {2600, "", 0.85},
    {2800, "", 0.9},
    {3100, "sounds", 0.95},
    {3350, "", 1.0},
    {3500, kRouteStep, std::nullopt},
}};

struct LoadingServices {
  core::Benchmark& benchmark;
  const core::Logger& logger;
  core::LogPrefix appLog;
  // Runs the start-up step of that name (nothing for a step the app does not have); false when the
  // step failed, so its bar fraction is lost.
  std::function<bool(std::string_view step)> runStep;
  // The first-run routing: switches away from this scene.
  std::function<void()> route;
};

class LoadingScene : public ui::Screen {
 public:
  static constexpr const char* kName = ui::scenes::loading;
  static constexpr double kEnterDelayMs = 1200;
  static constexpr double kExitTimeMs = 333;
  static constexpr ui::Motion kLogoMotion{200, 0};  // leaves only with the exit's `logo`
  static constexpr ui::Motion kLabelMotion{467, 33};
  static constexpr ui::Motion kBarMotion{500, 67};
  static constexpr double kInitialFill = 0.001;

  LoadingScene(Frame frame, LoadingServices services);

  // The delay multiplier of this run; none before the enter.
  [[nodiscard]] std::optional<double> delayMultiplier() const { return k_; }
  // The bar's fill as a fraction (its horizontal scale); none while the scene is not on view.
  [[nodiscard]] std::optional<double> barFraction() const;
  // Moves the bar; nothing while the scene is inactive.
  void updateBar(double fraction);

 protected:
  void build(platform::Group& view, const Record& params) override;
  void entered(const Record& params) override;
  void leaving(const Record& params) override;

 private:
  void runRow(const LoadingStep& row);

  LoadingServices s_;
  platform::DisplayHandle<> logo_;
  platform::DisplayHandle<> border_;
  platform::DisplayHandle<> fill_;
  double borderLeft_ = 0;  // in the bar group's units
  double fillWidth_ = 0;
  std::optional<double> k_;
};

}  // namespace zarnick::screens
