// How energy shows: the energy button of the top bars (the balance button with "full" or
// "unlimited", the countdown to the next unit under the count, the "+" badge only while energy is
// not unlimited) and the energy offer window with its rows. What the rows do and what the texts say
// comes from EnergyOffer.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/service.hpp"
#include "economy/balanceButton.hpp"
#include "economy/energyOffer.hpp"
#include "platform/runtime.hpp"
#include "ui/kit.hpp"

namespace zarnick::economy {

class EnergyExperience;
class Iap;

struct EnergyButtonOptions {
  bool displayOnly = false;
};

// One energy button: it follows the energy (balance and countdown) for as long as it lives.
class EnergyButton {
 public:
  [[nodiscard]] const std::shared_ptr<platform::Button>& widget() const { return base_->widget(); }
  [[nodiscard]] BalanceButton& base() { return *base_; }
  // The number the count animation runs with; the label itself always shows the balance.
  [[nodiscard]] double numEnergy() const { return base_->count(); }
  [[nodiscard]] platform::Image* badge() const { return base_->badge(); }
  [[nodiscard]] platform::Image* plus() const { return base_->plus(); }
  // The countdown under the count; null when energy was unlimited when the button was built.
  [[nodiscard]] platform::Text* caption() const { return caption_.get(); }

 private:
  friend class EnergyUi;
  void onTick();
  void refreshBadge();

  class EnergyUi* ui_ = nullptr;
  bool displayOnly_ = false;
  std::unique_ptr<BalanceButton> base_;
  std::shared_ptr<platform::Text> caption_;
  std::optional<std::int64_t> captionSeconds_;  // the seconds the caption shows
  platform::Scope scope_;                       // last: the countdown ends first
};

struct EnergyUiServices {
  EnergyExperience& energy;
  EnergyOffer& offer;
  Iap& iap;
  platform::Runtime& runtime;
  ui::Kit& kit;
  ui::Sounds* sounds;
};

struct EnergyUiParams {};

class EnergyUi : public core::Service<EnergyUiServices, EnergyUiParams> {
 public:
  static constexpr double kPulseFirstMs = 500, kPulseEveryMs = 1250, kPulseMs = 1250;
  static constexpr int kPulses = 3;

  using Service::Service;

  [[nodiscard]] std::shared_ptr<EnergyButton> newButton(EnergyButtonOptions options = {});
  // Builds and shows the offer window; reason "Button" from the energy button.
  std::shared_ptr<ui::WindowObject> offerEnergyOptions(
      const std::string& reason = EnergyOffer::kButtonReason);

 private:
  friend class EnergyButton;
  // Nothing runs before a button or a window is asked for; what they start runs through scope_.
  void start() override {}
  platform::Scope& scope() override { return scope_; }

  // Every button's countdown and release, every window's countdown and pulses: none of them reaches
  // a gone EnergyUi, whatever outlives it in a view.
  platform::Scope scope_;  // last member
};

}  // namespace zarnick::economy
