// The social network's library as the game sees it: a session (login with permissions, logout), graph
// requests, the feed and request dialogs, and the install report. Each call answers exactly once, on
// the event loop.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/record.hpp"

namespace zarnick::platform {

struct SocialSessionResult {
  bool isError = false;
  bool isOpen = false;          // the session is open: a token came with it
  bool isNetworkError = false;  // the network could not be reached, so nothing was decided
  std::string token;
  double expiration = 0;  // seconds since the epoch
  std::string response;
};

struct SocialRequestResult {
  bool isError = false;
  std::string response;  // the network's JSON, or the library's error text
};

struct SocialDialogResult {
  bool didComplete = false;
  bool isError = false;
  std::optional<std::string> response;  // a URL whose query carries the outcome
};

class SocialNetwork {
 public:
  virtual ~SocialNetwork() = default;
  virtual void login(const std::string& appId, const std::vector<std::string>& permissions,
                     std::function<void(const SocialSessionResult&)> onResult) = 0;
  virtual void logout() = 0;
  virtual void graphRequest(const std::string& path, const std::string& method, const Record& params,
                            std::function<void(const SocialRequestResult&)> onResult) = 0;
  virtual void showDialog(const std::string& action, const Record& params,
                          std::function<void(const SocialDialogResult&)> onResult) = 0;
  virtual void reportInstall(const std::string& appId) = 0;
  // True while the player has turned the game's access off in the device's settings (one platform).
  [[nodiscard]] virtual bool isAccessDenied() const { return false; }
};

}  // namespace zarnick::platform
