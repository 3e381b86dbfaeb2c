// The networks asked by a plain HTTP request: Jumptap, Millennial, inneractive, tapit and madvertise.
// Each builds its network's request (path, query or form keys, headers) from the network IDs, the
// device, the user agent, the IP address and the player's gender and age, and a parser for its
// answer; the generic service does the rest. The hosts are build settings.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ads/adManager.hpp"
#include "ads/genericService.hpp"

namespace zarnick::ads {

// Where each network's ad endpoint lives (scheme and host, no trailing slash), and the settings its
// requests carry.
struct DirectAdHosts {
  std::map<std::string, std::string, std::less<>> endpoints;  // network name -> base address
  std::string jumptapPublisherID;
  std::string tapitPluginTag;
};

class DirectAdapter : public AdNetworkAdapter {
 public:
  DirectAdapter(std::string name, const AdManager& manager, GenericService& service,
                const DirectAdHosts& hosts)
      : name_(std::move(name)), manager_(manager), service_(service), hosts_(hosts) {}

  void init() override {}
  void loadAd(const AdapterRequest& request) override;
  void displayAd(const AdapterRequest& request) override { service_.displayAd(request, name_); }
  void closeAd(const std::string& adType, const AdReference& reference) override {
    service_.closeAd(adType, reference);
  }
  void unloadAd(const std::string& adType, const std::any& data) override { service_.unloadAd(adType, data); }

  [[nodiscard]] const std::string& name() const { return name_; }
  // The request for an ad, or nothing when the network cannot ask (the failure already reported).
  [[nodiscard]] virtual std::optional<GenericAdRequest> build(const AdapterRequest& request) const = 0;

 protected:
  [[nodiscard]] GenericAdRequest base(const AdapterRequest& request, const std::string& path) const;
  [[nodiscard]] std::string id(const std::string& kind) const;
  // The size key of the network's ad of a type: the iPad banner is the leaderboard.
  [[nodiscard]] std::string sizeKey(const std::string& adType, const char* phoneBanner) const;
  [[nodiscard]] std::optional<std::string> genderLetter() const;
  [[nodiscard]] std::optional<std::string> genderWord() const;
  [[nodiscard]] std::optional<std::string> age() const;
  [[nodiscard]] std::string userAgent() const { return manager_.userAgent().value_or(""); }

  std::string name_;
  const AdManager& manager_;
  GenericService& service_;
  const DirectAdHosts& hosts_;
};

// The five networks, ready to be installed in the registry under their names.
[[nodiscard]] std::map<std::string, std::shared_ptr<DirectAdapter>> makeDirectAdapters(
    const AdManager& manager, GenericService& service, const DirectAdHosts& hosts);

// The parsers, by network.
[[nodiscard]] std::optional<ParsedAd> parseJumptap(const std::string& body);
[[nodiscard]] std::optional<ParsedAd> parseMillennial(const std::string& body);
[[nodiscard]] std::optional<ParsedAd> parseInneractive(const std::string& body, int width, int height);
[[nodiscard]] std::optional<ParsedAd> parseTapit(const std::string& body, const std::string& adType);
[[nodiscard]] std::optional<ParsedAd> parseMadvertise(const std::string& body);

}  // namespace zarnick::ads
