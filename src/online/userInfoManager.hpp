// The player's profile: a random uuid made on the first run (the player's anonymous identity towards
// analytics and the feedback mail), the names, gender, birthday and e-mail the social network reports,
// the leaderboard screen name, the social network's user id and the backend session keys. Other
// modules write through set() and read through get(); every write that changes something is
// announced by one "userInfo" {event "change"}.
//
// Credentials never stand in the profile record: the backend session tokens and the secret of the
// anonymous backend login (random, from the system's secure source, never the uuid, which analytics
// and mail see) live in a secret store of their own, "userSecrets.txt", each value enciphered, in a
// file only the user can read (0600). get() never returns them; secret() does. A profile file of an
// older version that holds session tokens is still read: its tokens move to the secret store.
//
// "userInfo.txt" is saved on suspend and exit, and at once when the uuid is made and when session
// keys change, so a process killed before its first suspend keeps the player's backend account.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "contracts/analyticsProfile.hpp"
#include "core/plimLib.hpp"
#include "core/service.hpp"
#include "core/storage.hpp"
#include "platform/clock.hpp"
#include "platform/eventBus.hpp"
#include "platform/random.hpp"
#include "platform/record.hpp"

namespace zarnick::online {

struct UserInfoServices {
  const core::Storage& storage;
  platform::EventBus& events;
  platform::Random& random;  // filler of the cipher
  const platform::Clock& clock;
  const core::Logger& log;
};

struct UserInfoParams {
  core::LogPrefix logPrefix;
  core::plimLib::CipherKey cipherKey = core::plimLib::builtInCipherKey();
};

class UserInfoManager : public core::Service<UserInfoServices, UserInfoParams>,
                        public contracts::ProfileSource {
 public:
  using Service::Service;

  static constexpr const char* kFileName = "userInfo.txt";
  static constexpr const char* kSecretsFileName = "userSecrets.txt";
  static constexpr const char* kAnonymousSecret = "anonymousSecret";

  // The userProfile: the typed fields, `birthday` and `age` when stored, and every other stored key.
  [[nodiscard]] Record get() const override;
  // Applies an update (typed keys by their rules, any other key stored as given); one change event
  // when anything changed. Session tokens go to the secret store, and session keys are saved at once.
  void set(const Record& update);
  void setName(const Record& name);
  void setGender(const Record& gender);
  void setBirthday(const Record& birthday);
  void setEmail(const Record& email);
  void setScreenName(const Record& screenName);
  // Removes stored keys (the session keys of a session the backend refused); saved at once.
  void forget(const std::vector<std::string>& keys);

  // A credential of the secret store; nothing when none is kept.
  [[nodiscard]] std::optional<std::string> secret(std::string_view key) const;
  // The secret of the anonymous backend login, made (and saved) on first use.
  [[nodiscard]] std::string anonymousSecret();

  // Writes the profile now; false when the save failed.
  bool save() const;

  // Whether a key names a credential that belongs in the secret store.
  [[nodiscard]] static bool isSecretKey(std::string_view key);

 private:
  void start() override;
  // Applies one key; true when it changed something.
  bool apply(const std::string& key, const Record& value, bool& sessionKeys);
  bool applyName(const Record& name);
  bool applyGender(const Record& gender);
  bool applyBirthday(const Record& birthday);
  bool applyText(const char* field, const Record& value);
  void changed();
  bool saveSecrets() const;

  Record record_ = Record::object();
  Record secrets_ = Record::object();  // key -> enciphered text
  platform::Scope& scope() override { return scope_; }
  platform::Scope scope_;  // last member
};

}  // namespace zarnick::online
