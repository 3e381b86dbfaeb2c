// The game's side of a tweet: the window that shows the text with its "tweet" button, the analytics
// events of each attempt, and the caller's listener. The screens reward a posted tweet themselves.
#pragma once

#include "core/networking.hpp"
#include "core/service.hpp"
#include "online/shareRequest.hpp"
#include "online/twitterManager.hpp"
#include "platform/eventBus.hpp"
#include "platform/timers.hpp"
#include "ui/windows.hpp"

namespace zarnick::online {

struct TwitterExperienceServices {
  TwitterManager& twitter;
  core::Networking& networking;
  ui::Windows& windows;
  platform::Timers& timers;
  platform::EventBus& events;
};

struct TwitterExperienceParams {};

class TwitterExperience : public core::Service<TwitterExperienceServices, TwitterExperienceParams> {
 public:
  using Service::Service;

  static constexpr double kTweetDelayMs = 200;

  void tweet(ShareRequest request);

 private:
  void start() override {}
  void dispatch(const ShareRequest& request, const char* phase, std::optional<bool> isError) const;

  platform::Scope& scope() override { return scope_; }
  platform::Scope scope_;  // last member
};

}  // namespace zarnick::online
