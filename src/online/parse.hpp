// The game's only client of its hosted backend, a Parse-style REST service. It holds the player's
// backend session in memory, turns each operation into one HTTP request under the endpoint's "/1"
// path, and reports every outcome to the caller as one BackendResult.
//
// Every request has the client's time limits. Ids that reach a URL path (object ids, user ids, class
// and function names) must be plain alphanumeric; anything else is refused before a request is made,
// so text from a reply or a file can never steer a path.
//
// Sessions: a login reply must carry both the session token and the user's object id, else it is an
// error and the held session stays. When the backend answers that the session token is invalid (it
// expired or was revoked), the held session is dropped at once ("parse" {event "invalidSession"}, so
// its stored keys go too); when a renewal is set, the client logs in again with the auth data it
// gives and sends the refused request once more with the new session. One renewal runs at a time;
// requests refused meanwhile wait for it.
//
// "parse" events carry the session token: they go to their listeners only, never to a log or to
// analytics. No log line carries a token, the application id or the REST key.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/plimLib.hpp"
#include "core/service.hpp"
#include "platform/eventBus.hpp"
#include "platform/http.hpp"
#include "platform/record.hpp"
#include "platform/scope.hpp"

namespace zarnick::online {

struct BackendResult {
  bool isError = false;
  int code = 0;       // errors only
  std::string error;  // errors only
  std::string data;   // successes only: the reply body exactly as received
};
using BackendCallback = std::function<void(const BackendResult&)>;

struct BackendSession {
  std::optional<std::string> sessionToken;
  std::optional<std::string> userObjectId;
};

struct AuthDataLogin {
  std::string service;  // "anonymous" or "facebook"
  Record authData;      // {"id": ...} for "anonymous"
  BackendCallback callback;
};

// The codes of outcomes the client makes itself (the backend's own codes are passed on unchanged).
inline constexpr int kInvalidUse = -999;           // "Invalid use of module": needs a session, none held
inline constexpr int kRefusedId = -998;            // an id that is not plain alphanumeric: nothing sent
inline constexpr int kLoginWithoutSession = -997;  // a login reply without sessionToken or objectId
inline constexpr int kInvalidSessionToken = 209;   // the backend's code for an expired or revoked session

struct ReadObjectQuery {
  std::optional<std::string> objectId;  // with it, no query is sent
  std::vector<std::string> keys;        // left out when empty
  std::optional<Record> where;
  std::vector<std::string> order;  // left out when empty
  std::optional<int> skip;
  std::optional<int> limit;
};

struct ParseServices {
  platform::HttpClient& http;
  platform::EventBus& events;
  const core::Logger& log;
};

struct ParseParams {
  std::string baseUrl;  // the backend's REST endpoint including the "/1" version path
  std::string appId;
  std::string apiKey;
  core::LogPrefix logPrefix;
  long connectTimeoutMs = 10000;
  long timeoutMs = 20000;
};

class Parse : public core::Service<ParseServices, ParseParams> {
 public:
  using Service::Service;
  // The auth data to log in again with after the backend refused the session; nothing when there is
  // none (the refusal then goes to the caller as it came).
  using Renewal = std::function<std::optional<AuthDataLogin>()>;

  void createObject(const std::string& className, const Record& data, BackendCallback callback = {});
  void readObject(const std::string& className, const ReadObjectQuery& query, BackendCallback callback = {});
  void updateObject(const std::string& className, const std::string& objectId, const Record& data,
                    BackendCallback callback = {});
  void deleteObject(const std::string& className, const std::string& objectId, BackendCallback callback = {});

  [[nodiscard]] bool isLoggedIn() const { return session_.sessionToken && session_.userObjectId; }
  [[nodiscard]] BackendSession getCurrentUser() const { return session_; }

  void loginWithAuthData(AuthDataLogin login);
  // Adopts the pair when both are given (and the id is plain); no request is made.
  void become(const BackendSession& session);

  void readUser(const std::string& userObjectId, const std::vector<std::string>& keys = {},
                BackendCallback callback = {});
  void readCurrentUser(BackendCallback callback = {});
  void updateCurrentUser(const Record& data, BackendCallback callback = {});
  void deleteCurrentUser(BackendCallback callback = {});
  void linkAuthData(const std::string& service, const Record& authData, BackendCallback callback = {});
  void unlinkAuthData(const std::string& service, BackendCallback callback = {});
  // Runs a cloud function.
  void run(const std::string& code, const Record& data, BackendCallback callback = {});

  void setRenewal(Renewal renewal) { renewal_ = std::move(renewal); }

  // Plain alphanumeric: the only ids that go into a URL path.
  [[nodiscard]] static bool isPlainId(std::string_view id);

 private:
  enum class SessionHeader { whenHeld, required, never };
  struct Call {
    std::string method;
    std::string path;
    Record query;      // object; empty for none
    std::string body;  // empty for none
    SessionHeader session = SessionHeader::whenHeld;
    std::string logLine;
    bool retried = false;
  };
  // What a reply does to the session before it goes to the caller.
  using OnSuccess = std::function<std::optional<BackendResult>(const Record& reply)>;

  void start() override {}
  void request(Call call, BackendCallback callback, OnSuccess onSuccess = {});
  void send(Call call, BackendCallback callback, OnSuccess onSuccess);
  void handleReply(const Call& call, const std::string& sentToken, const platform::HttpResponse& response,
                   const BackendCallback& callback, const OnSuccess& onSuccess);
  void deliver(const BackendResult& result, const BackendCallback& callback) const;
  // Drops the refused session and logs in again; the call is sent again once that succeeds.
  void renew(Call call, BackendCallback callback, OnSuccess onSuccess, const BackendResult& refusal,
             const std::string& sentToken);
  void finishRenewal(bool ok);
  [[nodiscard]] std::optional<BackendResult> adoptLogin(const Record& reply, const std::string& service,
                                                        bool dispatchUsername);
  [[nodiscard]] platform::HttpRequest httpRequest(const Call& call) const;
  [[nodiscard]] bool refuseIds(std::initializer_list<std::string_view> ids,
                               const BackendCallback& callback) const;

  struct Waiting {
    Call call;
    BackendCallback callback;
    OnSuccess onSuccess;
    BackendResult refusal;
  };

  platform::Scope& scope() override { return scope_; }

  BackendSession session_;
  Renewal renewal_;
  bool renewing_ = false;
  std::vector<Waiting> waiting_;
  platform::Scope scope_;  // last member
};

}  // namespace zarnick::online
