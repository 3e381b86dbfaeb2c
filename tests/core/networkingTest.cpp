#include "core/networking.hpp"

#include <gtest/gtest.h>
#include <netdb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "serviceHarness.hpp"
#include "support/httpServer.hpp"

namespace zarnick::core {
namespace {

// A probe whose answers the test scripts, counting how often the network was tried. The probe runs on
// a thread of its own, so what it shares with the test is atomic and outlives the test's frames.
struct ScriptedProbe {
  struct Shared {
    std::atomic<bool> answer = true;
    std::atomic<int> calls = 0;
  };
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  Networking::Probe probe() const {
    return [shared = shared](const std::string&, int, int) {
      ++shared->calls;
      return shared->answer.load();
    };
  }
  void answer(bool connected) const { shared->answer = connected; }
  [[nodiscard]] int calls() const { return shared->calls; }
};

// A probe that holds on until the test lets it go (or ten seconds pass), like a host that never
// answers within the time limit.
struct HeldProbe {
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    bool finished = false;
  };
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  Networking::Probe probe() const {
    return [shared = shared](const std::string&, int, int) {
      std::unique_lock lock(shared->mutex);
      shared->changed.wait_for(lock, std::chrono::seconds(10), [&] { return shared->released; });
      shared->finished = true;
      return true;
    };
  }
  void release() const {
    const std::lock_guard lock(shared->mutex);
    shared->released = true;
    shared->changed.notify_all();
  }
  [[nodiscard]] bool finished() const {
    const std::lock_guard lock(shared->mutex);
    return shared->finished;
  }
};

NetworkingParams params(bool isSimulator = true) {
  NetworkingParams p;
  p.logPrefix = "NETWORK:";
  p.host = "probe.example";
  p.isSimulator = isSimulator;
  return p;
}

// Frames until the probe out has answered (the answer is taken in on the loop).
bool settle(testkit::ServiceHarness& h, const Networking& networking) {
  return h.t.pumpUntil([&] { return !networking.isProbing(); });
}

TEST(Networking, AProbeThatHangsNeverHoldsTheCallerAndItsAnswerComesOnTheLoop) {
  testkit::ServiceHarness h;
  HeldProbe held;
  Networking networking(h.t.timers(), h.logger, nullptr, held.probe());
  networking.initialize(params());
  EXPECT_TRUE(networking.isProbing());
  // The caller is answered from the latest probe (none yet) while the attempt is still out.
  EXPECT_FALSE(networking.isNetworkAvailable(true));
  EXPECT_FALSE(held.finished());
  h.t.advance(3000);
  EXPECT_FALSE(networking.isNetworkAvailable());
  EXPECT_TRUE(networking.isProbing());

  held.release();
  ASSERT_TRUE(settle(h, networking));
  EXPECT_TRUE(held.finished());
  EXPECT_TRUE(networking.isNetworkAvailable());
  EXPECT_TRUE(h.t.log().contains("Internet access is available per socket test"));
}

TEST(Networking, ProbesAtMostOncePerIntervalUnlessForced) {
  testkit::ServiceHarness h;
  ScriptedProbe probe;
  Networking networking(h.t.timers(), h.logger, nullptr, probe.probe());
  networking.initialize(params());  // the start's probe
  ASSERT_TRUE(settle(h, networking));
  EXPECT_EQ(probe.calls(), 1);
  EXPECT_TRUE(networking.isNetworkAvailable());
  EXPECT_FALSE(networking.isProbing()) << "within the interval no probe starts";

  probe.answer(false);
  h.t.advance(2000);
  EXPECT_TRUE(networking.isNetworkAvailable());  // the latest result, no new probe
  EXPECT_EQ(probe.calls(), 1);
  EXPECT_TRUE(networking.isNetworkAvailable(true)) << "a forced probe answers later";
  ASSERT_TRUE(settle(h, networking));
  EXPECT_EQ(probe.calls(), 2);
  EXPECT_FALSE(networking.isNetworkAvailable());
  EXPECT_TRUE(h.t.log().contains("Internet access is not available per socket test"));

  // The interval counts from the latest answer.
  h.t.advance(4800);
  probe.answer(true);
  EXPECT_FALSE(networking.isNetworkAvailable());
  EXPECT_FALSE(networking.isProbing());
  h.t.advance(300);
  EXPECT_FALSE(networking.isNetworkAvailable()) << "the call starts a probe and answers from the latest";
  ASSERT_TRUE(settle(h, networking));
  EXPECT_EQ(probe.calls(), 3);
  EXPECT_TRUE(networking.isNetworkAvailable());
}

TEST(Networking, OneProbeIsOutAtATime) {
  testkit::ServiceHarness h;
  HeldProbe held;
  Networking networking(h.t.timers(), h.logger, nullptr, held.probe());
  networking.initialize(params());
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(networking.isNetworkAvailable(true));
  }
  held.release();
  ASSERT_TRUE(settle(h, networking));
  EXPECT_TRUE(networking.isNetworkAvailable());
  EXPECT_FALSE(networking.isProbing()) << "the forced calls did not queue probes of their own";
}

TEST(Networking, ReachabilityReportsAnswerOnDevices) {
  testkit::ServiceHarness h;
  ScriptedProbe probe;
  platform::Reachability reachability;
  Networking networking(h.t.timers(), h.logger, &reachability, probe.probe());
  networking.initialize(params(false));
  EXPECT_FALSE(networking.isNetworkAvailable(true));  // nothing reported yet
  reachability.report(true);
  EXPECT_TRUE(networking.isNetworkAvailable());
  reachability.report(false);
  EXPECT_FALSE(networking.isNetworkAvailable());
  EXPECT_EQ(probe.calls(), 0);
  EXPECT_FALSE(networking.isProbing());
  EXPECT_TRUE(h.t.log().contains("Internet access is available per status listener"));
}

TEST(Networking, TheSimulatorProbesEvenWithReachabilityReports) {
  testkit::ServiceHarness h;
  ScriptedProbe probe;
  platform::Reachability reachability;
  Networking networking(h.t.timers(), h.logger, &reachability, probe.probe());
  networking.initialize(params(true));
  reachability.report(false);
  ASSERT_TRUE(settle(h, networking));
  EXPECT_TRUE(networking.isNetworkAvailable());
  EXPECT_EQ(probe.calls(), 1);
}

TEST(Networking, ProbesARealHost) {
  testkit::ServiceHarness h;
  testkit::HttpServer listener;
  Networking networking(h.t.timers(), h.logger);
  NetworkingParams p = params();
  p.host = "127.0.0.1";
  p.port = listener.port();
  networking.initialize(p);
  ASSERT_TRUE(settle(h, networking));
  EXPECT_TRUE(networking.isNetworkAvailable());

  p.port = testkit::HttpServer::refusedPort();
  networking.initialize(p);
  ASSERT_TRUE(settle(h, networking));
  EXPECT_FALSE(networking.isNetworkAvailable());
}

TEST(TcpConnect, RefusesWhatCannotBeTried) {
  testkit::HttpServer listener;
  EXPECT_TRUE(platform::tcpConnect("127.0.0.1", listener.port(), 1500));
  EXPECT_TRUE(platform::tcpConnect("localhost", listener.port(), 1500));
  EXPECT_FALSE(platform::tcpConnect("127.0.0.1", testkit::HttpServer::refusedPort(), 1500));
  EXPECT_FALSE(platform::tcpConnect("", 80, 1500));
  EXPECT_FALSE(platform::tcpConnect("127.0.0.1", 0, 1500));
  EXPECT_FALSE(platform::tcpConnect("127.0.0.1", 70000, 1500));
  EXPECT_FALSE(platform::tcpConnect("no-such-host.invalid", 80, 1500));
}

// A host name lookup that answers only when the test lets it (or after ten seconds on its own).
struct HeldLookup {
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  bool answered = false;

  platform::AddressLookup lookup(std::shared_ptr<HeldLookup> self) {
    return [self](const std::string&, int port) {
      std::unique_lock lock(self->mutex);
      self->changed.wait_for(lock, std::chrono::seconds(10), [&] { return self->released; });
      addrinfo* found = platform::systemLookup("127.0.0.1", port);
      self->answered = true;
      self->changed.notify_all();
      return found;
    };
  }
};

TEST(TcpConnect, TheTimeLimitCoversTheHostLookup) {
  testkit::HttpServer listener;
  auto held = std::make_shared<HeldLookup>();
  EXPECT_FALSE(platform::tcpConnectWith("slow.example", listener.port(), 100, held->lookup(held)));
  {
    std::unique_lock lock(held->mutex);
    EXPECT_FALSE(held->answered);  // the probe gave up while the lookup was still out
    held->released = true;
    held->changed.notify_all();
    held->changed.wait(lock, [&] { return held->answered; });
  }
  // A lookup that answers within the limit connects.
  auto prompt = std::make_shared<HeldLookup>();
  prompt->released = true;
  EXPECT_TRUE(platform::tcpConnectWith("prompt.example", listener.port(), 1500, prompt->lookup(prompt)));
  EXPECT_TRUE(prompt->answered);
}

TEST(Networking, TheNoNetworkAlert) {
  testkit::ServiceHarness h;
  Networking networking(h.t.timers(), h.logger);
  networking.initialize(params());
  std::vector<AlertText> shown;
  platform::Subscription presenter =
      networking.setAlertPresenter([&](const AlertText& alert) { shown.push_back(alert); });
  networking.showNoNetworkAlert();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Oops");
  EXPECT_EQ(shown[0].message, "Please check your internet connection and try again.");
  EXPECT_EQ(shown[0].buttons, std::vector<std::string>{"OK"});

  // Once the presenter's subscription ends, the alert is only logged.
  presenter.reset();
  networking.showNoNetworkAlert();
  EXPECT_EQ(shown.size(), 1u);
}

}  // namespace
}  // namespace zarnick::core
