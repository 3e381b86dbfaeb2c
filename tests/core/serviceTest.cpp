// The service shape: initialize may run again and starts over, and a gone service hears nothing.
#include "core/service.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zarnick::core
