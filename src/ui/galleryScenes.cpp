#include "ui/galleryScenes.hpp"

#include <cmath>

#include "ui/gallery.hpp"
#include "ui/logo.hpp"
#include "ui/sceneNames.hpp"

namespace zarnick::ui {

namespace {

using platform::Group;

// The display engine's page of every kind of object and widget.
class DisplayGalleryScene : public platform::Scene {
 public:
  explicit DisplayGalleryScene(Kit& kit) : kit_(kit) {}

  // The atlas comes from Textures at each visit, so the scene can be registered before it loads.
  void create(Group& view, const Record&) override {
    // No back route: the back key leaves the app from here, as from the main menu.
    kit_.storyboard.returnRoute() = {};
    const TextureSet* main = kit_.textures.main();
    gallery_ = std::make_unique<Gallery>(kit_.stage, main != nullptr ? main->sheet() : nullptr, &view);
  }
  void willEnter(const Record& params) override {
    visit().after(kit_.stage.runtime().timers(), 1, [this, params] { enter(params); });
  }
  void enter(const Record&) override { isActive = true; }
  void destroy(const Record&) override { gallery_.reset(); }

 private:
  Kit& kit_;
  std::unique_ptr<Gallery> gallery_;
};

// The presentation kit at work: the logo in every scheme, a rich text line with images, a window with
// scrolling content and three buttons (one opens a second window), and a banner.
class KitGalleryScene : public platform::Scene {
 public:
  explicit KitGalleryScene(Kit& kit) : kit_(kit) {}

  void create(Group& view, const Record&) override {
    kit_.storyboard.returnRoute() = {};
    const core::ScreenGeometry& g = kit_.geometry;
    items_.clear();
    auto bkg = view.insert(platform::newRect(g.W, g.H));
    bkg->x = g.C.x;
    bkg->y = g.C.y;
    bkg->fill = kit_.colors.bkg();
    const auto schemes = kit_.skins.getSkinsAsArray();
    for (std::size_t i = 0; i < schemes.size(); ++i) {
      auto logo = view.insert(newLogo(kit_.stage.fonts(), kit_.textures, kit_.skins, schemes[i]));
      logo->xScale = logo->yScale = 0.3;
      logo->x = g.C.x + (i % 2 == 0 ? -78 : 78);
      logo->y = g.UL.y + 50 + (i < 2 ? 0 : 42);
      items_.push_back(logo.get());
    }
    auto line = view.insert(kit_.graphicText.make(
        {.text = "25##{\"key\":\"coin\",\"xScale\":0.6,\"yScale\":0.6,\"widthFactor\":1}## coins and "
                 "5##{\"key\":\"energy\",\"xScale\":0.6,\"yScale\":0.6,\"yOffset\":-0.05,\"widthFactor\":0."
                 "625}## "
                 "energy a day",
         .fontSize = 18,
         .fillColor = kit_.colors.header().normal}));
    line->x = g.C.x;
    line->y = g.UL.y + 130;
    items_.push_back(line.get());
  }

  void willEnter(const Record& params) override {
    double delay = 0;
    for (platform::DisplayObject* item : items_) {
      kit_.animation.show(item, {.delay = delay});
      delay += 33;
    }
    visit().after(kit_.stage.runtime().timers(), 1, [this, params] { enter(params); });
  }

  void enter(const Record&) override {
    isActive = true;
    platform::Log& log = kit_.stage.runtime().log();
    visit().onEach(kit_.stage.runtime().bus(), "window", [&log](const Record& e) {
      log.write("kitGallery: window " + e.value("event", "") +
                (e.contains("reason") ? " " + e.value("reason", "") : ""));
    });
    openFirstWindow();
    kit_.alerts.show({.message = "a banner drops in at the top##{\"key\":\"symbol_star\",\"xScale\":0.5,"
                                 "\"yScale\":0.5,\"widthFactor\":0.8,\"color\":true}##"});
  }

  void exit(const Record& params) override {
    const double direction = params.value("direction", 1.0);
    double delay = 0;
    for (platform::DisplayObject* item : items_) {
      kit_.animation.dismiss(item, {.delay = delay, .direction = direction});
      delay += 33;
    }
    exitSceneTransitionTime = 267 + delay;
  }

 private:
  void openFirstWindow() {
    auto content = platform::newGroup();
    double y = 0;
    for (int i = 1; i <= 16; ++i) {
      auto row = content->insert(
          platform::newText(kit_.stage.fonts(), {"row " + std::to_string(i) + ": drag me, flick me",
                                                 "vadovezad", 15, 0, platform::TextAlign::center}));
      row->fill = kit_.colors.header().normal;
      row->x = 140;
      row->y = y + 12;
      y += 24;
    }
    content->insert(platform::newBoundsPoint(140, 0));
    auto window = kit_.windows.make(
        {.title = "a "
                  "window##{\"key\":\"symbol_star\",\"xScale\":0.5,\"yScale\":0.5,\"widthFactor\":1,"
                  "\"color\":true}##",
         .content = content,
         .buttons = {{.label = "close"},
                     {.label = "more",
                      .onTap =
                          [this] {
                            kit_.windows.showAlert(
                                {.title = "second window", .message = "opened from the first one"});
                            return false;
                          }},
                     {.label = "tip",
                      .onTap =
                          [this] {
                            kit_.alerts.show({.message = "tips come as banners"});
                            return false;
                          },
                      .icon = "coin",
                      .caption = "banner"}},
         .onDidClose = [this](const std::string&) { logScroll(); }});
    const core::ScreenGeometry& g = kit_.geometry;
    window->y = g.UL.y + 150 + window->windowHeight() / 2;
    first_ = window;
    kit_.windows.show(window.get());
    for (const auto& button : window->buttons()) {
      kit_.stage.runtime().log().write("kitGallery: button " + button->label() + " at " +
                                       std::to_string(std::lround(window->x + button->x)) + "," +
                                       std::to_string(std::lround(window->y + button->y)));
    }
  }
  void logScroll() {
    if (auto window = first_.lock()) {
      kit_.stage.runtime().log().write("kitGallery: the first window closed scrolled to " +
                                       std::to_string(std::lround(window->scrollView().scrollY())));
    }
  }

  Kit& kit_;
  std::vector<platform::DisplayObject*> items_;
  std::weak_ptr<WindowObject> first_;
};

}  // namespace

std::vector<std::string> galleryScenes() {
  return {kFirstScene, scenes::kitGallery};
}

void registerGalleryScenes(platform::SceneLibrary& library, Kit& kit) {
  library.registerScene(kFirstScene, std::make_shared<DisplayGalleryScene>(kit));
  library.registerScene(scenes::kitGallery, std::make_shared<KitGalleryScene>(kit));
}

}  // namespace zarnick::ui
