// The player's Twitter authorization and status updates. The access token and its secret are kept
// enciphered in "twitter.txt", a file only the user can read; neither, nor the request token or the
// verifier, ever reaches a log line or an event. Updates go out strictly one at a time, from a queue;
// a failed update whose error codes say the authorization is gone ends it (after the failure has been
// reported and the next update started).
//
// The login takes the authorization page through a TwitterAuthorizer: a web view reports each address
// it is about to load, and the callback address (matched by scheme, host and path) carries the
// verifier; on the desktop the page opens in the system's browser and the player types the PIN it
// shows (the request token then asks for the out-of-band callback, "oob").
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "core/networking.hpp"
#include "core/plimLib.hpp"
#include "core/service.hpp"
#include "core/storage.hpp"
#include "platform/eventBus.hpp"
#include "platform/oauth1.hpp"
#include "platform/random.hpp"
#include "platform/widgets.hpp"

namespace zarnick::online {

struct TwitterAuthorization {
  std::function<void(const std::string& url)> onNavigate;  // a web view is about to load this address
  std::function<void(const std::string& pin)> onPin;       // the player typed the page's PIN
  std::function<void()> onCancel;                          // the player turned the page away
};

class TwitterAuthorizer {
 public:
  virtual ~TwitterAuthorizer() = default;
  // True when the player types a PIN (no web view to watch): the login asks for "oob".
  [[nodiscard]] virtual bool usesPin() const = 0;
  virtual void open(const std::string& authorizeUrl, TwitterAuthorization handlers) = 0;
  virtual void close() = 0;
};

struct TwitterServices {
  platform::OAuth1& oauth;
  const core::Storage& storage;
  core::Networking& networking;
  platform::EventBus& events;
  platform::Random& random;  // filler of the cipher
  const core::Logger& log;
  TwitterAuthorizer& authorizer;
  std::function<void(platform::AlertOptions)> nativeAlert;  // optional
  std::function<void(bool)> activity;                       // shows (true) or hides the indicator; optional
};

struct TwitterParams {
  std::string consumerKey;
  std::string consumerSecret;  // deciphered by the caller
  bool allowPublicActions = true;
  core::LogPrefix logPrefix;
  std::string apiBase = "https://api.twitter.com";
  std::string callbackAddress;  // the web view's callback; nothing is loaded from it
  bool isSimulator = false;
  core::plimLib::CipherKey cipherKey = core::plimLib::builtInCipherKey();
};

struct TweetRequest {
  std::string message;
  bool isInterruptionAllowed = false;  // may start a login and show an alert
  std::function<void(const Record&)> requestSucceeded;
  std::function<void()> requestFailed;
  std::string type = "tweet";
};

struct TwitterLogin {
  std::function<void()> loginSucceeded;
  std::function<void()> loginFailed;
};

class TwitterManager : public core::Service<TwitterServices, TwitterParams> {
 public:
  using Service::Service;

  static constexpr const char* kFileName = "twitter.txt";

  void login(TwitterLogin callbacks);
  void logout();
  void tweet(TweetRequest request);

  [[nodiscard]] bool isLoggedIn() const { return accessToken_.has_value() && accessSecret_.has_value(); }
  [[nodiscard]] const std::optional<std::string>& userId() const { return userId_; }
  [[nodiscard]] const std::optional<std::string>& screenName() const { return screenName_; }
  [[nodiscard]] std::size_t queued() const { return queue_.size(); }

  // Whether a failed update with this error code ends the authorization.
  [[nodiscard]] static bool codeLogsOut(long code);

 private:
  void start() override;
  void save() const;
  void runQueue();
  void perform();
  void finish(bool success, const Record& answer = Record());
  void onUpdateAnswer(const platform::OAuth1Reply& reply);
  void onRequestToken(const platform::OAuth1Reply& reply);
  void onAuthorizationAddress(const std::string& url);
  void takeVerifier(const std::string& verifier);
  void onAccessToken(const platform::OAuth1Reply& reply);
  void endLogin(bool success);
  [[nodiscard]] std::string url(const char* path) const { return params_.apiBase + path; }

  std::optional<std::string> accessToken_, accessSecret_, userId_, screenName_;
  std::deque<TweetRequest> queue_;
  std::optional<TweetRequest> inFlight_;
  std::optional<TwitterLogin> pendingLogin_;
  std::string requestToken_, requestSecret_;
  int logins_ = 0;  // answers of an older login are ignored
  platform::Scope& scope() override { return scope_; }
  platform::Scope scope_;  // last member
};

}  // namespace zarnick::online
