/*
 * Carries each application event through counting, formatting and sending. The direct call and the
 * bus subscription meet in one private method and differ only in the field that holds the class.
 * That method counts the event in the usage record, formats it for each service that is switched
 * on, lays the shared properties over the result and passes it to the client. Counting has to stay
 * first, because the formatters and the super-properties read the same statistics. The stored
 * parameters hold the switches and are looked up at every event, so a change takes effect with the
 * next one.
 */
#include "analytics/logging.hpp"

#include <cmath>
#include <exception>

#include "analytics/flurry.hpp"
#include "analytics/formatters.hpp"
#include "analytics/mixpanelManager.hpp"
#include "analytics/statisticsNames.hpp"
#include "core/stats.hpp"
#include "platform/analyticsLibrary.hpp"

namespace zarnick::analytics {

namespace {

const Record& defaults() {
  static const Record value{{"testGroup", "A"}, {"stats", false}, {"flurry", false}, {"mixpanel", false}};
  return value;
}

// An empty optional becomes a null record, which setProperty takes as a request to remove the key.
template <typename T>
Record present(const std::optional<T>& value) {
  return value ? Record(*value) : Record();
}

// "1.7.1" gives "171".
Record versionCode(const Record& version) {
  if (!version.is_string()) {
    return nullptr;
  }
  std::string code;
  // Only dots go; letters and other signs stay in the code.
  for (const char c : version.get_ref<const std::string&>()) {
    if (c != '.') {
      code += c;
    }
  }
  return code;
}

// Sets a property, or removes it when the value is absent, so an absent super-property never lets
// an event's own parameter of the same name through.
void setProperty(Record& params, std::string_view key, Record value) {
  auto& table = params.get_ref<Record::object_t&>();
  // One search serves all three cases: the position found is where the key stands or, if it is
  // missing, where it has to be inserted. `params` must already be an object, or get_ref throws;
  // both callers see to that first.
  const auto it = table.lower_bound(key);
  const bool found = it != table.end() && it->first == key;
  if (record::isNothing(value)) {
    if (found) {
      table.erase(it);
    }
  } else if (found) {
    it->second = std::move(value);
  } else {
    table.emplace_hint(it, key, std::move(value));
  }
}

// Overwrites keys of the same name. Unlike setProperty it copies null values as they are and
// removes nothing.
void overlay(Record& params, const Record& table) {
  if (table.is_object()) {
    for (auto it = table.begin(); it != table.end(); ++it) {
      params[it.key()] = *it;
    }
  }
}

}  // namespace

void Logging::setParams(const Record& params, bool reset) {
  params_ = core::plimLib::setTable(params, reset ? defaults() : params_);
}

void Logging::initialize(const Record& params) {
  setParams(params, true);
  // The handler captures `this`, so the object has to stay at one address while the subscription
  // stands.
  logEvents_ =
      s_.bus.onEach("log", [this](const Record& event) { run(record::text(event, "class"), event); });
}

void Logging::logEvent(const Record& event) {
  if (!event.is_object()) {
    return;
  }
  // The pipeline reads the sender's record as it stands; only the debug print shows the copy in
  // which `class` holds the class and `name` is "log".
  run(record::text(event, "name"), event);
}

Record Logging::withCommonParams(Record params) const {
  if (!params.is_object()) {
    params = Record::object();
  }
  params["Group"] = record::get(params_, "testGroup");
  setProperty(params, "Scene", present(s_.sources.currentSceneName()));
  // Laid on last, so a scene parameter called "Group" or "Scene" replaces the value set above, as
  // well as the event's own.
  overlay(params, s_.sources.sceneParams());
  return params;
}

Record Logging::withSuperProperties(Record params) const {
  if (!params.is_object()) {
    params = Record::object();
  }
  // Held by value for the whole method, because `age` below refers into it.
  const Record profile = s_.sources.profileRecord();
  const core::HistoryStats history = s_.stats.getHistoryStats();
  const DeviceFacts& device = s_.device;
  const double now = s_.clock.epochSeconds();

  setProperty(params, "Gender", record::get(profile, "gender"));
  const Record& age = record::get(profile, "age");
  // An age of 34.8 is sent as 34; one that is not a number removes the property.
  setProperty(params, "Age", age.is_number() ? Record(std::floor(age.get<double>())) : Record());
  setProperty(params, "Model", present(device.model));
  setProperty(params, "OS", present(device.os));
  setProperty(params, "OS Version", present(device.osVersion));
  setProperty(params, "Form Factor", device.isPhone ? "Phone" : "Tablet");
  setProperty(params, "Language", present(device.language));
  setProperty(params, "Country", present(device.country));
  const Record& version = record::get(params_, "version");
  const Record& versionAtInstall = record::get(params_, "versionAtInstall");
  setProperty(params, "Version", version);
  setProperty(params, "Version Code", versionCode(version));
  setProperty(params, "Version at Install", versionAtInstall);
  setProperty(params, "Version Code at Install", versionCode(versionAtInstall));
  setProperty(params, "Test Group", record::get(params_, "testGroup"));
  setProperty(params, "Scene", present(s_.sources.currentSceneName()));
  // The position in the sequence matters: scene parameters win over the properties set above,
  // while those set below win over the scene's.
  overlay(params, s_.sources.sceneParams());

  setProperty(params, "# Sessions", history.total.numSessions);
  const Record& skins = s_.stats.getProperty("skinsSeen");
  // Only a list or table can be counted; for any other kind the property is removed, not set to 0.
  setProperty(params, "# Skins Seen",
              skins.is_array() || skins.is_object() ? Record(core::plimLib::numItems(skins)) : Record());
  setProperty(params, "Total Minutes", history.total.numSeconds / 60);
  setProperty(params, "Time Spent in Tutorial", s_.stats.getProperty("timeInTutorial"));
  setProperty(params, "Time Spent in Tutorial Range", s_.stats.getProperty("timeInTutorialRange"));
  setProperty(params, "Used Help in Tutorial", s_.stats.getProperty("usedHelpInTutorial"));
  setProperty(params, "Session Minutes", s_.stats.getSessionStats().numSeconds / 60);
  // A launch time that is not below never() counts as no installation, and both properties that
  // depend on it are then removed.
  const bool installed = history.total.launchTime < s_.stats.never();
  const auto launchTime = static_cast<double>(history.total.launchTime);
  setProperty(params, "Installation Date", installed ? Record(dateInMixpanelFormat(launchTime)) : Record());
  setProperty(params, "Days Since Install",
              installed ? Record(core::plimLib::daysBetween(launchTime, now)) : Record());
  setProperty(params, "Has Made IAP", s_.stats.eventDidOccur("IAP Purchase"));

  const Sources& store = s_.sources;
  setProperty(params, "Total Revenue", present(store.getTotalRevenue()));
  setProperty(params, "Quest Mode Score", present(s_.sources.getScore()));
  setProperty(params, "Quest Mode Rank", present(s_.sources.getRank()));
  setProperty(params, "# Puzzles Solved", present(s_.sources.getNumSolved()));
  setProperty(params, "Coin Balance", present(store.getItemValue("coin")));
  const auto coins = s_.sources.getCoinsStats();
  // Takes a pointer to the member, so one check covers every coin property: without coin
  // statistics all of them are removed, not set to 0.
  const auto coinCount = [&coins](std::int64_t CoinsStats::*field) {
    return coins ? Record((*coins).*field) : Record();
  };
  setProperty(params, "Coins Purchased", coinCount(&CoinsStats::numPurchased));
  setProperty(params, "Coins Gifted", coinCount(&CoinsStats::numGifted));
  setProperty(params, "Coins Earned", coinCount(&CoinsStats::numEarned));
  setProperty(params, "Coins Credited", coinCount(&CoinsStats::numCredited));
  setProperty(params, "Coins Consumed", coinCount(&CoinsStats::numConsumed));
  setProperty(params, "Coins Debited", coinCount(&CoinsStats::numDebited));
  const auto unlimited = s_.sources.isEnergyUnlimited();
  // An unknown state counts as limited here, so balance and maximum are still sent, but "Energy
  // Unlimited" itself is then removed, not sent as false.
  const bool isUnlimited = unlimited.value_or(false);
  setProperty(params, "Energy Balance", isUnlimited ? Record() : present(store.getItemValue("energy")));
  setProperty(params, "Energy Unlimited", present(unlimited));
  setProperty(params, "Energy Maximum", isUnlimited ? Record() : present(s_.sources.getMaxEnergy()));
  setProperty(params, "Reporting Level", s_.mixpanelManager.getReportingLevel());
  return params;
}

void Logging::run(const std::string& cls, const Record& event) {
  try {
    if (const core::LogPrefix prefix = core::Logger::prefixOf(record::get(params_, "logPrefix"));
        prefix && !s_.log.silenced()) {
      s_.log.log(prefix, cls);
      // A social-network login carries its access token; no credential goes to the log.
      Record copy = platform::withoutSecrets(event);
      // These two replace whatever the event holds under the same names, which is why they are
      // written to the copy and not to the event.
      copy["class"] = cls;
      copy["name"] = "log";
      s_.log.print_r(copy);
    }

    // Worked out even while counting is off, since many formatters use it as the event name. The
    // counts they read then leave this event out.
    const std::optional<std::string> statsName = statisticsName(cls, event);
    if (statsName && record::truthy(params_, "stats")) {
      s_.stats.logEvent(std::string_view(*statsName));
    }
    // Refers to the live statistics and does not copy them, so what the formatters read already
    // holds the count made just above.
    const FormatContext context{s_.stats, statsName, s_.clock.epochSeconds()};

    // An event is formatted only for the services that are switched on.
    if (record::truthy(params_, "flurry")) {
      if (auto out = format(Service::Flurry, cls, event, context)) {
        // Only the parameters are moved out of the result; the name stays valid for this call.
        s_.flurry.logEvent(out->name, withCommonParams(std::move(out->params)));
      }
    }
    if (record::truthy(params_, "mixpanel")) {
      if (auto out = format(Service::Mixpanel, cls, event, context)) {
        s_.mixpanelManager.logEvent(out->name, withSuperProperties(std::move(out->params)));
        // The edits follow their event and are never sent without one, as they come with the same
        // formatted result.
        if (!out->edits.empty()) {
          s_.mixpanelManager.editProfileBatch(out->edits, out->now);
        }
      }
    }
  } catch (const std::exception& error) {
    // The sender's flow goes on whatever an event holds.
    s_.log.log(core::Logger::prefixOf(record::get(params_, "logPrefix")),
               "event not analysed:", error.what());
  }
}

}  // namespace zarnick::analytics
