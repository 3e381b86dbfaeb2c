// A developer scene with the economy's balance buttons, for `--scene economyGallery`: the balance
// bar as the screens show it, at the top right, live on the store's balances. It logs what each
// button shows whenever that changes, the store's transaction events and the windows that open and
// close, so a scripted run can follow a purchase from the button to the balance.
#pragma once

#include <string>
#include <vector>

#include "platform/display.hpp"
#include "ui/sceneNames.hpp"
#include "ui/screen.hpp"

namespace zarnick::economy {

// The texts a display object shows, in drawing order, joined by spaces.
[[nodiscard]] std::string shownText(const platform::DisplayObject& object);

class EconomyGalleryScene : public ui::Screen {
 public:
  static constexpr const char* kName = ui::scenes::economyGallery;

  // `frame` must make the balance bar.
  explicit EconomyGalleryScene(Frame frame);

 protected:
  void build(platform::Group& view, const Record& params) override;
  void entered(const Record& params) override;

 private:
  struct Shown {
    std::string name;  // in the log lines: "coin", "energy"
    platform::DisplayHandle<> widget;
    std::string last;  // what the log said it shows
  };
  void logChanges();

  std::vector<Shown> shown_;
};

}  // namespace zarnick::economy
