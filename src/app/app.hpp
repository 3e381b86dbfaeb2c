// App owns one instance of every service, builds them in start-up order and wires their listeners.
#pragma once

#include <memory>

#include "app/options.hpp"
#include "platform/files.hpp"
#include "platform/runtime.hpp"

namespace zarnick::app {

class App {
 public:
  App(const Options& options, std::unique_ptr<platform::Clock> clock);

  platform::Runtime& runtime() { return runtime_; }
  platform::Files& files() { return files_; }

 private:
  Options options_;
  platform::Runtime runtime_;
  platform::Files files_;
  platform::Subscription errorHandler_;
};

// Runs the game as the command line asks; returns the process exit status.
int runGame(const Options& options);

}  // namespace zarnick::app
