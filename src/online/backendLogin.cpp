#include "online/backendLogin.hpp"

#include <string>
#include <vector>

namespace zarnick::online {

void BackendLogin::start() {
  scope_.onEach(s_.events, "parse", [this](const Record& event) { keep(event); });
  s_.parse.setRenewal([this] { return std::optional<AuthDataLogin>(anonymousLogin()); });
  scope_.onEnd([this] { s_.parse.setRenewal({}); });
}

AuthDataLogin BackendLogin::anonymousLogin() {
  return {"anonymous", Record{{"id", s_.profile.anonymousSecret()}}, {}};
}

void BackendLogin::keep(const Record& event) {
  const std::string what = record::text(event, "event");
  const std::string userId = record::text(event, "userObjectId");
  const std::string token = record::text(event, "sessionToken");
  if (what == "login" && !userId.empty() && !token.empty()) {
    const std::string service = "parse_" + record::text(event, "service") + "_";
    s_.profile.set(Record{{service + "userObjectId", userId},
                          {service + "sessionToken", token},
                          {"parse_current_userObjectId", userId},
                          {"parse_current_sessionToken", token}});
  } else if (what == "became" && !userId.empty() && !token.empty()) {
    s_.profile.set(Record{{"parse_current_userObjectId", userId}, {"parse_current_sessionToken", token}});
  } else if (what == "invalidSession") {
    // Every stored session of that user goes: each was the same refused token or is no better.
    std::vector<std::string> keys;
    const Record profile = s_.profile.get();
    for (const char* service : {"anonymous", "facebook", "current"}) {
      const std::string prefix = std::string("parse_") + service + "_";
      if (record::text(profile, prefix + "userObjectId") == userId) {
        keys.push_back(prefix + "userObjectId");
        keys.push_back(prefix + "sessionToken");
      }
    }
    s_.log.log(params_.logPrefix, "Stored backend session dropped");
    s_.profile.forget(keys);
  }
}

void BackendLogin::logIn(const BackendCallback& done) {
  const Record profile = s_.profile.get();
  BackendSession stored{s_.profile.secret("parse_current_sessionToken"),
                        record::has(profile, "parse_current_userObjectId")
                            ? std::optional<std::string>(record::text(profile, "parse_current_userObjectId"))
                            : std::nullopt};
  if (stored.sessionToken && stored.userObjectId && Parse::isPlainId(*stored.userObjectId)) {
    s_.parse.become(stored);
    if (s_.parse.isLoggedIn()) {
      if (done)
        done(BackendResult{});
      return;
    }
  }
  AuthDataLogin login = anonymousLogin();
  login.callback = done;
  s_.parse.loginWithAuthData(std::move(login));
}

}  // namespace zarnick::online
