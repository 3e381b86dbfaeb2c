/*
 * Puts login, sharing, friend requests, the fan page and direct posts on top of s_.facebook, and
 * dispatches "facebook" events as shares, requests and posts proceed. Login, the dialogs and
 * direct posts first check the network and stop with a delayed alert when it is missing. Callbacks
 * made here are tied to scope_, and what they need later is kept in shared pointers.
 */
#include "online/facebookExperience.hpp"

#include <cctype>
#include <memory>

#include "core/plimLib.hpp"

namespace zarnick::online {

namespace {

// The run of digits right after the first `marker`; empty when there is none.
std::string digitsAfter(const std::string& text, const std::string& marker) {
  const auto at = text.find(marker);
  if (at == std::string::npos)
    return {};
  std::string out;
  for (std::size_t i = at + marker.size();
       i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    out += text[i];
  return out;
}

}  // namespace

void FacebookExperience::dispatch(Record event) const {
  event["name"] = "facebook";
  s_.events.dispatch(event);
}

// True means the caller must stop; the alert is already scheduled then, and shows
// kNoNetworkAlertDelayMs later instead of inside this call.
bool FacebookExperience::offline() {
  if (s_.networking.isNetworkAvailable())
    return false;
  scope_.after(s_.timers, kNoNetworkAlertDelayMs, [this] { s_.networking.showNoNetworkAlert(); });
  return true;
}

// Both refusals are answered before params are handed on: loginFailed runs at once, inside this
// call, and ahead of the access alert.
void FacebookExperience::login(FacebookLogin params) {
  if (offline()) {
    if (params.loginFailed)
      params.loginFailed();
    return;
  }
  if (s_.facebook.isAccessDenied()) {
    if (params.loginFailed)
      params.loginFailed();
    if (s_.nativeAlert) {
      s_.nativeAlert(
          {.title = "Facebook Access Denied",
           .message = "Please go to Settings > Facebook to enable access to your Facebook account.",
           .buttons = {"OK"}});
    }
    return;
  }
  s_.facebook.login(std::move(params));
}

void FacebookExperience::showFeedDialog(ShareRequest request) {
  if (offline())
    return;
  dispatch(
      Record{{"event", "feed"}, {"phase", "attempted"}, {"type", request.type}, {"value", request.value}});
  // An empty description falls back to the default, but a caption or link does so only when unset:
  // an empty caption stays empty. These fields are read before request is moved away below.
  const Record params{
      {"caption", request.caption.value_or(params_.postCaption)},
      {"description", request.description.empty() ? params_.postDescription : request.description},
      {"link", request.link.value_or(params_.postLink)},
      {"actions", "[{'name':'Play Now', 'link':'" + params_.postLink + "'}]"}};
  auto shared = std::make_shared<ShareRequest>(std::move(request));
  const auto report = [this, shared](bool posted) {
    dispatch(Record{{"event", "feed"},
                    {"phase", "completed"},
                    {"isError", !posted},
                    {"type", shared->type},
                    {"value", shared->value}});
    if (shared->listener)
      shared->listener(posted);
  };
  s_.facebook.showDialog({.action = "feed",
                          .params = params,
                          .dialogSucceeded = scope_.guard([report](const std::string& response) {
                            // A dialog can succeed without a post: only a response naming post_id
                            // counts as posted; otherwise the event carries isError true and the
                            // listener gets false.
                            report(response.find("post_id") != std::string::npos);
                          }),
                          .dialogFailed = scope_.guard([report] { report(false); })});
}

// For "request=5&to[0]=7&to[1]=9" the markers "0]=" and "1]=" give 7 and 9, and the missing "2]="
// ends the loop. Numbering must start at 0 without gaps, and the text must be decoded already, as
// an encoded bracket would match no marker.
FacebookExperience::DialogRecipients FacebookExperience::readRecipients(const std::string& decoded) {
  DialogRecipients out;
  out.request = digitsAfter(decoded, "request=");
  for (int n = 0;; ++n) {
    const std::string marker = std::to_string(n) + "]=";
    if (decoded.find(marker) == std::string::npos)
      break;
    out.to.push_back(digitsAfter(decoded, marker));
  }
  return out;
}

void FacebookExperience::showRequestDialog(RequestDialogParams request) {
  if (offline())
    return;
  dispatch(Record{{"event", "dialog"}, {"phase", "attempted"}});
  // Data that is not an object is replaced by an empty one so that the version can be added;
  // dump() then makes it one text parameter.
  Record data = request.data.is_object() ? request.data : Record::object();
  data["version"] = params_.version;
  Record params{{"message", request.message}, {"title", request.title}, {"data", data.dump()}};
  if (!request.to.empty()) {
    std::string to;
    for (const auto& id : request.to)
      to += (to.empty() ? "" : ",") + id;
    params["to"] = to;
  }
  const std::string requestType = record::text(data, "requestType");
  auto listener = std::make_shared<std::function<void(const Record&)>>(std::move(request.listener));
  // The listener is called only when there are recipients. A dialog sent to nobody ends without a
  // completed event, and a failed one dispatches isError but leaves the listener uncalled.
  s_.facebook.showDialog(
      {.action = "apprequests",
       .params = params,
       .dialogSucceeded = scope_.guard([this, requestType, listener](const std::string& response) {
         const DialogRecipients read = readRecipients(core::plimLib::urlDecode(response));
         if (read.to.empty())
           return;  // sent to nobody
         dispatch(Record{{"event", "dialog"},
                         {"phase", "completed"},
                         {"isError", false},
                         {"num", read.to.size()},
                         {"type", requestType}});
         for (std::size_t i = 0; i < read.to.size(); ++i)
           dispatch(Record{{"event", "request"}, {"type", requestType}});
         if (*listener)
           (*listener)(Record{{"response", Record{{"request", read.request}, {"to", read.to}}}});
       }),
       .dialogFailed = scope_.guard([this] {
         dispatch(Record{{"event", "dialog"}, {"phase", "completed"}, {"isError", true}});
       })});
}

void FacebookExperience::loadApprequests(std::function<void(const std::string&)> listener) {
  s_.facebook.request({.path = "me/apprequests",
                       .httpMethod = "GET",
                       .params = Record::object(),
                       .permissions = {"public_profile"},
                       .requestSucceeded = scope_.guard([this, listener](const std::string& response) {
                         // Decoded just for the conversion test; the listener gets the text as it
                         // came, and hears nothing if the request fails, as no failure handler is
                         // set.
                         const Record decoded = record::decode(response);
                         const Record& data = record::get(decoded, "data");
                         // The launch total is still 1 when requests are loaded again during the
                         // first launch, so the last test is what keeps a conversion already in
                         // the stats from being dispatched twice.
                         if (data.is_array() && !data.empty() &&
                             s_.stats.getHistoryStats().total.numLaunches == 1 &&
                             !s_.stats.eventDidOccur("Facebook Invite Conversion")) {
                           dispatch(Record{{"event", "conversion"}});
                         }
                         if (listener)
                           listener(response);
                       })});
}

void FacebookExperience::deleteApprequest(const std::string& requestId) {
  s_.facebook.request({.path = "/" + requestId,
                       .httpMethod = "DELETE",
                       .params = Record::object(),
                       .permissions = {"public_profile"}});
}

// The web page opens when opensApp is missing or returns false, and whenever the platform is not
// iOS.
void FacebookExperience::openFanPage(const std::function<bool(const std::string&)>& opensApp) {
  if (params_.isIOS && opensApp && opensApp("fb://profile/" + params_.pageID))
    return;
  s_.opener.open(params_.pageURL);
}

void FacebookExperience::post(DirectPost request) {
  if (offline())
    return;
  dispatch(Record{{"event", "post"}, {"phase", "attempted"}});
  auto shared = std::make_shared<DirectPost>(std::move(request));
  if (!s_.nativeAlert)
    return;
  s_.nativeAlert(
      {.title = "Post to Facebook",
       .message = shared->message,
       .buttons = {"Cancel", "Post"},
       .onComplete = scope_.guard([this, shared](const platform::AlertEvent& e) {
         // Buttons count from 1: Cancel is 1, Post is 2. Other answers end here without a
         // completed event or a listener call.
         if (e.index != 2)
           return;
         if (s_.activity)
           s_.activity(true);
         scope_.after(s_.timers, kPostDelayMs, [this, shared] {
           const auto report = [this, shared](bool posted) {
             if (s_.activity)
               s_.activity(false);
             dispatch(Record{{"event", "post"}, {"phase", "completed"}, {"isError", !posted}});
             if (shared->listener)
               shared->listener(posted);
           };
           // Unlike in the feed dialog, an empty description is kept here; the default steps in
           // only when it is unset.
           s_.facebook.request(
               {.path = "me/feed",
                .httpMethod = "POST",
                .params = Record{{"message", shared->message},
                                 {"caption", shared->caption.value_or(params_.postCaption)},
                                 {"description", shared->description.value_or(params_.postDescription)},
                                 {"link", shared->link.value_or(params_.postLink)}},
                .permissions = {"publish_actions"},
                .isInterruptionAllowed = true,
                .requestSucceeded = scope_.guard([report](const std::string&) { report(true); }),
                .requestFailed = scope_.guard([report] { report(false); })});
         });
       })});
}

}  // namespace zarnick::online
