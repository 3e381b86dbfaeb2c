/*
 * Builds the core services from the command-line options and the outside services, passing each
 * one the members built before it. The persona chosen from the options shapes the device, and
 * through it the build information, the display setup and the screen geometry.
 */
#include "app/coreModule.hpp"

#include "core/appConfigDefaults.hpp"
#include "core/buildSettings.hpp"

namespace zarnick::app {

namespace {
// The persona the command line names; runGame() refuses unknown names before an App is made.
const core::DevicePersona& personaFor(const Options& options) {
  // An unknown name gives null here and falls back to the first persona, which needs the persona
  // list not to be empty.
  const core::DevicePersona* persona = core::findPersona(options.device);
  return persona ? *persona : core::devicePersonas().front();
}
}  // namespace

// The header's declaration order is what makes these initialisers valid: device reads storage,
// info reads addresses and device, geometry reads display, appConfig reads info, and notifications
// comes after localNotifications, settings and appConfig. Moving a member in the header can hand a
// service one that is not built yet. The seed is tested for presence, so a given seed of 0 still
// counts.
CoreModule::CoreModule(platform::Runtime& runtime, platform::Files& files, const Options& options,
                       const Outside& outside)
    : addresses(outside.addresses),
      random(options.seed ? platform::Random(*options.seed) : platform::Random::fromClock(runtime.clock())),
      logger(runtime.log()),
      storage(files, logger),
      device(personaFor(options), options.environment, storage, core::deviceLocaleFrom(outside.locale)),
      info(core::makeBuildInfo({std::string(core::compiledBuildType()), device.platformName(),
                                device.info().isSimulator, addresses.appData},
                               core::buildSettings())),
      display(core::displaySetupFor(device.persona().pixelWidth, device.persona().pixelHeight)),
      geometry(core::screenGeometryFor(display)),
      versioning(storage),
      stats(runtime.bus(), runtime.clock(), storage, logger),
      networking(runtime.timers(), logger, outside.reachability, outside.connectivity),
      testing(storage, random),
      appConfig({runtime.timers(), runtime.bus(), runtime.http(), runtime.clock(), storage, logger},
                core::appConfigDefaults(info.emailAddress)),
      settings(storage),
      notifications(
          {runtime.bus(), runtime.clock(), localNotifications, settings, appConfig, device.info(), logger}),
      benchmark(runtime.clock()) {}

}  // namespace zarnick::app
