/*
 * Loads lists of puzzles into memory, shows one of them on a board and writes the lists back on
 * request. Data runs from readFile into set_, from there through showCurrent to the board, and
 * back through storeUserSolution; writeFile then turns set_ into the file. The position is the
 * pair key_ and puzzleNum_, which press changes and showCurrent brings into range. Edits live on
 * the board until storeUserSolution copies them, so it has to run before the board is replaced if
 * they are to be kept.
 */
#include "puzzle/editorScenes.hpp"

#include <algorithm>

#include "platform/record.hpp"
#include "platform/widgets.hpp"
#include "puzzle/joinText.hpp"
#include "ui/colors.hpp"
#include "ui/navButton.hpp"

namespace zarnick::puzzle {

namespace {
constexpr const char* kPacksFile = "puzzles.txt";
constexpr const char* kSizesFile = "puzzleCache.txt";
constexpr const char* kShippedPool = "puzzleCache_easy.txt";

ui::ScreenValues editorValues() {
  ui::ScreenValues values;
  values.writesBackRoute = false;
  values.becomesActive = false;
  return values;
}
}  // namespace

EditorScene::EditorScene(Kind kind, Frame frame, Services services)
    : ui::Screen(std::move(frame), editorValues()), kind_(kind), s_(services) {}

int EditorScene::gridSize() const {
  if (kind_ == Kind::sizes) {
    return std::stoi(keys_[key_]);
  }
  return AppData::getPuzzleSize(keys_[key_], puzzleNum_).value_or(4);
}

// The map's operator[] creates an empty list for a key the file did not hold, so callers need no
// missing case; the next save then writes that key as an empty array.
EditorScene::Grids& EditorScene::currentList() {
  return set_[keys_[key_]];
}

// Replaces everything in memory, so edits not yet written are gone afterwards. Packs are read and
// expanded as a whole set; sizes are expanded puzzle by puzzle, which lets one bad puzzle drop out
// while its neighbours stay.
void EditorScene::readFile() {
  set_.clear();
  const bool packs = kind_ == Kind::packs;
  const char* file = packs ? kPacksFile : kSizesFile;
  // Through the one decoder, which refuses a document nested too deep to walk.
  Record document;
  if (std::optional<std::string> text = s_.files.read(file)) {
    record::Decoded decoded = record::decodeChecked(*text);
    if (!decoded.error.empty()) {
      s_.log.write(joinText("The editor cannot read ", file, ": ", decoded.error));
    }
    document = std::move(decoded.value);
  }
  if (packs) {
    // The built-in set stands unless the file decodes to an object; then the set read from the
    // file takes its place.
    PuzzleSet stored = s_.appData.puzzles();
    if (document.is_object()) {
      PuzzleSetRead read = readPuzzleSet(document, false);
      for (const std::string& problem : read.problems) {
        s_.log.write(joinText("The editor reads ", kPacksFile, ": ", problem));
      }
      stored = std::move(read.set);
    }
    for (auto& [id, list] : AppData::decompressPuzzleData(stored)) {
      set_[id] = std::move(list);
    }
    return;
  }
  // An absent file and one that does not decode to an object both end up here. The pool's lists
  // are rekeyed by size as text, after which the loop below handles either source alike.
  if (!document.is_object()) {
    // The shipped pool: sizes by position in "data".
    std::optional<std::string> pool = s_.files.read(kShippedPool, platform::Dir::Resources);
    const Record shipped = pool ? record::decode(*pool) : Record();
    document = Record::object();
    if (shipped.is_object() && shipped.contains("data") && shipped["data"].is_array()) {
      for (int size : puzzleSizes) {
        // Positions count from size 1, so size 4 is read from index 3. The bounds test covers a
        // pool with fewer positions.
        const Record& list = shipped["data"].size() > static_cast<std::size_t>(size - 1)
                                 ? shipped["data"][static_cast<std::size_t>(size - 1)]
                                 : Record();
        document[std::to_string(size)] = list.is_array() ? list : Record::array();
      }
    }
  }
  for (int size : puzzleSizes) {
    Grids& grids = set_[std::to_string(size)];
    const Record& list = record::get(document, std::to_string(size));
    if (!list.is_array()) {
      continue;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
      Result<CompressedPuzzle> stored = compressedPuzzleFromRecord(list[i]);
      Result<ExpandedPuzzle> grid = stored ? decompressPuzzle(*stored.value, size, size)
                                           : Result<ExpandedPuzzle>{std::nullopt, stored.error};
      if (grid) {
        grids.push_back(std::move(*grid.value));
      } else {
        // Left out of the editor, and so of the next save: said here, never silently.
        s_.log.write(joinText("The editor leaves out puzzle ", i + 1, " of size ", size, " in ", kSizesFile,
                              ": ", grid.error));
      }
    }
  }
}

void EditorScene::writeFile() {
  // Every puzzle in memory holds a solution that compresses (see storeUserSolution); should one not,
  // the file is left as it is rather than written without it.
  Record document = Record::object();
  for (const auto& [key, list] : set_) {
    Record& out = document[key] = Record::array();
    for (std::size_t i = 0; i < list.size(); ++i) {
      Result<CompressedPuzzle> stored = compress(list[i]);
      if (!stored) {
        s_.log.write(joinText("Not saved: puzzle ", i + 1, " of ", key, " does not compress (", stored.error,
                              "); ", kind_ == Kind::packs ? kPacksFile : kSizesFile, " is left as it was"));
        return;
      }
      out.push_back(toRecord(*stored.value));
    }
  }
  s_.files.write(kind_ == Kind::packs ? kPacksFile : kSizesFile, record::encode(document));
}

// Wraps the puzzle in full grids measured in points, one more than the cells each way: 4 by 4
// cells need 5 by 5 points. Without a solution, the one from createEmptyPuzzle stays in place.
Result<CompressedPuzzle> EditorScene::compress(const ExpandedPuzzle& puzzle) {
  PuzzleGrids grids = createEmptyPuzzle(puzzle.cells.width() + 1, puzzle.cells.height() + 1);
  grids.cells = puzzle.cells;
  if (puzzle.solution) {
    grids.solution = *puzzle.solution;
  }
  return compressPuzzle(grids);
}

// Copies the board's clues and drawn loop over the puzzle at the current position, all or nothing:
// when the loop is refused, changed clues are not kept either. The range check covers an empty
// list, where puzzleNum_ is 1 and the size 0.
void EditorScene::storeUserSolution() {
  Grids& list = currentList();
  if (board_ && board_->puzzle() && puzzleNum_ >= 1 && puzzleNum_ <= static_cast<int>(list.size())) {
    ExpandedPuzzle edited{board_->puzzle()->cells(), board_->getSaveableUserSolutionCopy()};
    // Only a closed loop can be stored: otherwise the puzzle stays as it was and the file keeps it.
    Result<CompressedPuzzle> check = compress(edited);
    if (!check || !check.value->solution) {
      s_.log.write(joinText("Not saved: ", keys_[key_], " ", puzzleNum_,
                            " stays as stored, the solution drawn is not one closed loop", check ? "" : " (",
                            check.error, check ? "" : ")"));
      return;
    }
    list[static_cast<std::size_t>(puzzleNum_ - 1)] = std::move(edited);
  }
}

// Rebuilds the board from set_ without storing the old one, so callers that want its edits kept
// call storeUserSolution beforehand.
void EditorScene::showCurrent() {
  if (board_) {
    board_->remove();
    board_->removeSelf();
    board_.reset();
  }
  Grids& list = currentList();
  // The upper bound is at least 1, which keeps the clamp's limits in order for an empty list.
  // Puzzle 30 carried into a list of 12 becomes 12, and stepping past either end stays on the end
  // puzzle.
  puzzleNum_ = std::clamp(puzzleNum_, 1, std::max(1, static_cast<int>(list.size())));
  titleText_ = keys_[key_] + " " + std::to_string(puzzleNum_);
  if (title_) {
    title_->setText(titleText_);
  }
  if (list.empty() || view_ == nullptr) {
    return;
  }
  const ExpandedPuzzle& p = list[static_cast<std::size_t>(puzzleNum_ - 1)];
  const platform::Screen& screen = s_.display.services().stage.screen();
  // Below the buttons and the title, as large as the screen allows.
  const double side = std::min(screen.contentWidth - 20, screen.contentHeight - 150);
  board_ = s_.display.newBoard({[this](const BoardEvent& e) {
                                  if (e.type == BoardEventType::solution) {
                                    s_.log.write("Puzzle is solved");
                                  }
                                },
                                side, side, NumColors{}});
  PuzzleOptions o;
  o.widthPoints = p.cells.width() + 1;
  o.heightPoints = p.cells.height() + 1;
  o.cells = p.cells;
  // The stored loop is also handed over as the user's drawing, so the board does not start blank
  // and storeUserSolution has a loop to save.
  if (p.solution) {
    o.solution = *p.solution;
    o.userSolution = *p.solution;
  }
  board_->x = screen.contentWidth / 2;
  // On a 320 by 480 content area, side is min(300, 330) = 300, so y is 140 + 150 = 290, the middle
  // of the span from 140 to 440.
  board_->y = 140 + side / 2;
  view_->insert(board_);
  if (board_->load(std::move(o), mode_)) {
    board_->show();
  }
}

void EditorScene::press(const std::string& name) {
  const int last = static_cast<int>(keys_.size()) - 1;
  if (name == "Pack-" || name == "Pack+" || name == "Size-" || name == "Size+") {
    storeUserSolution();
    const bool up = name.back() == '+';
    // Stops at the first and last key instead of wrapping. The signed casts matter: key_ is
    // unsigned, and 0 - 1 has to reach the clamp as -1.
    key_ = static_cast<std::size_t>(std::clamp(static_cast<int>(key_) + (up ? 1 : -1), 0, last));
    showCurrent();
  } else if (name == "Puzz-" || name == "Puzz+") {
    storeUserSolution();
    puzzleNum_ += name.back() == '+' ? 1 : -1;
    showCurrent();
  } else if (name == "Move-" || name == "Move+") {
    Grids& list = currentList();
    const int to = std::clamp(puzzleNum_ + (name.back() == '+' ? 1 : -1), 1, static_cast<int>(list.size()));
    if (to != puzzleNum_ && !list.empty()) {
      // Only the list changes; the board keeps showing the same puzzle. Since puzzleNum_ follows
      // the swap, edits still on the board are later stored at the puzzle's new place.
      std::swap(list[static_cast<std::size_t>(puzzleNum_ - 1)], list[static_cast<std::size_t>(to - 1)]);
      puzzleNum_ = to;
      titleText_ = keys_[key_] + " " + std::to_string(puzzleNum_);
      if (title_) {
        title_->setText(titleText_);
      }
    }
  } else if (name == "Load") {
    // Discards the board's edits: nothing is stored first, and showCurrent then replaces the
    // board.
    readFile();
    showCurrent();
  } else if (name == "Save") {
    storeUserSolution();
    writeFile();
  } else if (name == "mode") {
    mode_ = mode_ == "edit" ? "play" : "edit";
    if (modeButton_) {
      modeButton_->setLabel(mode_);
    }
    if (board_) {
      board_->setMode(mode_);
    }
  } else if (name == "Clear") {
    if (board_) {
      board_->clear();
    }
  }
}

// Starts each visit in edit mode at the given packID and puzzleNum, with the file read again. The
// order matters: keys_, the lists and title_ have to be in place before showCurrent uses them at
// the end.
void EditorScene::build(platform::Group& view, const Record& params) {
  view_ = &view;
  BoardServices& services = s_.display.services();
  // Opened straight after start-up, the editor brings its own pool; a board of an earlier visit goes
  // first, with the pieces of the pool it borrowed from.
  if (board_) {
    board_->remove();
    board_->removeSelf();
    board_.reset();
  }
  // The pool is the app's one shared pool: built on the first visit, reused by the later ones.
  if (!s_.display.isInitialized())
    s_.display.initialize();
  const bool packs = kind_ == Kind::packs;
  keys_.clear();
  if (packs) {
    for (const PackEntry& pack : AppData::packInfo()) {
      keys_.push_back(pack.id);
    }
  } else {
    for (int size : puzzleSizes) {
      keys_.push_back(std::to_string(size));
    }
  }
  key_ = 0;
  if (packs && params.is_object() && params.contains("packID") && params["packID"].is_string()) {
    const auto it = std::find(keys_.begin(), keys_.end(), params["packID"].get<std::string>());
    key_ = it == keys_.end() ? 0 : static_cast<std::size_t>(it - keys_.begin());
  }
  // Taken as given, even 0 or 900; showCurrent clamps it once the list is known.
  puzzleNum_ = params.is_object() && params.contains("puzzleNum") && params["puzzleNum"].is_number_integer()
                   ? params["puzzleNum"].get<int>()
                   : 1;
  mode_ = "edit";
  readFile();

  const ui::Colors colors(services.skins);
  platform::Stage& stage = services.stage;
  const platform::Screen& screen = stage.screen();
  auto title =
      view.insert(platform::newText(stage.fonts(), {"", "vadovezad", 24, 0, platform::TextAlign::center}));
  title->x = screen.contentWidth / 2;
  title->y = 116;
  title->fill = colors.header().normal;
  title_ = title;

  const std::vector<std::vector<std::string>> rows = {
      {packs ? "Pack-" : "Size-", "Puzz-", "Move-", "Load", "mode"},
      {packs ? "Pack+" : "Size+", "Puzz+", "Move+", "Save", "Clear"}};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const std::string name = rows[r][c];
      platform::ButtonOptions b = ui::navButtonOptions(
          services.textures, services.skins, {.frame = "button", .fallbackWidth = 56, .fallbackHeight = 30});
      b.label = name == "mode" ? mode_ : name;
      b.fontSize = 15;
      b.onRelease = anyTime([this, name](platform::Button&, const platform::TouchEvent&) { press(name); });
      auto button = view.insert(platform::newButton(stage, std::move(b)));
      button->x = 36 + static_cast<double>(c) * 62;
      button->y = 26 + static_cast<double>(r) * 44;
      if (name == "mode") {
        modeButton_ = button;
      }
    }
  }
  showCurrent();
}

}  // namespace zarnick::puzzle
