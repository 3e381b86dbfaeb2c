/*
 * Gives each balance bar its own new coin and energy buttons.
 */
#include "economy/balanceBar.hpp"

namespace zarnick::economy {

BalanceBar::BalanceBar(CoinsExperience& coins, EnergyUi& energy)
    : coins_(coins.newButton()), energy_(energy.newButton()) {}

ui::BalanceBarMaker balanceBarMaker(CoinsExperience& coins, EnergyUi& energy) {
  // Captured by reference, so both must outlive the returned maker.
  return [&coins, &energy]() -> std::unique_ptr<ui::BalanceBar> {
    return std::make_unique<BalanceBar>(coins, energy);
  };
}

}  // namespace zarnick::economy
