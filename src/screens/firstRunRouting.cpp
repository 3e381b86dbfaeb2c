/*
 * Picks the first scene of a run by an if-else chain: the first condition that holds wins, and
 * those after it are not looked at. What a step changes, such as balances or gifts, is done before
 * go switches the scene. The name returned is the scene reached, after any fallback to home.
 */
#include "screens/firstRunRouting.hpp"

#include "ui/sceneNames.hpp"

namespace zarnick::screens {

namespace {

constexpr const char* kProgressReset = "Gameplay Progress Reset";
constexpr const char* kColourOfferLeft = "Scene Exited skinSelectInitialOffer";
constexpr const char* kGiftsBefore = "1.6.0";

void go(RoutingServices& s, std::string& target, ui::SceneSwitchParams params) {
  // target is changed in place so that routeFirstRun returns the scene really shown, and params
  // are replaced whole so that nothing meant for the absent scene is passed to home.
  if (s.storyboard.library().scene(target) == nullptr) {
    s.logger.log(s.appLog, "Routing: no scene " + target + " in this build; going home");
    target = ui::scenes::home;
    params = {.currentScene = Record{{"direction", -1}}};
  }
  s.storyboard.gotoScene(target, std::move(params));
}

}  // namespace

std::string routeFirstRun(RoutingServices& s) {
  if (s.versioning.isNew()) {
    s.bus.dispatch(Record{{"name", "app"}, {"event", "installed"}});
  }
  const Record exitOnly{{"direction", -1}};
  std::string target;
  // A recorded progress reset skips the tutorial even when it is not complete.
  if (!s.progress.isTutorialComplete() && !s.stats.eventDidOccur(kProgressReset)) {
    // The tutorial passes the player on to the colour offer, which leads home.
    target = ui::scenes::tutorial;
    go(s, target,
       {.currentScene = Record{{"direction", -1}, {"logo", true}},
        .nextScene = Record{{"nextSceneName", ui::scenes::skinSelectInitialOffer},
                            {"nextSceneParams", Record{{"logo", true}}}}});
  } else if (!s.stats.eventDidOccur(kColourOfferLeft)) {
    target = ui::scenes::skinSelectInitialOffer;
    go(s, target, {.currentScene = Record{{"direction", -1}, {"logo", false}}});
  } else if (const double hints = s.iap.getItemValue("hint").value_or(0); hints > 0) {
    // Hints of old versions become coins: the balance is set, not added to, and counts as no change.
    const double price = record::number(record::get(s.appConfig.get("boosts"), "hint"), "price", 100);
    const double initial = record::number(s.appConfig.get("coins"), "initial", 200);
    // With 3 hints, a price of 100 and an initial 200, the balance becomes 500.
    s.iap.setItemValue("coin", hints * price + initial);
    // Without this the branch would be taken again at the next start and the coins set back.
    s.iap.setItemValue("hint", 0);
    target = ui::scenes::coinsExplanation;
    go(s, target, {.currentScene = exitOnly});
  } else if (const auto& last = s.versioning.getLastVersion();
             s.versioning.isUpdate() && last && s.versioning.compareVersions(*last, kGiftsBefore) == -1) {
    s.transactions.gift({s.bundleID + ".energy_unlimited"});
    s.transactions.gift({s.bundleID + ".coins_5000"});
    target = ui::scenes::energyExplanation;
    go(s, target, {.currentScene = exitOnly});
  } else {
    target = ui::scenes::home;
    go(s, target, {.currentScene = exitOnly});
  }
  return target;
}

}  // namespace zarnick::screens
