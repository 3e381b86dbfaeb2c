// The backend session across runs: the keys of every login go into the player profile (the token to
// its secret store), the stored session is adopted at the next start, and without one the player
// logs in anonymously with the profile's own random secret. A session the backend refuses is
// forgotten at once and replaced by a new anonymous login (the client's renewal).
#pragma once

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

 private:
  void start() override;
  void keep(const Record& event);
  platform::Scope& scope() override { return scope_; }
  platform::Scope scope_;  // last member
};

}  // namespace zarnick::online
