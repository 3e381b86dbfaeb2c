// What the pipeline reads of the game: the services below it are called directly, and the player's
// profile, which lives above it, through its face. A service left out (nullptr: not built, as in a
// test of the pipeline alone) reads as absent, and so does one before its start-up step, so the
// formatters leave those properties out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "contracts/analyticsProfile.hpp"
#include "platform/record.hpp"

namespace zarnick::puzzle {
class Progress;
}
namespace zarnick::ui {
class StoryboardManager;
}
namespace zarnick::economy {
class CoinsExperience;
class Iap;
class EnergyExperience;
}  // namespace zarnick::economy

namespace zarnick::analytics {

struct CoinsStats {
  std::int64_t numPurchased = 0;
  std::int64_t numGifted = 0;
  std::int64_t numEarned = 0;
  std::int64_t numCredited = 0;
  std::int64_t numConsumed = 0;
  std::int64_t numDebited = 0;
};

struct Sources {
  const contracts::ProfileSource* profile = nullptr;
  const ui::StoryboardManager* scenes = nullptr;  // the scene switch: the scene on view
  const puzzle::Progress* progress = nullptr;
  const economy::Iap* store = nullptr;  // balances are items ("coin", "energy")
  const economy::CoinsExperience* coins = nullptr;
  const economy::EnergyExperience* energy = nullptr;

  [[nodiscard]] Record profileRecord() const;
  [[nodiscard]] std::optional<std::string> currentSceneName() const;
  // An object of parameters added to every event; nothing when the scene set none.
  [[nodiscard]] Record sceneParams() const;
  [[nodiscard]] std::optional<std::int64_t> getScore() const;
  [[nodiscard]] std::optional<std::string> getRank() const;
  [[nodiscard]] std::optional<std::int64_t> getNumSolved() const;
  // No revenue and no balance before the store has started.
  [[nodiscard]] std::optional<double> getTotalRevenue() const;
  [[nodiscard]] std::optional<double> getItemValue(const std::string& itemID) const;
  // Absent before the coin part has started.
  [[nodiscard]] std::optional<CoinsStats> getCoinsStats() const;
  // Absent before the energy part has started.
  [[nodiscard]] std::optional<bool> isEnergyUnlimited() const;
  [[nodiscard]] std::optional<double> getMaxEnergy() const;
};

}  // namespace zarnick::analytics
