// The two one-time screens that tell players who update from an older version what changed in the
// economy: "coinsExplanation" (the old hints became coins) and "energyExplanation" (energy arrived,
// with gifts). Both show the logo, a heading, a few lines of text and an "ok" button to the main
// menu; the back key leads to the about screen. They differ only in their AnnouncementContent.
//
// Both are screens on the frame (ui/screen.hpp): the frame gives the background, the logo and the
// back route; each visit builds the heading, the lines and the button with the colours of the scheme
// active now and plays the entry sound as they pop in (the heading, the lines one after another, the
// button last); input counts from the enter 1 ms later. On the way out everything slides towards the
// switch's side, the logo too when the switch asks for it.
#pragma once

#include <string>
#include <vector>

#include "platform/display.hpp"
#include "platform/scenes.hpp"
#include "platform/widgets.hpp"
#include "ui/logo.hpp"
#include "ui/sceneNames.hpp"
#include "ui/screen.hpp"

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

class AnnouncementScene : public ui::Screen {
 public:
  static constexpr const char* kCoinsName = ui::scenes::coinsExplanation;
  static constexpr const char* kEnergyName = ui::scenes::energyExplanation;
  static constexpr const char* kOkTarget = ui::scenes::home;
  static constexpr const char* kBackTarget = "about";

  AnnouncementScene(Frame frame, AnnouncementContent content);

  [[nodiscard]] const AnnouncementContent& content() const { return content_; }
  // The items of the current visit; null (or empty) when the scene is not on view.
  [[nodiscard]] platform::Group* heading() const { return heading_.get(); }
  [[nodiscard]] std::vector<platform::DisplayObject*> lines() const;
  [[nodiscard]] platform::Button* button() const { return button_.get(); }

 protected:
  void build(platform::Group& view, const Record& params) override;

 private:
  void layOutHeading(platform::Group& view, double logoBottom);
  void layOutBody(platform::Group& view);
  void makeButton(platform::Group& view);
  void liftAboveButton();

  AnnouncementContent content_;
  platform::DisplayHandle<platform::Group> heading_;
  std::vector<platform::DisplayHandle<>> lines_;
  platform::DisplayHandle<platform::Button> button_;
};

// The names of both announcements.
[[nodiscard]] std::vector<std::string> announcementScenes();
void registerAnnouncementScenes(platform::SceneLibrary& library, const ui::Screen::Frame& frame);

}  // namespace zarnick::economy
