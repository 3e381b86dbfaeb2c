/*
 * Gives the analytics formatters one place to read game state from, asking the service behind each
 * pointer anew on every call and caching nothing. Each method checks its pointer first and answers
 * with an empty optional or an empty Record when it is null. Some also treat a service that has
 * nothing to report yet as absent, so a placeholder value is not taken for a real one.
 */
#include "analytics/sources.hpp"

#include <cmath>

#include "economy/coinsExperience.hpp"
#include "economy/energyExperience.hpp"
#include "economy/iap.hpp"
#include "puzzle/progress.hpp"
#include "ui/storyboardManager.hpp"

namespace zarnick::analytics {

namespace {
// Widens a count to 64 bits and keeps absence apart from zero: a score of 0 stays 0, an empty
// optional stays empty. The explicit optional gives both branches of the conditional one type.
template <typename T>
std::optional<std::int64_t> wide(const std::optional<T>& value) {
  return value ? std::optional<std::int64_t>(*value) : std::nullopt;
}
}  // namespace

Record Sources::profileRecord() const {
  return profile != nullptr ? profile->get() : Record();
}

std::optional<std::string> Sources::currentSceneName() const {
  // An empty name counts as no scene, so callers never receive an empty string.
  if (scenes == nullptr || scenes->currentSceneName().empty()) {
    return std::nullopt;
  }
  return scenes->currentSceneName();
}

Record Sources::sceneParams() const {
  return scenes != nullptr ? scenes->getSceneParams() : Record();
}

std::optional<std::int64_t> Sources::getScore() const {
  return progress != nullptr ? wide(progress->getScore()) : std::nullopt;
}

std::optional<std::string> Sources::getRank() const {
  return progress != nullptr ? progress->getRank() : std::nullopt;
}

std::optional<std::int64_t> Sources::getNumSolved() const {
  return progress != nullptr ? wide(progress->getNumSolved()) : std::nullopt;
}

std::optional<double> Sources::getTotalRevenue() const {
  return store != nullptr ? std::optional<double>(store->getTotalRevenue()) : std::nullopt;
}

std::optional<double> Sources::getItemValue(const std::string& itemID) const {
  return store != nullptr ? store->getItemValue(itemID) : std::nullopt;
}

std::optional<CoinsStats> Sources::getCoinsStats() const {
  if (coins == nullptr) {
    return std::nullopt;
  }
  const Record totals = coins->getCoinsStats();
  // Empty totals mean absent, not six zeros, which would read as a player who never had coins.
  if (totals.empty()) {
    return std::nullopt;
  }
  // Rounds to the nearest whole coin, since a bare cast would cut 2.9999 down to 2.
  const auto count = [&totals](const char* key) {
    return static_cast<std::int64_t>(std::llround(record::number(totals, key)));
  };
  return CoinsStats{.numPurchased = count("numPurchased"),
                    .numGifted = count("numGifted"),
                    .numEarned = count("numEarned"),
                    .numCredited = count("numCredited"),
                    .numConsumed = count("numConsumed"),
                    .numDebited = count("numDebited")};
}

std::optional<bool> Sources::isEnergyUnlimited() const {
  // The null test has to come first, as isInitialized is called through the pointer. Before
  // start-up the answer is absent, because false would claim that energy is limited.
  return energy != nullptr && energy->isInitialized() ? std::optional<bool>(energy->isEnergyUnlimited())
                                                      : std::nullopt;
}

std::optional<double> Sources::getMaxEnergy() const {
  return energy != nullptr && energy->isInitialized() ? std::optional<double>(energy->getMaxEnergy())
                                                      : std::nullopt;
}

}  // namespace zarnick::analytics
