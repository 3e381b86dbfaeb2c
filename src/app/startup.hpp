// The game's start-up as one table of named steps, in the order the game starts its services (which
// crosses the layers: the catalogue comes after the analytics clients, the store after the pools).
// Building the modules does no I/O; the steps do. The steps of the process start run before the loop
// starts; the loading steps are the loading screen's, on its schedule. Until that screen exists the
// desktop game runs the whole table before its loop starts; tests run it at once or step by step on
// a schedule. Steps always run in table order, each once; a step that throws is reported through the
// guard as an unhandled error and the later steps still run.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/guard.hpp"

namespace zarnick::app {

enum class StartupPhase { processStart, loading };

class StartupTable {
 public:
  explicit StartupTable(platform::Guard& guard) : guard_(guard) {}

  // Steps are added in order; every process-start step comes before the first loading step.
  void add(std::string name, StartupPhase phase, std::function<void()> run);

  // Every step's name, in order; those of one phase.
  [[nodiscard]] std::vector<std::string> names() const;
  [[nodiscard]] std::vector<std::string> names(StartupPhase phase) const;
  // How many steps have run so far.
  [[nodiscard]] std::size_t ranCount() const { return next_; }
  [[nodiscard]] bool finished() const { return next_ == steps_.size(); }
  // Whether the step of that name has run; whether it ran and threw.
  [[nodiscard]] bool hasRun(std::string_view name) const;
  [[nodiscard]] bool failed(std::string_view name) const;

  // Runs the next step; false when every step had run.
  bool runNext();
  // Runs every step not run yet up to and including `name`; false (running nothing) when no step of
  // that name is still to run.
  bool runThrough(std::string_view name);
  void runAll();
  // Runs every process-start step not run yet.
  void runProcessStart();

 private:
  struct Step {
    std::string name;
    StartupPhase phase;
    std::function<void()> run;
    bool failed = false;
  };

  platform::Guard& guard_;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
};

}  // namespace zarnick::app
