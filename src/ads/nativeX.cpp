/*
 * Talks JSON to an offer service and draws its offers as native ads. init must first obtain a
 * session ID, because loadAd fails without one. loadAd then asks for a featured offer, downloads
 * its icon and reports Loaded with a NativeXLoadedAd, which displayAd needs back to lay out the
 * banner or card. A tap reports the click to the service, and the address it returns is opened in
 * the browser. Requests run under scope_, and the session ID is the state shared between the
 * steps.
 */
#include "ads/nativeX.hpp"

#include <utility>

#include "platform/display.hpp"

namespace zarnick::ads {

namespace {

// The paths are appended directly to the endpoint and begin with a slash, so the endpoint must not
// end with one.
constexpr const char* kSessionPath = "/PublicServices/MobileTrackingApiRestV1.svc/Session/Get";
constexpr const char* kOfferPath = "/publicservices/MAAPapiRestV1.svc/Offer/Featured/Get";
constexpr const char* kClickPath = "/publicservices/MAAPapiRestV1.svc/Device/Offer/Click/Put";
constexpr const char* kSampleIdentifier = "5f2d6a0e9b8c4d7e8a1b3c5d7e9f1a2b";
// Colour parts run from 0 to 1, so 23 of 255 is about 0.09.
const platform::Color kDark{23.0 / 255, 23.0 / 255, 23.0 / 255, 1};
const platform::Color kLight{232.0 / 255, 232.0 / 255, 232.0 / 255, 1};
const platform::Color kWhite{1, 1, 1, 1};

// Squeezes a text horizontally to the width, never stretching it.
void squeeze(platform::Text& text, double maxWidth) {
  const double width = text.localBounds().width();
  // Only the horizontal scale changes: a text 420 wide with a limit of 210 gets xScale 0.5 and
  // keeps its height. A text that fits is left alone.
  if (width > maxWidth && width > 0) {
    text.xScale = maxWidth / width;
  }
}

}  // namespace

NativeX::NativeX(NativeXServices services) : s_(std::move(services)) {}

// Session, offer and click calls all go out as JSON POSTs built here, with the same time limits.
// The user agent is cleaned of control characters first, and is sent empty when the manager has
// none. The icon download does not use this.
platform::HttpRequest NativeX::call(const std::string& path, const Record& body) const {
  platform::HttpRequest request;
  request.method = "POST";
  request.url = s_.endpoint + path;
  request.headers = {{"User-Agent", headerSafe(s_.manager.userAgent().value_or(""))},
                     {"Accept", "application/json"},
                     {"Content-Type", "application/json"}};
  request.body = record::encode(body);
  request.connectTimeoutMs = s_.connectTimeoutMs;
  request.timeoutMs = s_.timeoutMs;
  return request;
}

void NativeX::report(const AdapterRequest& request, AdStatus status, const std::string& reason) const {
  request.managerCallback({.status = status,
                           .adType = request.adType,
                           .serviceName = kName,
                           .reason = reason,
                           .adID = request.adID});
}

// Picks one identifier in a fixed order: the sample value on a simulator, then the advertising
// identifier, then the device identifier. The Type number must match the kind and the platform, so
// an Android device without an advertising identifier sends its device identifier with type 3.
Record NativeX::deviceRecord() const {
  const AdDevice& device = s_.manager.device();
  Record udid;
  if (device.isSimulator) {
    udid = {{"Value", kSampleIdentifier}, {"Type", 9}};
  } else if (const auto identifier = device.getAdvertisingIdentifier()) {
    udid = {{"Value", *identifier}, {"Type", device.isiOS ? 11 : 12}};
  } else {
    udid = {{"Value", device.deviceIdentifier}, {"Type", device.isiOS ? 9 : 3}};
  }
  // The device is described by one fixed name per class, not by its real model. The iPad key is
  // tested before isiOS, since the general iOS name would otherwise be chosen for an iPad as well.
  const std::string generation = device.isSimulator             ? (device.isiOS ? "iPhone4,1" : "Nexus S 4G")
                                 : device.platformKey == "iPad" ? "iPad3,4"
                                 : device.isiOS                 ? "iPhone5,2"
                                                                : "Galaxy Nexus";
  const Record& appID = s_.manager.adConfig().getID(device.platformKey, kName, "AppID");
  // UDIDs is an array even though a single identifier is sent.
  return Record{{"IsHacked", false},
                {"PublisherSDKVersion", "API"},
                {"IsUsingSDK", false},
                {"IsOnCellular", true},
                {"DeviceGenerationInfo", generation},
                {"OSVersion", device.osVersion},
                {"UDIDs", Record::array({udid})},
                {"AppId", appID}};
}

// Leaves one of three states. A usable session ID is stored, an empty answer changes nothing and
// keeps startFailed_ false, and any other answer sets startFailed_. The call returns before the
// answer arrives, so a loadAd made straight afterwards can still find no session.
void NativeX::init() {
  startFailed_ = false;
  scope_.send(s_.http, call(kSessionPath, deviceRecord()), [this](const platform::HttpResponse& response) {
    if (response.body.empty()) {
      return;  // no answer at all: nothing known either way
    }
    const Record answer = record::decode(response.body);
    const Record& session = record::path(answer, {"Session", "SessionIdAsString"});
    // Only a non-empty string is accepted, so an ID sent as a number counts as an answer without a
    // session.
    if (session.is_string() && !session.get<std::string>().empty()) {
      sessionID_ = session.get<std::string>();
      return;
    }
    s_.log.log(s_.manager.params().logPrefix, "NativeX session answer without a session");
    startFailed_ = true;
  });
}

// Runs two requests in sequence, first the offer and then its icon. Each failure is reported once
// with its reason, and the second request starts only when the offer has passed its checks.
void NativeX::loadAd(const AdapterRequest& request) {
  if (!sessionID_) {
    report(request, AdStatus::Failed, "Missing sessionID");
    return;
  }
  scope_.send(
      s_.http, call(kOfferPath, Record{{"Session", {{"SessionId", *sessionID_}}}}),
      [this, request](const platform::HttpResponse& response) {
        // An error is turned into an empty record so that it takes the same "No fill" path as an
        // answer that is not a JSON object.
        const Record answer = response.isError ? Record() : record::decode(response.body);
        if (!answer.is_object()) {
          report(request, AdStatus::Failed, "No fill");
          return;
        }
        // This refers into answer, which lives only as long as this callback, so what the download
        // needs is copied into loaded.
        const Record& offer = record::get(answer, "OfferFull");
        // All four fields are required whatever the ad type, so a banner offer without a
        // LargeIconUrl is refused although a banner uses the small icon.
        for (const char* field : {"Id", "DisplayName", "SmallIconUrl", "LargeIconUrl"}) {
          if (record::isNothing(record::get(offer, field))) {
            report(request, AdStatus::Failed, "Parse invalid");
            return;
          }
        }
        // The rectangle draws its icon at 175 units and the banner at 46, hence the two sources.
        const std::string icon =
            record::text(offer, request.adType == "rectangle" ? "LargeIconUrl" : "SmallIconUrl");
        // The format is worked out from the address before anything is downloaded, because it
        // becomes the file's suffix.
        const auto format = getImageFormat(icon);
        if (!format) {
          report(request, AdStatus::Failed, "Parse invalid");
          return;
        }
        // The ID and name are converted to text, so a numeric ID is accepted too. The file name
        // joins kName, the ad type and the format, ending for example in "_rectangle.png".
        NativeXLoadedAd loaded{.appName = record::toText(record::get(offer, "DisplayName")),
                               .offerId = record::toText(record::get(offer, "Id")),
                               .imgFilename = std::string(kName) + "_" + request.adType + "." + *format};
        platform::HttpRequest download;
        download.url = icon;
        download.connectTimeoutMs = s_.connectTimeoutMs;
        download.timeoutMs = s_.timeoutMs;
        // Shares the generic service's limit of 2,097,152 bytes.
        download.maxBodyBytes = GenericService::kMaxImageBytes;
        // The lambda is mutable because it fills the pixel size into its own copy of loaded.
        scope_.send(s_.http, std::move(download),
                    [this, request, loaded](const platform::HttpResponse& picture) mutable {
                      // The manager has already closed or failed this ad, so a late picture is
                      // neither stored nor reported.
                      if (s_.manager.isAdClosedOrFailed(request.adID)) {
                        return;
                      }
                      const bool ok =
                          !picture.isError && picture.status >= 200 && picture.status < 300 &&
                          s_.files.writeSynced(loaded.imgFilename, picture.body, platform::Dir::Temporary);
                      const auto path = s_.files.pathFor(loaded.imgFilename, platform::Dir::Temporary);
                      // The file is measured only when this download succeeded, since an older
                      // icon of the same name could otherwise pass for the new one.
                      const auto pixels = ok && path ? imagePixelSize(*path) : std::nullopt;
                      if (!pixels) {
                        report(request, AdStatus::Failed, "Image failed");
                        return;
                      }
                      loaded.pixelWidth = pixels->first;
                      loaded.pixelHeight = pixels->second;
                      AdResult result{.status = AdStatus::Loaded,
                                      .adType = request.adType,
                                      .serviceName = kName,
                                      .adID = request.adID};
                      result.reference.method = DisplayMethod::Image;
                      // displayAd casts this back to exactly NativeXLoadedAd, so the stored type
                      // must not change on one side alone.
                      result.data = loaded;
                      request.managerCallback(result);
                    });
      });
}

// Picks a phrase from the configured list at each display, so the same offer can show different
// words. A missing or empty list gives an empty text; a list of three asks for an index from 0 to
// 2.
std::string NativeX::callToAction() const {
  const AdDevice& device = s_.manager.device();
  const Record& list = s_.manager.adConfig().getID(device.platformKey, kName, "CallsToAction");
  if (!list.is_array() || list.empty()) {
    return "";
  }
  const int pick = s_.random.range(0, static_cast<int>(list.size()) - 1);
  return record::toText(list[static_cast<std::size_t>(pick)]);
}

void NativeX::displayAd(const AdapterRequest& request) {
  const auto* data = std::any_cast<NativeXLoadedAd>(&request.data);
  const auto path =
      data == nullptr ? std::nullopt : s_.files.pathFor(data->imgFilename, platform::Dir::Temporary);
  if (data == nullptr || !path) {
    report(request, AdStatus::Failed, "Image failed");
    return;
  }
  // Every type other than "rectangle" is laid out as a 320 by 50 banner.
  const bool banner = request.adType != "rectangle";
  const double width = banner ? 320 : 300;
  const double height = banner ? 50 : 250;
  const platform::Point centre =
      core::plimLib::getCoordinates(request.x, request.y, width, height, request.referencePoint, "Center");
  auto group = platform::newGroup();
  platform::Group* parent = s_.manager.params().group.get();
  (parent != nullptr ? *parent : s_.stage.overlayLayer()).insert(group);
  group->x = centre.x;
  group->y = centre.y;
  const std::string font = s_.manager.params().font.empty() ? "vadovezad" : s_.manager.params().font;
  const auto atlas = pictureAtlas(*path, data->pixelWidth, data->pixelHeight);
  // Forces the picture into a square of the given size by scaling each axis separately: at size 46
  // a 92 by 92 icon gets 0.5. Positions are relative to the group's centre.
  const auto icon = [&](double size, double x, double y) {
    auto image = group->insert(platform::newImage(atlas, 1));
    image->xScale = size / data->pixelWidth;
    image->yScale = size / data->pixelHeight;
    image->x = x;
    image->y = y;
  };
  const auto text = [&](const std::string& words, double size, const platform::Color& colour) {
    auto t =
        group->insert(platform::newText(s_.stage.fonts(), {.text = words, .font = font, .fontSize = size}));
    t->fill = colour;
    return t;
  };
  if (banner) {
    auto background = group->insert(platform::newRect(width, height));
    background->fill = kDark;
    // The same icon appears at both ends, 6 units from the edge. With half of 46 being 23, the
    // centres fall at -160 + 6 + 23 = -131 and at 131.
    icon(46, -width / 2 + 6 + 23, 0);
    icon(46, width / 2 - 6 - 23, 0);
    auto name = text(data->appName, 18, kWhite);
    name->y = -10;
    // The name may take 320 - 92 - 18 = 210 units, which keeps it between the two icons.
    squeeze(*name, width - 2 * 46 - 18);
    auto action = text(callToAction(), 14, kLight);
    action->y = 12;
  } else {
    // The rounded card, drawn as a shape in the offer's grey.
    auto card = group->insert(platform::newRoundedRect(width, height, 12));
    card->fill = kDark;
    // The card reaches from -125 to 125, so the icon's top is at -115, its centre at -27.5 and its
    // bottom at 60.
    const double iconTop = -height / 2 + 10;
    icon(175, 0, iconTop + 87.5);
    auto name = text(data->appName, 28, kWhite);
    squeeze(*name, 288);
    // Measured because the height depends on the font. The name's top sits at 65, 5 below the
    // icon, so a height of 34 puts its centre at 82 and the call to action starts at 99.
    const double nameHeight = name->localBounds().height();
    name->y = iconTop + 175 + 5 + nameHeight / 2;
    auto action = text(callToAction(), 20, kLight);
    action->y = name->y + nameHeight / 2 + action->localBounds().height() / 2;
  }
  AdResult shown{.status = AdStatus::Displayed,
                 .adType = request.adType,
                 .serviceName = kName,
                 .adID = request.adID,
                 .x = centre.x,
                 .y = centre.y,
                 .width = width,
                 .height = height};
  shown.reference.method = DisplayMethod::Image;
  shown.reference.displayGroup = group;
  // Copied after the reference is set, so the click result carries the display group as well as
  // the place and size.
  AdResult clicked = shown;
  clicked.status = AdStatus::Clicked;
  // Copied out because data points into the request, which the listener may outlive.
  const std::string offerId = data->offerId;
  const ResultCallback callback = request.managerCallback;
  group->addTouchListener([this, offerId, clicked, callback](const platform::TouchEvent& event) {
    if (event.phase == platform::TouchPhase::ended || event.phase == platform::TouchPhase::cancelled) {
      click(offerId, clicked, callback);
    }
    return true;
  });
  request.managerCallback(shown);
}

// Sends the session and offer IDs and waits for the address to open. Clicked is therefore reported
// only after the service has answered with a usable address, not at the moment of the tap.
void NativeX::click(const std::string& offerId, const AdResult& clicked, const ResultCallback& callback) {
  const Record body{{"Session", {{"SessionId", sessionID_.value_or("")}}}, {"OfferId", offerId}};
  scope_.send(s_.http, call(kClickPath, body),
              [this, clicked, callback](const platform::HttpResponse& response) {
                const Record answer = record::decode(response.body);
                const Record& redirect = record::get(answer, "RedirectUrl");
                if (response.isError || !redirect.is_string()) {
                  return;  // a failed click call is silent
                }
                const std::string url = redirect.get<std::string>();
                // openUrl is called directly here, not through the generic service, so the scheme
                // has to be checked again. A refused address is logged and no click is reported.
                if (!url.starts_with("http://") && !url.starts_with("https://")) {
                  s_.log.log(s_.manager.params().logPrefix,
                             "NativeX click address is not http or https; not opened", url);
                  return;
                }
                s_.openUrl(url);
                callback(clicked);
              });
}

void NativeX::closeAd(const std::string& /*adType*/, const AdReference& reference) {
  // The handle gives null once the group is gone, so closing an ad that has already been removed
  // does nothing.
  if (platform::Group* group = reference.displayGroup.get()) {
    group->removeSelf();
  }
}

}  // namespace zarnick::ads
