// The read-through view of the active colour scheme that all drawing code uses. Every read looks the
// role up in the scheme active at that moment; Colors keeps nothing of its own, so a screen built
// after a change of scheme gets the new colours and one built before keeps what it read.
#pragma once

#include <vector>

#include "ui/skins.hpp"

namespace zarnick::ui {

class Colors {
 public:
  explicit Colors(const Skins& skins) : skins_(skins) {}

  [[nodiscard]] Color bkg() const { return active().bkg; }
  [[nodiscard]] Color loop() const { return active().loop; }
  [[nodiscard]] Color winMessage() const { return active().winMessage; }
  [[nodiscard]] const decltype(SkinData::alert)& alert() const { return active().alert; }
  [[nodiscard]] const decltype(SkinData::badge)& badge() const { return active().badge; }
  [[nodiscard]] Color progressBorder() const { return active().progressBorder; }
  [[nodiscard]] Color progressFill() const { return active().progressFill; }
  [[nodiscard]] const std::vector<CellColors>& ins() const { return active().ins; }
  [[nodiscard]] const std::vector<CellColors>& outs() const { return active().outs; }
  [[nodiscard]] const std::vector<CellColors>& any() const { return active().any; }
  [[nodiscard]] const StateColors& header() const { return active().header; }
  [[nodiscard]] const StateColors& subheader() const { return active().subheader; }
  [[nodiscard]] const decltype(SkinData::highlight)& highlight() const { return active().highlight; }
  [[nodiscard]] const decltype(SkinData::squareButton)& squareButton() const { return active().squareButton; }
  [[nodiscard]] const decltype(SkinData::navButton)& navButton() const { return active().navButton; }
  [[nodiscard]] Color windowTitleBkg() const { return active().windowTitleBkg; }
  [[nodiscard]] Color windowBorder() const { return active().windowBorder; }

  // The whole active scheme, for code that hands a scheme on (the logo, the board).
  [[nodiscard]] const SkinData& active() const { return skins_.getActiveSkinData(); }

 private:
  const Skins& skins_;
};

}  // namespace zarnick::ui
