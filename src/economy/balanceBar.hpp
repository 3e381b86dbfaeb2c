// The top bar's balance buttons for one visit of a screen: the coin button and the energy button,
// full buttons whose taps open their offer windows. One object owns both, and the visit owns it:
// when the visit ends the bar goes, the energy button first, and with it everything the buttons
// followed (balance changes, the energy countdown, a running count). Their widgets stay in the view
// until it is removed and do nothing when tapped.
#pragma once

#include <memory>

#include "economy/balanceButton.hpp"
#include "economy/coinsExperience.hpp"
#include "economy/energyUi.hpp"
#include "ui/screen.hpp"

namespace zarnick::economy {

class BalanceBar final : public ui::BalanceBar {
 public:
  BalanceBar(CoinsExperience& coins, EnergyUi& energy);

  [[nodiscard]] std::shared_ptr<platform::DisplayObject> coinButton() const override {
    return coins_->widget();
  }
  [[nodiscard]] std::shared_ptr<platform::DisplayObject> energyButton() const override {
    return energy_->widget();
  }
  [[nodiscard]] BalanceButton& coins() const { return *coins_; }
  [[nodiscard]] EnergyButton& energy() const { return *energy_; }

 private:
  std::unique_ptr<BalanceButton> coins_;
  std::shared_ptr<EnergyButton> energy_;  // after coins_: it stops first
};

// What a screen's frame calls to make the bar of each visit.
[[nodiscard]] ui::BalanceBarMaker balanceBarMaker(CoinsExperience& coins, EnergyUi& energy);

}  // namespace zarnick::economy
