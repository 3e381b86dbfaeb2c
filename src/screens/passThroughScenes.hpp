// Two scenes that show only the background and pass the player on:
//   - the cut scene rebuilds a screen in place (a scene cannot switch to itself): it goes straight
//     back to the scene its entry names, with the entry parameters it names, 1 ms after the switch
//     that brought it (after the purge of the screen that led to it, so that screen is built anew);
//   - the interstitial scene stands between play and the selection screens: it shows a full-screen
//     ad when the ad policy allows one here, and forwards once the ad is done with (at once when
//     none is shown).
// Neither writes a back route or becomes active, so the back key only closes an open window while
// they are on view. Each forwards at most once per visit.
#pragma once

#include <functional>
#include <string>

#include "contracts/ads.hpp"
#include "core/appConfig.hpp"
#include "platform/scenes.hpp"
#include "platform/timers.hpp"
#include "ui/kit.hpp"
#include "ui/sceneNames.hpp"

namespace zarnick::screens {

// The entry shared by both: the background, and the destination kept until the forward.
class PassThroughScene : public platform::Scene {
 public:
  explicit PassThroughScene(ui::Kit& kit) : kit_(kit) {}
  [[nodiscard]] bool isPassThrough() const final { return true; }
  void create(platform::Group& view, const Record& params) final;

  // Where this visit leads; empty before create.
  [[nodiscard]] const std::string& nextName() const { return nextName_; }
  [[nodiscard]] int forwards() const { return forwards_; }

 protected:
  // The keys of the entry record this scene reads.
  [[nodiscard]] virtual const char* nameKey() const = 0;
  [[nodiscard]] virtual const char* paramsKey() const = 0;
  // Goes on to the kept destination, once per visit.
  void forward();
  [[nodiscard]] ui::Kit& kit() const { return kit_; }

 private:
  ui::Kit& kit_;
  std::string nextName_;
  Record nextParams_ = Record::object();
  bool forwarded_ = false;
  int forwards_ = 0;  // over every visit, for tests
};

class CutScene : public PassThroughScene {
 public:
  static constexpr const char* kName = ui::scenes::cutScene;
  static constexpr double kForwardDelayMs = 1;
  explicit CutScene(ui::Kit& kit) : PassThroughScene(kit) {}
  void enter(const Record& params) override;

 protected:
  [[nodiscard]] const char* nameKey() const override { return "nextScene"; }
  [[nodiscard]] const char* paramsKey() const override { return "nextSceneParams"; }
};

struct InterstitialServices {
  contracts::AdService& ads;
  const core::AppConfig& appConfig;
  // Whether the ad policy would show an ad of the type now.
  std::function<bool(const std::string& adType)> shouldDisplayAd;
  // Turns the platform's activity indicator off.
  std::function<void()> hideActivityIndicator;
};

class InterstitialScene : public PassThroughScene {
 public:
  static constexpr const char* kName = ui::scenes::interstitialScene;
  InterstitialScene(ui::Kit& kit, InterstitialServices services)
      : PassThroughScene(kit), s_(std::move(services)) {}
  void enter(const Record& params) override;

 protected:
  [[nodiscard]] const char* nameKey() const override { return "nextSceneName"; }
  [[nodiscard]] const char* paramsKey() const override { return "nextSceneParams"; }

 private:
  void heard(const contracts::AdResult& result);
  InterstitialServices s_;
};

}  // namespace zarnick::screens
