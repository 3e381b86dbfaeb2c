// The two one-time screens that tell players who update from an older version what changed in the
// economy: "coinsExplanation" (the old hints became coins) and "energyExplanation" (energy arrived,
// with gifts). Both show the logo, a heading, a few lines of text and an "ok" button to the main
// menu; the back key leads to the about screen. They differ only in their AnnouncementContent.
//
// Each visit: create lays everything out with the colours of the scheme active now and sets the back
// route; willEnter plays the entry sound, pops the heading, the lines one after another and the
// button in, and enters 1 ms later (input counts from then); exit slides everything out towards the
// switch's side, the logo too when the switch asks for it, and says how long that takes.
#pragma once

#include <string>
#include <vector>

#include "core/config.hpp"
#include "platform/display.hpp"
#include "platform/scenes.hpp"
#include "platform/stage.hpp"
#include "platform/timers.hpp"
#include "platform/widgets.hpp"
#include "ui/animation.hpp"
#include "ui/graphicText.hpp"
#include "ui/logo.hpp"
#include "ui/sceneNames.hpp"
#include "ui/skins.hpp"
#include "ui/sounds.hpp"
#include "ui/storyboardManager.hpp"
#include "ui/textures.hpp"

namespace zarnick::economy {

// What sets one announcement apart from the other.
struct AnnouncementContent {
  std::string sceneName;
  std::string heading;
  bool coinsBesideHeading = false;  // a half-size coin on each side of the heading
  // One entry a line; "" is an empty line (a small space), a line starting with three blanks
  // continues the item above it.
  std::vector<std::string> body;
  bool richBody = false;  // the lines are rich-text markup (inline images)
  double bodyLeft = 0;    // the body's left edge, points left of the screen's centre
  std::string entrySound;
};

[[nodiscard]] AnnouncementContent coinsAnnouncement();
[[nodiscard]] AnnouncementContent energyAnnouncement();

class AnnouncementScene : public platform::Scene {
 public:
  static constexpr const char* kCoinsName = ui::scenes::coinsExplanation;
  static constexpr const char* kEnergyName = ui::scenes::energyExplanation;
  static constexpr const char* kOkTarget = ui::scenes::home;
  static constexpr const char* kBackTarget = "about";

  struct Services {
    platform::Stage& stage;
    platform::Timers& timers;
    const core::ScreenGeometry& geometry;
    const ui::Textures& textures;
    const ui::Skins& skins;
    ui::Sounds& sounds;
    ui::Animation& animation;
    const ui::GraphicText& graphicText;
    ui::StoryboardManager& storyboard;
  };

  AnnouncementScene(Services services, AnnouncementContent content)
      : s_(services), content_(std::move(content)) {}

  void create(platform::Group& view, const Record& params) override;
  void willEnter(const Record& params) override;
  void enter(const Record& params) override;
  void exit(const Record& params) override;

  [[nodiscard]] const AnnouncementContent& content() const { return content_; }
  // The items of the current visit; null (or empty) when the scene is not on view.
  [[nodiscard]] ui::Logo* logo() const { return logo_.get(); }
  [[nodiscard]] platform::Group* heading() const { return heading_.get(); }
  [[nodiscard]] std::vector<platform::DisplayObject*> lines() const;
  [[nodiscard]] platform::Button* button() const { return button_.get(); }

 private:
  void layOutHeading(platform::Group& view, double logoBottom);
  void layOutBody(platform::Group& view);
  void makeButton(platform::Group& view);
  void liftAboveButton();

  Services s_;
  AnnouncementContent content_;
  platform::DisplayHandle<ui::Logo> logo_;
  platform::DisplayHandle<platform::Group> heading_;
  std::vector<platform::DisplayHandle<>> lines_;
  platform::DisplayHandle<platform::Button> button_;
};

// The names of both announcements.
[[nodiscard]] std::vector<std::string> announcementScenes();
void registerAnnouncementScenes(platform::SceneLibrary& library, const AnnouncementScene::Services& services);

}  // namespace zarnick::economy
