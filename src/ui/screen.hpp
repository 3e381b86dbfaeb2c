// The frame every screen outside play stands on. A screen is made once and lives as long as the app;
// its handlers are the frame's own and run in the same order on every visit:
//   create      writes the back route, builds the visit's chrome (background, logo, back button,
//               the balance bar, header, subheader) and then the screen's own content (build);
//   will-enter  pops the chrome and the content in by their reveal delays and enters after the enter
//               delay;
//   enter       sets isActive, then runs the screen's start-of-visit step (entered);
//   exit        clears isActive and ends the visit, then runs the screen's leaving step, slides the
//               elements out by their dismiss delays and reports the exit time.
// isActive is written only there. A screen gives its values (ScreenValues), its content with a
// Motion for each element, and its entered and leaving steps; a screen that is rebuilt in place
// may also prepare each visit before its chrome (prepare), let its elements stay where they are as
// it leaves (keepInPlace) and act on its back button before the switch (backButtonReleased).
//
// Each visit has its own scope, visit(): made afresh before create and ended at exit (or at the purge
// of a visit that never left). Listeners, delayed steps and what the visit holds (keepForVisit, the
// balance bar) go with it, so nothing of a leaving screen acts once the switch away has begun; the
// display objects stay in the view, which the purge removes after the dismissal.
//
// Handlers come in two kinds, and every control says which: whileActive (the screen's own controls,
// which do nothing during the reveal and from the start of the exit) and anyTime (the exceptions a
// screen names: the balance buttons' taps, a press sound).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/display.hpp"
#include "platform/record.hpp"
#include "platform/scenes.hpp"
#include "platform/widgets.hpp"
#include "ui/kit.hpp"
#include "ui/logo.hpp"
#include "ui/sounds.hpp"

namespace zarnick::ui {

// When an element pops in and when it slides out, in ms after will-enter and after exit.
struct Motion {
  std::optional<double> reveal;   // none: shown at once
  std::optional<double> dismiss;  // none: stays where it is
};

// The chrome's common delays; a screen overrides what its description changes.
struct ChromeMotions {
  Motion logo{0, 67};  // pops in only with the entry `logo`, leaves only with the exit `logo`
  Motion back{33, 67};
  Motion energy{50, 83};
  Motion coins{67, 100};
  Motion header{83, 133};
  Motion subheader{100, std::nullopt};
};

// What one screen's description gives the frame.
struct ScreenValues {
  bool writesBackRoute = true;          // false: the route of the screen before stays in force
  std::optional<std::string> returnTo;  // none: the back key leaves the app
  Record returnToSceneParams = Record::object();
  std::string backLabel;  // the back button's label; empty: no back button
  double backLabelSize = 15;
  bool background = true;
  bool logo = false;
  bool balanceBar = false;
  std::string header;  // empty: no header
  std::string subheader;
  ChromeMotions motions;
  double enterDelayMs = 1;
  bool becomesActive = true;     // false: never active (the developer editors, whose controls are anyTime)
  double defaultDirection = -1;  // for exit parameters without a direction
  double exitTimeMs = 0;         // exitSceneTransitionTime
};

// The coin and energy buttons at the top right, made for one visit by the layer that keeps the
// balances. The visit owns the bar; when it ends, both buttons stop following the balances and
// their taps do nothing, while their widgets slide out with the rest of the view.
class BalanceBar {
 public:
  virtual ~BalanceBar() = default;
  [[nodiscard]] virtual std::shared_ptr<platform::DisplayObject> coinButton() const = 0;
  [[nodiscard]] virtual std::shared_ptr<platform::DisplayObject> energyButton() const = 0;
};
using BalanceBarMaker = std::function<std::unique_ptr<BalanceBar>()>;

class Screen : public platform::Scene {
 public:
  static constexpr double kLogoScale = 0.9;
  static constexpr double kLogoAboveCentre = 70;  // the logo's lower edge, above the centre
  static constexpr double kLogoRevealMs = 1000;
  static constexpr double kShowMs = 750;  // the pop-in of every other element
  static constexpr double kHeaderBelowLogo = 18;
  static constexpr double kHeaderSize = 24;
  static constexpr double kSubheaderSize = 15;
  static constexpr double kEdgeMargin = 6;  // the back button and the bar from the visible edges
  static constexpr double kBarGap = 8;      // between the energy and the coin button

  // What the frame draws with. `balanceBar` may be empty: no bar then, whatever the values say.
  struct Frame {
    Kit& kit;
    Sounds* sounds = nullptr;
    BalanceBarMaker balanceBar;
  };

  Screen(Frame frame, ScreenValues values) : frame_(std::move(frame)), values_(std::move(values)) {}

  void create(platform::Group& view, const Record& params) final;
  void willEnter(const Record& params) final;
  void enter(const Record& params) final;
  void exit(const Record& params) final;

  [[nodiscard]] const ScreenValues& values() const { return values_; }
  // The chrome of the visit on view; null when the screen is not on view or has no such element.
  [[nodiscard]] Logo* logo() const { return logo_.get(); }
  [[nodiscard]] platform::Button* backButton() const { return back_.get(); }
  [[nodiscard]] platform::Text* header() const { return header_.get(); }
  [[nodiscard]] platform::Text* subheader() const { return subheader_.get(); }
  // The bar of the current visit; null once the visit has ended.
  [[nodiscard]] BalanceBar* balanceBar() const { return bar_.get(); }
  // Every element under the reveal and the dismissal but the logo, chrome first, with its motion.
  struct Element {
    platform::DisplayHandle<> object;
    Motion motion;
  };
  [[nodiscard]] const std::vector<Element>& elements() const { return elements_; }

 protected:
  // The screen's content, built into the visit's view after the chrome.
  virtual void build(platform::Group& view, const Record& params) = 0;
  // Start-of-visit work, once isActive is set.
  virtual void entered(const Record& /*params*/) {}
  // What the screen does as it leaves, beyond the dismissal of its elements (the visit has ended).
  virtual void leaving(const Record& /*params*/) {}
  // Runs first at create, before the route and the chrome: what the chrome of this visit depends on
  // (the colour scheme, its motions).
  virtual void prepare(const Record& /*params*/) {}
  // The back button's release, while active, before the switch along the route (not the back key).
  virtual void backButtonReleased() {}
  // From leaving: this exit slides nothing out and takes no time (the elements were carried away).
  void keepInPlace() { keepInPlace_ = true; }
  // The chrome's motions, which prepare may change for the visit it prepares.
  ChromeMotions& chromeMotions() { return values_.motions; }
  // What scripts may tap besides the buttons among the elements (rows, puzzle buttons), each with the
  // label its "TAP:" line gives it; listed with the buttons once the reveal has settled.
  [[nodiscard]] virtual std::vector<std::pair<std::string, const platform::DisplayObject*>> scriptTargets()
      const {
    return {};
  }

  // Puts a content element under the reveal and the dismissal; elements move in the order added.
  void addElement(const std::shared_ptr<platform::DisplayObject>& object, Motion motion);
  // A route whose parameters follow the entry ones (the list of the pack just opened): build sets them
  // for the back button and the back key alike.
  void setReturnToSceneParams(Record params);
  // Build may work out the exit time from what it built.
  void setExitTime(double ms) { values_.exitTimeMs = ms; }
  // Keeps `object` until the visit ends.
  template <class T>
  T& keepForVisit(std::shared_ptr<T> object) {
    T& kept = *object;
    visit().onEnd([held = std::move(object)] {});
    return kept;
  }

  // A handler of the screen's own controls: does nothing unless the screen is active.
  template <class F>
  [[nodiscard]] auto whileActive(F fn) {
    return [this, fn = std::move(fn)](auto&&... args) {
      if (isActive) {
        fn(std::forward<decltype(args)>(args)...);
      }
    };
  }
  // A handler that acts whether or not the screen is active, for the exceptions a screen names.
  template <class F>
  [[nodiscard]] static F anyTime(F fn) {
    return fn;
  }

  [[nodiscard]] Kit& kit() const { return frame_.kit; }
  [[nodiscard]] Sounds* sounds() const { return frame_.sounds; }
  [[nodiscard]] const core::ScreenGeometry& geometry() const { return frame_.kit.geometry; }
  [[nodiscard]] platform::Timers& timers() const { return frame_.kit.stage.runtime().timers(); }
  void playSound(const std::string& name) const;

 private:
  void buildChrome(platform::Group& view, const Record& params);
  void buildBackButton(platform::Group& view);
  void buildBalanceBar(platform::Group& view);
  void buildHeaders(platform::Group& view);
  // "TAP: ID X Y W H at T ms" for each button on view (content units; script lines only).
  void listTappable() const;

  Frame frame_;
  ScreenValues values_;
  platform::DisplayHandle<Logo> logo_;
  platform::DisplayHandle<platform::Button> back_;
  platform::DisplayHandle<platform::Text> header_, subheader_;
  std::unique_ptr<BalanceBar> bar_;
  std::vector<Element> elements_;
  bool keepInPlace_ = false;
};

}  // namespace zarnick::ui
