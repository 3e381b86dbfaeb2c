// Invitations to friends through the social network's request dialog: the number sent to each friend
// is kept in "invites.txt", and each invited friend still within the configured number of invitations
// earns the configured coins.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/appConfig.hpp"
#include "core/service.hpp"
#include "core/storage.hpp"
#include "economy/iap.hpp"
#include "online/facebookExperience.hpp"
#include "ui/alerts.hpp"

namespace zarnick::online {

struct InvitesServices {
  FacebookExperience& facebook;
  const core::AppConfig& appConfig;
  const core::Storage& storage;
  std::function<void(const economy::ConsumeItemParams&)> consumeItem;  // the store layer's
  std::function<void(ui::AlertOptions)> banner;
};

struct InvitesParams {};

class Invites : public core::Service<InvitesServices, InvitesParams> {
 public:
  using Service::Service;

  static constexpr const char* kFileName = "invites.txt";

  void inviteFriends();
  // Counts a batch of recipients and credits what it earned; the recipients' ids as the dialog gave them.
  void countInvited(const std::vector<std::string>& to);

  // The banner after a batch of n friends of which e were invited too often, r coins each.
  [[nodiscard]] static std::string bannerText(std::size_t n, std::size_t e, double r);

 private:
  void start() override {}
  platform::Scope& scope() override { return scope_; }
  platform::Scope scope_;  // last member
};

}  // namespace zarnick::online
