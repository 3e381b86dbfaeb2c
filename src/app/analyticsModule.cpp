/*
 * Builds the analytics clients and the logging pipeline on top of them, and hands the pipeline its
 * view of the other modules; nothing is started here.
 */
#include "app/analyticsModule.hpp"

namespace zarnick::app {

// The header's declaration order matters: flurry needs analyticsLibrary, mixpanelManager needs
// mixpanel, and logging needs both clients. The sources are passed as pointers into the interface,
// content and economy modules, so those must stay alive while the pipeline reads them. Without
// showLog the library gets a null log.
AnalyticsModule::AnalyticsModule(platform::Runtime& runtime, const platform::Files& files, CoreModule& core,
                                 UiModule& ui, ContentModule& content, EconomyModule& economy,
                                 const contracts::ProfileSource& profile)
    :  // Development and beta builds show what would go to the events service in the log.
      analyticsLibrary(core.info.showLog ? &runtime.log() : nullptr),
      tracking(core.storage, files, core.stats, core.versioning, core.logger),
      flurry(analyticsLibrary, core.logger),
      mixpanel({runtime.bus(), runtime.http(), runtime.clock(), core.storage, core.logger}),
      mixpanelManager({mixpanel, runtime.timers(), runtime.bus(), core.storage, core.random, core.logger}),
      logging({runtime.bus(), runtime.clock(), core.stats, flurry, mixpanelManager, core.logger,
               analytics::Sources{.profile = &profile,
                                  .scenes = &ui.kit.storyboard,
                                  .progress = &content.progress,
                                  .store = &economy.iap,
                                  .coins = &economy.coinsExperience,
                                  .energy = &economy.energyExperience},
               analytics::DeviceFacts{core.device.persona().model, core.device.platformName(),
                                      core.device.osVersion(), core.device.info().isPhone,
                                      core.device.language(), core.device.country()}}) {}

}  // namespace zarnick::app
