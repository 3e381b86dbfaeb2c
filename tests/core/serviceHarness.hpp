// What the core service tests share: a manual-clock runtime with a temporary documents folder, a
// logger over its captured log, and a protected storage like the one the game starts with.
#pragma once

#include <string>
#include <vector>

#include "core/plimLib.hpp"
#include "core/storage.hpp"
#include "platform/eventBus.hpp"
#include "support/testRuntime.hpp"

namespace zarnick::testkit {

struct ServiceHarness {
  ServiceHarness() {
    storage.initialize(Record{{"version", "1.7.1"}, {"salt", "test-salt"}, {"secure", true}});
  }

  // Records every event of one name, in order.
  struct Recorder {
    std::vector<Record> events;
    platform::Subscription subscription;
  };
  void record(const std::string& name, Recorder& into) {
    into.subscription = t.bus().onEach(name, [&into](const Record& event) { into.events.push_back(event); });
  }

  TestRuntime t;
  core::Logger logger{t.runtime().log()};
  core::Storage storage{t.files(), logger};
};

}  // namespace zarnick::testkit
