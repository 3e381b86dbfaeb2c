// The pattern every screen copies. A scene is made once, with a struct of the narrowest collaborators
// it needs, and lives as long as the app. Each visit:
//   - create builds the items into the view the library made for this visit, with the colours of the
//     scheme active now, and sets the back route;
//   - willEnter pops the items in and enters 1 ms later; enter sets isActive and starts the visit's
//     delayed steps;
//   - exit slides the items out towards the switch's direction and says how long that takes.
// Everything a visit starts (listeners, timers, tweens, requests) goes through visit(), so it ends
// when the view is purged, without checks in the callbacks; only input handlers test isActive, so
// nothing is pressed while the scene slides in or out. Items are held by DisplayHandle: the view
// owns them.
//
// On screen: a title, a button that counts its taps (with the click sound), and a line that counts
// the seconds since the scene was entered. The back key leads to `returnTo`.
#pragma once

#include <string>
#include <vector>

#include "platform/scenes.hpp"
#include "platform/stage.hpp"
#include "platform/timers.hpp"
#include "platform/widgets.hpp"
#include "ui/animation.hpp"
#include "ui/sceneNames.hpp"
#include "ui/skins.hpp"
#include "ui/sounds.hpp"
#include "ui/textures.hpp"

namespace zarnick::ui {

class TemplateScene : public platform::Scene {
 public:
  static constexpr const char* kName = scenes::templateScene;

  struct Services {
    platform::Stage& stage;
    platform::Timers& timers;
    platform::ReturnRoute& route;
    const Textures& textures;
    const Skins& skins;
    Sounds& sounds;
    Animation& animation;
  };

  TemplateScene(Services services, std::string returnTo) : s_(services), returnTo_(std::move(returnTo)) {}

  void create(platform::Group& view, const Record& params) override;
  void willEnter(const Record& params) override;
  void enter(const Record& params) override;
  void exit(const Record& params) override;

  [[nodiscard]] int taps() const { return taps_; }
  [[nodiscard]] int secondsShown() const { return seconds_; }
  // The button of the current visit; null when the scene is not on view.
  [[nodiscard]] platform::Button* button() const { return button_.get(); }
  // The seconds line as shown; empty when the scene is not on view.
  [[nodiscard]] std::string status() const;

 private:
  void showSeconds();

  Services s_;
  std::string returnTo_;
  platform::DisplayHandle<platform::Button> button_;
  platform::DisplayHandle<platform::Text> secondsText_;
  std::vector<platform::DisplayHandle<>> items_;  // popped in and slid out, in order
  int taps_ = 0;
  int seconds_ = 0;
};

}  // namespace zarnick::ui
