// Play: the pack selection, the puzzle list, the quest play scene and the time trial's size selection,
// standing on the content, the economy, the ad policy and the presentation kit. It owns nothing but its
// scenes, which it registers.
#pragma once

#include <functional>
#include <string>

#include "app/adsModule.hpp"
#include "app/contentModule.hpp"
#include "app/coreModule.hpp"
#include "app/economyModule.hpp"
#include "app/onlineModule.hpp"
#include "app/uiModule.hpp"
#include "online/shareRequest.hpp"
#include "play/selectionServices.hpp"
#include "play/sizeSelect.hpp"

namespace zarnick::app {

struct PlayModule {
  PlayModule(platform::Runtime& runtime, CoreModule& core, UiModule& ui, ContentModule& content,
             EconomyModule& economy, OnlineModule& online, AdsModule& ads);
  PlayModule(const PlayModule&) = delete;
  PlayModule& operator=(const PlayModule&) = delete;

  void registerScenes();

  [[nodiscard]] play::PlayServices services();
  // The dare slots below, read when called.
  [[nodiscard]] play::TimeTrialDares dares();

  platform::Runtime& runtime;
  CoreModule& core;
  UiModule& ui;
  ContentModule& content;
  EconomyModule& economy;
  OnlineModule& online;
  AdsModule& ads;
  // The ad policy as the play scenes ask it (tests may answer in its place).
  std::function<bool(const std::string&)> mayDisplayAd;
  std::function<bool(const std::string&)> shouldDisplayAd;
  // The rating prompt after a solve; empty until the rating prompts are wired in (never due then).
  std::function<bool()> shouldRequestFeedback;
  std::function<void()> showFeedbackPopup;
  // The celebrations' post and tweet; empty until the social side is wired (the buttons do nothing).
  std::function<void(online::ShareRequest)> showFeedDialog;
  std::function<void(online::ShareRequest)> tweet;
  // The dare service as the size selection calls it (the online module's by default; tests may answer
  // in its place).
  play::TimeTrialDares timeTrialDares;
  // The preloaded ads and the week's leaderboards as the time trial reads them (the ads layer's and
  // the online module's by default; tests may answer in their place).
  std::function<bool(const std::string&)> isAdLoaded;
  std::function<void(const std::string&)> loadAd;
  // The "more games" wall and its badge on the time trial's pause overlay (the ad policy's by
  // default; tests may answer in its place).
  std::function<bool()> canShowMoreGames;
  std::function<void()> showMoreGames;
  std::function<bool()> shouldShowMoreGamesBadge;
  std::function<std::string()> getMoreGamesBadgeNum;
  std::function<Record(const std::string& mode)> getLeaderboard;
  std::function<bool(const std::string& mode)> leaderboardDownloaded;
};

}  // namespace zarnick::app
