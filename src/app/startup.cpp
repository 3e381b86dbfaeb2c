/*
 * Holds the steps in one vector with a cursor, next_: the steps before it have run, the rest are
 * pending. Only runNext moves the cursor and calls a step; the other run methods loop over it with
 * their own stopping condition, so they can be mixed without repeating a step.
 */
#include "app/startup.hpp"

#include <algorithm>
#include <utility>

namespace zarnick::app {

void StartupTable::add(std::string name, StartupPhase phase, std::function<void()> run) {
  steps_.push_back({std::move(name), phase, std::move(run)});
}

std::vector<std::string> StartupTable::names() const {
  std::vector<std::string> names;
  names.reserve(steps_.size());
  for (const Step& step : steps_) {
    names.push_back(step.name);
  }
  return names;
}

std::vector<std::string> StartupTable::names(StartupPhase phase) const {
  std::vector<std::string> names;
  for (const Step& step : steps_) {
    if (step.phase == phase) {
      names.push_back(step.name);
    }
  }
  return names;
}

bool StartupTable::hasRun(std::string_view name) const {
  const auto ran = steps_.begin() + static_cast<std::ptrdiff_t>(next_);
  return std::any_of(steps_.begin(), ran, [name](const Step& step) { return step.name == name; });
}

// A pending step's flag is still false, so the whole table can be searched without looking at
// next_.
bool StartupTable::failed(std::string_view name) const {
  return std::any_of(steps_.begin(), steps_.end(),
                     [name](const Step& step) { return step.name == name && step.failed; });
}

bool StartupTable::runNext() {
  if (finished()) {
    return false;
  }
  // Counted as run before it runs: a step that throws is not run again.
  Step& step = steps_[next_++];
  // The reference points into steps_, so a step must not add to the table while it runs. A throw
  // only sets the flag; runNext still returns true and runAll carries on.
  step.failed = !guard_.run("start-up step " + step.name, step.run);
  return true;
}

// With next_ at 2 and the name at index 4, steps 2, 3 and 4 run and next_ ends at 5. A name found
// only before index 2 gives false.
bool StartupTable::runThrough(std::string_view name) {
  const auto pending = steps_.begin() + static_cast<std::ptrdiff_t>(next_);
  const auto found =
      std::find_if(pending, steps_.end(), [name](const Step& step) { return step.name == name; });
  if (found == steps_.end()) {
    return false;
  }
  const auto last = static_cast<std::size_t>(found - steps_.begin());
  while (next_ <= last) {
    runNext();
  }
  return true;
}

void StartupTable::runAll() {
  while (runNext()) {
  }
}

void StartupTable::runProcessStart() {
  while (!finished() && steps_[next_].phase == StartupPhase::processStart) {
    runNext();
  }
}

}  // namespace zarnick::app
