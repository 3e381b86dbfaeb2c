/*
 * Posts queued tweets one at a time and runs the three-step OAuth 1.0a login that gives the tokens
 * they are signed with. tweet() adds to queue_, runQueue() moves the first request into inFlight_,
 * and perform() sends it, after a login() if no session is held; finish() reports the outcome and
 * starts the next. A login goes from the request token through the authorizer's callback page or
 * PIN to the access token, with its caller in pendingLogin_ and its number in logins_. start()
 * loads the session, and a successful login or a logout saves it.
 */
#include "online/twitterManager.hpp"

#include <array>
#include <map>

#include "platform/urlText.hpp"

namespace zarnick::online {

namespace {

constexpr const char* kRequestTokenPath = "/oauth/request_token";
constexpr const char* kAuthorizePath = "/oauth/authorize";
constexpr const char* kAccessTokenPath = "/oauth/access_token";
constexpr const char* kUpdatePath = "/1.1/statuses/update.json";

// A form answer ("a=1&b=2") by key; the first of a key counts.
std::map<std::string, std::string> pairsOf(std::string_view text) {
  std::map<std::string, std::string> out;
  for (auto& [key, value] : platform::formPairs(text))
    out.try_emplace(std::move(key), std::move(value));
  return out;
}

// An empty value counts as missing, so a reply with "oauth_token=" is refused like one without the
// key.
std::optional<std::string> nonEmpty(const std::map<std::string, std::string>& pairs, const char* key) {
  const auto it = pairs.find(key);
  if (it == pairs.end() || it->second.empty())
    return std::nullopt;
  return it->second;
}

// Scheme and host compared without case, the path exactly; the query and fragment left out.
struct Address {
  std::string scheme, host, path;
  bool operator==(const Address&) const = default;
};

std::optional<Address> addressOf(std::string_view url) {
  // Cut first, so that a "://" inside the query cannot be taken for the end of the scheme.
  url = url.substr(0, url.find_first_of("?#"));
  const auto schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos || schemeEnd == 0)
    return std::nullopt;
  Address a;
  for (const char c : url.substr(0, schemeEnd))
    a.scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string_view rest = url.substr(schemeEnd + 3);
  const auto slash = rest.find('/');
  for (const char c : rest.substr(0, slash))
    a.host += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A bare host gets the path "/", so an address matches with or without a slash after the host.
  a.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  if (a.host.empty())
    return std::nullopt;
  return a;
}

std::string queryOf(std::string_view url) {
  const auto q = url.find('?');
  if (q == std::string_view::npos)
    return {};
  std::string_view query = url.substr(q + 1);
  return std::string(query.substr(0, query.find('#')));
}

// A posted update is a JSON object naming the new status; an error list, an HTML page or an empty
// body is none.
bool isPostedStatus(const Record& answer) {
  return answer.is_object() && !answer.contains("errors") &&
         ((answer.contains("id") && answer["id"].is_number()) ||
          (answer.contains("id_str") && answer["id_str"].is_string()));
}

}  // namespace

// Codes in an error answer that make onUpdateAnswer() drop the held session; with any other code
// the tweet fails and the session stays.
bool TwitterManager::codeLogsOut(long code) {
  static constexpr std::array<long, 5> kLogoutCodes = {32, 64, 89, 135, 215};
  for (const long c : kLogoutCodes) {
    if (c == code)
      return true;
  }
  return false;
}

void TwitterManager::start() {
  accessToken_.reset();
  accessSecret_.reset();
  userId_.reset();
  screenName_.reset();
  const core::LoadResult loaded = s_.storage.load({.filename = kFileName, .secure = true, .ownerOnly = true});
  if (!loaded.value.is_object()) {
    save();
    return;
  }
  const auto text = [&](const char* key) -> std::optional<std::string> {
    const Record& v = record::get(loaded.value, key);
    if (!v.is_string() || v.get<std::string>().empty())
      return std::nullopt;
    return v.get<std::string>();
  };
  if (auto token = text("accessToken"))
    accessToken_ = core::plimLib::decrypt(*token, params_.cipherKey);
  if (auto secret = text("accessTokenSecret"))
    accessSecret_ = core::plimLib::decrypt(*secret, params_.cipherKey);
  userId_ = text("userId");
  screenName_ = text("screenName");
}

// Unset fields are left out rather than written empty, so the save after a logout replaces the
// stored tokens with an empty object. A failed save is only logged: the session in memory stays as
// it is.
void TwitterManager::save() const {
  Record state = Record::object();
  if (accessToken_)
    state["accessToken"] = core::plimLib::encrypt(*accessToken_, s_.random, params_.cipherKey);
  if (accessSecret_)
    state["accessTokenSecret"] = core::plimLib::encrypt(*accessSecret_, s_.random, params_.cipherKey);
  if (userId_)
    state["userId"] = *userId_;
  if (screenName_)
    state["screenName"] = *screenName_;
  if (!s_.storage.save({.filename = kFileName, .data = state, .secure = true, .ownerOnly = true}))
    s_.log.log(params_.logPrefix, "The Twitter session could not be saved");
}

void TwitterManager::logout() {
  accessToken_.reset();
  accessSecret_.reset();
  userId_.reset();
  screenName_.reset();
  save();
  s_.events.dispatch(Record{{"name", "twitter"}, {"event", "logout"}});
}

void TwitterManager::tweet(TweetRequest request) {
  request.type = "tweet";
  queue_.push_back(std::move(request));
  runQueue();
}

// Does nothing while a request is in flight, since finish() calls it again. The branches that send
// nothing also end in finish(), so a request that cannot go out does not hold up those behind it.
void TwitterManager::runQueue() {
  if (queue_.empty() || inFlight_)
    return;
  inFlight_ = std::move(queue_.front());
  queue_.pop_front();
  const bool mayInterrupt = inFlight_->isInterruptionAllowed;
  if (params_.isSimulator || !params_.allowPublicActions) {
    if (mayInterrupt && s_.nativeAlert)
      s_.nativeAlert({.title = "Oops", .message = "This feature is currently disabled.", .buttons = {"OK"}});
    finish(false);
    return;
  }
  if (!s_.networking.isNetworkAvailable()) {
    s_.log.log(params_.logPrefix, "Request will not be performed because there is no network available");
    finish(false);
    return;
  }
  if (isLoggedIn()) {
    perform();
  } else if (mayInterrupt) {
    // The request stays in inFlight_ during the login, which keeps later tweets queued until
    // perform() or finish() settles it.
    login({[this] { perform(); }, [this] { finish(false); }});
  } else {
    s_.log.log(params_.logPrefix, "Request will not be performed because interruption is prohibited");
    finish(false);
  }
}

void TwitterManager::perform() {
  // Checked again because this also runs as a login's success callback.
  if (!inFlight_ || !isLoggedIn()) {
    finish(false);
    return;
  }
  s_.oauth.makeRequest(url(kUpdatePath), {{"status", inFlight_->message}}, params_.consumerKey, *accessToken_,
                       params_.consumerSecret, *accessSecret_, "POST",
                       scope_.guard([this](const platform::OAuth1Reply& reply) { onUpdateAnswer(reply); }),
                       scope_.owner());
}

void TwitterManager::onUpdateAnswer(const platform::OAuth1Reply& reply) {
  s_.log.log(params_.logPrefix, "Twitter response: " + (reply.answered ? reply.body : std::string()));
  const Record answer = reply.answered ? record::decode(reply.body) : Record();
  // An HTTP success is not enough: the body must also decode to an object with a status id and no
  // "errors".
  if (reply.isSuccess() && isPostedStatus(answer)) {
    s_.log.log(params_.logPrefix, "Successfully processed request with twitter");
    finish(true, answer);
    return;
  }
  s_.log.log(params_.logPrefix, "Twitter response indicated that an error occurred");
  bool endsAuthorization = false;
  if (const Record& errors = record::get(answer, "errors"); errors.is_array()) {
    for (const Record& e : errors) {
      const Record& code = record::get(e, "code");
      if (code.is_number_integer() && codeLogsOut(code.get<long>()))
        endsAuthorization = true;
    }
  }
  finish(false);
  if (endsAuthorization)
    logout();
}

void TwitterManager::finish(bool success, const Record& answer) {
  if (!inFlight_)
    return;
  // Moving the request out leaves inFlight_ engaged while the callback runs, so a tweet() made
  // there is only queued. After the reset, runQueue() takes the next in order.
  TweetRequest request = std::move(*inFlight_);
  if (success) {
    if (request.requestSucceeded)
      request.requestSucceeded(answer);
  } else if (request.requestFailed) {
    request.requestFailed();
  }
  inFlight_.reset();
  runQueue();
}

void TwitterManager::login(TwitterLogin callbacks) {
  // A second login takes the place of the first, whose caller hears a failure (and a tweet waiting on
  // it fails, so the queue moves on).
  if (pendingLogin_) {
    s_.authorizer.close();
    endLogin(false);
  }
  pendingLogin_ = std::move(callbacks);
  // The number tells the replies of a replaced login apart: if the first login's token reply comes
  // when logins_ is already 2, 1 is not 2 and the reply is dropped.
  const int login = ++logins_;
  s_.log.log(params_.logPrefix, "Requesting temporary access token");
  if (s_.activity)
    s_.activity(true);
  // In OAuth 1.0a "oob" asks for a PIN to be shown to the user instead of a redirect to the
  // callback address.
  s_.oauth.getRequestToken(params_.consumerKey, s_.authorizer.usesPin() ? "oob" : params_.callbackAddress,
                           url(kRequestTokenPath), params_.consumerSecret,
                           scope_.guard([this, login](const platform::OAuth1Reply& reply) {
                             if (login == logins_)
                               onRequestToken(reply);
                           }),
                           scope_.owner());
}

void TwitterManager::onRequestToken(const platform::OAuth1Reply& reply) {
  s_.log.log(params_.logPrefix, "Temporary token callback");
  if (s_.activity)
    s_.activity(false);
  const auto pairs = reply.isSuccess() ? pairsOf(reply.body) : std::map<std::string, std::string>();
  const auto token = nonEmpty(pairs, "oauth_token");
  const auto secret = nonEmpty(pairs, "oauth_token_secret");
  // A failure at this step also ends any session held before, unlike one in onAccessToken().
  if (!token || !secret) {
    s_.log.log(params_.logPrefix, "Error receiving temporary twitter access token.  Logging out");
    logout();
    endLogin(false);
    return;
  }
  requestToken_ = *token;
  requestSecret_ = *secret;
  const int login = logins_;
  // Both tests are needed: the number rules out a login that was replaced, pendingLogin_ one that
  // has ended, since endLogin() leaves logins_ unchanged.
  const auto current = [this, login] { return login == logins_ && pendingLogin_.has_value(); };
  TwitterAuthorization handlers;
  handlers.onNavigate = scope_.guard([this, current](const std::string& address) {
    if (current())
      onAuthorizationAddress(address);
  });
  handlers.onPin = scope_.guard([this, current](const std::string& pin) {
    if (current())
      takeVerifier(pin);
  });
  handlers.onCancel = scope_.guard([this, current] {
    if (!current())
      return;
    s_.authorizer.close();
    endLogin(false);
  });
  s_.authorizer.open(url(kAuthorizePath) + "?oauth_token=" + platform::OAuth1::percentEncode(requestToken_),
                     std::move(handlers));
}

void TwitterManager::onAuthorizationAddress(const std::string& address) {
  s_.log.log(params_.logPrefix, "Authorization callback");
  // Compared without their queries, as the callback page carries the token and verifier in its
  // own. A callbackAddress without a scheme or host matches no page.
  const auto callback = addressOf(params_.callbackAddress);
  const auto loading = addressOf(address);
  if (!callback || !loading || !(*callback == *loading))
    return;  // any other page is left to load
  const auto pairs = pairsOf(queryOf(address));
  const auto token = nonEmpty(pairs, "oauth_token");
  const auto verifier = nonEmpty(pairs, "oauth_verifier");
  // On the callback page the login goes on only with the token that was requested; another token
  // or a missing verifier ends it.
  if (!token || *token != requestToken_ || !verifier) {
    s_.authorizer.close();
    endLogin(false);
    return;
  }
  takeVerifier(*verifier);
}

void TwitterManager::takeVerifier(const std::string& verifier) {
  std::string pin = verifier;
  // Trims blanks at both ends. In " 123 " the first kept index is 1 and the last 3, so the length
  // is 3 - 1 + 1 = 3; a text of blanks alone gives an empty pin and ends the login.
  const auto first = pin.find_first_not_of(" \t\r\n");
  pin = first == std::string::npos ? std::string()
                                   : pin.substr(first, pin.find_last_not_of(" \t\r\n") - first + 1);
  if (pin.empty()) {
    s_.authorizer.close();
    endLogin(false);
    return;
  }
  const int login = logins_;
  s_.oauth.getAccessToken(requestToken_, pin, requestSecret_, params_.consumerKey, params_.consumerSecret,
                          url(kAccessTokenPath),
                          scope_.guard([this, login](const platform::OAuth1Reply& reply) {
                            if (login == logins_ && pendingLogin_)
                              onAccessToken(reply);
                          }),
                          scope_.owner());
}

void TwitterManager::onAccessToken(const platform::OAuth1Reply& reply) {
  s_.authorizer.close();
  const auto pairs = reply.isSuccess() ? pairsOf(reply.body) : std::map<std::string, std::string>();
  auto token = nonEmpty(pairs, "oauth_token");
  auto secret = nonEmpty(pairs, "oauth_token_secret");
  if (!token || !secret) {
    s_.log.log(params_.logPrefix, "Twitter did not grant an access token");
    endLogin(false);
    return;
  }
  // The tokens are set and saved before endLogin(), whose callback may be perform() and needs
  // them. userId_ and screenName_ become unset when the reply lacks them, so none stays from an
  // earlier account.
  accessToken_ = std::move(token);
  accessSecret_ = std::move(secret);
  userId_ = nonEmpty(pairs, "user_id");
  screenName_ = nonEmpty(pairs, "screen_name");
  requestToken_.clear();
  requestSecret_.clear();
  save();
  endLogin(true);
  s_.events.dispatch(Record{{"name", "twitter"}, {"event", "login"}});
}

void TwitterManager::endLogin(bool success) {
  if (!pendingLogin_)
    return;
  // The callbacks are taken out and pendingLogin_ is cleared before either runs, so a login() made
  // by one is not treated as replacing the login just ended, and a second endLogin() finds nothing
  // to report.
  TwitterLogin callbacks = std::move(*pendingLogin_);
  pendingLogin_.reset();
  if (success) {
    if (callbacks.loginSucceeded)
      callbacks.loginSucceeded();
  } else if (callbacks.loginFailed) {
    callbacks.loginFailed();
  }
}

}  // namespace zarnick::online
