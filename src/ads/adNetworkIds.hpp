// The ad network ID table built into the game, and the addresses of the networks the game asks over
// HTTP, both from the build settings: "adNetworkIds" (platform key -> network -> ID kind -> value),
// "adNetworkSecrets" (the same shape, for the ChartBoost signature and the PlayHaven and Kiip
// secrets, which the build keeps enciphered like every secret setting) and "adHosts" (the base
// address of each HTTP network, the Jumptap publisher and the tapit plug-in tag). NativeX's calls to
// action are the game's own texts, the same on every platform.
#pragma once

#include <string>
#include <vector>

#include "ads/directAdapters.hpp"
#include "platform/record.hpp"

namespace zarnick::ads {

// The thirteen calls to action NativeX draws from, each entry equally likely.
[[nodiscard]] const std::vector<std::string>& nativeXCallsToAction();

// The table: the ids with the secrets laid over them, and NativeX's calls to action on every platform
// that has NativeX. Values that are not text are left out.
[[nodiscard]] Record adNetworkIdTable(const Record& buildSettings);

struct AdHosts {
  DirectAdHosts direct;
  std::string nativeX;  // scheme and host of the offer network's interface; empty: none
};
// The build's addresses; a non-empty `everyNetwork` stands for every one of them.
[[nodiscard]] AdHosts adHostsFrom(const Record& buildSettings, const std::string& everyNetwork = "");

}  // namespace zarnick::ads
