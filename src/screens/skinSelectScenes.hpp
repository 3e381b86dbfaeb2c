// Picking the colour scheme of the whole game: the colour list (`skinSelect`, from options) and the
// first-run offer (`skinSelectInitialOffer`, after the tutorial or straight from loading until the
// player has once left it). Both list the schemes by name, the active one in the header colour.
//
// A pick rebuilds the screen in the new colours at once, without a blank frame: the picking screen
// switches to the reload scene (`skinSelectReload`) with no scene events and no exit direction; its
// exit then carries its foreground elements (logo, header, buttons, names; never the background)
// to the overlay, above every scene, and takes no time. The reload scene shows a background and the
// logo in the colours still active and goes straight back with the same parameters; the picking
// screen, created again, first removes what it carried, then makes the picked scheme active, then
// builds everything in it, in one step. The colour list's rebuild skips its reveal; the offer counts
// its reloads in its entry parameters.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/appConfig.hpp"
#include "core/plimLib.hpp"
#include "core/stats.hpp"
#include "platform/display.hpp"
#include "platform/eventBus.hpp"
#include "platform/scenes.hpp"
#include "platform/widgets.hpp"
#include "ui/kit.hpp"
#include "ui/sceneNames.hpp"
#include "ui/screen.hpp"
#include "ui/skins.hpp"

namespace zarnick::screens {

struct SkinSelectServices {
  ui::Skins& skins;  // the kit's, which the kit itself only reads
  core::Stats& stats;
  const core::AppConfig& appConfig;
  platform::EventBus& bus;
  const core::Logger& logger;
  core::LogPrefix appLog;
};

// What both picking screens share: the name list, the reload and the carried elements.
class SkinPicker : public ui::Screen {
 public:
  static constexpr double kNameSize = 24;
  static constexpr double kNameGap = 10;
  static constexpr double kNamesAboveCentre = 5;

  // The name buttons of the visit on view, in the schemes' order.
  [[nodiscard]] std::vector<platform::Button*> names() const;
  // What the last reload carried over to the overlay (removed at the next create).
  [[nodiscard]] const std::vector<std::shared_ptr<platform::DisplayObject>>& carried() const {
    return carried_;
  }

 protected:
  SkinPicker(Frame frame, ui::ScreenValues values, SkinSelectServices services);

  // Removes what the last reload carried, then makes the entry's `skin` active.
  void prepare(const Record& params) override;
  // A switch with no direction is a reload: the foreground goes to the overlay and stays in place.
  void leaving(const Record& params) override;

  // One name button per scheme, left-aligned at `left` from `top`; names from `firstInRightColumn`
  // on (1-based; none: one column) start again at `top`, `columnGap` further right.
  double buildNames(platform::Group& view, double left, double top, std::optional<int> firstInRightColumn,
                    double columnGap, ui::Motion (*motion)(int i, bool reveal), bool reveal);
  // The switch to the reload scene with `params`, without scene events.
  void reload(const Record& params);
  // The options event of the scheme now active.
  void reportColors() const;
  // Called for a tapped scheme id.
  virtual void picked(const std::string& id) = 0;

  SkinSelectServices s_;

 private:
  std::vector<platform::DisplayHandle<platform::Button>> names_;
  std::vector<std::shared_ptr<platform::DisplayObject>> carried_;
};

class SkinSelectScene : public SkinPicker {
 public:
  static constexpr const char* kName = ui::scenes::skinSelect;
  static constexpr double kNamesLeftOfCentre = 60;

  SkinSelectScene(Frame frame, SkinSelectServices services);

 protected:
  void prepare(const Record& params) override;
  void build(platform::Group& view, const Record& params) override;
  void backButtonReleased() override;
  void picked(const std::string& id) override;
};

class SkinSelectInitialOfferScene : public SkinPicker {
 public:
  static constexpr const char* kName = ui::scenes::skinSelectInitialOffer;
  static constexpr double kLeftColumnLeftOfCentre = 120;
  static constexpr double kColumnGap = 130;
  static constexpr double kDoneBelowNames = 16;
  static constexpr const char* kSeen = "skinsSeen";

  SkinSelectInitialOfferScene(Frame frame, SkinSelectServices services);

  [[nodiscard]] platform::Button* doneButton() const { return done_.get(); }
  [[nodiscard]] int reloadCount() const { return reloadCount_; }

 protected:
  void prepare(const Record& params) override;
  void build(platform::Group& view, const Record& params) override;
  void picked(const std::string& id) override;

 private:
  [[nodiscard]] bool config(const char* key) const;
  void see(const std::string& id);

  platform::DisplayHandle<platform::Button> done_;
  int reloadCount_ = 0;
};

// The blank scene between a pick and the rebuild: a background and the logo in the colours still
// active, then straight back to the scene before it with the same parameters, 1 ms after it is shown.
class SkinSelectReloadScene : public platform::Scene {
 public:
  static constexpr const char* kName = ui::scenes::skinSelectReload;
  static constexpr double kBackAfterMs = 1;

  explicit SkinSelectReloadScene(ui::Kit& kit) : kit_(kit) {}
  [[nodiscard]] bool isPassThrough() const override { return true; }
  void create(platform::Group& view, const Record& params) override;
  void enter(const Record& params) override;

 private:
  ui::Kit& kit_;
  std::string back_;
  Record params_ = Record::object();
};

}  // namespace zarnick::screens
