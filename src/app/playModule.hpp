// Casual play: the pack selection, the puzzle list and the quest play scene, standing on the
// content, the economy, the ad policy and the presentation kit. It owns nothing but its scenes, which it
// registers.
#pragma once

#include <functional>
#include <string>

#include "app/adsModule.hpp"
#include "app/contentModule.hpp"
#include "app/coreModule.hpp"
#include "app/economyModule.hpp"
#include "app/uiModule.hpp"
#include "play/selectionServices.hpp"

namespace zarnick::app {

struct PlayModule {
  PlayModule(platform::Runtime& runtime, CoreModule& core, UiModule& ui, ContentModule& content,
             EconomyModule& economy, AdsModule& ads);
  PlayModule(const PlayModule&) = delete;
  PlayModule& operator=(const PlayModule&) = delete;

  void registerScenes();

  [[nodiscard]] play::PlayServices services();

  platform::Runtime& runtime;
  CoreModule& core;
  UiModule& ui;
  ContentModule& content;
  EconomyModule& economy;
  AdsModule& ads;
  // The ad policy as the play scenes ask it (tests may answer in its place).
  std::function<bool(const std::string&)> mayDisplayAd;
  std::function<bool(const std::string&)> shouldDisplayAd;
  // The rating prompt after a solve; empty until the rating prompts are wired in (never due then).
  std::function<bool()> shouldRequestFeedback;
  std::function<void()> showFeedbackPopup;
};

}  // namespace zarnick::app
