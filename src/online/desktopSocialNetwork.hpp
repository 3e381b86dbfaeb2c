// The social network on the desktop, where there is no phone library: the session and the graph go
// over HTTP to a base address (a build setting; a loopback stand-in in development and tests), and
// the feed and request dialogs are game windows that show what would be posted or whom a request goes
// to, then make the request. Every call answers exactly once, within the request's time limit.
//
//   login:   GET  BASE/oauth/access_token?client_id=APP&scope=P1,P2 -> {"access_token", "expires_at"}
//   graph:   METHOD BASE/PATH with the parameters and access_token (query, or form body for POST)
//   feed:    POST BASE/me/feed         -> {"id"}            answered as "fbconnect://success?post_id=ID"
//   request: GET  BASE/me/friends      -> {"data": [{"id", "name"}]}, the friends the player picks from
//                                         (the preselected "to" ticked), then
//            POST BASE/me/apprequests  -> {"request", "to"} answered as "...?request=ID&to[0]=A&to[1]=B"
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/http.hpp"
#include "platform/socialNetwork.hpp"
#include "ui/colors.hpp"
#include "ui/windows.hpp"

namespace zarnick::online {

class DesktopSocialNetwork : public platform::SocialNetwork {
 public:
  DesktopSocialNetwork(platform::HttpClient& http, ui::Windows& windows, platform::Stage& stage,
                       const ui::Colors& colors, std::string baseUrl, long timeoutMs = 15000)
      : http_(http),
        windows_(windows),
        stage_(stage),
        colors_(colors),
        baseUrl_(std::move(baseUrl)),
        timeoutMs_(timeoutMs) {}
  ~DesktopSocialNetwork() override;
  DesktopSocialNetwork(const DesktopSocialNetwork&) = delete;
  DesktopSocialNetwork& operator=(const DesktopSocialNetwork&) = delete;

  void login(const std::string& appId, const std::vector<std::string>& permissions,
             std::function<void(const platform::SocialSessionResult&)> onResult) override;
  void logout() override { token_.clear(); }
  void graphRequest(const std::string& path, const std::string& method, const Record& params,
                    std::function<void(const platform::SocialRequestResult&)> onResult) override;
  void showDialog(const std::string& action, const Record& params,
                  std::function<void(const platform::SocialDialogResult&)> onResult) override;
  void reportInstall(const std::string& appId) override;

  [[nodiscard]] const std::string& baseUrl() const { return baseUrl_; }
  [[nodiscard]] ui::WindowObject* dialogWindow() const { return dialog_.get(); }
  // The request dialog's friends, one tick box each, in the graph's order.
  [[nodiscard]] const std::vector<std::shared_ptr<platform::Button>>& friendPickers() const {
    return pickers_;
  }

  static constexpr std::size_t kMostFriendsListed = 50;

 private:
  struct Friend {
    std::string id, name;
    bool chosen = false;
  };
  using AnswerOnce = std::function<void(const platform::SocialDialogResult&)>;
  static std::string pickerLabel(const Friend& f);
  void openDialog(bool isFeed, const Record& params, std::vector<Friend> friends, const AnswerOnce& once);
  [[nodiscard]] platform::HttpRequest requestFor(const std::string& path, const std::string& method,
                                                 const Record& params) const;

  platform::HttpClient& http_;
  ui::Windows& windows_;
  platform::Stage& stage_;
  const ui::Colors& colors_;
  std::string baseUrl_;
  long timeoutMs_;
  std::string token_;
  std::shared_ptr<ui::WindowObject> dialog_;
  std::vector<std::shared_ptr<platform::Button>> pickers_;
  unsigned dialogs_ = 0;  // dialogs asked for so far; only the latest opens
  std::shared_ptr<const int> lifetime_ = std::make_shared<const int>(0);  // owner of the requests
};

}  // namespace zarnick::online
