#include "app/app.hpp"

#include <filesystem>

#include "platform/resources.hpp"

namespace zarnick::app {

namespace {
platform::FileDirs dirsFor(const Options& options) {
  platform::FileDirs dirs;
  dirs.documents = options.documents.empty() ? platform::FileDirs::defaultDocuments()
                                             : std::filesystem::path(options.documents);
  dirs.resources = platform::defaultResourceRoots();
  dirs.temporary = std::filesystem::temp_directory_path() / "zarnick";
  return dirs;
}
}  // namespace

App::App(const Options& options, std::unique_ptr<platform::Clock> clock)
    : options_(options), runtime_(std::move(clock)), files_(dirsFor(options), runtime_.log()) {}

int runGame(const Options& options) {
  App app(options, std::make_unique<platform::RealClock>());
  app.runtime().start();
  if (options.frames) {
    app.runtime().runFrames(*options.frames);
  } else {
    app.runtime().run();
  }
  app.runtime().dispatchSystem("applicationExit");
  return 0;
}

}  // namespace zarnick::app
