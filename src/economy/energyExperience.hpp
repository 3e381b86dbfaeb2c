// Energy: what the player spends to start a puzzle. The balance is the store item "energy"; this
// service keeps it within its maximum, refills it one period at a time up to that maximum (also the
// periods that passed while the game was closed: the next refill's due time is kept in "energy.txt"),
// answers the countdown's questions and, when the game goes to the background, schedules the notice
// that the energy is full.
//
// The numbers are read from the "energy" section of the configuration at the moment they are used.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/device.hpp"
#include "core/plimLib.hpp"
#include "core/service.hpp"
#include "platform/clock.hpp"
#include "platform/eventBus.hpp"
#include "platform/notifications.hpp"
#include "platform/runtime.hpp"
#include "platform/scope.hpp"

namespace zarnick::core {
class AppConfig;
class Settings;
class Storage;
}  // namespace zarnick::core

namespace zarnick::economy {

class Iap;

struct EnergyServices {
  Iap& iap;
  platform::Runtime& runtime;  // the per-frame refill
  platform::EventBus& bus;
  const platform::Clock& clock;
  core::Storage& storage;
  const core::AppConfig& appConfig;
  const core::Settings& settings;
  platform::LocalNotifications& notifications;
  core::DeviceInfo device;
  const core::Logger& log;
};

struct EnergyParams {
  core::LogPrefix logPrefix;
};

class EnergyExperience : public core::Service<EnergyServices, EnergyParams> {
 public:
  static constexpr const char* kFilename = "energy.txt";
  static constexpr const char* kItem = "energy";
  static constexpr const char* kUnlimitedContent = "energy_unlimited";
  static constexpr double kUnlimitedMax = 999;
  static constexpr std::int64_t kDefaultPeriodSeconds = 600;

  using Service::Service;

  [[nodiscard]] double getMaxEnergy() const;
  [[nodiscard]] bool isEnergyUnlimited() const;
  // The balance; 0 while the store layer has none.
  [[nodiscard]] double balance() const;
  [[nodiscard]] bool isFull() const { return balance() >= getMaxEnergy(); }

  // Seconds of one refill period: the configured `accrual.seconds` in whole seconds, or 600 when it
  // is missing, not a number, or 0 or less.
  [[nodiscard]] std::int64_t periodSeconds() const;
  // Units credited per period (`accrual.num`, within 0 and the unlimited maximum).
  [[nodiscard]] double unitsPerPeriod() const;
  // Units an ad pays (`rewards.ad`, 3 when missing, within 0 and the unlimited maximum).
  [[nodiscard]] double adReward() const;

  // When the next refill is due (epoch seconds); nothing while the energy is full.
  [[nodiscard]] std::optional<std::int64_t> refillTime() const { return refillTime_; }
  // Seconds until the next unit comes; nothing when none is due later than now.
  [[nodiscard]] std::optional<std::int64_t> secondsToNextUnit() const;
  // When the energy will be full, counting one unit a period; nothing when it is unlimited or full.
  [[nodiscard]] std::optional<std::int64_t> fullEnergyTime() const;

  // Brings a balance above the maximum down to it (and sets it to the maximum while unlimited).
  void clamp();
  // Stops the clock at the maximum, starts it below; saves "energy.txt" when it changes.
  void runRefillClock();
  // Credits every period due by now; run every frame.
  void refillTick();

 private:
  void start() override;
  void load();
  void save() const;
  void scheduleFullNotice();
  [[nodiscard]] std::int64_t now() const { return s_.clock.epochWholeSeconds(); }
  platform::Scope& scope() override { return scope_; }

  // A number of the configuration brought within [low, high] (fallback when missing); a value out of
  // range is logged the first time it is seen.
  [[nodiscard]] double boundedFigure(std::initializer_list<std::string_view> path, double fallback,
                                     double low, double high) const;

  std::optional<std::int64_t> refillTime_;
  mutable std::map<std::string, double> reportedBounds_;  // the last value logged, by key
  platform::Scope scope_;                                 // last member
};

}  // namespace zarnick::economy
