/*
 * Keeps the backend session in step with the player profile and the social login. Events named
 * "parse" reach keep, which writes or forgets the stored keys; logIn and onSocialEvent read those
 * keys back to choose between adopting a stored session and logging in anew. The client calls
 * renewalLogin when it needs a replacement session, and social_ and socialRefused_ decide which
 * login that is. Both are held in memory only, so after a restart the social login counts again
 * once its "userInfo" event arrives.
 */
#include "online/backendLogin.hpp"

#include <cctype>
#include <cmath>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace zarnick::online {

void BackendLogin::start() {
  scope_.onEach(s_.events, "parse", [this](const Record& event) { keep(event); });
  s_.parse.setRenewal([this] { return std::optional<AuthDataLogin>(renewalLogin()); });
  // The renewal callback captures this, so it is taken back from the client when the scope ends.
  scope_.onEnd([this] { s_.parse.setRenewal({}); });
}

AuthDataLogin BackendLogin::anonymousLogin() {
  return {"anonymous", Record{{"id", s_.profile.anonymousSecret()}}, {}};
}

AuthDataLogin BackendLogin::renewalLogin() {
  // A refused session of the social account's user is renewed with the social login the player still
  // has, so the player stays on that user; an anonymous login would move them off it.
  if (std::exchange(socialRefused_, false) && social_) {
    return {"facebook", social_->authData, {}};
  }
  return anonymousLogin();
}

void BackendLogin::keep(const Record& event) {
  const std::string what = record::text(event, "event");
  const std::string userId = record::text(event, "userObjectId");
  const std::string token = record::text(event, "sessionToken");
  // A login is stored twice, under its service and as the current session: for "anonymous" that is
  // parse_anonymous_userObjectId and parse_current_userObjectId, each with its token. An event
  // without a user id or token stores nothing.
  if (what == "login" && !userId.empty() && !token.empty()) {
    const std::string service = record::text(event, "service");
    const std::string prefix = "parse_" + service + "_";
    Record keys{{prefix + "userObjectId", userId},
                {prefix + "sessionToken", token},
                {"parse_current_userObjectId", userId},
                {"parse_current_sessionToken", token}};
    if (service == "facebook" && social_) {
      // Ties the stored session to the account it was made for; onSocialEvent compares this id
      // before it adopts the session again.
      keys[kSocialAccountKey] = social_->accountId;
    }
    s_.profile.set(keys);
  } else if (what == "became" && !userId.empty() && !token.empty()) {
    // Adopting a session moves only the current keys. The keys of each service stay, which is what
    // lets a logout find the anonymous session again.
    s_.profile.set(Record{{"parse_current_userObjectId", userId}, {"parse_current_sessionToken", token}});
  } else if (what == "invalidSession") {
    // The social account's session goes with its account id.
    // Every stored session of that user goes: each was the same refused token or is no better.
    std::vector<std::string> keys;
    const Record profile = s_.profile.get();
    // Set before the keys are forgotten, since afterwards the profile no longer tells whose
    // session was refused. The test for an empty id keeps an event without a user from matching a
    // profile without a social one.
    socialRefused_ = !userId.empty() && record::text(profile, "parse_facebook_userObjectId") == userId;
    // When the social user on view is refused, the "facebook" and "current" keys go and the
    // "anonymous" ones stay, because they name another user.
    for (const char* service : {"anonymous", "facebook", "current"}) {
      const std::string prefix = std::string("parse_") + service + "_";
      if (record::text(profile, prefix + "userObjectId") == userId) {
        keys.push_back(prefix + "userObjectId");
        keys.push_back(prefix + "sessionToken");
        if (std::string(service) == "facebook") {
          keys.emplace_back(kSocialAccountKey);
        }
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
    // Adopting may leave the client logged out; then the anonymous login below takes over, and
    // done hears that login's outcome instead.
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

// The token comes from the secret store and the id from the open profile, so either can be missing
// alone. Callers test both before they adopt the session.
BackendSession BackendLogin::stored(const std::string& service) const {
  const std::string prefix = "parse_" + service + "_";
  const Record profile = s_.profile.get();
  BackendSession session{s_.profile.secret(prefix + "sessionToken"), std::nullopt};
  if (record::has(profile, prefix + "userObjectId")) {
    session.userObjectId = record::text(profile, prefix + "userObjectId");
  }
  return session;
}

void BackendLogin::onSocialEvent(const Record& event, const SocialToken& token) {
  const std::string what = record::text(event, "event");
  if (what == "logout") {
    // Cleared first, so that a renewal from here on no longer uses the social login.
    social_.reset();
    // Back to this install's own user; without one the session stays as it is.
    const BackendSession anonymous = stored("anonymous");
    if (anonymous.sessionToken && anonymous.userObjectId) {
      s_.parse.become(anonymous);
    }
    return;
  }
  if (what != "userInfo") {
    if (social_ && token.token) {
      // Only the data held for a later renewal changes; the session in use goes on.
      social_->authData = socialAuthData(social_->accountId, token);  // a refreshed token
    }
    return;
  }
  const std::string accountId = record::text(event, "facebookID");
  if (accountId.empty()) {
    return;
  }
  Record authData = socialAuthData(accountId, token);
  // Must be set before the login below: keep takes the account id from here when the login event
  // comes.
  social_ = SocialLogin{accountId, authData};
  const BackendSession social = stored("facebook");
  // A stored session is this account's only when it was made for the same account id: another
  // player's account on this install logs in afresh.
  if (social.sessionToken && social.userObjectId &&
      record::text(s_.profile.get(), kSocialAccountKey) == accountId) {
    s_.parse.become(social);
    return;
  }
  s_.log.log(params_.logPrefix, "Logging into the backend with the social account");
  s_.parse.loginWithAuthData({"facebook", std::move(authData), {}});
}

Record BackendLogin::socialAuthData(const std::string& accountId, const SocialToken& token) {
  Record authData{{"id", accountId}};
  if (token.token) {
    authData["access_token"] = *token.token;
  }
  if (token.expiration) {
    authData["expiration_date"] = isoUtc(*token.expiration);
  }
  return authData;
}

bool BackendLogin::onSocialSession() const {
  if (!s_.parse.isLoggedIn()) {
    return false;
  }
  const BackendSession social = stored("facebook");
  // Compares user ids rather than tokens, so a renewed token for the same user still counts. An
  // empty stored id never does.
  return social.userObjectId && !social.userObjectId->empty() &&
         s_.parse.getCurrentUser().userObjectId == social.userObjectId;
}

std::string BackendLogin::isoUtc(double seconds) {
  // Rounds down, also before the epoch: 0.9 gives 1970-01-01T00:00:00Z and -0.5 gives
  // 1969-12-31T23:59:59Z, where a plain cast would give 1970 for both.
  const auto whole = static_cast<std::time_t>(std::floor(seconds));
  std::tm utc{};
  gmtime_r(&whole, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

namespace {
// The runs of digits of a text, in order.
std::vector<std::string> digitRuns(const std::string& text) {
  std::vector<std::string> runs;
  std::string run;
  for (const char c : text) {
    // The cast is needed because isdigit is undefined for negative values, which bytes beyond
    // ASCII can have as plain char.
    if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
      run += c;
    } else if (!run.empty()) {
      runs.push_back(run);
      run.clear();
    }
  }
  // A run that reaches the end of the text has no separator after it to store it: without this,
  // "03/14/1990" would lose its year.
  if (!run.empty()) {
    runs.push_back(run);
  }
  return runs;
}
}  // namespace

Record BackendLogin::profileFromSocialUser(const Record& event) {
  Record update = Record::object();
  Record name = Record::object();
  if (record::has(event, "firstName")) {
    name["firstName"] = record::get(event, "firstName");
  }
  if (record::has(event, "lastName")) {
    name["lastName"] = record::get(event, "lastName");
  }
  // The name is left out when the event has neither part, so no empty name is given for the
  // profile.
  if (!name.empty()) {
    update["name"] = name;
  }
  for (const char* field : {"gender", "email", "facebookID"}) {
    if (record::has(event, field)) {
      update[field] = record::get(event, field);
    }
  }
  // month/day/year: the third, first and second runs of digits.
  if (record::has(event, "birthday")) {
    const std::vector<std::string> runs = digitRuns(record::text(event, "birthday"));
    if (runs.size() >= 3) {
      // "03/14/1990" gives year "1990", month "03" and day "14", as texts with their zeros.
      // "03/14" has two runs and gives no birthday.
      update["birthday"] = Record{{"year", runs[2]}, {"month", runs[0]}, {"day", runs[1]}};
    }
  }
  return update;
}

}  // namespace zarnick::online
