#include "economy/energyExperience.hpp"

#include <algorithm>
#include <cmath>

#include "core/appConfig.hpp"
#include "core/settings.hpp"
#include "core/storage.hpp"
#include "economy/iap.hpp"

namespace zarnick::economy {

double EnergyExperience::boundedFigure(std::initializer_list<std::string_view> path, double fallback,
                                       double low, double high) const {
  const double value = s_.appConfig.number(path, fallback);
  const double bounded = std::isnan(value) ? fallback : std::clamp(value, low, high);
  if (bounded != value) {
    std::string key;
    for (const std::string_view part : path) {
      key.append(key.empty() ? "" : ".").append(part);
    }
    const auto reported = reportedBounds_.find(key);
    if (reported == reportedBounds_.end() || reported->second != value) {
      reportedBounds_[key] = value;
      s_.log.log(params_.logPrefix, "Configuration value out of range", key, record::numberToText(value),
                 "using", record::numberToText(bounded));
    }
  }
  return bounded;
}

double EnergyExperience::getMaxEnergy() const {
  // At least 1: a maximum of 0 or less would leave the player without energy for good.
  return isEnergyUnlimited() ? kUnlimitedMax : boundedFigure({"energy", "initialMax"}, 5, 1, kUnlimitedMax);
}

double EnergyExperience::adReward() const {
  return boundedFigure({"energy", "rewards", "ad"}, 3, 0, kUnlimitedMax);
}

bool EnergyExperience::isEnergyUnlimited() const {
  return s_.iap.isContentPurchased(kUnlimitedContent);
}

double EnergyExperience::balance() const {
  return s_.iap.getItemValue(kItem).value_or(0);
}

std::int64_t EnergyExperience::periodSeconds() const {
  const double seconds = s_.appConfig.number({"energy", "accrual", "seconds"}, 0);
  // A period of 0 would credit without end; a fraction of a second counts as a whole one.
  if (!(seconds > 0) || seconds > 1e9) {
    return kDefaultPeriodSeconds;
  }
  return static_cast<std::int64_t>(std::ceil(seconds));
}

double EnergyExperience::unitsPerPeriod() const {
  return boundedFigure({"energy", "accrual", "num"}, 1, 0, kUnlimitedMax);
}

std::optional<std::int64_t> EnergyExperience::secondsToNextUnit() const {
  if (refillTime_ && *refillTime_ > now()) {
    return *refillTime_ - now();
  }
  return std::nullopt;
}

std::optional<std::int64_t> EnergyExperience::fullEnergyTime() const {
  if (isEnergyUnlimited() || !refillTime_) {
    return std::nullopt;
  }
  // Within a million units (a debt from refunds may be deep), so the count stays a sane integer.
  const double missing = std::clamp(getMaxEnergy() - balance() - 1, 0.0, 1e6);
  return *refillTime_ + periodSeconds() * static_cast<std::int64_t>(std::ceil(missing));
}

void EnergyExperience::clamp() {
  const std::optional<double> value = s_.iap.getItemValue(kItem);
  if (!value) {
    return;
  }
  const double max = getMaxEnergy();
  if (*value > max || (isEnergyUnlimited() && *value != max)) {
    s_.iap.setItemValue(kItem, max);
  }
}

void EnergyExperience::runRefillClock() {
  if (!s_.iap.getItemValue(kItem)) {
    return;
  }
  if (balance() >= getMaxEnergy()) {
    if (refillTime_) {
      refillTime_.reset();
      save();
    }
  } else if (!refillTime_) {
    refillTime_ = now() + periodSeconds();
    save();
  }
}

void EnergyExperience::refillTick() {
  if (!refillTime_) {
    return;
  }
  const std::int64_t t = now();
  const std::int64_t period = periodSeconds();
  if (*refillTime_ > t + period) {
    // Due further away than one period: the device clock was set back (or the period shortened).
    // The player waits one period at most.
    refillTime_ = t + period;
    save();
    return;
  }
  if (t < *refillTime_) {
    return;
  }
  const std::int64_t due = *refillTime_;
  const std::int64_t d = t - due;
  const std::int64_t periods = d / period + 1;
  const double credit = static_cast<double>(periods) * unitsPerPeriod();
  if (credit > 0) {
    // Its "itemChange" runs the clamp and the clock, which stop the clock at the maximum.
    s_.iap.consumeItem({.itemID = kItem, .value = -credit});
  }
  if (refillTime_) {
    refillTime_ = t + period - (d % period);
    save();
  }
}

void EnergyExperience::start() {
  load();
  scope_.onEach(s_.bus, "iap", [this](const Record& event) {
    const std::string kind = record::text(event, "event");
    // A transaction may change what the maximum is without touching the balance (unlimited energy
    // gifted or refunded), so the balance is brought in line after every one too.
    if ((kind == "itemChange" && record::text(event, "itemID") == kItem) || kind == "transaction") {
      clamp();
      runRefillClock();
    }
  });
  clamp();
  runRefillClock();
  // The tick runs even while energy is unlimited: it idles at the maximum, and a refunded unlimited
  // purchase refills again.
  scope_.add(s_.runtime.onFrame([this](const platform::FrameEvent&) { refillTick(); }));
  scope_.onEach(s_.bus, "system", [this](const Record& event) {
    if (record::text(event, "type") == "applicationSuspend") {
      scheduleFullNotice();
    }
  });
  scope_.onEach(s_.bus, "remoteConfig", [this](const Record& event) {
    if (record::text(event, "remoteConfigName") == "appConfig" &&
        record::text(event, "event") == "validate" && !record::boolean(event, "isError")) {
      clamp();
    }
  });
}

void EnergyExperience::load() {
  refillTime_.reset();
  const core::LoadResult loaded = s_.storage.load({.filename = kFilename, .secure = true});
  const Record& due = record::get(loaded.value, "refillTime");
  if (due.is_number() && std::isfinite(due.get<double>()) && std::abs(due.get<double>()) < 1e15) {
    refillTime_ = static_cast<std::int64_t>(std::floor(due.get<double>()));
  }
}

void EnergyExperience::save() const {
  Record state = Record::object();
  if (refillTime_) {
    state["refillTime"] = *refillTime_;
  }
  s_.storage.save({.filename = kFilename, .data = state, .secure = true});
}

void EnergyExperience::scheduleFullNotice() {
  if (!record::truthy(s_.settings.get("notifications"))) {
    return;
  }
  const std::optional<std::int64_t> full = fullEnergyTime();
  const Record& notice = s_.appConfig.at({"energy", "notification"});
  const std::int64_t t = now();
  if (!record::boolean(notice, "on") || !full || !(*full - t > record::number(notice, "min", 600))) {
    return;
  }
  s_.log.log(params_.logPrefix, "Scheduling energy notification for " + core::plimLib::localTimeText(*full));
  if (s_.device.isiOS && !s_.device.isSimulator) {
    s_.notifications.schedule({.delaySeconds = static_cast<double>(*full - t),
                               .fireEpochSeconds = static_cast<double>(*full),
                               .alert = record::text(notice, "prompt"),
                               .badge = s_.notifications.badgeNumber(),
                               .sound = "pop.wav"});
  }
}

}  // namespace zarnick::economy
