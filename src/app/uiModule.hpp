// The presentation: colour schemes, the screen, fonts, the stage, audio, atlases, sounds, the scene
// library and the kit (tweens, presets, rich text, windows, banners and the scene switch). It needs no
// display, and building it loads nothing: the atlases and the sounds are start-up steps. It registers
// the galleries and the template scene, and draws the core services' alerts and banners.
#pragma once

#include <memory>

#include "app/coreModule.hpp"
#include "platform/audio.hpp"
#include "platform/fonts.hpp"
#include "platform/scenes.hpp"
#include "platform/screen.hpp"
#include "platform/stage.hpp"
#include "ui/kit.hpp"
#include "ui/screen.hpp"
#include "ui/skins.hpp"
#include "ui/sounds.hpp"
#include "ui/textures.hpp"

namespace zarnick::app {

struct UiModule {
  UiModule(platform::Runtime& runtime, const platform::Files& files, CoreModule& core);
  UiModule(const UiModule&) = delete;
  UiModule& operator=(const UiModule&) = delete;

  void registerScenes();
  // What every screen is framed with: the kit, the sounds and, once the economy has set it, the maker
  // of each visit's balance bar.
  [[nodiscard]] ui::Screen::Frame screenFrame();

  platform::Runtime& runtime;
  CoreModule& core;
  ui::Skins skins;
  platform::Screen screen;
  std::shared_ptr<platform::Fonts> fonts;
  platform::Stage stage;
  platform::Audio audio;
  ui::Textures textures;
  ui::Sounds sounds;
  platform::SceneLibrary scenes;
  ui::Kit kit;
  // The presenters the core services call: taken out first when the module goes, while the stage and
  // the kit they draw on still stand.
  platform::Subscription alertPresenter;
  platform::Subscription bannerPresenter;
  // Set by the economy module while it stands (the balances live above this layer); empty before.
  ui::BalanceBarMaker balanceBar;
};

}  // namespace zarnick::app
