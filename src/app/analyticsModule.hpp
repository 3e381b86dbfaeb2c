// The analytics pipeline and its clients, reading the scene on view, the content's and the economy's
// figures and the device (built, not started yet: the start-up table has no analytics steps so far).
#pragma once

#include "analytics/flurry.hpp"
#include "analytics/logging.hpp"
#include "analytics/mixpanel.hpp"
#include "analytics/mixpanelManager.hpp"
#include "analytics/sources.hpp"
#include "analytics/tracking.hpp"
#include "app/contentModule.hpp"
#include "app/coreModule.hpp"
#include "app/economyModule.hpp"
#include "app/uiModule.hpp"
#include "contracts/analyticsProfile.hpp"
#include "platform/analyticsLibrary.hpp"

namespace zarnick::app {

struct AnalyticsModule {
  // profile: the player's profile as the pipeline reads it.
  AnalyticsModule(platform::Runtime& runtime, const platform::Files& files, CoreModule& core, UiModule& ui,
                  ContentModule& content, EconomyModule& economy, const contracts::ProfileSource& profile);
  AnalyticsModule(const AnalyticsModule&) = delete;
  AnalyticsModule& operator=(const AnalyticsModule&) = delete;

  platform::RecordingAnalyticsLibrary analyticsLibrary;
  analytics::Tracking tracking;
  analytics::Flurry flurry;
  analytics::Mixpanel mixpanel;
  analytics::MixpanelManager mixpanelManager;
  analytics::Logging logging;
};

}  // namespace zarnick::app
