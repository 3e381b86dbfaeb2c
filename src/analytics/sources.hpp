// The services the pipeline reads that exist already, seen through the faces it reads them by.
#pragma once

#include "contracts/analyticsSources.hpp"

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

// The player's progress: score, rank and puzzles solved (absent before its start-up step).
class ProgressReadings final : public contracts::ProgressSource {
 public:
  explicit ProgressReadings(const puzzle::Progress& progress) : progress_(progress) {}
  [[nodiscard]] std::optional<std::int64_t> getScore() const override;
  [[nodiscard]] std::optional<std::string> getRank() const override;
  [[nodiscard]] std::optional<std::int64_t> getNumSolved() const override;

 private:
  const puzzle::Progress& progress_;
};

// The scene on view and its analytics parameters, from the scene switch.
class SceneReadings final : public contracts::SceneSource {
 public:
  explicit SceneReadings(const ui::StoryboardManager& storyboard) : storyboard_(storyboard) {}
  [[nodiscard]] std::optional<std::string> currentSceneName() const override;
  [[nodiscard]] Record sceneParams() const override;

 private:
  const ui::StoryboardManager& storyboard_;
};

// The store layer's revenue total and balances (no balance before the store has started).
class StoreReadings final : public contracts::StoreSource {
 public:
  explicit StoreReadings(const economy::Iap& iap) : iap_(iap) {}
  [[nodiscard]] std::optional<double> getTotalRevenue() const override;
  [[nodiscard]] std::optional<double> getItemValue(std::string_view itemID) const override;

 private:
  const economy::Iap& iap_;
};

// The coin totals (absent before the coin part has started).
class CoinsReadings final : public contracts::CoinsSource {
 public:
  explicit CoinsReadings(const economy::CoinsExperience& coins) : coins_(coins) {}
  [[nodiscard]] std::optional<contracts::CoinsStats> getCoinsStats() const override;

 private:
  const economy::CoinsExperience& coins_;
};

// Whether energy is unlimited and its maximum (absent before the energy part has started).
class EnergyReadings final : public contracts::EnergySource {
 public:
  explicit EnergyReadings(const economy::EnergyExperience& energy) : energy_(energy) {}
  [[nodiscard]] std::optional<bool> isEnergyUnlimited() const override;
  [[nodiscard]] std::optional<double> getMaxEnergy() const override;

 private:
  const economy::EnergyExperience& energy_;
};

}  // namespace zarnick::analytics
