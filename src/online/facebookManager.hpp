// The player's connection to the social network: whether the game is authorized, the access token and
// its expiry, the permissions granted, login (silent at start-up when authorized), the profile fetch,
// graph requests one at a time from a queue, the feed and request dialogs, and the policy that decides
// from a failed request's error code whether the session survives.
//
// The token is kept enciphered in "facebook.txt", a file only the user can read, and never reaches a
// log line or an event. A silent login that fails for want of a network keeps the authorization, so an
// offline start does not forget the account. A second login or dialog takes the place of the first,
// whose caller hears a failure.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/networking.hpp"
#include "core/plimLib.hpp"
#include "core/service.hpp"
#include "core/storage.hpp"
#include "platform/eventBus.hpp"
#include "platform/random.hpp"
#include "platform/socialNetwork.hpp"
#include "platform/widgets.hpp"

namespace zarnick::online {

struct FacebookServices {
  platform::SocialNetwork& network;
  const core::Storage& storage;
  core::Networking& networking;
  platform::EventBus& events;
  platform::Random& random;  // filler of the cipher
  const core::Logger& log;
  std::function<void(platform::AlertOptions)> nativeAlert;  // optional
};

struct FacebookParams {
  std::string facebookAppID;
  bool allowPublicActions = false;
  core::LogPrefix logPrefix;
  bool isSimulator = false;
  bool isIOS = false;
  std::string testToken;  // the simulator's token of a test account (a build setting)
  double testTokenExpiration = 1403322467;
  core::plimLib::CipherKey cipherKey = core::plimLib::builtInCipherKey();
};

struct FacebookRequest {
  std::string path;
  std::string httpMethod = "GET";
  Record params;
  std::vector<std::string> permissions;
  bool isInterruptionAllowed = false;
  std::function<void(const std::string&)> requestSucceeded;
  std::function<void()> requestFailed;
  bool forceToFront = false;
};

struct FacebookDialogRequest {
  std::string action;  // "feed" or "apprequests"
  Record params;
  std::function<void(const std::string&)> dialogSucceeded;
  std::function<void()> dialogFailed;
};

struct FacebookLogin {
  std::optional<std::vector<std::string>> permissions;  // absent: the remembered ones
  std::function<void(const platform::SocialSessionResult&)> loginSucceeded;
  std::function<void()> loginFailed;
};

struct AccessTokenInfo {
  std::optional<std::string> token;
  std::optional<double> expiration;
};

class FacebookManager : public core::Service<FacebookServices, FacebookParams> {
 public:
  using Service::Service;

  static constexpr const char* kFileName = "facebook.txt";

  void login(FacebookLogin params = {});
  void logout();
  void deauthorize();
  [[nodiscard]] bool isLoggedIn() const { return loggedIn_; }
  [[nodiscard]] bool isAuthorized() const { return authorized_; }
  [[nodiscard]] bool isAccessDenied() const;
  [[nodiscard]] AccessTokenInfo getAccessTokenInfo() const;
  [[nodiscard]] const std::string& getTestToken() const { return params_.testToken; }
  void request(FacebookRequest request);
  void showDialog(FacebookDialogRequest dialog);

  [[nodiscard]] std::set<std::string> permissions() const;
  [[nodiscard]] std::size_t queued() const { return queue_.size(); }

 private:
  void start() override;
  void save() const;
  void onSession(const platform::SocialSessionResult& result, bool silent);
  void fetchProfile();
  void refreshPermissions();
  void runQueue();
  void perform();
  void onRequestResult(const platform::SocialRequestResult& result);
  void finish(bool success, const std::string& response = {});
  void openDialog(const FacebookDialogRequest& dialog);
  void onDialogResult(const platform::SocialDialogResult& result);
  void failDialog();

  bool authorized_ = false, loggedIn_ = false;
  std::optional<std::string> token_;
  std::optional<double> expiration_;
  Record permissions_ = Record::object();
  std::deque<FacebookRequest> queue_;
  std::optional<FacebookRequest> inFlight_;
  std::optional<FacebookLogin> pendingLogin_;
  std::optional<FacebookDialogRequest> pendingDialog_;
  int logins_ = 0, dialogs_ = 0;
  platform::Scope& scope() override { return scope_; }
  platform::Scope scope_;  // last member
};

}  // namespace zarnick::online
