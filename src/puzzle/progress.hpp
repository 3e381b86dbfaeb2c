// What the player has achieved: the tries and best stars of every quest puzzle, the quest score and the
// rank it earns, the record of every time mode, the number of puzzles solved and whether the tutorial
// is done. One record, saved as "progress.txt" (protected), in batches of 50 counted changes and on
// suspend and exit. Every counted change is announced as the "progressChange" event.
//
// Progress takes part in cross-device sync as two clients: "progress_full", the whole record, merged by
// maximum when downloaded, and "progress_summary", upload only.
//
// A reset leaves its mark in the record (`resetMark`, the epoch milliseconds of the last reset, 0 for
// none), which travels with every copy. A downloaded copy with an older mark was written before the
// reset and is not merged back (the upload then replaces it); one with a newer mark comes from a
// device reset since this one's record was made, and replaces the local record; copies with equal
// marks merge by maximum.
//
// Saved and downloaded copies meet outside input. Only whole numbers in range are taken (stars 0 to 3,
// tries, counts and best scores from 0 to kMaxCount); a bad entry is skipped with a log line. A merge
// recomputes the score from the stars, so nothing downloaded can crash the score or inflate it. The
// two older layouts (stars kept as solved/perfect flags, and packs of one grid size each) are migrated,
// in saved and in downloaded copies alike. A downloaded copy is merged whatever app version wrote it,
// as long as its layout can be read (packs and time modes this version does not know are kept as they
// came); one that cannot be read is refused, and the sync then leaves the cloud copy alone instead of
// uploading over it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contracts/sync.hpp"
#include "core/plimLib.hpp"
#include "platform/eventBus.hpp"
#include "platform/record.hpp"
#include "puzzle/appData.hpp"

namespace zarnick::core {
class Storage;
}

namespace zarnick::puzzle {

struct PuzzleProgress {
  int t = 0;   // tries
  int st = 0;  // best stars, 0 (not solved) to 3
  bool operator==(const PuzzleProgress&) const = default;
};

struct TimeModeProgress {
  int t = 0;   // games started
  int s = 0;   // puzzles solved
  int p = 0;   // always 0
  int bs = 0;  // best score of one game
  bool operator==(const TimeModeProgress&) const = default;
};

struct OtherProgress {
  bool isTutorialComplete = false;
  int numSolved = 0;   // first solves of quest puzzles plus every time-mode solve
  int numPerfect = 0;  // always 0
  bool operator==(const OtherProgress&) const = default;
};

struct ProgressRecord {
  int score = 0;
  std::map<std::string, std::vector<PuzzleProgress>> packs;
  std::map<std::string, TimeModeProgress> time;
  OtherProgress other;
  // Packs and time modes this version of the game does not know, as a copy written by a later version
  // held them: kept and written back untouched, so an upload never drops another version's progress.
  Record otherPacks = Record::object();
  Record otherTime = Record::object();
  // When the progress was last reset (epoch ms); 0: never.
  std::int64_t resetMark = 0;

  // Every pack of the catalogue with an entry per puzzle and every time mode, all at 0.
  [[nodiscard]] static ProgressRecord fresh();
  [[nodiscard]] Record toRecord() const;
  bool operator==(const ProgressRecord&) const = default;
};

struct PackStats {
  int numSolved = 0;
  int numPerfect = 0;
  int numStars = 0;
};

struct PuzzleStats {
  int numTries = 0;
  int numStars = 0;
};

struct TimeModeStats {
  int numTries = 0;
  int numSolves = 0;
  int numPerfects = 0;
  int bestScore = 0;
};

struct SolveResult {
  int numPointsEarned = 0;
  int numStarsEarned = 0;
  bool didEarnPromotion = false;
};

struct TimeModeRoundResult {
  bool isNewBest = false;
};

struct ProgressServices {
  core::Storage& storage;
  const core::Logger& log;
  platform::EventBus& bus;
  // Absent until the online services exist: then nothing is registered and sync() does nothing.
  contracts::SyncService* sync = nullptr;
};

struct ProgressParams {
  std::string version;                                   // the running app version
  std::function<std::optional<std::string>()> deviceID;  // the device's best identifier
  core::LogPrefix logPrefix;
  // Epoch milliseconds now, for the reset mark; without it a reset's mark is one more than the last.
  std::function<std::int64_t()> nowMs;
};

class Progress {
 public:
  static constexpr int kBatchSize = 50;
  // The largest count, try or score taken from a saved or downloaded copy.
  static constexpr int kMaxCount = 2147483647;
  static constexpr const char* kFileName = "progress.txt";

  Progress(ProgressServices services, ProgressParams params);

  // Loads (or creates) the record, migrates older layouts, completes it, saves it, registers the sync
  // clients and the save on suspend and exit.
  void initialize();
  [[nodiscard]] bool progressIsInitialized() const { return initialized_; }
  // A fresh record with a new reset mark, saved at once; both sync clients count as synced, so the
  // next sync uploads it without merging the cloud copy first. No event.
  void reset();
  void forceSave();

  [[nodiscard]] std::optional<int> getScore() const;
  void setScore(int score);
  [[nodiscard]] std::optional<int> getNumSolved() const;
  // The rank whose band holds the score (default: the record's); none before initialize or outside
  // every band.
  [[nodiscard]] std::optional<std::string> getRank(std::optional<int> score = std::nullopt) const;
  [[nodiscard]] std::optional<std::string> getNextRank() const;
  [[nodiscard]] double getRankCompletion() const;
  // Over the pack's puzzles, or only those of one grid size.
  [[nodiscard]] PackStats getPackStats(std::string_view packID, std::optional<int> size = std::nullopt) const;
  [[nodiscard]] PuzzleStats getPuzzleStats(std::string_view packID, int puzzleNum) const;
  [[nodiscard]] int getBestTimeModeScore(std::string_view timeLimitKey) const;
  [[nodiscard]] int getNumTimeModeTries(std::string_view timeLimitKey) const;
  [[nodiscard]] static int calcOldTimeTrialScore(int size, int solves, int perfects);
  [[nodiscard]] TimeModeStats getTimeModeStats(std::string_view timeModeID) const;
  [[nodiscard]] bool isSolved(std::string_view packID, int puzzleNum) const;
  void incTries(std::string_view packID, int puzzleNum);
  // A quest solve with 1 to 3 stars.
  SolveResult registerSolve(std::string_view packID, int puzzleNum, int stars);
  void refreshScore();
  void incTimeModeTries(std::string_view timeModeID);
  [[nodiscard]] static int calcTimeModePuzzleScore(int size, int stars);
  void registerTimeModeSolve(std::string_view timeModeID);
  TimeModeRoundResult registerTimeModeRound(std::string_view timeModeID, int score);
  [[nodiscard]] bool isTutorialComplete() const { return record_.other.isTutorialComplete; }
  void setTutorialComplete();
  // Both clients, with a forced download: the full copy is merged, then both are uploaded.
  void sync();

  // The sync clients' texts and the merge of a downloaded full copy.
  [[nodiscard]] std::string fullPayload() const;
  [[nodiscard]] std::string summaryPayload() const;
  contracts::Reconcile reconcile(const std::string& text);

  [[nodiscard]] const ProgressRecord& record() const { return record_; }
  [[nodiscard]] int changeCount() const { return changes_; }

 private:
  void countChange();
  [[nodiscard]] PuzzleProgress* entry(std::string_view packID, int puzzleNum);
  [[nodiscard]] const PuzzleProgress* entry(std::string_view packID, int puzzleNum) const;
  [[nodiscard]] const RankEntry* band(int score) const;
  [[nodiscard]] Record payloadBase() const;
  void logProblems(std::string_view what, const std::vector<std::string>& problems) const;
  void onSystem(const Record& event);

  ProgressServices s_;
  ProgressParams params_;
  ProgressRecord record_;
  int changes_ = 0;
  bool initialized_ = false;
  // The two sync clients, taken out of the sync service when progress goes.
  platform::Subscription fullClient_;
  platform::Subscription summaryClient_;
  platform::Subscription systemEvents_;
};

// A progress record as saved or downloaded (the "progress" part), read into the current layout: older
// layouts migrated, every value checked. What is missing or bad is absent here; `problems` says what was
// skipped.
struct ProgressRead {
  std::optional<int> score;
  struct PuzzleFields {
    std::optional<int> t, st;
  };
  std::map<std::string, std::vector<PuzzleFields>> packs;  // puzzle by number - 1, at most the pack's count
  struct TimeFields {
    std::optional<int> t, s, p, bs;
  };
  std::map<std::string, TimeFields> time;
  std::optional<bool> isTutorialComplete;
  std::optional<int> numSolved;
  std::optional<int> numPerfect;
  bool hasPacks = false;
  bool hasTime = false;
  bool hasOther = false;
  std::optional<std::int64_t> resetMark;
  Record otherPacks = Record::object();  // entries under keys the catalogue does not know
  Record otherTime = Record::object();
  std::vector<std::string> problems;
};
[[nodiscard]] ProgressRead readProgress(const Record& progress);

}  // namespace zarnick::puzzle
