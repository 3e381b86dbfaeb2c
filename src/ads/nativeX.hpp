// The NativeX offer network: banners and rectangles the app draws itself from one featured app offer.
// It speaks the network's JSON interface directly: a session when the adapter starts, the featured
// offer for each load, the offer's icon downloaded into the temporary folder, and a click call whose
// answer is the address to open. A session call answered without a session marks the start failed,
// so the manager starts it again when it next picks the network.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ads/adManager.hpp"
#include "ads/genericService.hpp"
#include "platform/random.hpp"

namespace zarnick::ads {

// The `data` of a NativeX "adLoaded".
struct NativeXLoadedAd {
  std::string appName;
  std::string offerId;
  std::string imgFilename;
  int pixelWidth = 0, pixelHeight = 0;
};

struct NativeXServices {
  const AdManager& manager;
  platform::HttpClient& http;
  const platform::Files& files;
  platform::Stage& stage;
  platform::Random& random;
  std::function<void(const std::string&)> openUrl;
  const core::Logger& log;
  std::string endpoint;  // scheme and host of the network's interface
  long connectTimeoutMs = 5000;
  long timeoutMs = 10000;
};

class NativeX : public AdNetworkAdapter {
 public:
  explicit NativeX(NativeXServices services);

  void init() override;
  [[nodiscard]] bool startFailed() const override { return startFailed_; }
  void loadAd(const AdapterRequest& request) override;
  void displayAd(const AdapterRequest& request) override;
  void closeAd(const std::string& adType, const AdReference& reference) override;

  [[nodiscard]] const std::optional<std::string>& sessionID() const { return sessionID_; }

  static constexpr const char* kName = "NativeX";

 private:
  [[nodiscard]] platform::HttpRequest call(const std::string& path, const Record& body) const;
  void report(const AdapterRequest& request, AdStatus status, const std::string& reason = "") const;
  [[nodiscard]] Record deviceRecord() const;
  [[nodiscard]] std::string callToAction() const;
  void click(const std::string& offerId, const AdResult& clicked, const ResultCallback& callback);

  NativeXServices s_;
  std::optional<std::string> sessionID_;
  bool startFailed_ = false;
  platform::Scope scope_;
};

}  // namespace zarnick::ads
