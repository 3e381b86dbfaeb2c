// The game's side of dares: daring friends after a round (the refusal of a round without points, the
// dialog, the notice that the dares went out and the dare reward), the windows of open and of beaten
// dares with their "post" and "redare" buttons and the beat and post rewards, the count of open dares
// for the menus, and the dare analytics events. The dares themselves live in the dare store.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/appConfig.hpp"
#include "core/service.hpp"
#include "economy/iap.hpp"
#include "online/daresManager.hpp"
#include "online/facebookExperience.hpp"
#include "platform/scenes.hpp"
#include "ui/alerts.hpp"
#include "ui/colors.hpp"
#include "ui/sounds.hpp"
#include "ui/windows.hpp"

namespace zarnick::online {

struct DaresExperienceServices {
  DaresManager& dares;
  FacebookExperience& facebook;
  const core::AppConfig& appConfig;
  ui::Windows& windows;
  std::function<void(ui::AlertOptions)> banner;  // the banner alerts'
  std::function<void()> errorBanner;             // the standard error banner
  platform::Stage& stage;
  const ui::Colors& colors;
  ui::Sounds* sounds;  // optional
  platform::Timers& timers;
  platform::EventBus& events;
  const platform::Clock& clock;
  std::function<void(const economy::ConsumeItemParams&)> consumeItem;  // the store layer's
  std::function<std::string()> currentScene;                           // optional
};

struct DaresExperienceParams {
  std::string postLink;  // the game's download link
};

struct DareWindowRequest {
  std::string style = "info";  // "new", "play" or "info"
  std::optional<std::string> type, subject;
  std::function<void()> onComplete;
};

struct DareRound {
  std::string type = "timeTrialScore";
  std::string subject;
  Record info;                  // {mode, score}
  std::vector<std::string> to;  // friends to preselect (dareFriends)
  bool isRedare = false;
  std::function<void()> onComplete;
};

class DaresExperience : public core::Service<DaresExperienceServices, DaresExperienceParams> {
 public:
  using Service::Service;

  static constexpr double kOpenDelayMs = 100, kMarkDelayMs = 300, kBeatRewardDelayMs = 1000;
  static constexpr std::size_t kNameBytes = 16;

  [[nodiscard]] int getNumUnbeatenDares(const std::optional<std::string>& type = std::nullopt,
                                        const std::optional<std::string>& subject = std::nullopt) const;
  void showUnbeatenDaresInWindow(DareWindowRequest request);
  void showBeatenDaresInWindow(DareRound round);
  void dareFriends(DareRound round);
  void loadNewDares() { s_.dares.loadNewDares(); }

  // The texts, apart for tests.
  [[nodiscard]] static std::string listedName(const std::string& name);
  [[nodiscard]] static std::string sentNotice(std::size_t n, std::size_t m, double rewardEach);
  [[nodiscard]] std::string beatPost(const std::vector<Record>& beaten) const;

  [[nodiscard]] ui::WindowObject* window() const { return window_.get(); }

 private:
  void start() override;
  void openDareWindow(const std::vector<DareRef>& dares, const std::string& title,
                      std::vector<ui::WindowButtonSpec> buttons, bool hideClose,
                      std::function<void()> onComplete);
  [[nodiscard]] std::shared_ptr<platform::Group> listing(const std::vector<DareRef>& dares);
  void gameplayEvent(const char* event, const Record& info, std::optional<bool> redare = std::nullopt) const;
  void credit(double coins);
  void showBanner(ui::AlertOptions options) const;
  [[nodiscard]] double reward(const char* key) const;
  [[nodiscard]] std::int64_t now() const;

  std::shared_ptr<ui::WindowObject> window_;
  platform::Scope& scope() override { return scope_; }
  platform::Scope scope_;  // last member
};

}  // namespace zarnick::online
