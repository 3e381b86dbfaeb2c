/*
 * Builds the HTTP requests to the graph, keeps the token a login brings, and runs the feed and
 * request dialogs as game windows. A feed dialog opens at once; a request dialog first loads the
 * friends and opens from that answer, unless a later dialog was asked for meanwhile. The window's
 * button then sends the POST. One shared answer function follows a dialog through the load, the
 * window and the POST, so whichever ends it first reports the result.
 */
#include "online/desktopSocialNetwork.hpp"

#include <algorithm>

#include "core/plimLib.hpp"
#include "platform/urlText.hpp"

namespace zarnick::online {

namespace {

std::string encode(std::string_view text) {
  return platform::percentEncode(text);
}

// A string goes out bare, since dump() would wrap it in quotes; other values go out as their JSON
// text.
std::string valueText(const Record& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// Empty pieces are dropped: for "7,,9" the loop keeps "7", skips the piece at 2 because its comma
// is there too, and keeps "9" up to the end at 4. Empty text gives no ids.
std::vector<std::string> splitIds(const std::string& text) {
  std::vector<std::string> ids;
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t comma = std::min(text.find(',', from), text.size());
    if (comma > from)
      ids.push_back(text.substr(from, comma - from));
    from = comma + 1;
  }
  return ids;
}

}  // namespace

std::string DesktopSocialNetwork::pickerLabel(const Friend& f) {
  return (f.chosen ? "[x] " : "[  ] ") + f.name;
}

// The window's handlers capture this object, so an open window is told to close before the members
// go.
DesktopSocialNetwork::~DesktopSocialNetwork() {
  if (dialog_ && !dialog_->isClosing())
    dialog_->hide("external");
}

// Parameters become key=value pairs with both sides percent-encoded, then comes the token if there
// is one: {"a": 1} with token T gives "a=1&access_token=T". Params that are not an object add
// nothing.
platform::HttpRequest DesktopSocialNetwork::requestFor(const std::string& path, const std::string& method,
                                                       const Record& params) const {
  std::string fields;
  if (params.is_object()) {
    for (auto it = params.begin(); it != params.end(); ++it)
      fields += (fields.empty() ? "" : "&") + encode(it.key()) + "=" + encode(valueText(it.value()));
  }
  if (!token_.empty())
    fields += (fields.empty() ? "" : "&") + std::string("access_token=") + encode(token_);
  platform::HttpRequest request;
  request.method = method;
  // A leading slash is dropped so that "/12" and "12" both give BASE/12.
  request.url = baseUrl_ + "/" + (path.starts_with('/') ? path.substr(1) : path);
  request.timeoutMs = timeoutMs_;
  if (method == "POST") {
    request.body = fields;
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  } else if (!fields.empty()) {
    request.url += "?" + fields;
  }
  return request;
}

void DesktopSocialNetwork::login(const std::string& appId, const std::vector<std::string>& permissions,
                                 std::function<void(const platform::SocialSessionResult&)> onResult) {
  std::string scope;
  for (const auto& p : permissions)
    scope += (scope.empty() ? "" : ",") + p;
  platform::HttpRequest request;
  request.url = baseUrl_ + "/oauth/access_token?client_id=" + encode(appId) + "&scope=" + encode(scope);
  request.timeoutMs = timeoutMs_;
  http_.send(
      std::move(request),
      [this, onResult = std::move(onResult)](const platform::HttpResponse& response) {
        platform::SocialSessionResult result;
        result.response = response.body;
        const Record answer = record::decode(response.body);
        // A failed transfer counts as a network error and reports the client's message; a refusal,
        // or an answer without a string token, is a plain error and keeps the server's body.
        if (response.isError) {
          result.isError = true;
          result.isNetworkError = true;
          result.response = response.errorMessage;
        } else if (response.status < 200 || response.status >= 300 ||
                   !record::get(answer, "access_token").is_string()) {
          result.isError = true;
        } else {
          result.isOpen = true;
          result.token = answer["access_token"].get<std::string>();
          const Record& expires = record::get(answer, "expires_at");
          result.expiration = expires.is_number() ? expires.get<double>() : 0;
          // Stored before onResult runs, so a graph request made from inside the callback already
          // carries the new token. A failed login leaves the earlier token in place.
          token_ = result.token;
        }
        onResult(result);
      },
      lifetime_);
}

void DesktopSocialNetwork::graphRequest(const std::string& path, const std::string& method,
                                        const Record& params,
                                        std::function<void(const platform::SocialRequestResult&)> onResult) {
  http_.send(
      requestFor(path, method, params),
      [onResult = std::move(onResult)](const platform::HttpResponse& response) {
        if (response.isError) {
          onResult({true, response.errorMessage});
          return;
        }
        onResult({response.status < 200 || response.status >= 300, response.body});
      },
      lifetime_);
}

void DesktopSocialNetwork::reportInstall(const std::string& appId) {
  http_.send(
      requestFor(appId + "/activities", "POST", Record{{"event", "MOBILE_APP_INSTALL"}}),
      [](const platform::HttpResponse&) {}, lifetime_);
}

void DesktopSocialNetwork::showDialog(const std::string& action, const Record& params,
                                      std::function<void(const platform::SocialDialogResult&)> onResult) {
  // One answer, whichever way the dialog ends.
  auto answer =
      std::make_shared<std::function<void(const platform::SocialDialogResult&)>>(std::move(onResult));
  const AnswerOnce once = [answer](const platform::SocialDialogResult& result) {
    if (!*answer)
      return;
    // Taken out before it runs and set to null, as a moved-from std::function holds an unspecified
    // value: a second answer, even one given from inside the call, then finds nothing to call.
    auto call = std::move(*answer);
    *answer = nullptr;
    call(result);
  };
  // Counted for feed and unknown dialogs too. If request dialog 1 is still loading friends when a
  // feed dialog takes number 2, its answer finds 1 != 2 and opens nothing.
  const unsigned dialog = ++dialogs_;
  if (action == "feed") {
    openDialog(true, params, {}, once);
    return;
  }
  if (action != "apprequests") {
    // In the answers here and below the first flag is true once the POST was sent, the second
    // marks an error, and the third holds the error text or the success address, if there is one.
    once({false, true, std::string("unknown dialog")});
    return;
  }
  // The player picks the recipients among the friends, the preselected ones ticked.
  http_.send(
      requestFor("me/friends", "GET", Record::object()),
      [this, params, once, dialog](const platform::HttpResponse& response) {
        if (dialog != dialogs_) {
          once({false, false, std::nullopt});  // a later dialog came meanwhile: this one never shows
          return;
        }
        const Record body = record::decode(response.body);
        const Record& list = record::get(body, "data");
        if (response.isError || response.status < 200 || response.status >= 300 || !list.is_array()) {
          once({false, true, response.isError ? response.errorMessage : response.body});
          return;
        }
        std::vector<Friend> friends;
        for (const auto& f : list) {
          if (friends.size() >= kMostFriendsListed)
            break;
          if (const Record& id = record::get(f, "id"); id.is_string() && !id.get<std::string>().empty())
            friends.push_back({id.get<std::string>(), record::text(f, "name"), false});
        }
        // A preselected id the graph did not list is shown under its own id, even past the limit
        // above, so the player can still untick it. An id named twice is found the second time and
        // merely ticked again.
        for (const auto& id : splitIds(record::text(params, "to"))) {
          auto known = std::ranges::find(friends, id, &Friend::id);
          if (known == friends.end())
            friends.push_back({id, id, true});
          else
            known->chosen = true;
        }
        openDialog(false, params, std::move(friends), once);
      },
      lifetime_);
}

void DesktopSocialNetwork::openDialog(bool isFeed, const Record& params, std::vector<Friend> friends,
                                      const AnswerOnce& once) {
  if (dialog_ && !dialog_->isClosing())
    dialog_->hide("external");

  // Laid out as the message windows are: centred on x = 140 of a 280-wide content.
  auto content = platform::newGroup();
  content->insert(platform::newBoundsPoint(140, 0));
  auto shown = content->insert(platform::newText(
      stage_.fonts(), {.text = isFeed ? "Post to your timeline:\n" + record::text(params, "description")
                                      : record::text(params, "message"),
                       .fontSize = 15,
                       .width = 260,
                       .align = platform::TextAlign::center}));
  shown->fill = colors_.header().normal;
  shown->x = 140;
  // y is an element's centre: a text 40 high sits at 10 + 20 = 30, covers 10 to 50, and the rows
  // start at 60.
  shown->y = 10 + shown->height() / 2;
  double y = 10 + shown->height() + 10;
  // Shared by the tick boxes and the send button, whose handlers outlive this call: a tap changes
  // the very list the button reads.
  auto chosen = std::make_shared<std::vector<Friend>>(std::move(friends));
  pickers_.clear();
  for (std::size_t i = 0; i < chosen->size(); ++i) {
    platform::ButtonOptions o;
    o.label = pickerLabel((*chosen)[i]);
    o.fontSize = 15;
    o.defaultFill = o.overFill = platform::Color{1, 1, 1, 0};
    o.labelDefault = o.labelOver = colors_.header().normal;
    o.width = 260;
    o.height = 26;
    o.onRelease = [chosen, i](platform::Button& button, const platform::TouchEvent&) {
      Friend& f = (*chosen)[i];
      f.chosen = !f.chosen;
      button.setLabel(pickerLabel(f));
    };
    auto button = content->insert(platform::newButton(stage_, o));
    if (const double w = button->width(); w > 268)
      button->xScale = button->yScale = 268 / w;  // a long name drawn smaller, inside the window
    button->x = 140;
    button->y = y + 13;
    pickers_.push_back(button);
    y += 28;
  }
  content->insert(platform::newBoundsPoint(140, y));
  ui::WindowOptions options;
  options.title = isFeed ? "facebook" : record::text(params, "title");
  options.content = content;
  ui::WindowButtonSpec send;
  send.label = isFeed ? "post" : "send";
  send.onTap = [this, isFeed, params, chosen, once] {
    Record sent = params;
    if (!isFeed) {
      std::string to;
      for (const auto& f : *chosen) {
        if (f.chosen)
          to += (to.empty() ? "" : ",") + f.id;
      }
      if (to.empty())
        return false;  // nobody picked yet: the dialog stays
      sent["to"] = to;
    }
    http_.send(
        requestFor(isFeed ? "me/feed" : "me/apprequests", "POST", sent),
        [isFeed, once](const platform::HttpResponse& response) {
          const Record body = record::decode(response.body);
          if (response.isError || response.status < 200 || response.status >= 300 || !body.is_object()) {
            once({true, true, response.isError ? response.errorMessage : response.body});
            return;
          }
          std::string url = "fbconnect://success?";
          if (isFeed) {
            url += "post_id=" + encode(record::text(body, "id"));
          } else {
            // The brackets are encoded, so recipients 7 and 9 give "&to%5B0%5D=7&to%5B1%5D=9";
            // readRecipients looks for "0]=" and "1]=" once the address is decoded.
            url += "request=" + encode(record::text(body, "request"));
            const Record& to = record::get(body, "to");
            for (std::size_t i = 0; to.is_array() && i < to.size(); ++i)
              url += "&to%5B" + std::to_string(i) + "%5D=" + encode(valueText(to[i]));
          }
          once({true, false, url});
        },
        lifetime_);
    return true;
  };
  options.buttons.push_back(std::move(send));
  // Reason "action" leaves the answer to the POST still under way; with another reason the dialog
  // was dismissed, and the caller hears of it here.
  options.onWillClose = [once](const std::string& reason) {
    if (reason != "action")
      once({false, false, std::nullopt});
  };
  dialog_ = windows_.make(std::move(options));
  windows_.show(dialog_.get());
}

}  // namespace zarnick::online
