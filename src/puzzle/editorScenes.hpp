// The developer's puzzle editors: `editor` over the quest packs kept in "puzzles.txt", `editorCache`
// over puzzles grouped by grid size kept in "puzzleCache.txt" (both plain JSON in the documents folder).
// One puzzle is shown on a board, in edit mode (a touch cycles a cell's clue) or play mode (the drawn
// loop becomes the puzzle's stored solution), with buttons to move between packs or sizes and puzzles,
// reorder puzzles, load, save, switch the mode and clear the board. When a file is absent the editor
// starts from what the game ships (the embedded set, the easy pool).
//
// Both stand on the screen frame with a background only: they write no back route and never become
// active, so their buttons are the frame's anyTime handlers and the back key does nothing there.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/widgets.hpp"
#include "puzzle/appData.hpp"
#include "puzzle/puzzleDisplay.hpp"
#include "ui/sceneNames.hpp"
#include "ui/screen.hpp"

namespace zarnick::puzzle {

class EditorScene : public ui::Screen {
 public:
  enum class Kind { packs, sizes };
  static constexpr const char* kPacksName = ui::scenes::editor;
  static constexpr const char* kSizesName = ui::scenes::editorCache;

  struct Services {
    PuzzleDisplay& display;
    const platform::Files& files;
    const AppData& appData;
    const platform::Log& log;
  };

  EditorScene(Kind kind, Frame frame, Services services);

  // For tests and scripts.
  [[nodiscard]] PuzzleBoard* board() const { return board_.get(); }
  [[nodiscard]] const std::string& title() const { return titleText_; }
  void press(const std::string& button);

 protected:
  void build(platform::Group& view, const Record& params) override;

 private:
  using Grids = std::vector<ExpandedPuzzle>;
  void readFile();
  void writeFile();
  void storeUserSolution();
  [[nodiscard]] static Result<CompressedPuzzle> compress(const ExpandedPuzzle& puzzle);
  void showCurrent();
  [[nodiscard]] Grids& currentList();
  [[nodiscard]] int gridSize() const;

  Kind kind_;
  Services s_;
  platform::Group* view_ = nullptr;
  std::map<std::string, Grids> set_;  // by pack id, or by size written as text
  std::vector<std::string> keys_;     // in order
  std::size_t key_ = 0;
  int puzzleNum_ = 1;
  std::string mode_ = "edit";
  std::shared_ptr<PuzzleBoard> board_;
  platform::DisplayHandle<platform::Text> title_;
  platform::DisplayHandle<platform::Button> modeButton_;
  std::string titleText_;
};

}  // namespace zarnick::puzzle
