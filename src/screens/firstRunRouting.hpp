// Where the loading screen leads: the last step of the loading schedule decides, once per run, which
// screen the player sees first. A new install is reported; the onboarding screens come first (the
// tutorial, then the colour offer, each until done), then a one-time conversion of an old hint
// balance, then the gifts of an update from before 1.6.0, else home. A route whose screen this build
// does not have goes home instead, with a log line.
#pragma once

#include <functional>
#include <string>

#include "core/appConfig.hpp"
#include "core/plimLib.hpp"
#include "core/stats.hpp"
#include "core/versioning.hpp"
#include "economy/iap.hpp"
#include "economy/storeTransactions.hpp"
#include "platform/eventBus.hpp"
#include "puzzle/progress.hpp"
#include "ui/storyboardManager.hpp"

namespace zarnick::screens {

struct RoutingServices {
  const core::Versioning& versioning;
  const core::Stats& stats;
  const puzzle::Progress& progress;
  economy::Iap& iap;
  economy::StoreTransactions& transactions;
  const core::AppConfig& appConfig;
  platform::EventBus& bus;
  ui::StoryboardManager& storyboard;
  const core::Logger& logger;
  core::LogPrefix appLog;
  std::string bundleID;
};

// The first screen of the run; returns the name of the scene it switched to.
std::string routeFirstRun(RoutingServices& s);

}  // namespace zarnick::screens
