// What the analytics pipeline reads from services above it or not built yet: the player's profile,
// the current scene, progress, the store, coins and energy. Each face answers "absent" by default, so
// a formatter that runs before a service exists (or before its start-up step) simply leaves the
// property out; the real service overrides the answers it has.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/record.hpp"

namespace zarnick::contracts {

// The player profile: a record with `gender` ("Male" or "Female"), `age` (whole years) and more;
// nothing before the profile is loaded.
class ProfileSource {
 public:
  virtual ~ProfileSource() = default;
  [[nodiscard]] virtual Record get() const { return nullptr; }
};

// The scene on view and the analytics parameters it added for its visit.
class SceneSource {
 public:
  virtual ~SceneSource() = default;
  [[nodiscard]] virtual std::optional<std::string> currentSceneName() const { return std::nullopt; }
  // An object of parameters added to every analytics event; nothing when the scene set none.
  [[nodiscard]] virtual Record sceneParams() const { return nullptr; }
};

class ProgressSource {
 public:
  virtual ~ProgressSource() = default;
  [[nodiscard]] virtual std::optional<std::int64_t> getScore() const { return std::nullopt; }
  [[nodiscard]] virtual std::optional<std::string> getRank() const { return std::nullopt; }
  [[nodiscard]] virtual std::optional<std::int64_t> getNumSolved() const { return std::nullopt; }
};

// The store layer: balances are items ("coin", "energy").
class StoreSource {
 public:
  virtual ~StoreSource() = default;
  [[nodiscard]] virtual std::optional<double> getTotalRevenue() const { return std::nullopt; }
  [[nodiscard]] virtual std::optional<double> getItemValue(std::string_view /*itemID*/) const {
    return std::nullopt;
  }
};

struct CoinsStats {
  std::int64_t numPurchased = 0;
  std::int64_t numGifted = 0;
  std::int64_t numEarned = 0;
  std::int64_t numCredited = 0;
  std::int64_t numConsumed = 0;
  std::int64_t numDebited = 0;
};

class CoinsSource {
 public:
  virtual ~CoinsSource() = default;
  [[nodiscard]] virtual std::optional<CoinsStats> getCoinsStats() const { return std::nullopt; }
};

class EnergySource {
 public:
  virtual ~EnergySource() = default;
  [[nodiscard]] virtual std::optional<bool> isEnergyUnlimited() const { return std::nullopt; }
  [[nodiscard]] virtual std::optional<double> getMaxEnergy() const { return std::nullopt; }
};

// The faces the pipeline reads, each answering "absent" until a real service is put in its place.
struct AnalyticsSources {
  // The face that answers "absent" to everything.
  template <typename Face>
  static const Face* absent() {
    static const Face none{};
    return &none;
  }

  const ProfileSource* profile = absent<ProfileSource>();
  const SceneSource* scenes = absent<SceneSource>();
  const ProgressSource* progress = absent<ProgressSource>();
  const StoreSource* store = absent<StoreSource>();
  const CoinsSource* coins = absent<CoinsSource>();
  const EnergySource* energy = absent<EnergySource>();
};

}  // namespace zarnick::contracts
