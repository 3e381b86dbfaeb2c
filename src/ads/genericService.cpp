/*
 * Carries one ad from HTTP request to screen for a network that supplies a request and a parser.
 * loadAd sends the request and onResponse sorts the parsed answer: a text ad is shown at once, an
 * image ad goes on to fetchImage, and the rest fail with a reason. fetchImage stores the picture
 * in the temporary folder and reports Loaded with a GenericLoadedAd, which the manager must hand
 * back to displayAd. Results travel through the request's managerCallback, and requests and timers
 * run under scope_, so a late answer cannot reach a destroyed service.
 */
#include "ads/genericService.hpp"

#include <SDL_image.h>

#include <utility>

#include "ads/adDevice.hpp"
#include "platform/atlas.hpp"
#include "platform/widgets.hpp"

namespace zarnick::ads {

namespace {

bool isHttpAddress(std::string_view url) {
  return url.starts_with("http://") || url.starts_with("https://");
}

}  // namespace

// The file counts as a picture only if SDL_image can decode it, so an error page saved under a
// ".png" name gives nothing. Both ad services use this as their test that a download really is an
// image.
std::optional<std::pair<int, int>> imagePixelSize(const std::filesystem::path& file) {
  SDL_Surface* surface = IMG_Load(file.c_str());
  if (surface == nullptr) {
    return std::nullopt;
  }
  // The size must be copied out before the surface is freed, since the surface is gone after that.
  const std::pair<int, int> size{surface->w, surface->h};
  SDL_FreeSurface(surface);
  if (size.first <= 0 || size.second <= 0) {
    return std::nullopt;
  }
  return size;
}

// Describes the whole picture as one sheet holding one frame at 0,0 of the full size. The table
// carries only the bare file name, and the folder is passed separately as the base. displayAd
// finds the frame by its name "ad", while NativeX asks for it by index 1, so both must stay.
std::shared_ptr<const platform::Atlas> pictureAtlas(const std::filesystem::path& file, int width,
                                                    int height) {
  const std::string name = file.filename().string();
  const Record table{
      {"name", name},
      {"sheets", {{"1", {{"file", name}, {"width", width}, {"height", height}}}}},
      {"frames",
       Record::array(
           {{{"index", 1}, {"name", "ad"}, {"x", 0}, {"y", 0}, {"width", width}, {"height", height}}})}};
  return platform::Atlas::fromRecord(table, file.parent_path());
}

std::string headerSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
    // dropped, breaking UTF-8 text. With it, only 0x00 to 0x1f and 0x7f go: "A\r\nB" becomes "AB",
    // and a tab is lost too.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      out.push_back(c);
    }
  }
  return out;
}

// The services struct holds references to the manager, HTTP client, timers, files, stage, clock,
// geometry and logger, so these must outlive this object.
GenericService::GenericService(GenericServiceServices services) : s_(std::move(services)) {}

// Each request of this service starts here, so that none goes out without the connect and total
// time limits. Callers then add the method, body, headers or size cap they need.
platform::HttpRequest GenericService::limited(std::string url) const {
  platform::HttpRequest request;
  request.url = std::move(url);
  request.connectTimeoutMs = s_.connectTimeoutMs;
  request.timeoutMs = s_.timeoutMs;
  return request;
}

// An empty or unknown key has no table entry and falls through to the full geometry, which is how
// an interstitial gets its size.
std::pair<double, double> GenericService::sizeOf(const std::string& key) const {
  if (const auto size = getAdSize(key)) {
    return {size->width, size->height};
  }
  return {s_.geometry.W, s_.geometry.H};  // an interstitial takes the visible area
}

// Used for results that carry no ad: position, size, data and display reference keep their
// defaults. Results for a loaded or shown ad are built where they arise.
void GenericService::report(const GenericAdRequest& request, AdStatus status,
                            const std::string& reason) const {
  request.request.managerCallback({.status = status,
                                   .adType = request.request.adType,
                                   .serviceName = request.serviceName,
                                   .reason = reason,
                                   .adID = request.request.adID});
}

void GenericService::loadWebView(const GenericAdRequest& request, const std::string& /*html*/,
                                 bool /*isSnippet*/) {
  log(request.serviceName + " " + request.request.adType + " needs a web view, which this platform lacks");
  report(request, AdStatus::Failed, "Parse invalid");
}

void GenericService::loadAd(GenericAdRequest request) {
  std::string url = request.url;
  if (request.requestParams.is_object() && !request.requestParams.empty()) {
    // Joins with "&" when the address already has a query: "/ad?v=1" plus a parameter a=2 gives
    // "/ad?v=1&a=2". With no parameters the address is left as the adapter built it.
    url += (url.find('?') == std::string::npos ? "?" : "&") +
           core::plimLib::buildQueryString(request.requestParams);
  }
  platform::HttpRequest http = limited(std::move(url));
  http.method = request.method;
  http.body = request.requestBody;
  for (const auto& [name, value] : request.requestHeaders) {
    // Names and values are both cleaned, because a value such as the user agent comes from outside
    // and a line break in it would start a new header.
    http.headers.emplace_back(headerSafe(name), headerSafe(value));
  }
  // The request is moved into the callback only after http has copied what it needs from it. The
  // callback then owns it, parser included, until the answer comes.
  scope_.send(s_.http, std::move(http),
              [this, request = std::move(request)](const platform::HttpResponse& response) {
                onResponse(request, response);
              });
}

void GenericService::onResponse(const GenericAdRequest& request, const platform::HttpResponse& response) {
  if (response.isError || response.body.empty()) {
    log("Generic service received error or blank response", request.serviceName);
    report(request, AdStatus::Failed, "No fill");
    return;
  }
  // A request without a parser is treated like a parser that found nothing, and ends as "Parse
  // empty".
  const std::optional<ParsedAd> parsed = request.parser ? request.parser(response.body) : std::nullopt;
  if (!parsed) {
    log("Generic service received nil parsed data from service parser", request.serviceName);
    report(request, AdStatus::Failed, "Parse empty");
    return;
  }
  if (parsed->isError) {
    log("Generic service received error from service parser", request.serviceName);
    // The parser's own reason wins, and "Parse error" stands in when it gave none.
    report(request, AdStatus::Failed, parsed->reason.empty() ? "Parse error" : parsed->reason);
    return;
  }
  const std::string& adType = request.request.adType;
  if (adType == "popup") {
    // A text ad is shown as soon as it comes, whether it was asked to be preloaded or shown.
    const std::optional<std::string> clickUrl = parsed->clickUrl;
    // These are copied because the player may answer the alert long after this request has been
    // destroyed.
    const int adID = request.request.adID;
    const ResultCallback callback = request.request.managerCallback;
    const std::string serviceName = request.serviceName;
    // The guard ties the button handler to scope_, since the alert can outlive the service. Button
    // 2 is the call to action and counts as a click only when the ad has an address; otherwise the
    // choice is reported as Dismissed.
    s_.showTextAd({.prompt = parsed->prompt,
                   .declineString = parsed->declineString,
                   .callToAction = parsed->callToAction,
                   .onChoice = scope_.guard([this, clickUrl, adID, callback, serviceName](int button) {
                     AdResult result{.adType = "popup", .serviceName = serviceName, .adID = adID};
                     if (button == 2 && clickUrl) {
                       openClickUrl(*clickUrl);
                       result.status = AdStatus::Clicked;
                     } else {
                       result.status = AdStatus::Dismissed;
                     }
                     callback(result);
                   })});
    // A text ad never passes through Loaded. Its first result is Displayed, sent once the alert
    // has been requested, and Clicked or Dismissed follows from the button handler.
    AdResult shown{
        .status = AdStatus::Displayed, .adType = "popup", .serviceName = serviceName, .adID = adID};
    shown.reference.method = DisplayMethod::Sdk;
    callback(shown);
    return;
  }
  if (adType != "banner" && adType != "rectangle" && adType != "interstitial") {
    report(request, AdStatus::Failed, "Parse invalid");
    return;
  }
  // Comparing an empty optional with a string is false, so format also proves that adFormat is
  // set. fetchImage dereferences imageUrl and adFormat without checking and builds the file name
  // from the format, so it relies on this test.
  const bool format = parsed->adFormat == "gif" || parsed->adFormat == "png" || parsed->adFormat == "jpg";
  if (parsed->clickUrl && parsed->imageUrl && format) {
    fetchImage(request, *parsed);
    return;
  }
  // HTML would need a web view among the methods; this platform has none, and the manager takes
  // "webView" out of every request.
  log("Generic service parsed data did not have a valid clickUrl, imageUrl, adFormat, or html",
      request.serviceName);
  report(request, AdStatus::Failed, "Parse invalid");
}

void GenericService::fetchImage(const GenericAdRequest& request, const ParsedAd& ad) {
  // Pixels go out as soon as the ad is parsed, without waiting for the image. Their outcome is
  // only logged and does not change the ad's result.
  for (const std::string& pixel : ad.pixelUrls) {
    scope_.send(s_.http, limited(pixel), [this, pixel](const platform::HttpResponse& response) {
      if (response.isError || response.status < 200 || response.status >= 300) {
        log("Generic service unable to ping pixel URL", pixel);
      } else {
        log("Generic service pinged pixel URL", pixel);
      }
    });
  }
  platform::HttpRequest image = limited(*ad.imageUrl);
  // The cap is 2 << 20, or 2,097,152 bytes.
  image.maxBodyBytes = kMaxImageBytes;
  // One name per network, type and format, for instance "tapit_banner.png".
  const std::string filename = request.serviceName + "_" + request.request.adType + "." + *ad.adFormat;
  const std::optional<std::string> clickUrl = ad.clickUrl;
  scope_.send(s_.http, std::move(image),
              [this, request, filename, clickUrl](const platform::HttpResponse& response) {
                if (s_.manager.isAdClosedOrFailed(request.request.adID)) {
                  return;  // closed or timed out meanwhile: nothing more to say
                }
                // The body is written only after a 2xx answer.
                const bool ok = !response.isError && response.status >= 200 && response.status < 300 &&
                                s_.files.writeSynced(filename, response.body, platform::Dir::Temporary);
                const auto path = s_.files.pathFor(filename, platform::Dir::Temporary);
                // The ok test matters because a file of the same name may remain from an earlier
                // ad. Without it, a failed download would find that old picture and report it as
                // the new ad.
                const auto pixels = ok && path ? imagePixelSize(*path) : std::nullopt;
                if (!pixels) {
                  log("Generic service was unable to load the ad image at imageUrl", request.serviceName);
                  report(request, AdStatus::Failed, "Image failed");
                  return;
                }
                // No web view here: "image" is the method an image ad is shown by.
                AdResult loaded{.status = AdStatus::Loaded,
                                .adType = request.request.adType,
                                .serviceName = request.serviceName,
                                .adID = request.request.adID};
                loaded.reference.method = DisplayMethod::Image;
                loaded.data = GenericLoadedAd{.method = DisplayMethod::Image,
                                              .imgFilename = filename,
                                              .clickUrl = clickUrl,
                                              .key = request.key,
                                              .pixelWidth = pixels->first,
                                              .pixelHeight = pixels->second};
                request.request.managerCallback(loaded);
              });
}

void GenericService::displayAd(const AdapterRequest& request, const std::string& serviceName) {
  // The pointer form of any_cast gives null instead of throwing when the data is empty or of
  // another type, so a request without a loaded image ends as "Image failed".
  const auto* data = std::any_cast<GenericLoadedAd>(&request.data);
  AdResult result{.adType = request.adType, .serviceName = serviceName, .adID = request.adID};
  const auto path =
      data == nullptr ? std::nullopt : s_.files.pathFor(data->imgFilename, platform::Dir::Temporary);
  if (data == nullptr || !path) {
    result.status = AdStatus::Failed;
    result.reason = "Image failed";
    request.managerCallback(result);
    return;
  }
  const auto [width, height] = sizeOf(data->key);
  const platform::Point centre =
      core::plimLib::getCoordinates(request.x, request.y, width, height, request.referencePoint, "Center");
  result.x = centre.x;
  result.y = centre.y;
  result.width = width;
  result.height = height;

  // One atlas of one frame: the whole downloaded picture, drawn at the ad's size.
  const auto atlas = pictureAtlas(*path, data->pixelWidth, data->pixelHeight);
  auto group = platform::newGroup();
  // The ad goes into the group set in the manager's parameters, or into the overlay layer when
  // there is none.
  platform::Group* parent = s_.manager.params().group.get();
  (parent != nullptr ? *parent : s_.stage.overlayLayer()).insert(group);
  group->x = centre.x;
  group->y = centre.y;
  platform::ButtonOptions options;
  options.atlas = atlas;
  options.defaultFrame = "ad";
  const std::optional<std::string> clickUrl = data->clickUrl;
  const ResultCallback callback = request.managerCallback;
  // Copied before the Displayed status and the reference are set, so a click result carries the
  // ad's place and size but no display group.
  const AdResult clicked = [&] {
    AdResult r = result;
    r.status = AdStatus::Clicked;
    return r;
  }();
  options.onRelease = [this, clickUrl, callback, clicked](platform::Button&, const platform::TouchEvent&) {
    // An ad without a click address still shows, but a tap on it does nothing and reports nothing.
    if (clickUrl) {
      openClickUrl(*clickUrl);
      callback(clicked);
    }
  };
  auto button = group->insert(platform::newButton(s_.stage, std::move(options)));
  // Each axis is scaled on its own to fill the ad's size: a 640 by 100 picture shown at 320 by 50
  // gets 0.5 on both.
  button->xScale = width / data->pixelWidth;
  button->yScale = height / data->pixelHeight;
  result.status = AdStatus::Displayed;
  result.reference.method = DisplayMethod::Image;
  result.reference.displayGroup = group;
  // Reported last, when the group is complete and on the stage, because closeAd later needs the
  // reference sent here.
  request.managerCallback(result);
}

void GenericService::unloadAd(const std::string& /*adType*/, const std::any& /*data*/) {
  // An image ad holds only its file, which the next ad of the network and type overwrites.
}

void GenericService::closeAd(const std::string& adType, const AdReference& reference) {
  if (adType == "popup") {
    s_.dismissTextAd();
    return;
  }
  platform::DisplayHandle<platform::Group> group = reference.displayGroup;
  // Removal happens on a 1 ms timer, not inside this call. The handle is looked up again when the
  // timer fires, so a group that has gone in the meantime is skipped.
  scope_.after(s_.timers, 1, [group] {
    if (platform::Group* shown = group.get()) {
      shown->removeSelf();
    }
  });
}

// Both the image button and the text ad open addresses through here, which keeps other schemes
// from reaching the system browser.
bool GenericService::openClickUrl(const std::string& url) const {
  if (!isHttpAddress(url)) {
    log("Generic service refused to open a click address that is not http or https", url);
    return false;
  }
  s_.openUrl(url);
  return true;
}

}  // namespace zarnick::ads
