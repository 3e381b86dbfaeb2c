// Casual play: the pack selection, the puzzle list and the quest play scene, standing on the
// content, the economy, the ad policy and the presentation kit. It owns nothing but its scenes, which it
// registers.
#pragma once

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
};

}  // namespace zarnick::app
