// The game's start-up as one table of named steps, in the order the game starts its services (which
// crosses the layers: the catalogue comes after the analytics clients, the store after the pools).
// Building the modules does no I/O; the steps do. The desktop game runs the whole table before its
// loop starts; tests run it at once or step by step on a schedule, as a loading screen would. Steps
// always run in table order, each once; a step that throws is reported through the guard as an
// unhandled error and the later steps still run.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/guard.hpp"

namespace zarnick::app {

class StartupTable {
 public:
  explicit StartupTable(platform::Guard& guard) : guard_(guard) {}

  void add(std::string name, std::function<void()> run);

  // Every step's name, in order.
  [[nodiscard]] std::vector<std::string> names() const;
  // How many steps have run so far.
  [[nodiscard]] std::size_t ranCount() const { return next_; }
  [[nodiscard]] bool finished() const { return next_ == steps_.size(); }
  // Whether the step of that name has run.
  [[nodiscard]] bool hasRun(std::string_view name) const;

  // Runs the next step; false when every step had run.
  bool runNext();
  // Runs every step not run yet up to and including `name`; false (running nothing) when no step of
  // that name is still to run.
  bool runThrough(std::string_view name);
  void runAll();

 private:
  struct Step {
    std::string name;
    std::function<void()> run;
  };

  platform::Guard& guard_;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
};

}  // namespace zarnick::app
