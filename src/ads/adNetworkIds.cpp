/*
 * Turns the build settings into what the ad networks need: one table of IDs and secrets by
 * platform and network, and the addresses to call. Settings of the wrong shape are skipped, so a
 * partial configuration gives a partial result.
 */
#include "ads/adNetworkIds.hpp"

#include "ads/nativeX.hpp"

namespace zarnick::ads {

namespace {

// Copies the text values of platform -> network -> kind into the table.
void layTexts(Record& table, const Record& from) {
  if (!from.is_object()) {
    return;
  }
  for (const auto& [platform, networks] : from.items()) {
    if (!networks.is_object()) {
      continue;
    }
    for (const auto& [network, kinds] : networks.items()) {
      if (!kinds.is_object()) {
        continue;
      }
      // The entry is reused if an earlier call made it, so two sources merge kind by kind, and a
      // later text replaces an earlier one of the same kind.
      Record& entry = table[platform][network];
      if (!entry.is_object()) {
        entry = Record::object();
      }
      for (const auto& [kind, value] : kinds.items()) {
        if (value.is_string()) {
          entry[kind] = value;
        }
      }
    }
  }
}

}  // namespace

const std::vector<std::string>& nativeXCallsToAction() {
  // Four texts three times plus one more make 13 entries, so an even draw would give each of the
  // four 3 chances in 13 and the last 1. The list is built on first use and the reference stays
  // valid.
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    for (int round = 0; round < 3; ++round) {
      for (const char* text : {"tap here to download!", "try it for free today!", "free download!",
                               "download it for free today!"}) {
        out.emplace_back(text);
      }
    }
    out.emplace_back("free app of the day!");
    return out;
  }();
  return texts;
}

Record adNetworkIdTable(const Record& buildSettings) {
  Record table = Record::object();
  layTexts(table, record::get(buildSettings, "adNetworkIds"));
  // Laid second, so a secret wins over an ID of the same kind.
  layTexts(table, record::get(buildSettings, "adNetworkSecrets"));
  for (auto& [platform, networks] : table.items()) {
    // Checked first so that no entry appears on platforms that do not configure this network. The
    // list replaces any text set under the same key.
    if (networks.contains(NativeX::kName)) {
      networks[NativeX::kName]["CallsToAction"] = nativeXCallsToAction();
    }
  }
  return table;
}

AdHosts adHostsFrom(const Record& buildSettings, const std::string& everyNetwork) {
  const Record& hosts = record::get(buildSettings, "adHosts");
  AdHosts out;
  const Record& endpoints = record::get(hosts, "endpoints");
  if (endpoints.is_object()) {
    for (const auto& [name, address] : endpoints.items()) {
      if (!address.is_string()) {
        continue;
      }
      if (name == NativeX::kName) {
        out.nativeX = address.get<std::string>();
      } else {
        out.direct.endpoints[name] = address.get<std::string>();
      }
    }
  }
  // A non-empty everyNetwork is applied last and overrides the configured addresses of these
  // networks. Endpoints under other names keep theirs.
  if (!everyNetwork.empty()) {
    for (const char* name : {"Jumptap", "Millennial", "inneractive", "tapit", "madvertise", "AppLeads"}) {
      out.direct.endpoints[name] = everyNetwork;
    }
    out.nativeX = everyNetwork;
  }
  out.direct.jumptapPublisherID = record::text(hosts, "jumptapPublisherID");
  out.direct.tapitPluginTag = record::text(hosts, "tapitPluginTag");
  return out;
}

}  // namespace zarnick::ads
