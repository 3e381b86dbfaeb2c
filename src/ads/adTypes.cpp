/*
 * Translates display methods and statuses into their fixed words, and checks or parses words
 * coming in. methodName is the single source of the method words: methodNamed and MethodSet::text
 * both go through it, so the two directions cannot drift apart. A new display method needs a case
 * there and a place in both lists walked below.
 */
#include "ads/adTypes.hpp"

#include <algorithm>

namespace zarnick::ads {

bool isAdType(std::string_view adType) {
  return std::ranges::find(kAdTypes, adType) != kAdTypes.end();
}

std::string_view methodName(DisplayMethod method) {
  switch (method) {
    case DisplayMethod::Image:
      return "image";
    case DisplayMethod::WebPopup:
      return "webPopup";
    case DisplayMethod::WebView:
      return "webView";
    case DisplayMethod::Sdk:
      return "sdk";
  }
  return "";
}

// Matching is exact, case included: "webView" is found, "webview" gives nothing.
std::optional<DisplayMethod> methodNamed(std::string_view name) {
  for (DisplayMethod m :
       {DisplayMethod::Image, DisplayMethod::WebPopup, DisplayMethod::WebView, DisplayMethod::Sdk}) {
    if (methodName(m) == name) {
      return m;
    }
  }
  return std::nullopt;
}

std::string MethodSet::text() const {
  std::string out;
  for (DisplayMethod m :
       {DisplayMethod::Image, DisplayMethod::WebPopup, DisplayMethod::WebView, DisplayMethod::Sdk}) {
    if (has(m)) {
      // The space goes in only when a word is already there, so {Sdk, Image} gives "image sdk" and
      // an empty set gives an empty string.
      out.append(out.empty() ? "" : " ").append(methodName(m));
    }
  }
  return out;
}

std::string_view statusName(AdStatus status) {
  switch (status) {
    case AdStatus::Attempted:
      return "adAttempted";
    case AdStatus::Aborted:
      return "adAborted";
    case AdStatus::Loaded:
      return "adLoaded";
    case AdStatus::Displayed:
      return "adDisplayed";
    case AdStatus::Clicked:
      return "adClicked";
    case AdStatus::Dismissed:
      return "adDismissed";
    case AdStatus::Rewarded:
      return "adRewarded";
    case AdStatus::Failed:
      return "adFailed";
    case AdStatus::Error:
      return "error";
    case AdStatus::Processing:
      return "adProcessing";
    case AdStatus::Closed:
      return "adClosed";
  }
  return "";
}

}  // namespace zarnick::ads
