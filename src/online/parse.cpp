/*
 * Turns calls on objects, users and cloud functions into HTTP requests and reports the outcome as
 * a BackendResult. The public methods check the ids that go into the path and fill in a Call;
 * request settles the session rule, send issues the call and handleReply sorts the answer. Logins,
 * links and unlinks add a step on success that updates session_ and dispatches an event before the
 * callback runs. When the backend refuses the session token, renew drops it, holds the call in
 * waiting_ and logs in again if it can, and finishRenewal sends or fails what was held.
 */
#include "online/parse.hpp"

#include <algorithm>
#include <utility>

namespace zarnick::online {

namespace {

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty())
      out += ',';
    out += item;
  }
  return out;
}

// A null authData for a service is how the backend is told to unlink it.
Record authDataBody(const std::string& service, const Record& authData) {
  Record body = Record::object();
  body["authData"] = Record::object();
  body["authData"][service] = authData;
  return body;
}

// Absent, empty and non-string members all count as nothing, so callers can fall back with one
// test.
std::optional<std::string> textOf(const Record& reply, std::string_view key) {
  const Record& value = record::get(reply, key);
  if (value.is_string() && !value.get_ref<const std::string&>().empty())
    return value.get<std::string>();
  return std::nullopt;
}

BackendResult failure(int code, std::string error) {
  return BackendResult{true, code, std::move(error), {}};
}

}  // namespace

// Ids become path segments of the URL, so a slash, dot or question mark would change which
// resource is addressed. From 1 to 128 ASCII letters and digits pass: Score does, _User does not.
bool Parse::isPlainId(std::string_view id) {
  return !id.empty() && id.size() <= 128 && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// On true the callback, if there is one, has already run with kRefusedId, so the caller must
// return without sending.
bool Parse::refuseIds(std::initializer_list<std::string_view> ids, const BackendCallback& callback) const {
  for (const auto id : ids) {
    if (!isPlainId(id)) {
      s_.log.log(params_.logPrefix, "Parse request refused: an id is not plain alphanumeric");
      deliver(failure(kRefusedId, "Invalid id"), callback);
      return true;
    }
  }
  return false;
}

void Parse::createObject(const std::string& className, const Record& data, BackendCallback callback) {
  if (refuseIds({className}, callback))
    return;
  request({"POST", "/classes/" + className, Record::object(), record::encode(data), SessionHeader::whenHeld,
           "Creating object"},
          std::move(callback));
}

void Parse::readObject(const std::string& className, const ReadObjectQuery& query, BackendCallback callback) {
  if (refuseIds({className}, callback))
    return;
  Call call{"GET", "/classes/" + className, Record::object(),
            {},    SessionHeader::whenHeld, "Reading object(s)"};
  // With an object id the rest of the query (keys, filter, order and paging) is ignored.
  if (query.objectId) {
    if (refuseIds({*query.objectId}, callback))
      return;
    call.path += "/" + *query.objectId;
  } else {
    if (!query.keys.empty())
      call.query["keys"] = joined(query.keys);
    if (query.where)
      call.query["where"] = record::encode(*query.where);
    if (!query.order.empty())
      call.query["order"] = joined(query.order);
    if (query.skip)
      call.query["skip"] = *query.skip;
    if (query.limit)
      call.query["limit"] = *query.limit;
  }
  request(std::move(call), std::move(callback));
}

void Parse::updateObject(const std::string& className, const std::string& objectId, const Record& data,
                         BackendCallback callback) {
  if (refuseIds({className, objectId}, callback))
    return;
  request({"PUT", "/classes/" + className + "/" + objectId, Record::object(), record::encode(data),
           SessionHeader::whenHeld, "Updating object"},
          std::move(callback));
}

void Parse::deleteObject(const std::string& className, const std::string& objectId,
                         BackendCallback callback) {
  if (refuseIds({className, objectId}, callback))
    return;
  request({"DELETE",
           "/classes/" + className + "/" + objectId,
           Record::object(),
           {},
           SessionHeader::whenHeld,
           "Deleting object"},
          std::move(callback));
}

void Parse::readUser(const std::string& userObjectId, const std::vector<std::string>& keys,
                     BackendCallback callback) {
  if (refuseIds({userObjectId}, callback))
    return;
  Call call{"GET", "/users/" + userObjectId, Record::object(), {}, SessionHeader::whenHeld, "Reading user"};
  if (!keys.empty())
    call.query["keys"] = joined(keys);
  request(std::move(call), std::move(callback));
}

void Parse::readCurrentUser(BackendCallback callback) {
  // Goes out even without a session, unlike the update and delete below, and leaves the answer to
  // the backend.
  request({"GET", "/users/me", Record::object(), {}, SessionHeader::whenHeld, "Reading current user"},
          std::move(callback));
}

void Parse::updateCurrentUser(const Record& data, BackendCallback callback) {
  // The bare /users/ path is completed with the held user id in request, after the session check.
  request({"PUT", "/users/", Record::object(), record::encode(data), SessionHeader::required,
           "Updating current user"},
          std::move(callback));
}

void Parse::deleteCurrentUser(BackendCallback callback) {
  request({"DELETE", "/users/", Record::object(), {}, SessionHeader::required, "Deleting current user"},
          std::move(callback));
}

void Parse::run(const std::string& code, const Record& data, BackendCallback callback) {
  if (refuseIds({code}, callback))
    return;
  request({"POST", "/functions/" + code, Record::object(), record::encode(data), SessionHeader::whenHeld,
           "Running cloud function"},
          std::move(callback));
}

void Parse::loginWithAuthData(AuthDataLogin login) {
  Call call{"POST",
            "/users",
            Record::object(),
            record::encode(authDataBody(login.service, login.authData)),
            SessionHeader::never,
            "Logging in with auth data"};
  // The session is adopted before the callback runs, so the callback can already make calls as the
  // new user.
  request(std::move(call), std::move(login.callback),
          [this, service = login.service](const Record& reply) { return adoptLogin(reply, service, true); });
}

void Parse::linkAuthData(const std::string& service, const Record& authData, BackendCallback callback) {
  Call call{"PUT",
            "/users/",
            Record::object(),
            record::encode(authDataBody(service, authData)),
            SessionHeader::required,
            {}};
  request(std::move(call), std::move(callback),
          [this, service](const Record& reply) { return adoptLogin(reply, service, false); });
}

void Parse::unlinkAuthData(const std::string& service, BackendCallback callback) {
  Call call{"PUT",
            "/users/",
            Record::object(),
            record::encode(authDataBody(service, nullptr)),
            SessionHeader::required,
            {}};
  request(std::move(call), std::move(callback), [this, service](const Record& reply) {
    // The update reply of the backend names no session: the held one stays in use.
    if (auto token = textOf(reply, "sessionToken"))
      session_.sessionToken = std::move(token);
    Record event{{"name", "parse"}, {"event", "logout"}, {"service", service}};
    event["userObjectId"] = textOf(reply, "objectId").value_or(session_.userObjectId.value_or(""));
    event["sessionToken"] = session_.sessionToken.value_or("");
    if (auto username = textOf(reply, "username"))
      event["username"] = *username;
    s_.events.dispatch(event);
    return std::optional<BackendResult>{};
  });
}

// Returns nothing when the login was adopted, or else the failure that replaces the success, with
// session_ untouched. A fresh login must name both token and user, while a link may fill in either
// from the held session.
std::optional<BackendResult> Parse::adoptLogin(const Record& reply, const std::string& service,
                                               bool dispatchUsername) {
  auto token = textOf(reply, "sessionToken");
  auto userId = textOf(reply, "objectId");
  if (!dispatchUsername) {
    // A link answers with the user's update: the session in use stays unless the reply names another.
    if (!token)
      token = session_.sessionToken;
    if (!userId)
      userId = session_.userObjectId;
  }
  if (!token || !userId)
    return failure(kLoginWithoutSession, "Login reply without a session");
  if (!isPlainId(*userId))
    return failure(kRefusedId, "Invalid id");
  // Token and id change together and before the event, so a listener already sees the new session.
  session_ = {token, userId};
  Record event{{"name", "parse"},
               {"event", "login"},
               {"service", service},
               {"userObjectId", *userId},
               {"sessionToken", *token}};
  if (dispatchUsername)
    event["username"] = textOf(reply, "username").value_or("");
  s_.events.dispatch(event);
  return std::nullopt;
}

void Parse::become(const BackendSession& session) {
  // An incomplete session is ignored without a log line or event, and the held one stays.
  if (!session.sessionToken || !session.userObjectId || session.sessionToken->empty())
    return;
  if (!isPlainId(*session.userObjectId)) {
    s_.log.log(params_.logPrefix, "Parse refused to become a user whose id is not plain alphanumeric");
    return;
  }
  // Nothing is asked of the backend here: a stale token shows up at the first refused request.
  session_ = session;
  s_.log.log(params_.logPrefix, "Parse became user", *session.userObjectId);
  s_.events.dispatch(Record{{"name", "parse"},
                            {"event", "became"},
                            {"userObjectId", *session.userObjectId},
                            {"sessionToken", *session.sessionToken}});
}

void Parse::request(Call call, BackendCallback callback, OnSuccess onSuccess) {
  if (!call.logLine.empty()) {
    s_.log.log(params_.logPrefix, call.logLine);
  }
  if (call.session == SessionHeader::required) {
    if (!isLoggedIn()) {
      // The failure reaches the callback before this method returns, and no request is made.
      deliver(failure(kInvalidUse, "Invalid use of module"), callback);
      return;
    }
    if (call.path == "/users/")
      call.path += *session_.userObjectId;
  }
  if (!call.logLine.empty())
    s_.log.log(params_.logPrefix, "Launching request to Parse");
  send(std::move(call), std::move(callback), std::move(onSuccess));
}

platform::HttpRequest Parse::httpRequest(const Call& call) const {
  platform::HttpRequest request;
  request.method = call.method;
  request.url = params_.baseUrl + call.path;
  if (!call.query.empty())
    request.url += "?" + core::plimLib::buildQueryString(call.query);
  request.headers = {{"X-Parse-Application-Id", params_.appId},
                     {"X-Parse-REST-API-Key", params_.apiKey},
                     {"Content-Type", "application/json"}};
  if (call.session != SessionHeader::never && session_.sessionToken)
    request.headers.emplace_back("X-Parse-Session-Token", *session_.sessionToken);
  request.body = call.body;
  request.connectTimeoutMs = params_.connectTimeoutMs;
  request.timeoutMs = params_.timeoutMs;
  return request;
}

// The token as sent travels with the call, because session_ may have changed by the time the reply
// arrives; renew compares the two.
void Parse::send(Call call, BackendCallback callback, OnSuccess onSuccess) {
  // A required session was checked when the call was made; a retried call goes out with the renewed one.
  std::string sentToken =
      call.session != SessionHeader::never && session_.sessionToken ? *session_.sessionToken : std::string();
  platform::HttpRequest request = httpRequest(call);
  scope_.send(s_.http, std::move(request),
              [this, call = std::move(call), sentToken = std::move(sentToken), callback = std::move(callback),
               onSuccess = std::move(onSuccess)](const platform::HttpResponse& response) {
                handleReply(call, sentToken, response, callback, onSuccess);
              });
}

// Tests run from the transport inward: network failure, unreadable JSON, the backend's own error,
// the HTTP status, and last the success step. The error member comes before the status so that a
// 400 reply with code 101 and a message is reported as 101 and not as 400.
void Parse::handleReply(const Call& call, const std::string& sentToken,
                        const platform::HttpResponse& response, const BackendCallback& callback,
                        const OnSuccess& onSuccess) {
  if (response.isError) {
    s_.log.log(params_.logPrefix, "Parse request network error", call.method, response.errorMessage);
    deliver(failure(static_cast<int>(response.status), "Network error"), callback);
    return;
  }
  const Record reply = record::decode(response.body);
  if (record::isNothing(reply)) {
    s_.log.log(params_.logPrefix, "Parse request not valid JSON", "status", response.status);
    deliver(failure(0, "Response not valid JSON"), callback);
    return;
  }
  if (reply.is_object() && reply.contains("error")) {
    const int code = static_cast<int>(record::number(reply, "code"));
    BackendResult refusal = failure(code, record::toText(reply["error"]));
    // A call is renewed once at most, and only if it carried a token. Logins carry none, so a
    // refused login cannot start another renewal.
    if (code == kInvalidSessionToken && !sentToken.empty() && !call.retried) {
      renew(call, callback, onSuccess, refusal, sentToken);
      return;
    }
    s_.log.log(params_.logPrefix, "Parse request error", code, refusal.error);
    deliver(refusal, callback);
    return;
  }
  if (response.status < 200 || response.status > 299) {
    // JSON without an error member, but no success either (a proxy's or a crashed server's page).
    s_.log.log(params_.logPrefix, "Parse request error", "status", response.status);
    deliver(failure(static_cast<int>(response.status), "HTTP status " + std::to_string(response.status)),
            callback);
    return;
  }
  if (onSuccess) {
    // A well-formed success can still be turned into a failure, for example a login reply without
    // a session token.
    if (auto refused = onSuccess(reply)) {
      s_.log.log(params_.logPrefix, "Parse request error", refused->code, refused->error);
      deliver(*refused, callback);
      return;
    }
  }
  s_.log.log(params_.logPrefix, "Parse request succeeded");
  // The body is passed on as received, not as the decoded record.
  deliver(BackendResult{false, 0, {}, response.body}, callback);
}

void Parse::deliver(const BackendResult& result, const BackendCallback& callback) const {
  if (callback)
    callback(result);
}

void Parse::renew(Call call, BackendCallback callback, OnSuccess onSuccess, const BackendResult& refusal,
                  const std::string& sentToken) {
  // Two calls may go out with the same token and both be refused. The first to return drops the
  // session and announces it; for the second, session_ no longer matches, so a newer login is not
  // thrown away.
  if (session_.sessionToken == sentToken) {
    const std::string userId = session_.userObjectId.value_or("");
    session_ = {};
    s_.log.log(params_.logPrefix, "Parse session refused by the backend; it is dropped");
    s_.events.dispatch(Record{{"name", "parse"}, {"event", "invalidSession"}, {"userObjectId", userId}});
  }
  // Tested after the event above, since a listener may have called become by then.
  if (isLoggedIn() && !renewing_) {
    // Another login replaced the refused session meanwhile: send once more with it.
    call.retried = true;
    send(std::move(call), std::move(callback), std::move(onSuccess));
    return;
  }
  if (!renewal_) {
    s_.log.log(params_.logPrefix, "Parse request error", refusal.code, refusal.error);
    deliver(refusal, callback);
    return;
  }
  // Queued before the renewal is asked for, so a call refused during a running login just joins,
  // and one whose renewal yields no login is answered by finishRenewal(false).
  waiting_.push_back({std::move(call), std::move(callback), std::move(onSuccess), refusal});
  if (renewing_)
    return;
  auto login = renewal_();
  if (!login) {
    finishRenewal(false);
    return;
  }
  // Set before the login is sent, so that calls refused meanwhile wait for it and do not start a
  // second one.
  renewing_ = true;
  s_.log.log(params_.logPrefix, "Parse logging in again");
  // Replaces whatever callback the renewal supplied. On success adoptLogin has already stored the
  // new session when this runs.
  login->callback = [this](const BackendResult& result) { finishRenewal(!result.isError); };
  loginWithAuthData(std::move(*login));
}

void Parse::finishRenewal(bool ok) {
  renewing_ = false;
  // The queue is emptied before any callback runs, because a callback may make calls that join
  // waiting_ again.
  auto waiting = std::exchange(waiting_, {});
  for (auto& entry : waiting) {
    if (ok && isLoggedIn()) {
      entry.call.retried = true;
      // The path still holds the id from the first attempt, and the new login may be another user:
      // /users/abc then becomes /users/xyz. Calls from readUser do not require a session and keep
      // their target.
      if (entry.call.session == SessionHeader::required && entry.call.path.rfind("/users/", 0) == 0)
        entry.call.path = "/users/" + *session_.userObjectId;
      send(std::move(entry.call), std::move(entry.callback), std::move(entry.onSuccess));
    } else {
      s_.log.log(params_.logPrefix, "Parse request error", entry.refusal.code, entry.refusal.error);
      // The caller hears why its own call was refused, not why the login failed.
      deliver(entry.refusal, entry.callback);
    }
  }
}

}  // namespace zarnick::online
