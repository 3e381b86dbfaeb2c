// AppLeads, the network served by a script page: no HTTP request of its own, but a fragment of page
// that sets the network's options and loads its web script, handed to the generic service to load in
// an off-screen web view. The desktop has no web view, so the manager never picks it here (its
// methods are web methods only) and a page handed over fails as every HTML answer does.
#pragma once

#include <optional>
#include <string>

#include "ads/adManager.hpp"
#include "ads/genericService.hpp"

namespace zarnick::ads {

struct AppLeadsPage {
  std::string view;   // "300x50", "300x250" or "singleoffer"
  std::string appID;  // whole digits
  bool showMultiAd = false;
  std::optional<std::string> advertisingIdentifier;
  bool isiOS = true;
  std::string scriptHost;  // scheme and host of the network's web script
  std::string scheme;      // the app's own URL scheme, for the page's hooks
};

// The fragment; nothing when the app ID is not a whole number (it is written into the script as one).
[[nodiscard]] std::optional<std::string> appLeadsFragment(const AppLeadsPage& page);

class AppLeadsAdapter : public AdNetworkAdapter {
 public:
  AppLeadsAdapter(const AdManager& manager, GenericService& service, std::string scriptHost,
                  std::string scheme)
      : manager_(manager),
        service_(service),
        scriptHost_(std::move(scriptHost)),
        scheme_(std::move(scheme)) {}

  static constexpr const char* kName = "AppLeads";

  void init() override {}
  void loadAd(const AdapterRequest& request) override;
  void displayAd(const AdapterRequest& request) override { service_.displayAd(request, kName); }
  void closeAd(const std::string& adType, const AdReference& reference) override {
    service_.closeAd(adType, reference);
  }
  void unloadAd(const std::string& adType, const std::any& data) override { service_.unloadAd(adType, data); }

 private:
  const AdManager& manager_;
  GenericService& service_;
  std::string scriptHost_;
  std::string scheme_;
};

}  // namespace zarnick::ads
