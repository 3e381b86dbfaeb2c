#include "app/gameDisplay.hpp"

#include <cstdio>
#include <memory>
#include <string>

#include "core/config.hpp"
#include "core/device.hpp"
#include "platform/atlas.hpp"
#include "platform/fonts.hpp"
#include "platform/sdlBackend.hpp"
#include "platform/stage.hpp"
#include "ui/gallery.hpp"

namespace zarnick::app {

namespace fs = std::filesystem;

int runOnDisplay(platform::Runtime& runtime, const std::vector<fs::path>& resourceRoots,
                 const Options& options) {
  const core::DevicePersona* persona = core::findPersona(options.device);
  if (!persona) {
    std::fprintf(stderr, "zarnick: unknown device \"%s\"; one of: %s\n", options.device.c_str(),
                 core::personaNames().c_str());
    return 2;
  }
  const platform::Screen screen =
      core::toScreen(core::displaySetupFor(persona->pixelWidth, persona->pixelHeight));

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
    ui::Gallery gallery(stage, platform::Atlas::find(resourceRoots, "atlas", runtime.log()));

    runtime.setInputSource([&] { display->pumpEvents(stage, runtime); });
    runtime.setRenderer([&] { display->present(stage); });
    runtime.start();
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
  }
  return status;
}

}  // namespace zarnick::app
