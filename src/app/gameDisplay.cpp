#include "app/gameDisplay.hpp"

#include <cstdio>
#include <memory>
#include <string>

#include "core/config.hpp"
#include "core/device.hpp"
#include "core/networking.hpp"
#include "platform/atlas.hpp"
#include "platform/fonts.hpp"
#include "platform/sdlWindow.hpp"
#include "platform/stage.hpp"
#include "platform/widgets.hpp"
#include "ui/galleryScenes.hpp"
#include "ui/kit.hpp"
#include "ui/textures.hpp"

namespace zarnick::app {

namespace fs = std::filesystem;

int runOnDisplay(App& app, const Options& options, InputScript* script) {
  platform::Runtime& runtime = app.runtime();
  const std::vector<fs::path>& resourceRoots = app.files().dirs().resources;
  const platform::Screen screen = core::toScreen(app.display());

  std::unique_ptr<platform::Display> display;
  if (options.headless) {
    display = platform::Display::openHeadless(screen, runtime.log());
  } else {
    std::string error;
    display = platform::Display::openWindow(screen, "zarnick", runtime.log(), error);
    if (!display) {
      std::fprintf(stderr,
                   "zarnick: no display to open a window on (%s); run with --headless to go without one\n",
                   error.c_str());
      return 1;
    }
  }
  if (!display) {
    std::fprintf(stderr, "zarnick: the offscreen display could not be made\n");
    return 1;
  }

  // The build copies the font next to the game; a system install of it serves as well.
  std::vector<fs::path> fontFolders = resourceRoots;
  fontFolders.emplace_back("/usr/share/fonts/truetype/quicksand");
  auto fonts = std::make_shared<platform::Fonts>(fontFolders, runtime.log());
  fonts->setMeasureScale(screen.scale);

  int status = 0;
  {
    platform::Stage stage(runtime, screen, fonts);
    ui::Textures textures(resourceRoots, runtime.log());
    textures.initialize();
    platform::SceneLibrary scenes(stage);
    ui::Kit kit(stage, scenes, textures, app.skins(), nullptr, app.random(), app.geometry());
    ui::registerGalleryScenes(scenes, kit, platform::Atlas::find(resourceRoots, "atlas", runtime.log()));
    kit.storyboard.listenToBackKey();
    // Alerts the services raise are drawn on this stage while it lives.
    app.networking().setAlertPresenter([&stage](const core::AlertText& alert) {
      platform::showAlert(stage, {alert.title, alert.message, alert.buttons, {}});
    });

    const double startMs = runtime.clock().nowMs();
    runtime.setInputSource([&] {
      display->pumpEvents(stage, runtime);
      if (script) {
        script->deliver(runtime.clock().nowMs() - startMs, stage, runtime);
      }
    });
    runtime.setRenderer([&] { display->present(stage); });
    runtime.setIdleWait([&](int timeoutMs) { return display->waitForEvent(timeoutMs); });
    runtime.start();
    kit.storyboard.gotoScene(options.scene.empty() ? ui::kFirstScene : options.scene);
    if (options.frames) {
      runtime.runFrames(*options.frames);
    } else {
      runtime.run();
    }
    if (!display->closed()) {
      runtime.dispatchSystem("applicationExit");
    }
    if (!options.screenshot.empty() && !display->saveScreenshot(stage, options.screenshot)) {
      std::fprintf(stderr, "zarnick: could not write the screenshot %s\n", options.screenshot.c_str());
      status = 1;
    }
    runtime.setInputSource(nullptr);
    runtime.setRenderer(nullptr);
    runtime.setIdleWait(nullptr);
    app.networking().setAlertPresenter(nullptr);
  }
  return status;
}

}  // namespace zarnick::app
