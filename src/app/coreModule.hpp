// The core layer's services, built in start-up order (the start-up table initialises them in it). The
// module does no I/O of its own: building it reads and writes no file, and nothing is started until
// the table runs.
#pragma once

#include "app/options.hpp"
#include "app/outside.hpp"
#include "core/appConfig.hpp"
#include "core/benchmark.hpp"
#include "core/config.hpp"
#include "core/device.hpp"
#include "core/info.hpp"
#include "core/networking.hpp"
#include "core/notifications.hpp"
#include "core/plimLib.hpp"
#include "core/settings.hpp"
#include "core/stats.hpp"
#include "core/storage.hpp"
#include "core/testing.hpp"
#include "core/versioning.hpp"
#include "platform/files.hpp"
#include "platform/notifications.hpp"
#include "platform/random.hpp"
#include "platform/runtime.hpp"

namespace zarnick::app {

struct CoreModule {
  CoreModule(platform::Runtime& runtime, platform::Files& files, const Options& options,
             const Outside& outside);
  CoreModule(const CoreModule&) = delete;
  CoreModule& operator=(const CoreModule&) = delete;

  // Where the servers are; an empty address leaves the build setting's.
  Addresses addresses;
  platform::Random random;
  core::Logger logger;
  core::Storage storage;
  core::Device device;
  core::BuildInfo info;
  core::DisplaySetup display;
  core::ScreenGeometry geometry;
  core::Versioning versioning;
  core::Stats stats;
  core::Networking networking;
  core::Testing testing;
  core::AppConfig appConfig;
  core::Settings settings;
  platform::LocalNotifications localNotifications;
  core::Notifications notifications;
  core::Benchmark benchmark;
};

}  // namespace zarnick::app
