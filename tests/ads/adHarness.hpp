// What the ad layer's tests share: a manual-clock runtime with a temporary documents folder, a logger
// over its captured log, a protected storage like the game's, and a recorder of bus events.
#pragma once

#include <string>
#include <vector>

#include "core/plimLib.hpp"
#include "core/storage.hpp"
#include "platform/eventBus.hpp"
#include "support/testRuntime.hpp"

namespace zarnick::ads::testing {

struct AdHarness {
  AdHarness() { storage.initialize(Record{{"version", "1.7.1"}, {"salt", "test-salt"}, {"secure", true}}); }

  // Every event of one name, in order.
  struct Recorder {
    std::vector<Record> events;
    platform::Subscription subscription;
  };
  void record(const std::string& name, Recorder& into) {
    into.subscription = t.bus().onEach(name, [&into](const Record& event) { into.events.push_back(event); });
  }
  // How many log lines contain the fragment.
  [[nodiscard]] std::size_t logged(std::string_view fragment) {
    std::size_t n = 0;
    for (const std::string& line : t.log().lines()) {
      n += line.find(fragment) != std::string::npos ? 1 : 0;
    }
    return n;
  }

  testkit::TestRuntime t;
  core::Logger logger{t.runtime().log()};
  core::Storage storage{t.files(), logger};
};

}  // namespace zarnick::ads::testing
