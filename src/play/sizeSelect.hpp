// The size selection of competitive play (`sizeSelectTime`): the player's best round score, a 3 by 3
// grid of the nine grid sizes with each size's best score and its open dares, and the start of a
// round: a one-time warning when a giant size is chosen on a phone, the energy check, "get ready to
// play!", the energy spent and the switch to the time-trial scene.
//
// Nothing is kept between visits. While on view the high score follows "progressChange" and the
// dare counts follow "daresChange"; from the start of the exit nothing of it listens.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/widgets.hpp"
#include "play/selectionServices.hpp"
#include "ui/sceneNames.hpp"
#include "ui/screen.hpp"
#include "ui/windows.hpp"

namespace zarnick::play {

// The dare service as the time-trial screens call it; each slot may be empty while the service is not
// wired (no dares then, and nothing is fetched).
struct TimeTrialDares {
  // Open dares of "timeTrialScore" on a mode.
  std::function<int(const std::string& timeModeID)> numUnbeaten;
  std::function<void()> loadNewDares;
};

class SizeSelectScene : public ui::Screen {
 public:
  static constexpr const char* kName = ui::scenes::sizeSelectTime;
  static constexpr double kGridBelowHeader = 144;
  static constexpr double kSquareSize = 128;
  static constexpr double kSpacingLess = 52;
  static constexpr double kButtonScale = 0.7;
  static constexpr double kButtonGap = 6;

  struct SizeButton {
    std::string timeModeID;
    platform::DisplayHandle<platform::Button> button;
    platform::DisplayHandle<platform::Text> best, note, dares;
  };

  SizeSelectScene(Frame frame, PlayServices services, TimeTrialDares dares);

  [[nodiscard]] const std::vector<SizeButton>& buttons() const { return buttons_; }
  [[nodiscard]] ui::WindowObject* window() const { return window_.get(); }

  // What a release on a size does once it counts: the warning, the energy offer or the question.
  void requestPlay(const std::string& timeModeID);

 protected:
  void build(platform::Group& view, const Record& params) override;
  void entered(const Record& params) override;
  void leaving(const Record& params) override;

 private:
  void buildButton(platform::Group& view, const std::string& timeModeID, double x, double y);
  void refreshHighScore();
  void refreshDares();
  void warnOfSize(const std::string& timeModeID);
  void confirmPlay(const std::string& timeModeID);

  PlayServices s_;
  TimeTrialDares dares_;
  std::vector<SizeButton> buttons_;
  platform::DisplayHandle<ui::WindowObject> window_;
};

}  // namespace zarnick::play
