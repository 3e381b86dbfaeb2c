#include "app/uiModule.hpp"

#include <filesystem>
#include <vector>

#include "core/info.hpp"
#include "platform/widgets.hpp"
#include "ui/galleryScenes.hpp"
#include "ui/templateScene.hpp"

namespace zarnick::app {

namespace {
// The fonts of the game: the build copies the font next to the game; a system install serves as well.
std::shared_ptr<platform::Fonts> makeFonts(const platform::FileDirs& dirs, const platform::Screen& screen,
                                           const platform::Log& log) {
  std::vector<std::filesystem::path> folders = dirs.resources;
  folders.emplace_back("/usr/share/fonts/truetype/quicksand");
  auto fonts = std::make_shared<platform::Fonts>(std::move(folders), log);
  fonts->setMeasureScale(screen.scale);
  return fonts;
}
}  // namespace

UiModule::UiModule(platform::Runtime& runtimeIn, const platform::Files& files, CoreModule& coreModule)
    : runtime(runtimeIn),
      core(coreModule),
      skins(core.settings),
      screen(core::toScreen(core.display)),
      fonts(makeFonts(files.dirs(), screen, runtime.log())),
      stage(runtime, screen, fonts),
      audio(runtime.log()),
      textures(files.dirs().resources, runtime.log()),
      sounds(audio, core.settings, files.dirs().resources),
      scenes(stage),
      kit(stage, scenes, textures, skins, &sounds, core.random, core.geometry) {
  // Alerts the core services raise are drawn on the stage.
  alertPresenter = core.networking.setAlertPresenter([this](const core::AlertText& alert) {
    platform::showAlert(stage, {alert.title, alert.message, alert.buttons, {}});
  });
  // A remote notification arriving while the game is in front drops in as a banner.
  bannerPresenter = core.notifications.setBannerPresenter(
      [this](const std::string& message) { kit.alerts.show({.message = message}); });
}

ui::Screen::Frame UiModule::screenFrame() {
  return {.kit = kit, .sounds = &sounds, .balanceBar = [this]() -> std::unique_ptr<ui::BalanceBar> {
            return balanceBar ? balanceBar() : nullptr;
          }};
}

void UiModule::registerScenes() {
  // The galleries and the template are development tools: not in release builds.
  if (core::compiledBuildType() == "Release") {
    return;
  }
  ui::registerGalleryScenes(scenes, kit);
  scenes.registerScene(ui::TemplateScene::kName,
                       std::make_shared<ui::TemplateScene>(screenFrame(), ui::kFirstScene));
}

}  // namespace zarnick::app
