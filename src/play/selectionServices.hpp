// What the selection screens and the quest play scene are given: the narrowest services of the
// layers below, as App's modules hold them.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/appConfig.hpp"
#include "core/device.hpp"
#include "core/plimLib.hpp"
#include "core/stats.hpp"
#include "economy/coinsExperience.hpp"
#include "economy/energyUi.hpp"
#include "economy/iap.hpp"
#include "economy/storeTransactions.hpp"
#include "platform/display.hpp"
#include "platform/eventBus.hpp"
#include "platform/random.hpp"
#include "puzzle/appData.hpp"
#include "puzzle/progress.hpp"

namespace zarnick::play {

struct PlayServices {
  platform::EventBus& bus;
  const puzzle::AppData& appData;
  puzzle::Progress& progress;
  economy::Iap& iap;
  economy::StoreTransactions& transactions;
  economy::CoinsExperience& coins;
  economy::EnergyUi& energyUi;
  core::Stats& stats;
  const core::AppConfig& appConfig;
  const core::DeviceInfo& device;
  platform::Random& random;
  const core::Logger& log;
  core::LogPrefix appLog;
  // The store's id of a product suffix (the bundle identifier, a point and the suffix).
  std::function<std::string(const std::string& suffix)> productID;
  // The scene on view.
  std::function<std::string()> currentSceneName;
};

// A "ui" event of a pop-up: {event, type "popup", element}.
inline void dispatchPopupEvent(platform::EventBus& bus, const std::string& event,
                               const std::string& element) {
  bus.dispatch(Record{{"name", "ui"}, {"event", event}, {"type", "popup"}, {"element", element}});
}

// A window's content is laid out from its top-left corner: this frames a group drawn around its own
// origin in a width x height area, the group at the area's centre.
inline std::shared_ptr<platform::Group> windowContent(std::shared_ptr<platform::Group> centred, double width,
                                                      double height) {
  auto area = platform::newGroup();
  area->insert(platform::newBoundsPoint(0, 0));
  area->insert(platform::newBoundsPoint(width, height));
  centred->x = width / 2;
  centred->y = height / 2;
  area->insert(std::move(centred));
  return area;
}

}  // namespace zarnick::play
