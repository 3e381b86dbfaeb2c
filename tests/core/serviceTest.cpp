// The service shape: initialize may run again and starts over, and a gone service hears nothing.
#include "core/service.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/testRuntime.hpp"

namespace zarnick::core {
namespace {

struct PingServices {
  platform::EventBus& bus;
  platform::Timers& timers;
};
struct PingParams {
  double periodMs = 100;
};

// Counts "ping" events and its own ticks.
class Pinger : public Service<PingServices, PingParams> {
 public:
  using Service::Service;
  int heard = 0;
  int ticks = 0;

 private:
  void start() override {
    scope_.onEach(s_.bus, "ping", [this](const Record&) { ++heard; });
    scope_.every(s_.timers, params_.periodMs, platform::Timers::kForever,
                 [this](const platform::TimerEvent&) { ++ticks; });
  }
  platform::Scope& scope() override { return scope_; }

  platform::Scope scope_;
};

TEST(Service, ASecondInitializeEndsTheFirstOnesWorkBeforeStartingAgain) {
  testkit::TestRuntime t;
  Pinger pinger({t.bus(), t.timers()});
  EXPECT_FALSE(pinger.isInitialized());
  pinger.initialize({.periodMs = 100});
  pinger.initialize({.periodMs = 250});
  EXPECT_TRUE(pinger.isInitialized());
  EXPECT_EQ(pinger.params().periodMs, 250);

  t.bus().dispatch(Record{{"name", "ping"}});
  t.advance(500);
  EXPECT_EQ(pinger.heard, 1) << "one listener, not one per initialize";
  EXPECT_EQ(pinger.ticks, 2) << "only the second period ticks";
}

TEST(Service, NothingReachesAServiceOnceItIsGone) {
  testkit::TestRuntime t;
  {
    Pinger pinger({t.bus(), t.timers()});
    pinger.initialize({});
  }
  EXPECT_EQ(t.bus().listenerCount("ping"), 0U);
  EXPECT_EQ(t.timers().pendingCount(), 0U);
  t.bus().dispatch(Record{{"name", "ping"}});
  t.advance(500);
}

// A service whose own members are still in use while it ends: an end callback reads its name, and
// one member dispatches an event as it goes (a window that says it closed, say).
struct WitnessServices {
  platform::EventBus& bus;
  std::vector<std::string>& seen;
};

class Witness : public Service<WitnessServices, PingParams> {
 public:
  using Service::Service;

 private:
  // Dispatches "ping" as it goes, reaching whatever still listens.
  struct Announcer {
    platform::EventBus* bus = nullptr;
    std::vector<std::string>* seen = nullptr;
    Announcer() = default;
    Announcer(const Announcer&) = delete;
    Announcer& operator=(const Announcer&) = delete;
    ~Announcer() {
      if (bus != nullptr) {
        seen->emplace_back("members gone");
        bus->dispatch(Record{{"name", "ping"}});
      }
    }
  };

  void start() override {
    announcer_.bus = &s_.bus;
    announcer_.seen = &s_.seen;
    scope_.onEach(s_.bus, "ping", [this](const Record&) { s_.seen.push_back("heard by " + name_); });
    scope_.onEnd([this] { s_.seen.push_back("ended " + name_); });
  }
  platform::Scope& scope() override { return scope_; }

  // Long enough to live on the heap, so reading it once gone is caught by the address sanitizer.
  std::string name_ = "a witness with a name too long for the string's own buffer";
  Announcer announcer_;
  platform::Scope scope_;
};

TEST(Service, ItsScopeEndsWhileItsOwnMembersStillStand) {
  testkit::TestRuntime t;
  std::vector<std::string> seen;
  {
    Witness witness({t.bus(), seen});
    witness.initialize({});
  }
  const std::vector<std::string> expected = {
      "ended a witness with a name too long for the string's own buffer", "members gone"};
  EXPECT_EQ(seen, expected) << "the scope ends first; a dispatch while the members go reaches nobody";
}

}  // namespace
}  // namespace zarnick::core
