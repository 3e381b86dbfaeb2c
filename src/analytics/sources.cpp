#include "analytics/sources.hpp"

#include <cmath>

#include "economy/coinsExperience.hpp"
#include "economy/energyExperience.hpp"
#include "economy/iap.hpp"
#include "puzzle/progress.hpp"
#include "ui/storyboardManager.hpp"

namespace zarnick::analytics {

std::optional<std::int64_t> ProgressReadings::getScore() const {
  return progress_.getScore();
}

std::optional<std::string> ProgressReadings::getRank() const {
  return progress_.getRank();
}

std::optional<std::int64_t> ProgressReadings::getNumSolved() const {
  return progress_.getNumSolved();
}

std::optional<std::string> SceneReadings::currentSceneName() const {
  const std::string& name = storyboard_.currentSceneName();
  return name.empty() ? std::nullopt : std::optional<std::string>(name);
}

Record SceneReadings::sceneParams() const {
  return storyboard_.getSceneParams();
}

std::optional<double> StoreReadings::getTotalRevenue() const {
  return iap_.getTotalRevenue();
}

std::optional<double> StoreReadings::getItemValue(std::string_view itemID) const {
  return iap_.getItemValue(std::string(itemID));
}

std::optional<contracts::CoinsStats> CoinsReadings::getCoinsStats() const {
  const Record totals = coins_.getCoinsStats();
  if (totals.empty()) {
    return std::nullopt;
  }
  const auto count = [&totals](const char* key) {
    return static_cast<std::int64_t>(std::llround(record::number(totals, key)));
  };
  return contracts::CoinsStats{.numPurchased = count("numPurchased"),
                               .numGifted = count("numGifted"),
                               .numEarned = count("numEarned"),
                               .numCredited = count("numCredited"),
                               .numConsumed = count("numConsumed"),
                               .numDebited = count("numDebited")};
}

std::optional<bool> EnergyReadings::isEnergyUnlimited() const {
  return energy_.isInitialized() ? std::optional<bool>(energy_.isEnergyUnlimited()) : std::nullopt;
}

std::optional<double> EnergyReadings::getMaxEnergy() const {
  return energy_.isInitialized() ? std::optional<double>(energy_.getMaxEnergy()) : std::nullopt;
}

}  // namespace zarnick::analytics
