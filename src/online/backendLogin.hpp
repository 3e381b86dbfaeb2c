// The backend session across runs: the keys of every login go into the player profile (the token to
// its secret store), the stored session is adopted at the next start, and without one the player
// logs in anonymously with the profile's own random secret. A session the backend refuses is
// forgotten at once and replaced by a new login (the client's renewal): the social login again when
// the refused session was the social account's user and the player is still logged in to the social
// network, else the anonymous one.
//
// The social network moves the backend session: when it reports its user, the backend user tied to
// that account is adopted (its stored session when it was made for the same account id, else a login
// with the social token, which the backend checks with the social network); when the player logs
// out of it, the stored anonymous session comes back.
#pragma once

#include <optional>
#include <string>

#include "core/plimLib.hpp"
#include "core/service.hpp"
#include "online/parse.hpp"
#include "online/userInfoManager.hpp"
#include "platform/eventBus.hpp"

namespace zarnick::online {

struct BackendLoginServices {
  Parse& parse;
  UserInfoManager& profile;
  platform::EventBus& events;
  const core::Logger& log;
};

struct BackendLoginParams {
  core::LogPrefix logPrefix;
};

class BackendLogin : public core::Service<BackendLoginServices, BackendLoginParams> {
 public:
  using Service::Service;

  // Adopts the stored current session when there is one (done hears success at once), else logs in
  // anonymously; done (optional) hears the outcome.
  void logIn(const BackendCallback& done = {});
  // The anonymous login with the profile's secret.
  [[nodiscard]] AuthDataLogin anonymousLogin();

  // The social network's token, as the backend's social login sends it.
  struct SocialToken {
    std::optional<std::string> token;
    std::optional<double> expiration;  // seconds since the epoch
  };
  // A "facebook" event: "userInfo" adopts or logs in the social account's backend user, "logout"
  // goes back to the anonymous one; other events change nothing.
  void onSocialEvent(const Record& event, const SocialToken& token);
  // Whether the session in use is the backend user of the social account.
  [[nodiscard]] bool onSocialSession() const;

  // Seconds since the epoch as UTC "YYYY-MM-DDTHH:MM:SSZ".
  [[nodiscard]] static std::string isoUtc(double seconds);
  // The profile fields a "facebook" "userInfo" event gives: name, gender, email, birthday (only with
  // all three of month, day and year) and facebookID; fields the event lacks are left out.
  [[nodiscard]] static Record profileFromSocialUser(const Record& event);

  // The profile key naming the social account the stored social session was made for.
  static constexpr const char* kSocialAccountKey = "parse_facebook_accountId";

 private:
  void start() override;
  void keep(const Record& event);
  [[nodiscard]] AuthDataLogin renewalLogin();
  [[nodiscard]] static Record socialAuthData(const std::string& accountId, const SocialToken& token);
  [[nodiscard]] BackendSession stored(const std::string& service) const;
  platform::Scope& scope() override { return scope_; }
  // The social account the player is logged in with, as the backend's social login sends it.
  struct SocialLogin {
    std::string accountId;
    Record authData;
  };
  std::optional<SocialLogin> social_;
  bool socialRefused_ = false;  // the session just refused was the social account's user
  platform::Scope scope_;       // last member
};

}  // namespace zarnick::online
