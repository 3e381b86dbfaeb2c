/*
 * Gathers what is known about the player, device, progress and economy into one flat record of
 * named properties, and cuts three smaller info events out of it. baseProfile reads the live
 * modules on each call and keeps nothing; infoEvents works only on the record it is given. The
 * property names link the two: a name changed in baseProfile but not in infoEvents drops that
 * value from the events without an error.
 */
#include "app/analyticsProfile.hpp"

#include <cmath>
#include <string>

#include "analytics/mixpanelManager.hpp"
#include "app/app.hpp"
#include "core/plimLib.hpp"

namespace zarnick::app {

namespace {

// Takes the version by value because it edits its own copy: "1.4.2" becomes "142", still as text.
std::string withoutPoints(std::string version) {
  std::erase(version, '.');
  return version;
}

// Leaves the key out altogether when there is no value, so the record holds no empty entries.
// False and 0 are values and must not be confused with nothing.
void setIf(Record& out, const char* key, const Record& value) {
  if (!record::isNothing(value)) {
    out[key] = value;
  }
}

}  // namespace

Record baseProfile(App& app) {
  const Record profile = app.online().userInfoManager.get();
  const core::HistoryStats history = app.stats().getHistoryStats();
  const core::Device& device = app.device();
  Record out = Record::object();
  setIf(out, "$first_name", record::get(profile, "firstName"));
  setIf(out, "$last_name", record::get(profile, "lastName"));
  setIf(out, "$email", record::get(profile, "email"));
  setIf(out, "Gender", record::get(profile, "gender"));
  setIf(out, "Age", record::get(profile, "age"));
  setIf(out, "Facebook ID", record::get(profile, "facebookID"));
  setIf(out, "UUID", record::get(profile, "uuid"));
  out["Model"] = device.persona().model;
  out["OS"] = device.info().isiOS ? "iOS" : "Android";
  out["OS Version"] = device.osVersion();
  out["Form Factor"] = device.info().isPhone ? "Phone" : "Tablet";
  if (device.language()) {
    out["Language"] = *device.language();
  }
  out["Version"] = app.info().appVersion;
  out["Version Code"] = withoutPoints(app.info().appVersion);
  if (const std::optional<std::string> atInstall = app.stats().getVersionAtInstall()) {
    out["Version at Install"] = *atInstall;
    out["Version Code at Install"] = withoutPoints(*atInstall);
  }
  out["Test Group"] = app.testing().getGroup();
  out["# Sessions"] = history.total.numSessions;
  // Only the number of entries is reported, and both forms of the collection are accepted. An
  // empty one gives 0, while a missing or different value leaves the property out.
  if (const Record& skins = app.stats().getProperty("skinsSeen"); skins.is_object() || skins.is_array()) {
    out["# Skins Seen"] = skins.size();
  }
  // The history counts seconds: 600 of them become 10 minutes.
  out["Total Minutes"] = history.total.numSeconds / 60;
  setIf(out, "Time Spent in Tutorial", app.stats().getProperty("timeInTutorial"));
  setIf(out, "Time Spent in Tutorial Range", app.stats().getProperty("timeInTutorialRange"));
  setIf(out, "Used Help in Tutorial", app.stats().getProperty("usedHelpInTutorial"));
  // The installation date and the days since then are both taken from this one moment, so they
  // cannot disagree about the start.
  const double installed = static_cast<double>(history.total.launchTime);
  out["Installation Date"] = analytics::dateInMixpanelFormat(installed);
  out["Days Since Install"] = core::plimLib::daysBetween(installed, app.runtime().clock().epochSeconds());
  out["Has Made IAP"] = app.stats().eventDidOccur("IAP Purchase");
  // This and the next three tests ask whether a figure is known, not whether it is above zero: a
  // score of 0 is still written, an unknown one is left out.
  if (const auto score = app.progress().getScore()) {
    out["Quest Mode Score"] = *score;
  }
  if (const auto rank = app.progress().getRank()) {
    out["Quest Mode Rank"] = *rank;
  }
  if (const auto solved = app.progress().getNumSolved()) {
    out["# Puzzles Solved"] = *solved;
  }
  if (const auto coins = app.iap().getItemValue("coin")) {
    out["Coin Balance"] = *coins;
  }
  const Record coinStats = app.coinsExperience().getCoinsStats();
  // Pairs each property name with its key in the coin statistics; a counter the statistics lack is
  // skipped by setIf.
  const std::pair<const char*, const char*> counters[] = {
      {"Coins Purchased", "numPurchased"}, {"Coins Gifted", "numGifted"},
      {"Coins Earned", "numEarned"},       {"Coins Credited", "numCredited"},
      {"Coins Consumed", "numConsumed"},   {"Coins Debited", "numDebited"}};
  for (const auto& [property, key] : counters) {
    setIf(out, property, record::get(coinStats, key));
  }
  const bool unlimited = app.energyExperience().isEnergyUnlimited();
  // With unlimited energy, balance and maximum would mean nothing, so both are left out. The flag
  // below is written in either case and explains their absence.
  if (!unlimited) {
    if (const auto energy = app.iap().getItemValue("energy")) {
      out["Energy Balance"] = *energy;
    }
    out["Energy Maximum"] = app.energyExperience().getMaxEnergy();
  }
  out["Energy Unlimited"] = unlimited;
  out["Reporting Level"] = app.mixpanelManager().getReportingLevel();
  return out;
}

// Always gives three events, User, Device and Usage, even when base lacks all their fields; params
// is then an empty record.
std::vector<Record> infoEvents(const Record& base) {
  const auto event = [&base](const char* type, std::initializer_list<const char*> keys) {
    Record params = Record::object();
    for (const char* key : keys) {
      // Missing properties stay missing: under unlimited energy, base has no "Energy Balance", so
      // the Usage event has none either.
      setIf(params, key, record::get(base, key));
    }
    return Record{{"name", "info"}, {"type", type}, {"params", params}};
  };
  return {
      event("User", {"Gender", "Age"}),
      event("Device", {"Model", "OS", "OS Version", "Form Factor", "Language"}),
      event("Usage", {"# Sessions", "Total Minutes", "Days Since Install", "Has Made IAP", "Quest Mode Score",
                      "Quest Mode Rank", "# Puzzles Solved", "Coin Balance", "Energy Balance"})};
}

}  // namespace zarnick::app
