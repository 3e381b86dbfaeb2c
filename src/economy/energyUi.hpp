// How energy shows: the energy button of the top bars (its count, "full" or "unlimited", the
// countdown to the next unit under it, the "+" badge) and the energy offer window with its rows.
// What the rows do and what the texts say comes from EnergyOffer.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "economy/energyOffer.hpp"
#include "platform/runtime.hpp"
#include "platform/widgets.hpp"
#include "ui/kit.hpp"
#include "ui/plimTransition.hpp"

namespace zarnick::economy {

class EnergyExperience;
class Iap;

struct EnergyButtonOptions {
  bool displayOnly = false;
};

// One energy button; the screen that shows it calls cleanup() when it leaves.
class EnergyButton {
 public:
  std::shared_ptr<platform::Button> widget;  // id "buttonEnergy" in its userData
  double buttonWidth = 0, buttonHeight = 0;
  bool isActive = false;
  std::shared_ptr<platform::Image> badge, plus;
  std::shared_ptr<platform::Text> caption;     // only when energy was not unlimited at build
  std::optional<std::int64_t> captionSeconds;  // the seconds the caption shows

  // The number the label runs with during the count animation.
  [[nodiscard]] double numEnergy() const { return numbers_.value("numEnergy"); }
  // The label's text and size for the balance now.
  [[nodiscard]] std::string labelText() const;
  [[nodiscard]] double labelSize() const;

  void cleanup();

 private:
  friend class EnergyUi;
  void onChange(const Record& event);
  void onTick();
  void refreshLabel();
  void refreshBadge();

  class EnergyUi* ui_ = nullptr;
  bool displayOnly_ = false;
  ui::TweenRecord numbers_;
  platform::Scope scope_;
};

struct EnergyUiServices {
  EnergyExperience& energy;
  EnergyOffer& offer;
  platform::Runtime& runtime;
  ui::Kit& kit;
  ui::Sounds* sounds;
};

class EnergyUi {
 public:
  static constexpr double kRowOverlap = 12;
  static constexpr double kPulseFirstMs = 500, kPulseEveryMs = 1250, kPulseMs = 1250;
  static constexpr int kPulses = 3;

  explicit EnergyUi(EnergyUiServices services) : s_(services) {}

  [[nodiscard]] std::shared_ptr<EnergyButton> newButton(EnergyButtonOptions options = {});
  // Builds and shows the offer window; reason "Button" from the energy button.
  std::shared_ptr<ui::WindowObject> offerEnergyOptions(
      const std::string& reason = EnergyOffer::kButtonReason);

 private:
  friend class EnergyButton;
  [[nodiscard]] std::shared_ptr<platform::Group> rowButton(const EnergyOfferRow& row);

  EnergyUiServices s_;
};

}  // namespace zarnick::economy
