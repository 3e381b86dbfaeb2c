/*
 * Holds the player's profile in two in-memory records, one plain and one for enciphered
 * credentials, each mirrored to its own file. start() fills both; updates then enter through
 * set(), which hands each key to apply(), and apply() picks a rule by the key's name and tells
 * whether anything changed. Typed values are stored under names with a leading underscore, from
 * which get() builds the public names, the birthday and the age. Ordinary changes stay in memory
 * until the next save, while credentials are written inside apply() itself.
 */
#include "online/userInfoManager.hpp"

#include <cmath>
#include <ctime>

#include "platform/digest.hpp"

namespace zarnick::online {

namespace {

constexpr double kYearSeconds = 31536000;

bool isSessionKey(std::string_view key) {
  return key.rfind("parse_", 0) == 0;
}

std::string partText(const Record& value) {
  return value.is_string() ? value.get<std::string>() : record::toText(value);
}

// A birthday part as a whole number: stored numbers, or numeric texts such as "05".
std::optional<int> partNumber(const Record& value) {
  // A fractional number is truncated toward zero.
  if (value.is_number())
    return static_cast<int>(value.get<double>());
  if (value.is_string()) {
    try {
      std::size_t used = 0;
      const int n = std::stoi(value.get<std::string>(), &used);
      // The whole text must be consumed: "05" gives 5, but "5th" stops after one of three
      // characters and gives nothing. stoi throws on text without leading digits or out of int
      // range, hence the catch.
      if (used == value.get<std::string>().size())
        return n;
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

// "parse_sessionToken" qualifies by prefix and ending; a "parse_" key with another ending is a
// session key but stays in the plain profile.
bool UserInfoManager::isSecretKey(std::string_view key) {
  return key == kAnonymousSecret ||
         (isSessionKey(key) && key.size() > 12 && key.substr(key.size() - 12) == "sessionToken");
}

void UserInfoManager::start() {
  const core::LoadResult loaded = s_.storage.load({.filename = kFileName, .secure = true});
  record_ = loaded.value.is_object() ? loaded.value : Record::object();
  const core::LoadResult secrets =
      s_.storage.load({.filename = kSecretsFileName, .secure = true, .ownerOnly = true});
  secrets_ = secrets.value.is_object() ? secrets.value : Record::object();

  bool saveNow = false;
  // Session tokens of an older profile file move to the secret store.
  std::vector<std::string> moved;
  // Keys are collected first because erasing inside this loop would invalidate its iterator.
  for (auto it = record_.begin(); it != record_.end(); ++it) {
    if (isSecretKey(it.key()))
      moved.push_back(it.key());
  }
  for (const auto& key : moved) {
    // A token already in the secret store wins over the profile's copy, which is erased either
    // way.
    if (record_[key].is_string() && !secrets_.contains(key))
      secrets_[key] = core::plimLib::encrypt(record_[key].get<std::string>(), s_.random, params_.cipherKey);
    record_.erase(key);
  }
  if (!moved.empty()) {
    // The secret store is written before the profile, so a process that ends between the two
    // writes leaves the token in both files instead of in neither.
    saveSecrets();
    saveNow = true;
  }
  const Record& uuid = record::get(record_, "uuid");
  if (!uuid.is_string() || uuid.get<std::string>().empty()) {
    record_["uuid"] = core::plimLib::uuid();
    saveNow = true;
  }
  if (saveNow)
    save();

  scope_.onEach(s_.events, "system", [this](const Record& event) {
    const std::string type = record::text(event, "type");
    if (type == "applicationSuspend" || type == "applicationExit")
      save();
  });
}

bool UserInfoManager::save() const {
  if (!isInitialized())
    return false;
  return s_.storage.save({.filename = kFileName, .data = record_, .secure = true});
}

bool UserInfoManager::saveSecrets() const {
  return s_.storage.save({.filename = kSecretsFileName, .data = secrets_, .secure = true, .ownerOnly = true});
}

std::optional<std::string> UserInfoManager::secret(std::string_view key) const {
  const Record& value = record::get(secrets_, key);
  if (!value.is_string())
    return std::nullopt;
  std::string text = core::plimLib::decrypt(value.get<std::string>(), params_.cipherKey);
  // A stored value that deciphers to an empty text counts as absent, which makes anonymousSecret()
  // create a new one.
  if (text.empty())
    return std::nullopt;
  return text;
}

std::string UserInfoManager::anonymousSecret() {
  if (auto kept = secret(kAnonymousSecret))
    return *kept;
  // 24 random bytes become 48 hex characters. The secret is returned even when saving fails, and
  // secrets_ still holds it for the rest of the run.
  const std::string made = platform::toHex(platform::secureRandomBytes(24));
  secrets_[kAnonymousSecret] = core::plimLib::encrypt(made, s_.random, params_.cipherKey);
  if (!saveSecrets())
    s_.log.log(params_.logPrefix, "USER INFO: the secret store could not be saved");
  return made;
}

Record UserInfoManager::get() const {
  Record out = Record::object();
  const std::pair<const char*, const char*> typed[] = {
      {"fullName", "_fullName"}, {"firstName", "_firstName"}, {"lastName", "_lastName"},
      {"gender", "_gender"},     {"email", "_email"},         {"screenName", "_screenName"}};
  for (const auto& [name, field] : typed) {
    const Record& value = record::get(record_, field);
    if (!record::isNothing(value))
      out[name] = value;
  }
  const Record& year = record::get(record_, "_birthYear");
  const Record& month = record::get(record_, "_birthMonth");
  const Record& day = record::get(record_, "_birthDay");
  // Parts keep their stored form, so month "05", day "07" and year "1990" give "05/07/1990".
  if (!record::isNothing(year) && !record::isNothing(month) && !record::isNothing(day))
    out["birthday"] = partText(month) + "/" + partText(day) + "/" + partText(year);
  // The age needs only a numeric year. A month or day that is not a number falls back to June 30,
  // the middle of the year, and noon keeps the moment away from the day's edges.
  if (auto y = partNumber(year)) {
    std::tm birth{};
    birth.tm_year = *y - 1900;
    birth.tm_mon = partNumber(month).value_or(6) - 1;
    birth.tm_mday = partNumber(day).value_or(30);
    birth.tm_hour = 12;
    // A negative value lets mktime work out whether daylight saving time applied on that date.
    birth.tm_isdst = -1;
    const std::time_t born = std::mktime(&birth);
    if (born != static_cast<std::time_t>(-1))
      out["age"] = static_cast<std::int64_t>(
          std::floor((s_.clock.epochSeconds() - static_cast<double>(born)) / kYearSeconds));
  }
  // Runs last, so a plain stored key such as "age" replaces the value derived above.
  for (auto it = record_.begin(); it != record_.end(); ++it) {
    if (!it.key().starts_with("_"))
      out[it.key()] = it.value();
  }
  return out;
}

void UserInfoManager::set(const Record& update) {
  if (!update.is_object())
    return;
  bool any = false;
  bool sessionKeys = false;
  for (auto it = update.begin(); it != update.end(); ++it) {
    // apply() stands left of the || so that it runs for every key; the other way round, the first
    // change would short-circuit the rest.
    any = apply(it.key(), it.value(), sessionKeys) || any;
  }
  // Set by changed session keys of the plain profile only, since apply() has already saved any
  // credential. The write comes before the change event.
  if (sessionKeys)
    save();
  if (any)
    changed();
}

bool UserInfoManager::apply(const std::string& key, const Record& value, bool& sessionKeys) {
  if (key == "name")
    return applyName(value);
  if (key == "gender")
    return applyGender(value);
  if (key == "birthday")
    return applyBirthday(value);
  if (key == "email")
    return applyText("_email", value);
  if (key == "screenName")
    return applyText("_screenName", value);
  if (key.starts_with("_"))
    return false;  // typed fields are written by their rules only
  if (isSecretKey(key)) {
    if (!value.is_string() || value.get<std::string>().empty())
      return false;
    // The comparison uses deciphered text: encrypt() draws on the random source, so equal tokens
    // need not have equal ciphertexts.
    if (secret(key) == value.get<std::string>())
      return false;
    secrets_[key] = core::plimLib::encrypt(value.get<std::string>(), s_.random, params_.cipherKey);
    if (!saveSecrets())
      s_.log.log(params_.logPrefix, "USER INFO: the secret store could not be saved");
    return true;
  }
  if (record::equal(record::get(record_, key), value))
    return false;
  record_[key] = value;
  if (isSessionKey(key))
    sessionKeys = true;
  return true;
}

bool UserInfoManager::applyName(const Record& name) {
  if (!name.is_object())
    return false;
  const std::string first = record::text(name, "firstName");
  const std::string last = record::text(name, "lastName");
  std::string full = record::text(name, "fullName");
  // Without a full name the parts are joined, with a space only when both exist: "Ann" and "Lee"
  // give "Ann Lee", "Ann" alone stays "Ann".
  if (full.empty())
    full = first.empty() || last.empty() ? first + last : first + " " + last;
  // Must be computed before the three writes below. The check for the key itself makes the first
  // write count as a change even if every name is empty.
  const bool differs = record::text(record_, "_firstName") != first ||
                       record::text(record_, "_lastName") != last ||
                       record::text(record_, "_fullName") != full || !record_.contains("_fullName");
  record_["_firstName"] = first;
  record_["_lastName"] = last;
  record_["_fullName"] = full;
  return differs;
}

// Only the first letter decides, in either case, so "male" and "M" both store "Male"; any other
// letter leaves the stored value alone.
bool UserInfoManager::applyGender(const Record& gender) {
  if (!gender.is_string() || gender.get<std::string>().empty())
    return false;
  const char c = gender.get<std::string>()[0];
  std::string stored;
  if (c == 'M' || c == 'm')
    stored = "Male";
  else if (c == 'F' || c == 'f')
    stored = "Female";
  else
    return false;
  if (record::text(record_, "_gender") == stored)
    return false;
  record_["_gender"] = stored;
  return true;
}

bool UserInfoManager::applyBirthday(const Record& birthday) {
  const Record& year = record::get(birthday, "year");
  const Record& month = record::get(birthday, "month");
  const Record& day = record::get(birthday, "day");
  // A birthday is taken whole or not at all, so an incomplete one cannot mix with parts stored
  // earlier.
  if (record::isNothing(year) || record::isNothing(month) || record::isNothing(day))
    return false;
  const bool differs = !record::equal(record::get(record_, "_birthYear"), year) ||
                       !record::equal(record::get(record_, "_birthMonth"), month) ||
                       !record::equal(record::get(record_, "_birthDay"), day);
  record_["_birthYear"] = year;
  record_["_birthMonth"] = month;
  record_["_birthDay"] = day;
  return differs;
}

bool UserInfoManager::applyText(const char* field, const Record& value) {
  if (!value.is_string())
    return false;
  // contains() comes first because record_[field] would insert a null entry for a missing key. An
  // empty text is accepted and stored.
  if (record_.contains(field) && record::equal(record_[field], value))
    return false;
  record_[field] = value;
  return true;
}

void UserInfoManager::forget(const std::vector<std::string>& keys) {
  bool profile = false;
  bool secrets = false;
  for (const auto& key : keys) {
    // Each key is tried in both stores, and erase() stands left of the || so that it runs even
    // after an earlier hit.
    profile = record_.erase(key) > 0 || profile;
    secrets = secrets_.erase(key) > 0 || secrets;
  }
  if (secrets)
    saveSecrets();
  if (profile) {
    save();
    changed();
  }
}

void UserInfoManager::changed() {
  // The event carries no values; a listener reads the new state through get().
  s_.events.dispatch(Record{{"name", "userInfo"}, {"event", "change"}});
}

// This and the setters below wrap their value in a one-key update, so they share the rules, saving
// and event of set().
void UserInfoManager::setName(const Record& name) {
  set(Record{{"name", name}});
}
void UserInfoManager::setGender(const Record& gender) {
  set(Record{{"gender", gender}});
}
void UserInfoManager::setBirthday(const Record& birthday) {
  set(Record{{"birthday", birthday}});
}
void UserInfoManager::setEmail(const Record& email) {
  set(Record{{"email", email}});
}
void UserInfoManager::setScreenName(const Record& screenName) {
  set(Record{{"screenName", screenName}});
}

}  // namespace zarnick::online
