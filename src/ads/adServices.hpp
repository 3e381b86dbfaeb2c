// The registry of every ad network the manager can use: on which platform each is usable, which ad
// types it offers, whether it can fetch an ad before showing it and by which display methods it
// shows it, and the network's adapter. The table is fixed; the platform conditions are evaluated
// once from the OS version when the registry is built. A network whose adapter is not installed is
// not in the registry as far as the manager is concerned: it is never started or picked.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ads/adTypes.hpp"

namespace zarnick::ads {

struct AdTypeOffer {
  bool canPreload = false;
  MethodSet methods;
};

struct AdNetworkEntry {
  std::string name;
  bool iOS = false;
  bool Android = false;
  std::map<std::string, AdTypeOffer, std::less<>> adTypes;
  std::shared_ptr<AdNetworkAdapter> adapter;
  bool isInitialized = false;

  [[nodiscard]] const AdTypeOffer* offer(std::string_view adType) const;
  // Usable on the platform (its iOS flag on iOS, its Android flag on Android) with an adapter.
  [[nodiscard]] bool usableOn(bool isiOS, bool isAndroid) const;
};

class AdServices {
 public:
  // The fifteen networks, their conditions read against the OS version's major number.
  explicit AdServices(int osMajorVersion);

  // Installs a network's adapter; false for a name the registry does not know.
  bool setAdapter(std::string_view name, std::shared_ptr<AdNetworkAdapter> adapter);
  [[nodiscard]] AdNetworkEntry* find(std::string_view name);
  [[nodiscard]] const AdNetworkEntry* find(std::string_view name) const;
  [[nodiscard]] std::vector<AdNetworkEntry>& entries() { return entries_; }
  [[nodiscard]] const std::vector<AdNetworkEntry>& entries() const { return entries_; }

  // The registry's fixed network names, in table order.
  [[nodiscard]] static const std::vector<std::string>& names();

 private:
  std::vector<AdNetworkEntry> entries_;
};

}  // namespace zarnick::ads
