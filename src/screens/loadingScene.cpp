#include "screens/loadingScene.hpp"

#include <algorithm>

#include "ui/colors.hpp"
#include "ui/logo.hpp"

namespace zarnick::screens {

namespace {

constexpr double kLabelBelowCentre = 40;
constexpr double kBarBelowLabel = 30;
// Without the atlas (a build that lacks it) the bar is drawn with plain boxes of this size.
constexpr double kFallbackBarWidth = 200;
constexpr double kFallbackBarHeight = 14;

ui::ScreenValues loadingValues() {
  ui::ScreenValues values;
  values.returnTo = std::nullopt;  // the back key leaves the app while loading
  values.enterDelayMs = LoadingScene::kEnterDelayMs;
  values.exitTimeMs = LoadingScene::kExitTimeMs;
  return values;
}

// An image of the main atlas's frame, or a plain box where the atlas lacks it.
std::shared_ptr<platform::DisplayObject> barPiece(const ui::Textures& textures, std::string_view frame,
                                                  double fallbackWidth, double fallbackHeight) {
  if (const ui::TextureSet* main = textures.main()) {
    if (auto image = main->newImage(frame)) {
      return image;
    }
  }
  return platform::newRect(fallbackWidth, fallbackHeight);
}

}  // namespace

LoadingScene::LoadingScene(Frame frame, LoadingServices services)
    : Screen(std::move(frame), loadingValues()), s_(std::move(services)) {}

void LoadingScene::build(platform::Group& view, const Record& /*params*/) {
  s_.logger.log(s_.appLog, "Loading screen displayed");
  k_.reset();
  const ui::Colors colors(kit().skins);
  const core::ScreenGeometry& g = geometry();

  // The logo where home has it, so that it stays still when home follows.
  auto logo = view.insert(ui::newLogo(kit().stage.fonts(), kit().textures, kit().skins));
  logo->xScale = logo->yScale = kLogoScale;
  logo->x = g.C.x;
  logo->y = g.C.y - kLogoAboveCentre - logo->localBounds().yMax * kLogoScale;
  logo_ = logo;
  // Revealed with the rest; its dismissal is the leaving step's (only with the exit's `logo`).
  addElement(logo, {kLogoMotion.reveal, std::nullopt});

  auto label = view.insert(
      platform::newText(kit().stage.fonts(), {"loading", "vadovezad", 24, 0, platform::TextAlign::center}));
  label->fill = colors.header().normal;
  label->x = g.C.x;
  label->y = g.C.y + kLabelBelowCentre;
  addElement(label, kLabelMotion);

  auto bar = view.insert(platform::newGroup());
  auto border =
      bar->insert(barPiece(kit().textures, "progress_border", kFallbackBarWidth, kFallbackBarHeight));
  border->fill = colors.progressBorder();
  auto fill = bar->insert(barPiece(kit().textures, "progress_fill", kFallbackBarWidth, kFallbackBarHeight));
  fill->fill = colors.progressFill();
  const platform::Bounds box = border->localBounds();
  borderLeft_ = box.xMin;
  fillWidth_ = fill->localBounds().xMax - fill->localBounds().xMin;
  border_ = border;
  fill_ = fill;
  bar->x = g.C.x;
  bar->y = label->y + kBarBelowLabel;
  addElement(bar, kBarMotion);

  // Until the first step moves it, the fill is a sliver at the border's left edge. Set directly: the
  // scene is not active yet.
  fill->xScale = kInitialFill;
  fill->x = borderLeft_ + fillWidth_ * kInitialFill / 2;
}

std::optional<double> LoadingScene::barFraction() const {
  const auto* fill = fill_.get();
  return fill != nullptr ? std::optional<double>(fill->xScale) : std::nullopt;
}

void LoadingScene::updateBar(double fraction) {
  auto* fill = fill_.get();
  if (!isActive || fill == nullptr) {
    return;
  }
  fraction = std::clamp(fraction, kInitialFill, 1.0);
  fill->xScale = fraction;
  // Centre-referenced: the left edge stays on the border's left edge.
  fill->x = borderLeft_ + fillWidth_ * fraction / 2;
}

void LoadingScene::entered(const Record& /*params*/) {
  s_.logger.log(s_.appLog, "Initializing speed benchark test");
  s_.benchmark.initialize();
  const double k = core::Benchmark::delayMultiplier(s_.benchmark.getSpeedFactor().value_or(1));
  k_ = k;
  // Every step on a timer of its own, all made now: a late or failed step holds back no other. Rows
  // of equal times run in the order listed (timers of equal due times fire in creation order).
  for (const LoadingStep& row : kLoadingSchedule) {
    visit().after(timers(), row.t * k, [this, &row] { runRow(row); });
  }
}

void LoadingScene::runRow(const LoadingStep& row) {
  if (row.step == kRouteStep) {
    if (s_.route) {
      s_.route();
    }
    return;
  }
  const bool done = row.step.empty() || !s_.runStep || s_.runStep(row.step);
  if (done && row.bar) {
    updateBar(*row.bar);
  }
}

void LoadingScene::leaving(const Record& params) {
  if (record::truthy(params, "logo")) {
    const double direction = record::number(params, "direction", values().defaultDirection);
    kit().animation.dismiss(logo_.get(), {.delay = *kLogoMotion.dismiss, .direction = direction});
  }
}

}  // namespace zarnick::screens
