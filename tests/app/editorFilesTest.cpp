// The editors' files and their board: what Save writes, what a damaged file does, and the board's
// pieces when the editor's view goes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/log.hpp"
#include "platform/record.hpp"
#include "puzzle/editorScenes.hpp"
#include "support/app/testApp.hpp"

namespace zarnick::puzzle {
namespace {

class EditorFilesTest : public ::testing::Test {
 protected:
  EditorFilesTest() {
    t.runtime().log().setSink([this](std::string_view line) { lines.emplace_back(line); });
  }

  void write(const std::string& name, const std::string& text) const {
    std::ofstream(t.documents() / name, std::ios::binary) << text;
  }
  [[nodiscard]] std::string read(const std::string& name) const {
    std::ifstream in(t.documents() / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The editors never turn active, so they are opened by name and given a second to come in.
  EditorScene* openEditor(const char* name) {
    t.app().kit().storyboard.gotoScene(name, {});
    t.advance(1000);
    if (t.scenes().currentSceneName() != name) {
      return nullptr;
    }
    return dynamic_cast<EditorScene*>(t.scenes().scene(name));
  }
  [[nodiscard]] bool logged(std::string_view fragment) const {
    for (const std::string& line : lines) {
      if (line.find(fragment) != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  // Three 4 x 4 puzzles taken from the shipped easy pool, as "puzzleCache.txt" keeps them.
  Record sizesFile() {
    const Record shipped =
        record::decode(*t.app().files().read("puzzleCache_easy.txt", platform::Dir::Resources));
    Record file = Record::object();
    Record& four = file["4"] = Record::array();
    for (std::size_t i = 0; i < 3; ++i) {
      four.push_back(shipped["data"][3][i]);
    }
    return file;
  }

  testkit::TestApp t;
  std::vector<std::string> lines;
};

// A drawn solution that is not one closed loop (none at all, or an open line) cannot be stored: Save
// keeps the puzzle as it was stored, says so, and the file keeps every puzzle.
TEST_F(EditorFilesTest, SaveKeepsAPuzzleWhoseDrawnSolutionIsNoClosedLoop) {
  struct Case {
    const char* name;
    int edges;  // drawn along the top after clearing
  };
  for (const Case c : {Case{"no loop at all", 0}, Case{"an open line", 2}}) {
    SCOPED_TRACE(c.name);
    const Record stored = sizesFile();
    write("puzzleCache.txt", record::encode(stored));
    EditorScene* scene = openEditor(EditorScene::kSizesName);
    ASSERT_NE(scene, nullptr);
    scene->press("Puzz+");  // puzzle 2
    scene->press("mode");
    scene->press("Clear");
    for (int x = 1; x <= c.edges; ++x) {
      scene->board()->flipEdge(x, 1, Direction::right);
    }
    lines.clear();
    scene->press("Save");
    const Record saved = record::decode(read("puzzleCache.txt"));
    ASSERT_TRUE(saved.is_object());
    ASSERT_EQ(saved["4"].size(), 3U);
    EXPECT_TRUE(record::equal(saved["4"], stored["4"])) << saved["4"].dump();
    EXPECT_TRUE(logged("Not saved: 4 2")) << (lines.empty() ? "" : lines.back());
    // The stored loop drawn back is a closed loop again, and saved without a word.
    scene->press("Load");
    lines.clear();
    scene->press("Save");
    EXPECT_FALSE(logged("Not saved"));
    EXPECT_TRUE(record::equal(record::decode(read("puzzleCache.txt"))["4"], stored["4"]));
    t.app().kit().storyboard.gotoScene("template", {});
    t.advance(500);
  }
}

// A documents file nested deeper than the decoder takes is refused with a line in the log; the editor
// opens on the shipped pool instead of crashing.
TEST_F(EditorFilesTest, ADeeplyNestedFileIsRefusedNotWalked) {
  for (const char* name : {EditorScene::kSizesName, EditorScene::kPacksName}) {
    SCOPED_TRACE(name);
    const std::size_t depth = 1'000'000;
    write(std::string(name) == EditorScene::kSizesName ? "puzzleCache.txt" : "puzzles.txt",
          "{\"4\": " + std::string(depth, '[') + std::string(depth, ']') + "}");
    lines.clear();
    EditorScene* scene = openEditor(name);
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(scene->board(), nullptr);
    EXPECT_NE(scene->board()->cellGroup(1, 1), nullptr);
    EXPECT_TRUE(logged("nested deeper than"));
    ASSERT_TRUE(t.open("template"));
  }
}

// Leaving the editor lets the purge take its view, and the board with it: the shared pool is full
// again for the next board.
TEST_F(EditorFilesTest, LeavingTheEditorGivesTheBoardsPiecesBack) {
  const auto full =
      static_cast<std::size_t>(PuzzleDisplay::kSlots * PuzzleDisplay::kSlots * PuzzleDisplay::kPiecesPerSlot);
  for (int visit = 1; visit <= 2; ++visit) {
    SCOPED_TRACE(visit);
    EditorScene* scene = openEditor(EditorScene::kSizesName);
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(scene->board(), nullptr);
    EXPECT_LT(t.app().boardDisplay().poolGroup()->numChildren(), full);
    ASSERT_TRUE(t.open("template"));
    t.advance(100);
    EXPECT_EQ(t.app().boardDisplay().poolGroup()->numChildren(), full);
  }
}

}  // namespace
}  // namespace zarnick::puzzle
