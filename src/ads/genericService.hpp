// The shared half of every ad network reached without a network library. A direct-request adapter
// builds the network's HTTP request and a parser for its answer; this service sends the request,
// turns the parsed answer into a loaded ad (an image fetched into a file of the temporary folder),
// shows it when the manager asks, reports clicks and removes it again. A network's text ad ("popup")
// is shown as the in-game alert as soon as it arrives.
//
// This platform has no web view, so an answer that is only HTML fails ("Parse invalid"), as on any
// request whose methods hold no "webView". Image ads are drawn by the app as a button (PNG, JPEG or
// GIF); a tap opens the click address in the system browser, and only an http or https address is
// ever opened.
//
// Outside text is cleaned at this edge: header values lose their control characters, an image
// counts only from a 2xx answer whose body decodes as an image, image files are named only with
// the suffixes "gif", "png" and "jpg", and every request (the ad, its pixels, its image) has a time
// limit of its own whatever the manager's time-out is.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ads/adManager.hpp"
#include "ads/adTypes.hpp"
#include "core/config.hpp"
#include "core/plimLib.hpp"
#include "platform/atlas.hpp"
#include "platform/files.hpp"
#include "platform/http.hpp"
#include "platform/scope.hpp"
#include "platform/stage.hpp"
#include "platform/timers.hpp"

namespace zarnick::ads {

// What a network's parser makes of an answer.
struct ParsedAd {
  std::optional<std::string> clickUrl;
  std::optional<std::string> imageUrl;
  std::optional<std::string> adFormat;  // "gif", "png" or "jpg"
  std::vector<std::string> pixelUrls;
  std::optional<std::string> html;
  bool isSnippet = false;
  std::string prompt, callToAction, declineString;  // a text ad
  bool isError = false;
  std::string reason;
};

using AdParser = std::function<std::optional<ParsedAd>(const std::string& body)>;

struct GenericAdRequest {
  AdapterRequest request;  // as the manager gave it to the adapter's loadAd
  std::string serviceName;
  std::string method = "GET";
  std::string url;
  Record requestParams = Record::object();  // form-encoded onto the URL
  std::vector<std::pair<std::string, std::string>> requestHeaders;
  std::string requestBody;
  AdParser parser;
  std::string key;  // the size key; empty for an interstitial (the visible area)
};

// The `data` of an image ad's "adLoaded".
struct GenericLoadedAd {
  DisplayMethod method = DisplayMethod::Image;
  std::string imgFilename;
  std::optional<std::string> clickUrl;
  std::string key;
  int pixelWidth = 0, pixelHeight = 0;
};

// The text ad's alert: an empty title, the prompt, the decline button first and the call to action
// second; onChoice gets the button's number (1 or 2).
struct TextAdAlert {
  std::string prompt;
  std::string declineString;
  std::string callToAction;
  std::function<void(int)> onChoice;
};

struct GenericServiceServices {
  const AdManager& manager;
  platform::HttpClient& http;
  platform::Timers& timers;
  const platform::Files& files;
  platform::Stage& stage;
  const platform::Clock& clock;
  const core::ScreenGeometry& geometry;
  std::function<void(const std::string&)> openUrl;  // the system browser
  std::function<void(TextAdAlert)> showTextAd;
  std::function<void()> dismissTextAd;
  const core::Logger& log;
  // Each request's own limits (the ad, its pixels, its image), whatever the manager's time-out.
  long connectTimeoutMs = 5000;
  long timeoutMs = 10000;
};

class GenericService {
 public:
  explicit GenericService(GenericServiceServices services);
  GenericService(const GenericService&) = delete;
  GenericService& operator=(const GenericService&) = delete;

  void loadAd(GenericAdRequest request);
  // A page for an off-screen web view (wrapped into the ad page when a snippet). This platform has
  // none, so it fails as every HTML answer does ("Parse invalid").
  void loadWebView(const GenericAdRequest& request, const std::string& html, bool isSnippet);
  void displayAd(const AdapterRequest& request, const std::string& serviceName);
  void unloadAd(const std::string& adType, const std::any& data);
  void closeAd(const std::string& adType, const AdReference& reference);

  // Opens the address in the system browser when it is an http or https address.
  bool openClickUrl(const std::string& url) const;

  static constexpr std::size_t kMaxImageBytes = std::size_t{2} << 20U;

 private:
  void onResponse(const GenericAdRequest& request, const platform::HttpResponse& response);
  void fetchImage(const GenericAdRequest& request, const ParsedAd& ad);
  void report(const GenericAdRequest& request, AdStatus status, const std::string& reason = "") const;
  [[nodiscard]] std::pair<double, double> sizeOf(const std::string& key) const;
  [[nodiscard]] platform::HttpRequest limited(std::string url) const;
  template <typename... Args>
  void log(const Args&... args) const {
    s_.log.log(s_.manager.params().logPrefix, args...);
  }

  GenericServiceServices s_;
  // Requests, image downloads and click timers: none runs once the service is gone.
  platform::Scope scope_;
};

// Header values with every control character taken out (outside text must not end a header line).
[[nodiscard]] std::string headerSafe(std::string_view text);
// The pixel size of a picture file when it decodes as PNG, JPEG or GIF.
[[nodiscard]] std::optional<std::pair<int, int>> imagePixelSize(const std::filesystem::path& file);
// A one-frame atlas ("ad") over a picture file of the temporary folder.
[[nodiscard]] std::shared_ptr<const platform::Atlas> pictureAtlas(const std::filesystem::path& file,
                                                                  int width, int height);

}  // namespace zarnick::ads
