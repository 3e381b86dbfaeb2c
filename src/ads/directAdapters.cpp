/*
 * Asks five ad networks for ads over HTTP and reads their answers. DirectAdapter::loadAd calls the
 * network's build, which starts from base, adds what that network wants to know about the app,
 * device and user, and sets a parser and a size key; the finished request goes to the generic
 * service. The parsers turn an answer body into a ParsedAd: Jumptap, Millennial and inneractive
 * bodies are searched as plain HTML text, tapit and madvertise bodies are decoded as records. The
 * network's name ties this together, since it selects the endpoint and the IDs and labels the
 * request.
 */
#include "ads/directAdapters.hpp"

#include <algorithm>
#include <utility>

#include "platform/digest.hpp"

namespace zarnick::ads {

namespace {

// A URL as it stands in markup: entities decoded, blanks trimmed.
std::string cleanUrl(const std::string& raw) {
  // If decoding gives nothing, the raw text is used, so a URL is not lost over a bad entity.
  const std::string decoded = core::plimLib::htmlDecode(Record(raw)).value_or(raw);
  return core::plimLib::trim(std::string_view(decoded));
}

// The quoted value of an attribute starting at `from` (after its name): blanks, "=", blanks, then a
// value in double or single quotes. Nothing when the text there is not so.
std::optional<std::string> quotedValue(const std::string& text, std::size_t from,
                                       std::size_t* end = nullptr) {
  // For href="x" with from at 4, just past the name, the "=" is at 4 and the quotes at 5 and 7,
  // which gives x and sets *end to 8.
  std::size_t i = from;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) {
    ++i;
  }
  if (i >= text.size() || text[i] != '=') {
    return std::nullopt;
  }
  ++i;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) {
    ++i;
  }
  if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) {
    return std::nullopt;
  }
  const char quote = text[i];
  // The closing quote must be of the same kind as the opening one, so an apostrophe inside double
  // quotes stays part of the value.
  const std::size_t close = text.find(quote, i + 1);
  if (close == std::string::npos) {
    return std::nullopt;
  }
  if (end != nullptr) {
    *end = close + 1;
  }
  return text.substr(i + 1, close - i - 1);
}

// An href without a quoted value is passed over and the search goes on with the next one. The
// search is case-sensitive, and an empty quoted value still counts as found.
std::optional<std::string> firstHref(const std::string& html) {
  for (std::size_t at = html.find("href"); at != std::string::npos; at = html.find("href", at + 4)) {
    if (auto value = quotedValue(html, at + 4)) {
      return cleanUrl(*value);
    }
  }
  return std::nullopt;
}

// Every quoted src value that follows the letters "img" (within that tag), in order.
std::vector<std::string> imageSources(const std::string& html) {
  std::vector<std::string> sources;
  for (std::size_t at = html.find("img"); at != std::string::npos; at = html.find("img", at + 3)) {
    // When no ">" follows, tagEnd is npos and the search for src runs to the end of the text.
    const std::size_t tagEnd = html.find('>', at);
    for (std::size_t src = html.find("src", at + 3); src != std::string::npos && src < tagEnd;
         src = html.find("src", src + 3)) {
      std::size_t end = 0;
      // A "src" with no quoted value right after it does not end the search: in srcset="..." the
      // text after "src" is "set", so the next "src" in the tag is tried. The first one that fits
      // is taken, giving at most one source per "img".
      if (auto value = quotedValue(html, src + 3, &end)) {
        sources.push_back(cleanUrl(*value));
        break;
      }
    }
  }
  return sources;
}

// The shared start for answers that are HTML: the whole body is kept, and it counts as a snippet
// unless it contains a closing html tag.
ParsedAd htmlAd(const std::string& body) {
  ParsedAd ad;
  ad.html = body;
  ad.isSnippet = body.find("</html>") == std::string::npos;
  ad.clickUrl = firstHref(body);
  return ad;
}

// A value that is not text counts as absent, while an empty text is returned as it is.
std::optional<std::string> textOf(const Record& object, std::string_view key) {
  const Record& value = record::get(object, key);
  if (value.is_string()) {
    return value.get<std::string>();
  }
  return std::nullopt;
}

class Jumptap : public DirectAdapter {
 public:
  using DirectAdapter::DirectAdapter;
  std::optional<GenericAdRequest> build(const AdapterRequest& request) const override {
    GenericAdRequest r = base(request, "/a/ads");
    r.requestHeaders = {{"User-Agent", userAgent()}};
    r.requestParams["pub"] = hosts_.jumptapPublisherID;
    r.requestParams["a"] = "notallowed";
    r.requestParams["site"] = id("AppID");
    r.requestParams["spot"] = id(request.adType);
    const AdDevice& device = manager_.device();
    const auto identifier = device.getAdvertisingIdentifier();
    // On iOS without an advertising identifier no identifier is sent at all. Android falls back to
    // the SHA-1 of the device identifier, under a different parameter name.
    if (device.isiOS && identifier) {
      r.requestParams["idfa"] = *identifier;
      r.requestParams["idflag"] = device.trackingEnabled ? "Y" : "N";
    } else if (device.isAndroid) {
      if (identifier) {
        r.requestParams["aaid"] = *identifier;
      } else {
        r.requestParams["hid_sha1"] = platform::sha1Hex(device.deviceIdentifier);
      }
    }
    if (auto g = genderLetter()) {
      r.requestParams["mt-gender"] = *g;
    }
    if (auto a = age()) {
      r.requestParams["mt-age"] = *a;
    }
    r.parser = parseJumptap;
    r.key = sizeKey(request.adType, "320x50");
    return r;
  }
};

class Millennial : public DirectAdapter {
 public:
  using DirectAdapter::DirectAdapter;
  std::optional<GenericAdRequest> build(const AdapterRequest& request) const override {
    // The address goes into the request as uip and is dereferenced below, so the request cannot be
    // built without it. The failure is reported here because loadAd stays silent when build
    // returns nothing.
    if (!manager_.ipAddress()) {
      request.managerCallback({.status = AdStatus::Failed,
                               .adType = request.adType,
                               .serviceName = name_,
                               .reason = "Missing IP Address",
                               .adID = request.adID});
      return std::nullopt;
    }
    GenericAdRequest r = base(request, "/getAd.php5");
    r.requestHeaders = {{"User-Agent", userAgent()}};
    r.requestParams["ua"] = userAgent();
    r.requestParams["uip"] = *manager_.ipAddress();
    if (auto g = genderWord()) {
      r.requestParams["gender"] = *g;
    }
    if (auto a = age()) {
      r.requestParams["age"] = *a;
    }
    r.requestParams["apid"] = id(request.adType);
    const AdDevice& device = manager_.device();
    const auto identifier = device.getAdvertisingIdentifier();
    if (device.isiOS && identifier) {
      // The value joins both digests of the same identifier: "mmh_", 32 hex digits of MD5, "_" and
      // 40 of SHA-1, 77 characters in all.
      r.requestParams["haid"] = "mmh_" + platform::md5Hex(*identifier) + "_" + platform::sha1Hex(*identifier);
    } else if (device.isAndroid) {
      if (identifier) {
        r.requestParams["aaid"] = *identifier;
      } else {
        r.requestParams["mmid"] = "mmh_" + platform::md5Hex(device.deviceIdentifier) + "_" +
                                  platform::sha1Hex(device.deviceIdentifier);
      }
    }
    r.parser = parseMillennial;
    r.key = sizeKey(request.adType, "320x50");
    return r;
  }
};

class Inneractive : public DirectAdapter {
 public:
  using DirectAdapter::DirectAdapter;
  std::optional<GenericAdRequest> build(const AdapterRequest& request) const override {
    GenericAdRequest r = base(request, "/simpleM2M/clientRequestEnhancedHtmlAd");
    r.requestHeaders = {{"Content-Type", "application/json"}};
    r.requestParams["aid"] = id("AppID");
    r.requestParams["v"] = "Sm2m-2.0.1";
    const AdDevice& device = manager_.device();
    const auto identifier = device.getAdvertisingIdentifier();
    if (device.isiOS && identifier) {
      r.requestParams["idfa"] = *identifier;
    } else if (device.isAndroid) {
      // The identifier goes out as it is when there is one; only the fallback to the device
      // identifier is hashed, here with MD5.
      if (identifier) {
        r.requestParams["aaid"] = *identifier;
      } else {
        r.requestParams["amd"] = platform::md5Hex(device.deviceIdentifier);
      }
    }
    if (auto g = genderLetter()) {
      r.requestParams["g"] = *g;
    }
    if (auto a = age()) {
      r.requestParams["a"] = *a;
    }
    r.requestParams["f"] = "20";
    r.requestParams["fs"] = "True";
    r.key = sizeKey(request.adType, "320x50");
    // The size follows from the key just set, so the two agree: a phone banner asks for 320 by 50,
    // a rectangle for 300 by 250. A key with no known size falls back to 320 by 50.
    const AdSize size = getAdSize(r.key).value_or(AdSize{320, 50});
    const int width = static_cast<int>(size.width);
    const int height = static_cast<int>(size.height);
    r.requestParams["rw"] = width;
    r.requestParams["rh"] = height;
    // The parser holds its own copies of width and height, because it may run after build has
    // returned. It checks the answer against the same numbers that were requested.
    r.parser = [width, height](const std::string& body) { return parseInneractive(body, width, height); };
    return r;
  }
};

class Tapit : public DirectAdapter {
 public:
  using DirectAdapter::DirectAdapter;
  std::optional<GenericAdRequest> build(const AdapterRequest& request) const override {
    GenericAdRequest r = base(request, "/adrequest.php");
    r.requestParams["ua"] = userAgent();
    r.requestParams["format"] = "json";
    r.requestParams["connection_speed"] = 1;
    r.requestParams["plugin"] = hosts_.tapitPluginTag;
    r.requestParams["zone"] = id(request.adType);
    const AdDevice& device = manager_.device();
    const auto identifier = device.getAdvertisingIdentifier();
    if (device.isiOS && identifier) {
      r.requestParams["idfa"] = *identifier;
    } else if (device.isAndroid) {
      if (identifier) {
        r.requestParams["adid"] = *identifier;
      } else {
        r.requestParams["android_id"] = device.deviceIdentifier;
      }
    }
    // Copied so that the parser does not depend on the request reference, which may be gone when
    // the answer arrives. The type decides which fields parseTapit reads.
    const std::string adType = request.adType;
    r.parser = [adType](const std::string& body) { return parseTapit(body, adType); };
    // A popup is made of texts and has no size, hence the empty key.
    r.key = adType == "popup" ? "" : sizeKey(request.adType, "320x50");
    return r;
  }
};

class Madvertise : public DirectAdapter {
 public:
  using DirectAdapter::DirectAdapter;
  std::optional<GenericAdRequest> build(const AdapterRequest& request) const override {
    // The app ID is part of the path here, not a parameter, and the remaining values travel in the
    // POST body.
    GenericAdRequest r = base(request, "/site/" + id("AppID"));
    r.method = "POST";
    r.requestHeaders = {{"Accept", "application/json"},
                        {"Content-Type", "application/x-www-form-urlencoded"}};
    // The banner type sent to the network has to match the size key set below: "leaderboard" goes
    // with 728x90 on iPad, "mma" with 300x50 elsewhere, and "medium_rectangle" with 300x250 on
    // both.
    const bool iPad = manager_.device().platformKey == "iPad";
    const std::string bannerType = request.adType == "rectangle" ? "medium_rectangle"
                                   : iPad                        ? "leaderboard"
                                                                 : "mma";
    // Written as a query string because the Content-Type above announces a form body.
    r.requestBody = core::plimLib::buildQueryString(Record{{"ua", userAgent()},
                                                           {"requester", "madvertise_api"},
                                                           {"version", "api_2.1"},
                                                           {"country", manager_.device().country},
                                                           {"debug", "true"},
                                                           {"must_have_banner", "true"},
                                                           {"banner_type", bannerType}});
    r.parser = parseMadvertise;
    r.key = sizeKey(request.adType, "300x50");
    return r;
  }
};

}  // namespace

// The steps common to the five networks; the subclasses supply only build. When build returns
// nothing the service is not called, so build must already have reported the failure through the
// request's callback.
void DirectAdapter::loadAd(const AdapterRequest& request) {
  if (std::optional<GenericAdRequest> built = build(request)) {
    service_.loadAd(std::move(*built));
  }
}

// Copies the whole request, callback included, so the result does not depend on the caller's
// object. A network with no configured endpoint gets a URL that is only the path, such as
// "/a/ads".
GenericAdRequest DirectAdapter::base(const AdapterRequest& request, const std::string& path) const {
  GenericAdRequest r;
  r.request = request;
  r.serviceName = name_;
  const auto endpoint = hosts_.endpoints.find(name_);
  r.url = (endpoint == hosts_.endpoints.end() ? std::string() : endpoint->second) + path;
  return r;
}

// The kind is either a fixed word such as "AppID" or the ad type itself, for networks that give
// each placement its own ID. Text is returned unchanged, and other values go through toText.
std::string DirectAdapter::id(const std::string& kind) const {
  const Record& value = manager_.adConfig().getID(manager_.device().platformKey, name_, kind);
  return value.is_string() ? value.get<std::string>() : record::toText(value);
}

// Only the platform key "iPad" gets the wide banner; the others get phoneBanner, which the caller
// chooses because madvertise uses 300x50 where the rest use 320x50. Types other than banner and
// rectangle have no size and give an empty key.
std::string DirectAdapter::sizeKey(const std::string& adType, const char* phoneBanner) const {
  if (adType == "rectangle") {
    return "300x250";
  }
  if (adType == "banner") {
    return manager_.device().platformKey == "iPad" ? "728x90" : phoneBanner;
  }
  return "";
}

// Only these two exact words pass; with other values the builders leave the parameter out.
std::optional<std::string> DirectAdapter::genderWord() const {
  const auto& gender = manager_.demographics().gender;
  if (gender == "male" || gender == "female") {
    return gender;
  }
  return std::nullopt;
}

std::optional<std::string> DirectAdapter::genderLetter() const {
  if (auto word = genderWord()) {
    // genderWord lets only two words through, so whatever is not "male" here is "female".
    return *word == "male" ? "m" : "f";
  }
  return std::nullopt;
}

std::optional<std::string> DirectAdapter::age() const {
  if (const auto& a = manager_.demographics().age) {
    return record::numberToText(*a);
  }
  return std::nullopt;
}

// The name appears twice per network, as map key and as the adapter's own name. The two must
// agree, and must match the registry's spelling and case, because endpoints and IDs are looked up
// by it.
std::map<std::string, std::shared_ptr<DirectAdapter>> makeDirectAdapters(const AdManager& manager,
                                                                         GenericService& service,
                                                                         const DirectAdHosts& hosts) {
  return {{"Jumptap", std::make_shared<Jumptap>("Jumptap", manager, service, hosts)},
          {"Millennial", std::make_shared<Millennial>("Millennial", manager, service, hosts)},
          {"inneractive", std::make_shared<Inneractive>("inneractive", manager, service, hosts)},
          {"tapit", std::make_shared<Tapit>("tapit", manager, service, hosts)},
          {"madvertise", std::make_shared<Madvertise>("madvertise", manager, service, hosts)}};
}

// The first image is taken as the ad and the later ones as tracking pixels, without repeats.
// Sources A, B, A, B, C give image A and pixels B and C. With no image the ad still comes back,
// carrying only its HTML and click address.
std::optional<ParsedAd> parseJumptap(const std::string& body) {
  ParsedAd ad = htmlAd(body);
  const std::vector<std::string> sources = imageSources(body);
  if (!sources.empty()) {
    ad.imageUrl = sources.front();
    for (std::size_t i = 1; i < sources.size(); ++i) {
      if (sources[i] != sources.front() &&
          std::ranges::find(ad.pixelUrls, sources[i]) == ad.pixelUrls.end()) {
        ad.pixelUrls.push_back(sources[i]);
      }
    }
    ad.adFormat = getImageFormat(*ad.imageUrl);
  }
  return ad;
}

// Unlike Jumptap, images after the first are not collected as pixels, and the format is set to
// "gif" without looking at the URL.
std::optional<ParsedAd> parseMillennial(const std::string& body) {
  ParsedAd ad = htmlAd(body);
  const std::vector<std::string> sources = imageSources(body);
  if (!sources.empty()) {
    ad.imageUrl = sources.front();
  }
  ad.adFormat = "gif";
  return ad;
}

std::optional<ParsedAd> parseInneractive(const std::string& body, int width, int height) {
  // Looks for the exact text id="inneractive-ad-width" value="320". The closing quote is part of
  // the search, so 320 does not match 3200, and different spacing or attribute order counts as no
  // match.
  const auto sized = [&](const char* which, int value) {
    return body.find(std::string("id=\"inneractive-ad-") + which + "\" value=\"" + std::to_string(value) +
                     "\"") != std::string::npos;
  };
  // Both dimensions must match the request. A mismatch comes back as an ad marked as an error,
  // which can carry a reason, where the JSON parsers return nothing.
  if (!sized("width", width) || !sized("height", height)) {
    ParsedAd rejected;
    rejected.isError = true;
    rejected.reason = "Wrong fill";
    return rejected;
  }
  ParsedAd ad;
  ad.html = body;
  ad.isSnippet = body.find("</html>") == std::string::npos;
  return ad;
}

std::optional<ParsedAd> parseTapit(const std::string& body, const std::string& adType) {
  const Record answer = record::decode(body);
  // The mere presence of "error" rejects the answer, whatever its value.
  if (!answer.is_object() || answer.contains("error")) {
    return std::nullopt;
  }
  ParsedAd ad;
  ad.clickUrl = textOf(answer, "clickurl");
  // Missing popup texts become empty strings, so the three fields are always set for a popup. A
  // missing image address stays absent, which keeps "no picture" distinct from an empty one.
  if (adType == "popup") {
    ad.prompt = textOf(answer, "adtitle").value_or("");
    ad.callToAction = textOf(answer, "calltoaction").value_or("");
    ad.declineString = textOf(answer, "declinestring").value_or("");
  } else {
    ad.imageUrl = textOf(answer, "imageurl");
  }
  ad.adFormat = "png";
  return ad;
}

std::optional<ParsedAd> parseMadvertise(const std::string& body) {
  const Record answer = record::decode(body);
  if (!answer.is_object()) {
    return std::nullopt;
  }
  ParsedAd ad;
  ad.clickUrl = textOf(answer, "click_url");
  ad.imageUrl = textOf(answer, "banner_url");
  const Record& tracking = record::get(answer, "tracking");
  // Tracking is optional: if it is not an array there are no pixels, and entries that are not text
  // are skipped. Order and repeats are kept, unlike in parseJumptap.
  if (tracking.is_array()) {
    for (const Record& pixel : tracking) {
      if (pixel.is_string()) {
        ad.pixelUrls.push_back(pixel.get<std::string>());
      }
    }
  }
  // The format is derived from the image address, so without one it keeps its default. The ad is
  // still returned.
  if (ad.imageUrl) {
    ad.adFormat = getImageFormat(*ad.imageUrl);
  }
  return ad;
}

}  // namespace zarnick::ads
