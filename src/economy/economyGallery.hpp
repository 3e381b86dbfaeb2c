// A developer scene with the economy's balance buttons on one page, for `--scene economyGallery`: the
// coin button and the energy button as the top bars show them, live on the store's balances. It logs
// what each button shows whenever that changes, the store's transaction events and the windows that
// open and close, so a scripted run can follow a purchase from the button to the balance.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.hpp"
#include "platform/scenes.hpp"
#include "ui/kit.hpp"
#include "ui/sceneNames.hpp"

namespace zarnick::economy {

// One button on the page: what to show, and what to call when the page goes.
struct GalleryButton {
  std::shared_ptr<platform::DisplayObject> widget;
  std::function<void()> cleanup;
};

// A balance button (held by a unique or shared pointer) on the page: its widget, cleaned up when the
// page goes.
template <class Pointer>
[[nodiscard]] GalleryButton galleryButton(Pointer made) {
  std::shared_ptr<typename Pointer::element_type> button = std::move(made);
  return {button->widget(), [button] { button->cleanup(); }};
}

struct GalleryButtonMaker {
  std::string name;  // in the log lines: "coin", "energy"
  std::function<GalleryButton()> make;
};

// The texts a display object shows, in drawing order, joined by spaces.
[[nodiscard]] std::string shownText(const platform::DisplayObject& object);

class EconomyGalleryScene : public platform::Scene {
 public:
  static constexpr const char* kName = ui::scenes::economyGallery;

  EconomyGalleryScene(ui::Kit& kit, std::vector<GalleryButtonMaker> buttons)
      : kit_(kit), makers_(std::move(buttons)) {}

  void create(platform::Group& view, const Record& params) override;
  void willEnter(const Record& params) override;
  void enter(const Record& params) override;
  void destroy(const Record& params) override;

 private:
  struct Shown {
    std::string name;
    GalleryButton button;
    std::string last;  // what the log said it shows
  };
  void logChanges();

  ui::Kit& kit_;
  std::vector<GalleryButtonMaker> makers_;
  std::vector<Shown> shown_;
};

}  // namespace zarnick::economy
