/*
 * Builds one visit of a screen, moves its elements in and out, and calls the derived class's hooks
 * in between. The chrome and then the content are gathered in elements_, and the reveal, the list
 * for scripts and the dismissal all walk that one list. The logo stays out of it, because its
 * motion also depends on the `logo` entry of the parameters. Positions come from local bounds, so
 * it is the drawn edges, not the origins, that meet the margins. Delayed steps hang on visit(), so
 * ending the visit in exit also drops an enter that has not yet run.
 */
#include "ui/screen.hpp"

#include <algorithm>
#include <cmath>

#include "ui/colors.hpp"
#include "ui/navButton.hpp"
#include "ui/scriptLines.hpp"

namespace zarnick::ui {

using platform::TextAlign;

namespace {
constexpr const char* kFont = "vadovezad";
constexpr double kSubheaderBelowHeader = 4;
}  // namespace

void Screen::create(platform::Group& view, const Record& params) {
  // The library has made the visit's scope afresh; what the last visit built is gone with its view.
  logo_ = {};
  back_ = {};
  header_ = {};
  subheader_ = {};
  elements_.clear();
  bar_.reset();
  // The screen object outlives the visit, so the bar needs this hook to go at exit. Resetting an
  // empty bar_ does nothing, so the hook is registered whether or not a bar gets built.
  visit().onEnd([this] { bar_.reset(); });
  // values_ is not restored between visits: motions changed in prepare, and an exit time or return
  // parameters set in build, stay in force until they are set again.
  prepare(params);

  // The back route first: the back key reads it from now on.
  if (values_.writesBackRoute) {
    // This has to precede build, since setReturnToSceneParams called from there changes the
    // parameters of the route written here.
    frame_.kit.storyboard.returnRoute() =
        platform::ReturnRoute{values_.returnTo, Record{{"direction", 1}}, values_.returnToSceneParams};
  }
  buildChrome(view, params);
  build(view, params);
}

void Screen::buildChrome(platform::Group& view, const Record& /*params*/) {
  const core::ScreenGeometry& g = geometry();
  if (values_.background) {
    auto background = view.insert(platform::newRect(g.W, g.H));
    background->x = (g.UL.x + g.BR.x) / 2;
    background->y = (g.UL.y + g.BR.y) / 2;
    background->fill = Colors(frame_.kit.skins).bkg();
  }
  if (values_.logo) {
    auto logo = view.insert(newLogo(frame_.kit.stage.fonts(), frame_.kit.textures, frame_.kit.skins));
    logo->xScale = logo->yScale = kLogoScale;
    logo->x = g.C.x;
    // The bounds are unscaled, hence the factor. With the centre at 240 and yMax 50, y is 240 - 70
    // - 45 = 125, and the drawn lower edge lies at 125 + 45 = 170, which is 70 above the centre.
    logo->y = g.C.y - kLogoAboveCentre - logo->localBounds().yMax * kLogoScale;
    logo_ = logo;
  }
  if (!values_.backLabel.empty()) {
    buildBackButton(view);
  }
  // An empty std::function throws when called, so the maker is tested along with the value.
  if (values_.balanceBar && frame_.balanceBar) {
    buildBalanceBar(view);
  }
  buildHeaders(view);
}

void Screen::buildBackButton(platform::Group& view) {
  platform::ButtonOptions b = navButtonOptions(
      frame_.kit.textures, frame_.kit.skins,
      {.frame = "button_left", .colorKey = "light", .fallbackWidth = 64, .fallbackHeight = 48});
  b.label = values_.backLabel;
  b.font = kFont;
  b.fontSize = values_.backLabelSize;
  b.onPress = anyTime([this](platform::Button&, const platform::TouchEvent&) { playSound("click"); });
  // values_ is read at the release, not copied here: the button is made before build runs, and
  // parameters set there must still reach the switch. Without a returnTo, the release only runs
  // the hook.
  b.onRelease = whileActive([this](platform::Button&, const platform::TouchEvent&) {
    backButtonReleased();
    if (values_.returnTo) {
      frame_.kit.storyboard.gotoScene(*values_.returnTo, {.currentScene = Record{{"direction", 1}},
                                                          .nextScene = values_.returnToSceneParams});
    }
  });
  auto button = view.insert(platform::newButton(frame_.kit.stage, std::move(b)));
  const platform::Bounds box = button->localBounds();
  const core::ScreenGeometry& g = geometry();
  button->x = g.UL.x + kEdgeMargin - box.xMin;
  button->y = g.UL.y + kEdgeMargin - box.yMin;
  back_ = button;
  elements_.push_back({button, values_.motions.back});
}

void Screen::buildBalanceBar(platform::Group& view) {
  bar_ = frame_.balanceBar();
  if (!bar_) {
    return;
  }
  const core::ScreenGeometry& g = geometry();
  // The coin button at the top right, the energy button to its left.
  std::shared_ptr<platform::DisplayObject> coins = bar_->coinButton();
  std::shared_ptr<platform::DisplayObject> energy = bar_->energyButton();
  double right = g.BR.x - kEdgeMargin;
  // `right` is the edge the next button must end at. With BR.x 320 and a coin box from -40 to 40,
  // it starts at 314, the coin button sits at 274 with its left edge at 234, and the energy button
  // ends at 226. If there is no coin button, `right` does not move and the energy button takes the
  // corner.
  for (const auto& button : {coins, energy}) {
    if (!button) {
      continue;
    }
    view.insert(button);
    const platform::Bounds box = button->localBounds();
    button->x = right - box.xMax;
    button->y = g.UL.y + kEdgeMargin - box.yMin;
    right = button->x + box.xMin - kBarGap;
  }
  // Revealed energy first, as the table has it.
  if (energy) {
    elements_.push_back({energy, values_.motions.energy});
  }
  if (coins) {
    elements_.push_back({coins, values_.motions.coins});
  }
}

void Screen::buildHeaders(platform::Group& view) {
  const Colors colors(frame_.kit.skins);
  const core::ScreenGeometry& g = geometry();
  // The start is worked out from the constants, with or without a logo: a centre at 240 gives 240
  // - 70 + 18 = 188. A header moves `top` below itself; without one the subheader takes its place.
  double top = g.C.y - kLogoAboveCentre + kHeaderBelowLogo;
  if (!values_.header.empty()) {
    auto header = view.insert(platform::newText(frame_.kit.stage.fonts(),
                                                {values_.header, kFont, kHeaderSize, 0, TextAlign::center}));
    header->fill = colors.header().normal;
    const platform::Bounds box = header->localBounds();
    header->x = g.C.x;
    header->y = top - box.yMin;
    top = header->y + box.yMax + kSubheaderBelowHeader;
    header_ = header;
    elements_.push_back({header, values_.motions.header});
  }
  if (!values_.subheader.empty()) {
    auto subheader = view.insert(platform::newText(
        frame_.kit.stage.fonts(), {values_.subheader, kFont, kSubheaderSize, 0, TextAlign::center}));
    subheader->fill = colors.subheader().normal;
    subheader->x = g.C.x;
    subheader->y = top - subheader->localBounds().yMin;
    subheader_ = subheader;
    elements_.push_back({subheader, values_.motions.subheader});
  }
}

void Screen::addElement(const std::shared_ptr<platform::DisplayObject>& object, Motion motion) {
  if (object) {
    elements_.push_back({object, motion});
  }
}

void Screen::willEnter(const Record& params) {
  Animation& animation = frame_.kit.animation;
  const std::optional<double> logoReveal = values_.motions.logo.reveal;
  if (logo_ && record::truthy(params, "logo") && logoReveal) {
    animation.show(logo_.get(), {.time = kLogoRevealMs, .delay = *logoReveal});
  }
  for (const Element& element : elements_) {
    if (element.motion.reveal) {
      animation.show(element.object.get(), {.delay = *element.motion.reveal});
    }
  }
  // params is captured by value, because the step runs after this call has returned.
  visit().after(timers(), values_.enterDelayMs, [this, params] { enter(params); });
  // Scripted runs hear what a player can tap once the reveal has settled.
  if (frame_.kit.storyboard.scriptLines()) {
    // The latest end of any pop-in counts. With the default motions and all chrome present, the
    // subheader ends last among the elements at 100 + 750 = 850, and a revealed logo moves that to
    // 0 + 1000 = 1000. With nothing to reveal, the enter delay remains.
    double settled = values_.enterDelayMs;
    for (const Element& element : elements_) {
      if (element.motion.reveal) {
        settled = std::max(settled, *element.motion.reveal + kShowMs);
      }
    }
    if (logo_ && record::truthy(params, "logo") && logoReveal) {
      settled = std::max(settled, *logoReveal + kLogoRevealMs);
    }
    visit().after(timers(), settled, [this] { listTappable(); });
  }
}

void Screen::listTappable() const {
  platform::Runtime& runtime = frame_.kit.stage.runtime();
  for (const Element& element : elements_) {
    const auto* button = dynamic_cast<const platform::Button*>(element.object.get());
    if (button == nullptr || !button->isVisible || button->isRemoved()) {
      continue;
    }
    writeTapLine(runtime, button->label(), *button);
  }
  for (const auto& [label, object] : scriptTargets()) {
    if (object != nullptr && object->isVisible && !object->isRemoved()) {
      writeTapLine(runtime, label, *object);
    }
  }
}

void Screen::enter(const Record& params) {
  isActive = values_.becomesActive;
  frame_.kit.storyboard.noteEntered();
  entered(params);
}

void Screen::exit(const Record& params) {
  isActive = false;
  // The visit ends here, not at the purge: the bar stops following the balances, and the listeners
  // and delayed steps of the visit go before anything slides out.
  visit().reset();
  // Cleared first, so that only a keepInPlace call made inside leaving counts for this exit.
  keepInPlace_ = false;
  leaving(params);
  if (keepInPlace_) {
    keepInPlace_ = false;
    exitSceneTransitionTime = 0;
    return;
  }

  Animation& animation = frame_.kit.animation;
  const double direction = record::number(params, "direction", values_.defaultDirection);
  const std::optional<double> logoDismiss = values_.motions.logo.dismiss;
  if (logo_ && record::truthy(params, "logo") && logoDismiss) {
    animation.dismiss(logo_.get(), {.delay = *logoDismiss, .direction = direction});
  }
  for (const Element& element : elements_) {
    if (element.motion.dismiss) {
      animation.dismiss(element.object.get(), {.delay = *element.motion.dismiss, .direction = direction});
    }
  }
  // The time comes from the values alone; the dismiss delays above do not lengthen it.
  exitSceneTransitionTime = values_.exitTimeMs;
}

void Screen::setReturnToSceneParams(Record params) {
  values_.returnToSceneParams = std::move(params);
  // A screen that leaves the earlier route in force must not change that route's parameters, so
  // only its own back button gets the new ones.
  if (values_.writesBackRoute) {
    frame_.kit.storyboard.returnRoute().returnToSceneParams = values_.returnToSceneParams;
  }
}

void Screen::playSound(const std::string& name) const {
  if (frame_.sounds != nullptr) {
    frame_.sounds->play(name);
  }
}

}  // namespace zarnick::ui
