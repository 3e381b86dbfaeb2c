/*
 * Runs the player's social network session and the traffic that depends on it. The stored state is
 * read at start-up, renewed by logins that onSession settles, and written back by save. Graph
 * requests wait in queue_ and pass one at a time through inFlight_: runQueue picks one, logs in
 * first if it must, perform sends it, and finish reports the outcome and starts the next. Dialogs
 * take their own path through pendingDialog_ but share the login. Counters number the logins and
 * dialogs, so a late answer to a replaced one is dropped.
 */
#include "online/facebookManager.hpp"

namespace zarnick::online {

namespace {

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// A value of another type, such as a numeric id, gives an empty string instead of a failed
// conversion.
std::string textOf(const Record& user, const char* key) {
  const Record& v = record::get(user, key);
  return v.is_string() ? v.get<std::string>() : std::string();
}

}  // namespace

// The members are reset first, so a malformed field in the file leaves its default. A file that
// holds no object is replaced at once by one with the defaults.
void FacebookManager::start() {
  authorized_ = false;
  loggedIn_ = false;
  token_.reset();
  expiration_.reset();
  permissions_ = Record::object();
  const core::LoadResult loaded = s_.storage.load({.filename = kFileName, .secure = true, .ownerOnly = true});
  if (!loaded.value.is_object()) {
    save();
  } else {
    const Record& state = loaded.value;
    authorized_ = record::get(state, "authorized").is_boolean() && state["authorized"].get<bool>();
    if (const Record& t = record::get(state, "token"); t.is_string() && !t.get<std::string>().empty())
      token_ = core::plimLib::decrypt(t.get<std::string>(), params_.cipherKey);
    if (const Record& e = record::get(state, "expiration"); e.is_number())
      expiration_ = e.get<double>();
    if (const Record& p = record::get(state, "permissions"); p.is_object())
      permissions_ = p;
  }
  if (params_.isIOS)
    s_.log.log(params_.logPrefix, "Access denied by the device's settings:", s_.network.isAccessDenied());
  // Called without arguments, login counts as silent and asks for the remembered permissions, so
  // they must be loaded before this step.
  if (authorized_)
    login();
  s_.network.reportInstall(params_.facebookAppID);
}

// Token and expiry are written only when set, so after a logout the file holds neither. The cast
// drops fractions: 1403322467.9 is stored as 1403322467.
void FacebookManager::save() const {
  Record state{{"authorized", authorized_}, {"permissions", permissions_}};
  if (token_)
    state["token"] = core::plimLib::encrypt(*token_, s_.random, params_.cipherKey);
  if (expiration_)
    state["expiration"] = static_cast<std::int64_t>(*expiration_);
  if (!s_.storage.save({.filename = kFileName, .data = state, .secure = true, .ownerOnly = true}))
    s_.log.log(params_.logPrefix, "The Facebook session could not be saved");
}

// The names are the keys; the values are not looked at, just as runQueue asks only whether a key
// exists.
std::set<std::string> FacebookManager::permissions() const {
  std::set<std::string> out;
  for (auto it = permissions_.begin(); it != permissions_.end(); ++it)
    out.insert(it.key());
  return out;
}

bool FacebookManager::isAccessDenied() const {
  return params_.isIOS && token_.has_value() && s_.network.isAccessDenied();
}

// An expiry is given only along with a token; one left without a token is held back.
AccessTokenInfo FacebookManager::getAccessTokenInfo() const {
  if (params_.isSimulator)
    return {params_.testToken, params_.testTokenExpiration};
  return {token_, token_ ? expiration_ : std::nullopt};
}

// Keeps the callbacks in pendingLogin_ until onSession takes them. An empty list of permissions is
// not the same as an absent one: it asks for none, and the login is no longer silent.
void FacebookManager::login(FacebookLogin params) {
  // The silent login of the start-up is the one without callbacks of its own.
  const bool silent = !params.loginSucceeded && !params.loginFailed && !params.permissions;
  std::vector<std::string> asked;
  if (params.permissions) {
    asked = *params.permissions;
  } else {
    for (auto it = permissions_.begin(); it != permissions_.end(); ++it)
      asked.push_back(it.key());
  }
  // The earlier login is moved out and cleared before its loginFailed runs, so that callback finds
  // no pending login left.
  if (pendingLogin_) {
    FacebookLogin replaced = std::move(*pendingLogin_);
    pendingLogin_.reset();
    if (replaced.loginFailed)
      replaced.loginFailed();
  }
  params.permissions = asked;
  pendingLogin_ = std::move(params);
  // Set before the network answers; onSession takes it back if the session does not open.
  loggedIn_ = true;
  // If login 2 replaces login 1, a late answer to the first carries 1 while logins_ is 2, so it
  // cannot settle the second.
  const int login = ++logins_;
  if (params_.isSimulator) {
    onSession({.isError = true}, silent);
    return;
  }
  s_.network.login(params_.facebookAppID, asked,
                   scope_.guard([this, login, silent](const platform::SocialSessionResult& result) {
                     if (login == logins_)
                       onSession(result, silent);
                   }));
}

// Settles the pending login. Because the callbacks are moved out first, a repeated answer finds
// nothing to do, and a callback may start a new login of its own.
void FacebookManager::onSession(const platform::SocialSessionResult& result, bool silent) {
  if (!pendingLogin_)
    return;
  FacebookLogin callbacks = std::move(*pendingLogin_);
  pendingLogin_.reset();
  if (result.isError || !result.isOpen) {
    if (silent && (result.isNetworkError || !s_.networking.isNetworkAvailable())) {
      // Nothing was decided: the player's authorization stands for the next start.
      s_.log.log(params_.logPrefix, "Could not log into facebook without a network; the authorization stays");
      loggedIn_ = false;
    } else {
      s_.log.log(params_.logPrefix, "Error logging into facebook.  Logging out");
      deauthorize();
    }
    if (callbacks.loginFailed)
      callbacks.loginFailed();
    return;
  }
  s_.log.log(params_.logPrefix, "Successfully logged into facebook");
  authorized_ = true;
  token_ = result.token;
  expiration_ = result.expiration;
  // Adds to the remembered permissions: holding "a" and asking for "b" leaves both. runQueue
  // relies on this, since it asks only for the missing ones.
  for (const auto& permission : callbacks.permissions.value_or(std::vector<std::string>{}))
    permissions_[permission] = 1;
  // Saved before the callbacks, so what they request already finds the player authorized. The
  // profile fetch comes after them and joins the back of the queue.
  save();
  if (callbacks.loginSucceeded)
    callbacks.loginSucceeded(result);
  fetchProfile();
  s_.events.dispatch(Record{{"name", "facebook"}, {"event", "login"}});
}

// Ends the session but leaves authorized_ and the permissions, so the next start or a queued
// request can log in again. Without a session the network call and the event are skipped, yet
// token and expiry are still cleared and saved.
void FacebookManager::logout() {
  if (loggedIn_) {
    s_.network.logout();
    s_.events.dispatch(Record{{"name", "facebook"}, {"event", "logout"}});
  }
  loggedIn_ = false;
  token_.reset();
  expiration_.reset();
  save();
}

// Both are cleared before logout, because logout sends the event and writes the file, and each
// must reflect the lost authorization.
void FacebookManager::deauthorize() {
  authorized_ = false;
  permissions_ = Record::object();
  logout();
}

void FacebookManager::fetchProfile() {
  s_.log.log(params_.logPrefix, "Getting user info from Facebook");
  request({.path = "me/", .httpMethod = "GET", .requestSucceeded = [this](const std::string& response) {
             const Record user = record::decode(response);
             if (!user.is_object())
               return;
             s_.events.dispatch(Record{{"name", "facebook"},
                                       {"event", "userInfo"},
                                       {"facebookID", textOf(user, "id")},
                                       {"firstName", textOf(user, "first_name")},
                                       {"lastName", textOf(user, "last_name")},
                                       {"gender", textOf(user, "gender")},
                                       {"email", textOf(user, "email")},
                                       {"birthday", textOf(user, "birthday")}});
           }});
}

// Takes the first object of the answer's data as the new permissions. With "installed" and "email"
// in it both are kept; without "installed" the authorization is lost; an empty list clears the
// permissions only. onRequestResult calls this while a request is in flight, so it waits at the
// front and runs next.
void FacebookManager::refreshPermissions() {
  s_.log.log(params_.logPrefix, "Refreshing permissions from Facebook");
  request({.path = "me/permissions",
           .httpMethod = "GET",
           .requestSucceeded =
               [this](const std::string& response) {
                 const Record decoded = record::decode(response);
                 const Record& data = record::get(decoded, "data");
                 const bool hasFirst = data.is_array() && !data.empty() && data[0].is_object();
                 permissions_ = hasFirst ? data[0] : Record::object();
                 if (hasFirst && !permissions_.contains("installed"))
                   authorized_ = false;
                 save();
               },
           .requestFailed =
               [this] {
                 // This also stops a chain of refreshes: if this request is itself refused with
                 // code 10, another is queued, but runQueue then finds no authorization and fails
                 // it without sending.
                 authorized_ = false;
                 permissions_ = Record::object();
                 save();
               },
           .forceToFront = true});
}

void FacebookManager::request(FacebookRequest request) {
  if (request.forceToFront) {
    queue_.push_front(std::move(request));
  } else {
    queue_.push_back(std::move(request));
  }
  runQueue();
}

// Starts the next request unless one is in flight. Each path from here has to end in finish, which
// frees the slot; otherwise the queue stands still.
void FacebookManager::runQueue() {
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
  std::vector<std::string> missing;
  for (const auto& permission : inFlight_->permissions) {
    if (!permissions_.contains(permission))
      missing.push_back(permission);
  }
  if (!s_.networking.isNetworkAvailable()) {
    s_.log.log(params_.logPrefix, "Request will not be performed because there is no network available");
    finish(false);
    return;
  }
  // A request that may not interrupt needs authorization and all its permissions, yet it can still
  // log in: after an offline start authorized_ is true and loggedIn_ false, so the session is
  // opened here.
  if (mayInterrupt || (authorized_ && missing.empty())) {
    // Logging out clears loggedIn_, which leads into the login below, where the missing
    // permissions are asked for.
    if (!missing.empty())
      logout();
    if (!loggedIn_) {
      login(
          {missing, [this](const platform::SocialSessionResult&) { perform(); }, [this] { finish(false); }});
    } else {
      perform();
    }
    return;
  }
  s_.log.log(params_.logPrefix, "Request will not be performed because interruption is prohibited");
  finish(false);
}

void FacebookManager::perform() {
  if (!inFlight_)
    return;
  s_.network.graphRequest(
      inFlight_->path, inFlight_->httpMethod, inFlight_->params,
      scope_.guard([this](const platform::SocialRequestResult& r) { onRequestResult(r); }));
}

void FacebookManager::onRequestResult(const platform::SocialRequestResult& result) {
  if (!inFlight_)
    return;
  // An answer can arrive without isError and still carry an "error" object, so both are checked.
  const Record decoded = record::decode(result.response);
  const bool hasError = decoded.is_object() && decoded.contains("error");
  if (!result.isError && !hasError) {
    s_.log.log(params_.logPrefix, "Successfully processed request with facebook");
    finish(true, result.response);
    return;
  }
  s_.log.log(params_.logPrefix, "Error processing request with facebook");
  std::optional<long> code;
  if (const Record& c = record::get(record::get(decoded, "error"), "code"); c.is_number())
    code = static_cast<long>(c.get<double>());
  // Codes 10 and 200 to 299 refresh the permissions and keep the session; 1, 2, 4 and 17 just keep
  // it. Codes 102 and 190 end it even beside one of the SDK texts below. Another code, or none,
  // ends it unless such a text is found on iOS.
  const bool refresh = code && (*code == 10 || (*code >= 200 && *code <= 299));
  const bool keeps = refresh || (code && (*code == 1 || *code == 2 || *code == 4 || *code == 17));
  const bool sdkTransient = params_.isIOS && (contains(result.response, "com.facebook.sdk error 5") ||
                                              contains(result.response, "com.facebook.sdk error 11") ||
                                              contains(result.response, "com.facebook.sdk error 14"));
  const bool sessionCode = code && (*code == 102 || *code == 190);
  // A request that is already gone (deleted on another device, or twice here) says nothing about the
  // session: a failed delete never ends it.
  const bool ends = !keeps && (sessionCode || !sdkTransient) && inFlight_->httpMethod != "DELETE";
  // Both steps precede finish, which starts the next request: the refresh is then first in line,
  // and after a logout the next request has to log in again.
  if (refresh)
    refreshPermissions();
  if (ends)
    logout();
  finish(false);
}

// The moved-from inFlight_ still counts as occupied while the callback runs, so a request made
// there is only queued. The slot is freed afterwards, and runQueue then picks it up.
void FacebookManager::finish(bool success, const std::string& response) {
  if (!inFlight_)
    return;
  FacebookRequest request = std::move(*inFlight_);
  if (success) {
    if (request.requestSucceeded)
      request.requestSucceeded(response);
  } else if (request.requestFailed) {
    request.requestFailed();
  }
  inFlight_.reset();
  runQueue();
}

void FacebookManager::showDialog(FacebookDialogRequest dialog) {
  // The old dialog must fail before the new one is stored, or the failure would reach the new
  // caller.
  if (pendingDialog_)
    failDialog();
  pendingDialog_ = std::move(dialog);
  const int id = ++dialogs_;
  if (params_.isSimulator || !params_.allowPublicActions) {
    if (s_.nativeAlert)
      s_.nativeAlert({.title = "Oops", .message = "This feature is currently disabled.", .buttons = {"OK"}});
    onDialogResult({.didComplete = false, .isError = true, .response = "Feature disabled"});
    return;
  }
  if (!loggedIn_) {
    login({std::vector<std::string>{"public_profile"},
           [this, id](const platform::SocialSessionResult&) {
             if (id == dialogs_ && pendingDialog_)
               openDialog(*pendingDialog_);
           },
           [this, id] {
             if (id == dialogs_)
               failDialog();
           }});
    return;
  }
  openDialog(*pendingDialog_);
}

void FacebookManager::openDialog(const FacebookDialogRequest& dialog) {
  const int id = dialogs_;
  s_.network.showDialog(dialog.action, dialog.params,
                        scope_.guard([this, id](const platform::SocialDialogResult& result) {
                          if (id == dialogs_)
                            onDialogResult(result);
                        }));
}

// A completed dialog whose response contains "error_code" is still a failure. One without a
// response succeeds with an empty string.
void FacebookManager::onDialogResult(const platform::SocialDialogResult& result) {
  if (!pendingDialog_)
    return;
  const std::string response = result.response.value_or(std::string());
  if (!result.didComplete || result.isError || contains(response, "error_code")) {
    s_.log.log(params_.logPrefix, "Error processing dialog with facebook");
    // "error_code=4201" fails the dialog but keeps the session, while "error_code=190" also logs
    // out. A failure without an error code leaves the session alone.
    if (contains(response, "error_code") && !contains(response, "error_code=4201"))
      logout();
    failDialog();
    return;
  }
  s_.log.log(params_.logPrefix, "Successfully processed dialog with facebook");
  FacebookDialogRequest dialog = std::move(*pendingDialog_);
  pendingDialog_.reset();
  if (dialog.dialogSucceeded)
    dialog.dialogSucceeded(response);
}

// The dialog is moved out before its callback, which may therefore open another one.
void FacebookManager::failDialog() {
  if (!pendingDialog_)
    return;
  FacebookDialogRequest dialog = std::move(*pendingDialog_);
  pendingDialog_.reset();
  if (dialog.dialogFailed)
    dialog.dialogFailed();
}

}  // namespace zarnick::online
