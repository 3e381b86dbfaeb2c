/*
 * Turns an ad request into a piece of HTML that sets the network's options as a script object and
 * then pulls in its web script. loadAd picks the view for the ad type, gathers the settings from
 * the manager's configuration and device, and has appLeadsFragment write the page, which the
 * generic service loads. The page talks back by navigating to addresses in the app's own URL
 * scheme.
 */
#include "ads/appLeads.hpp"

#include <algorithm>
#include <cctype>

namespace zarnick::ads {

namespace {

std::string hook(const std::string& scheme, const char* word) {
  return "function() { window.location = " + record::encode(Record(scheme + "://" + word)) + "; }";
}

}  // namespace

std::optional<std::string> appLeadsFragment(const AppLeadsPage& page) {
  // The ID is written into the script unquoted, as pid, so only digits may pass. The emptiness
  // test is needed because all_of is true for an empty string.
  const bool digits = !page.appID.empty() && std::all_of(page.appID.begin(), page.appID.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
  if (!digits) {
    return std::nullopt;
  }
  const bool banner = page.view == "300x50";
  const bool interstitial = page.view == "singleoffer";
  std::string options =
      "view: " + record::encode(Record(page.view)) + ", newPage: " + (banner ? "true" : "false") +
      ", exitBtn: " + (interstitial ? "true" : "false") + ", localStorage: false" +
      ", showMultiAd: " + (page.showMultiAd ? "true" : "false") +
      ", onNoOffers: " + hook(page.scheme, "nofill") + ", exitBtnFn: " + hook(page.scheme, "dismiss") +
      ", signupCompleteFn: " + hook(page.scheme, "signup") +
      ", exitMsg: " + record::encode(Record("You can now close this window."));
  if (page.advertisingIdentifier) {
    options += std::string(", ") + (page.isiOS ? "IDFA" : "AndroidID") + ": " +
               record::encode(Record(*page.advertisingIdentifier));
  }
  // The variables are set in a first script element, so they exist by the time the second one
  // loads the network's script.
  return "<script type=\"text/javascript\">\nvar pontiflex_data = {};\nvar pontiflex_ad = {pid: " +
         page.appID + ", options: {" + options + "}};\n</script>\n<script type=\"text/javascript\" src=" +
         record::encode(Record(page.scriptHost + "/html-sdk/mobilewebAds.js")) + "></script>\n";
}

void AppLeadsAdapter::loadAd(const AdapterRequest& request) {
  const std::string view = request.adType == "banner"      ? "300x50"
                           : request.adType == "rectangle" ? "300x250"
                                                           : "singleoffer";
  const AdDevice& device = manager_.device();
  const AdConfig& config = manager_.adConfig();
  const std::optional<std::string> fragment = appLeadsFragment(
      {.view = view,
       .appID = record::toText(config.getID(device.platformKey, kName, "AppID")),
       .showMultiAd = record::toText(config.getID(device.platformKey, kName, "showMultiAd")) == "true",
       .advertisingIdentifier = device.getAdvertisingIdentifier(),
       .isiOS = device.isiOS,
       .scriptHost = scriptHost_,
       .scheme = scheme_});
  // The key is the size of a banner or rectangle; "singleoffer" is not a size, so an
  // interstitial's key stays empty.
  GenericAdRequest generic{.request = request,
                           .serviceName = kName,
                           .key = request.adType == "banner"      ? "300x50"
                                  : request.adType == "rectangle" ? "300x250"
                                                                  : ""};
  // The failure is reported before loadAd returns, so the request does not stay open without an
  // outcome.
  if (!fragment) {
    request.managerCallback({.status = AdStatus::Failed,
                             .adType = request.adType,
                             .serviceName = kName,
                             .reason = "Missing AppID",
                             .adID = request.adID});
    return;
  }
  service_.loadWebView(generic, *fragment, true);
}

}  // namespace zarnick::ads
