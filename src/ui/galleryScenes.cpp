/*
 * Defines two scenes on top of Screen and registers them by name. The display scene only wraps a
 * Gallery, made anew in build at each visit. The kit scene first lays out logos and a text line in
 * build, then opens a window and a banner in entered, and logs window events, button positions and
 * the final scroll position. Both reach fonts, textures, windows and alerts through the Kit, which
 * must outlive them.
 */
#include "ui/galleryScenes.hpp"

#include <cmath>

#include "ui/gallery.hpp"
#include "ui/logo.hpp"
#include "ui/sceneNames.hpp"
#include "ui/screen.hpp"

namespace zarnick::ui {

namespace {

using platform::Group;

// The galleries set no back route: the back key leaves the app there, as from the main menu.
ScreenValues galleryValues(bool background, double exitTimeMs = 0) {
  ScreenValues values;
  values.background = background;
  values.defaultDirection = 1;
  values.exitTimeMs = exitTimeMs;
  return values;
}

// The display engine's page of every kind of object and widget.
class DisplayGalleryScene : public Screen {
 public:
  explicit DisplayGalleryScene(Kit& kit) : Screen({.kit = kit}, galleryValues(false)) {}

 protected:
  // The atlas comes from Textures at each visit, so the scene can be registered before it loads.
  void build(Group& view, const Record&) override {
    const TextureSet* main = kit().textures.main();
    // Nothing else in build holds on to the Gallery, so it is handed over for the length of the
    // visit. A null atlas is fine: the gallery then shows notes in place of images.
    keepForVisit(std::make_shared<Gallery>(kit().stage, main != nullptr ? main->sheet() : nullptr, &view));
  }
};

// The presentation kit at work: the logo in every scheme, a rich text line with images, a window with
// scrolling content and three buttons (one opens a second window), and a banner.
class KitGalleryScene : public Screen {
 public:
  static constexpr double kStepMs = 33;
  static constexpr double kDismissMs = 267;

  explicit KitGalleryScene(Kit& kit) : Screen({.kit = kit}, galleryValues(true)) {}

 protected:
  void build(Group& view, const Record&) override {
    const core::ScreenGeometry& g = geometry();
    double delay = 0;
    const auto schemes = kit().skins.getSkinsAsArray();
    for (std::size_t i = 0; i < schemes.size(); ++i) {
      auto logo = view.insert(newLogo(kit().stage.fonts(), kit().textures, kit().skins, schemes[i]));
      logo->xScale = logo->yScale = 0.3;
      // A grid of two columns and two rows: index 0 is upper left, 1 upper right, 2 lower left and
      // 3 lower right. It has room for four; a fifth would land on the third.
      logo->x = g.C.x + (i % 2 == 0 ? -78 : 78);
      logo->y = g.UL.y + 50 + (i < 2 ? 0 : 42);
      addElement(logo, {delay, delay});
      delay += kStepMs;
    }
    auto line = view.insert(kit().graphicText.make(
        {.text = "25##{\"key\":\"coin\",\"xScale\":0.6,\"yScale\":0.6,\"widthFactor\":1}## coins and "
                 "5##{\"key\":\"energy\",\"xScale\":0.6,\"yScale\":0.6,\"yOffset\":-0.05,\"widthFactor\":0."
                 "625}## "
                 "energy a day",
         .fontSize = 18,
         .fillColor = kit().colors.header().normal}));
    line->x = g.C.x;
    line->y = g.UL.y + 130;
    addElement(line, {delay, delay});
    delay += kStepMs;
    // Set last, because the number of schemes decides the total delay. Four schemes give 165 after
    // the line's step, so 432 in all.
    setExitTime(kDismissMs + delay);
  }

  void entered(const Record&) override {
    platform::Log& log = kit().stage.runtime().log();
    // Subscribed before the first window is made, so that events from its opening are logged too.
    visit().onEach(kit().stage.runtime().bus(), "window", [&log](const Record& e) {
      log.write("kitGallery: window " + e.value("event", "") +
                (e.contains("reason") ? " " + e.value("reason", "") : ""));
    });
    openFirstWindow();
    kit().alerts.show({.message = "a banner drops in at the top##{\"key\":\"symbol_star\",\"xScale\":0.5,"
                                  "\"yScale\":0.5,\"widthFactor\":0.8,\"color\":true}##"});
  }

 private:
  void openFirstWindow() {
    auto content = platform::newGroup();
    double y = 0;
    for (int i = 1; i <= 16; ++i) {
      auto row = content->insert(
          platform::newText(kit().stage.fonts(), {"row " + std::to_string(i) + ": drag me, flick me",
                                                  "vadovezad", 15, 0, platform::TextAlign::center}));
      row->fill = kit().colors.header().normal;
      row->x = 140;
      // Rows are centred in slots 24 high, so the first sits at 12 and the sixteenth at 372.
      row->y = y + 12;
      y += 24;
    }
    // Stretches the content's bounds up to y 0, since the first text is centred at 12 and need not
    // reach the top of its slot.
    content->insert(platform::newBoundsPoint(140, 0));
    auto window = kit().windows.make(
        {.title = "a "
                  "window##{\"key\":\"symbol_star\",\"xScale\":0.5,\"yScale\":0.5,\"widthFactor\":1,"
                  "\"color\":true}##",
         .content = content,
         .buttons = {{.label = "close"},
                     {.label = "more",
                      .onTap =
                          [this] {
                            kit().windows.showAlert(
                                {.title = "second window", .message = "opened from the first one"});
                            return false;
                          }},
                     {.label = "tip",
                      .onTap =
                          [this] {
                            kit().alerts.show({.message = "tips come as banners"});
                            return false;
                          },
                      .icon = "coin",
                      .caption = "banner"}},
         .onDidClose = [this](const std::string&) { logScroll(); }});
    const core::ScreenGeometry& g = kit().geometry;
    // The height is known only once the window is made. Adding half of it puts the top edge 150
    // below the screen's top, under the text line at 130; a window 300 high gets its centre at
    // 300.
    window->y = g.UL.y + 150 + window->windowHeight() / 2;
    // Stored before the window is shown, so that logScroll can find it whenever the close callback
    // runs.
    first_ = window;
    kit().windows.show(window.get());
    for (const auto& button : window->buttons()) {
      kit().stage.runtime().log().write("kitGallery: button " + button->label() + " at " +
                                        std::to_string(std::lround(window->x + button->x)) + "," +
                                        std::to_string(std::lround(window->y + button->y)));
    }
  }
  // Runs from the window's close callback. The weak pointer does not prolong the window's life,
  // and if it is already gone nothing is logged.
  void logScroll() {
    if (auto window = first_.lock()) {
      kit().stage.runtime().log().write("kitGallery: the first window closed scrolled to " +
                                        std::to_string(std::lround(window->scrollView().scrollY())));
    }
  }

  std::weak_ptr<WindowObject> first_;
};

}  // namespace

// Written out by hand, so a scene added to registerGalleryScenes has to be added here too.
std::vector<std::string> galleryScenes() {
  return {kFirstScene, scenes::kitGallery};
}

void registerGalleryScenes(platform::SceneLibrary& library, Kit& kit) {
  library.registerScene(kFirstScene, std::make_shared<DisplayGalleryScene>(kit));
  library.registerScene(scenes::kitGallery, std::make_shared<KitGalleryScene>(kit));
}

}  // namespace zarnick::ui
