// The puzzle list of one quest pack: pages of 25 numbered buttons, one page per grid size, each
// button with the best stars earned on it, in a pager the player swipes. A tap checks the energy
// balance against the cost of the puzzle's size, asks "get ready to play!", spends the cost shown in
// the question and switches to the play scene.
//
// Nothing is kept between visits; the page on view is chosen anew from the entry parameters.
#pragma once

#include <string>
#include <vector>

#include "play/pager.hpp"
#include "play/selectionServices.hpp"
#include "ui/sceneNames.hpp"
#include "ui/screen.hpp"
#include "ui/windows.hpp"

namespace zarnick::play {

class PuzzleSelectScene : public ui::Screen {
 public:
  static constexpr const char* kName = ui::scenes::puzzleSelect;
  static constexpr int kPerPage = 25;
  static constexpr int kColumns = 5;
  static constexpr double kPageWidthBeyondHalf = 110;  // W = visible width / 2 + 110
  // Neighbours stand the button's size at 0.45 less 8 apart, so five columns and rows fit a 3:2 or
  // 4:3 screen under the logo and clear of the neighbouring pages.
  static constexpr double kButtonScale = 0.45;
  static constexpr double kButtonGap = 8;
  // Our "square" frame's body fills 120 of its 128 units, with less margin than that spacing wants: a
  // button is drawn small enough to leave 3 between neighbours.
  static constexpr double kSquareBody = 120, kBodyGap = 3;
  static constexpr double kDrawScale = (128 * kButtonScale - kButtonGap - kBodyGap) / kSquareBody;

  struct PuzzleButton {
    int page = 1;
    int puzzleNum = 0;
    int size = 0;
    platform::DisplayHandle<platform::Group> group;
  };

  PuzzleSelectScene(Frame frame, PlayServices services);

  [[nodiscard]] const std::string& packID() const { return packID_; }
  [[nodiscard]] int pageOnView() const { return page_; }
  [[nodiscard]] int pages() const { return pages_; }
  [[nodiscard]] const std::vector<PuzzleButton>& buttons() const { return buttons_; }
  [[nodiscard]] Pager* pager() const { return pager_.get(); }
  // The confirmation on view; null when none is.
  [[nodiscard]] ui::WindowObject* confirmation() const { return confirm_.get(); }

  // What a tap on puzzle n does once it counts: the energy offer, or the confirmation.
  void requestPlay(int puzzleNum);

 protected:
  void build(platform::Group& view, const Record& params) override;
  void leaving(const Record& params) override;
  [[nodiscard]] std::vector<std::pair<std::string, const platform::DisplayObject*>> scriptTargets()
      const override;

 private:
  void buildButton(int puzzleNum, int page, double x, double y, std::size_t index);
  void tintDots();

  PlayServices s_;
  std::string packID_;
  int pages_ = 1;
  int page_ = 1;
  double pageWidth_ = 0;
  platform::DisplayHandle<Pager> pager_;
  std::vector<PuzzleButton> buttons_;
  std::vector<platform::DisplayHandle<platform::Group>> headers_;
  std::vector<platform::DisplayHandle<platform::Image>> dots_;
  platform::DisplayHandle<ui::WindowObject> confirm_;
};

}  // namespace zarnick::play
