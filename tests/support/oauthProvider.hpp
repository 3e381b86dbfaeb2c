// The local OAuth 1.0a provider (tests/online/oauthProvider.py, signatures checked by oauthlib) as a
// child process for one test: started on a free loopback port, stopped when the object goes.
#pragma once

#include <string>

#include <sys/types.h>

namespace zarnick::testkit {

class OAuthProvider {
 public:
  static constexpr const char* kConsumerKey = "zarnickConsumerKey123";  // 21 characters
  static constexpr const char* kConsumerSecret = "zarnick consumer secret/+=";

  OAuthProvider();
  ~OAuthProvider();
  OAuthProvider(const OAuthProvider&) = delete;
  OAuthProvider& operator=(const OAuthProvider&) = delete;

  [[nodiscard]] bool running() const { return port_ > 0; }
  [[nodiscard]] std::string url(const std::string& path) const;

  // Blocking calls on the test paths (not through the game's HTTP client).
  [[nodiscard]] std::string verifierFor(const std::string& requestToken) const;
  void scriptNextUpdate(long status, const std::string& body,
                        const std::string& contentType = "application/json") const;
  // {"verified", "refused", "statuses", "callbacks", "verifiers", "tokensSeen"}
  [[nodiscard]] std::string stateText() const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace zarnick::testkit
