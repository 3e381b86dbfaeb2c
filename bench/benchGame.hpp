// The whole game headless for the frame benchmarks: 640 x 1136 on the manual clock, the built atlas
// and fonts, every frame drawn offscreen, with the game's own step (input, timers, frame listeners,
// tweens) timed apart from the draw.
#pragma once

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "platform/clock.hpp"
#include "platform/sdlWindow.hpp"

namespace zarnick::bench {

using BenchClock = std::chrono::steady_clock;

// A listening socket on loopback, so the connectivity probe finds a network on a machine without one.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~Listener() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  [[nodiscard]] int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

struct Game {
  // `beforeStart` runs on the new App before its start-up steps (to stand in an ad network, say).
  explicit Game(const std::string& name, const std::function<void(app::App&)>& beforeStart = {}) {
    dirs.documents = std::filesystem::temp_directory_path() / ("zarnick-bench-" + name);
    std::filesystem::remove_all(dirs.documents);
    std::filesystem::create_directories(dirs.documents);
    dirs.resources = {std::filesystem::path(ZARNICK_BINARY_DIR) / "resources",
                      std::filesystem::path(ZARNICK_SOURCE_DIR) / "resources"};
    dirs.temporary = dirs.documents;
    app::Options options;
    options.device = "iphone-640x1136";
    options.documents = dirs.documents.string();
    options.server = "http://127.0.0.1:9";
    options.connectivityHost = "127.0.0.1";
    options.connectivityPort = listener.port();
    app = std::make_unique<app::App>(options, std::make_unique<platform::ManualClock>(), dirs);
    if (beforeStart) {
      beforeStart(*app);
    }
    app->startup().runAll();
    app->runtime().start();
    app->runtime().advance(1000);
    // Plenty of energy: every play costs some.
    app->iap().setItemValue("energy", 1000);
    display = platform::Display::openHeadless(app->screen(), app->runtime().log());
  }
  [[nodiscard]] std::optional<std::string> problem() const {
    if (app->textures().main() == nullptr) {
      return "the built atlas is missing (build zarnick_assets)";
    }
    if (!display) {
      return "no offscreen surface";
    }
    return std::nullopt;
  }
  bool open(const std::string& scene, const Record& params) {
    app->kit().storyboard.gotoScene(scene, {.nextScene = params});
    for (int i = 0; i < 300; ++i) {
      app->runtime().advance(platform::Runtime::kFrameMs);
      if (app->scenes().currentSceneName() == scene && app->scenes().scene(scene)->isActive) {
        return true;
      }
    }
    return false;
  }
  // One frame: input, timers, tweens and the offscreen draw; its time in ms.
  double frame() {
    const auto start = BenchClock::now();
    app->runtime().advance(platform::Runtime::kFrameMs);
    const auto stepped = BenchClock::now();
    display->present(app->stage());
    const auto end = BenchClock::now();
    stepMs.push_back(std::chrono::duration<double, std::milli>(stepped - start).count());
    drawMs.push_back(std::chrono::duration<double, std::milli>(end - stepped).count());
    return std::chrono::duration<double, std::milli>(end - start).count();
  }
  std::vector<double> stepMs, drawMs;

  Listener listener;
  platform::FileDirs dirs;
  std::unique_ptr<app::App> app;
  std::unique_ptr<platform::Display> display;
};

// The median and the worst frame, how many frames drew anything (an unchanged frame draws nothing) and
// how many ran.
inline void frameCounters(benchmark::State& state, std::vector<double> frames) {
  if (frames.empty()) {
    return;
  }
  std::sort(frames.begin(), frames.end());
  state.counters["median_ms"] = frames[frames.size() / 2];
  state.counters["worst_ms"] = frames.back();
  state.counters["drawn"] =
      static_cast<double>(std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 0.5; }));
  state.counters["frames"] = static_cast<double>(frames.size());
}

// The game's own step (input, timers, tweens) apart from the offscreen draw: the worst of each.
inline void splitCounters(benchmark::State& state, const Game& game) {
  if (game.stepMs.empty()) {
    return;
  }
  state.counters["step_worst_ms"] = *std::max_element(game.stepMs.begin(), game.stepMs.end());
  state.counters["draw_worst_ms"] = *std::max_element(game.drawMs.begin(), game.drawMs.end());
}

}  // namespace zarnick::bench
