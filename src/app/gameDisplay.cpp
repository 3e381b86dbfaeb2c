/*
 * Runs the app on a window or an offscreen display and returns the process's exit status. The
 * display is opened first, then the input, render and idle callbacks are attached, and the runtime
 * runs for a set number of frames or until it ends. A stop signal only sets a flag, which the
 * input callback turns into an exit request.
 */
#include "app/gameDisplay.hpp"

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/sdlWindow.hpp"

namespace zarnick::app {

namespace {

// A signal handler may portably write only a type such as this; volatile makes the loop read it
// afresh.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void onStopSignal(int signal) {
  stopSignal = signal;
}

// SIGINT and SIGTERM end the loop the way closing the window does, so the exit event goes out and
// every service saves. Installed once the display is open, in place of any handler SDL put there.
class StopSignals {
 public:
  // Clearing the flag first keeps a signal from an earlier run from ending this one at once. The
  // previous handlers are saved so that the destructor can put them back.
  StopSignals() {
    stopSignal = 0;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
  }
  ~StopSignals() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  [[nodiscard]] static bool raised() { return stopSignal != 0; }

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
};

}  // namespace

int runOnDisplay(App& app, const Options& options, InputScript* script) {
  platform::Runtime& runtime = app.runtime();

  std::unique_ptr<platform::Display> display;
  if (options.headless) {
    display = platform::Display::openHeadless(app.screen(), runtime.log());
  } else {
    std::string error;
    display = platform::Display::openWindow(app.screen(), "zarnick", runtime.log(), error);
    if (!display) {
      std::fprintf(stderr,
                   "zarnick: no display to open a window on (%s); run with --headless to go without one\n",
                   error.c_str());
      return 1;
    }
  }
  if (!display) {
    std::fprintf(stderr, "zarnick: the offscreen display could not be made\n");
    return 1;
  }

  platform::Stage& stage = app.stage();
  // Script times count from here, not from the clock's own zero: with a start at 5000 ms, an event
  // marked 200 is due at 5200.
  const double startMs = runtime.clock().nowMs();
  const StopSignals signals;
  // These callbacks capture locals by reference, so they are detached before the function returns.
  runtime.setInputSource([&] {
    // Checked before any input is pumped, so a stopping frame delivers neither window nor script
    // events.
    if (StopSignals::raised()) {
      app.logger().log(app.info().logs.appLog, "Stopped by a signal");
      runtime.requestExit();
      return;
    }
    display->pumpEvents(stage, runtime);
    if (script) {
      script->deliver(runtime.clock().nowMs() - startMs, stage, runtime);
    }
  });
  runtime.setRenderer([&] { display->present(stage); });
  runtime.setIdleWait([&](int timeoutMs) { return display->waitForEvent(timeoutMs); });
  runtime.start();
  if (options.frames) {
    runtime.runFrames(*options.frames);
  } else {
    runtime.run();
  }
  // A display already closed gets no second exit event from here.
  if (!display->closed()) {
    runtime.dispatchSystem("applicationExit");
  }
  int status = 0;
  // A failed screenshot changes only the status; the callbacks below are still detached.
  if (!options.screenshot.empty() && !display->saveScreenshot(stage, options.screenshot)) {
    std::fprintf(stderr, "zarnick: could not write the screenshot %s\n", options.screenshot.c_str());
    status = 1;
  }
  runtime.setInputSource(nullptr);
  runtime.setRenderer(nullptr);
  runtime.setIdleWait(nullptr);
  return status;
}

}  // namespace zarnick::app
