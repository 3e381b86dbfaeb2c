// The game's side of the social network: the checks the player sees (no network, access turned off),
// the feed post and the request dialog with their formats and results, the received requests, the fan
// page and the direct post, each with its analytics events.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/networking.hpp"
#include "core/service.hpp"
#include "core/stats.hpp"
#include "online/facebookManager.hpp"
#include "online/shareRequest.hpp"
#include "platform/timers.hpp"
#include "platform/urlOpener.hpp"

namespace zarnick::online {

struct FacebookExperienceServices {
  FacebookManager& facebook;
  core::Networking& networking;
  const core::Stats& stats;
  platform::EventBus& events;
  platform::Timers& timers;
  platform::UrlOpener& opener;
  std::function<void(platform::AlertOptions)> nativeAlert;  // optional
  std::function<void(bool)> activity;                       // optional
};

struct FacebookExperienceParams {
  std::string pageID, pageURL;
  std::string postCaption, postDescription, postLink;
  std::string version;
  bool isIOS = false;
};

struct RequestDialogParams {
  std::string title, message;
  Record data;  // travels with the request; its requestType names the kind ("invite", "dare")
  std::vector<std::string> to;
  std::function<void(const Record&)> listener;  // {response = {request, to}}
};

struct DirectPost {
  std::string message;
  std::optional<std::string> caption, description, link;
  std::function<void(bool)> listener;
};

class FacebookExperience : public core::Service<FacebookExperienceServices, FacebookExperienceParams> {
 public:
  using Service::Service;

  static constexpr double kNoNetworkAlertDelayMs = 250;
  static constexpr double kPostDelayMs = 400;

  void login(FacebookLogin params);
  void logout() { s_.facebook.deauthorize(); }
  [[nodiscard]] bool isLoggedIn() const { return s_.facebook.isLoggedIn(); }
  void showFeedDialog(ShareRequest request);
  void showRequestDialog(RequestDialogParams params);
  void loadApprequests(std::function<void(const std::string&)> listener);
  void deleteApprequest(const std::string& requestId);
  // opensApp: whether the system can open the network's own app (one platform has it).
  void openFanPage(const std::function<bool(const std::string&)>& opensApp = {});
  void post(DirectPost params);

  // The request id and the recipients of a request dialog's answer (already URL-decoded).
  struct DialogRecipients {
    std::string request;
    std::vector<std::string> to;
  };
  [[nodiscard]] static DialogRecipients readRecipients(const std::string& decoded);

 private:
  void start() override {}
  [[nodiscard]] bool offline();
  void dispatch(Record event) const;

  platform::Scope& scope() override { return scope_; }
  platform::Scope scope_;  // last member
};

}  // namespace zarnick::online
