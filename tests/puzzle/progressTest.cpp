// Player progress: solves and scores, ranks, time modes, saving in batches and on suspend, the older
// layouts, the merge of downloaded copies with the sync service, and a save killed half way.
#include "puzzle/progress.hpp"

#include <gtest/gtest.h>

#include <random>

#include "contentFixture.hpp"
#include "fakeSync.hpp"
#include "support/killedChild.hpp"

namespace zarnick::puzzle {
namespace {

// The storage and the fake sync service outlive the Progress object, so a test can replace the
// object and find the same saved file and cloud again, as a relaunched game would.
class ProgressTest : public testkit::ContentFixture {
 protected:
  // A second call constructs the new Progress first, destroys the old one in the assignment, and
  // then initializes. The old one's sync registrations are thus gone before the new ones go in. A
  // reference returned by an earlier call is dead afterwards.
  Progress& start() {
    progress = std::make_unique<Progress>(
        ProgressServices{storage, logger, runtime.bus(), &sync},
        ProgressParams{"1.7.1", [] { return std::optional<std::string>("device-1"); },
                       "PROGRESS:", [this] { return nowMs; }});
    progress->initialize();
    return *progress;
  }
  void saveRecord(const Record& record) { ASSERT_TRUE(storage.save({Progress::kFileName, record})); }
  // Reads the file through the storage and not the object's memory, so comparing the two shows
  // whether a change has been written yet.
  Record savedRecord() { return storage.load({Progress::kFileName}).value; }
  // A downloaded full copy around a progress record.
  static std::string copy(const Record& progressRecord, const std::string& version = "1.7.1") {
    // The device ID differs from the device-1 that start() supplies, so the copy reads as one
    // uploaded by another device.
    return record::encode({{"version", version}, {"deviceID", "device-2"}, {"progress", progressRecord}});
  }

  // Declared before progress on purpose: members are destroyed in reverse order, and a Progress
  // that goes away removes its clients from this object, which must still exist then.
  testkit::FakeSync sync;
  std::unique_ptr<Progress> progress;
  // The clock lambda reads this field at each call, so changing it after start() changes the time
  // that the next reset sees.
  std::int64_t nowMs = 1798761600000;  // what the reset mark reads
};

TEST_F(ProgressTest, AFirstStartMakesAndSavesAFreshRecord) {
  // Before initialize() there is no record, and the getters answer with an empty optional. That
  // keeps "not started" apart from a real score of 0.
  Progress unstarted({storage, logger, runtime.bus(), &sync}, {"1.7.1", {}, {}});
  EXPECT_FALSE(unstarted.getScore().has_value());
  EXPECT_FALSE(unstarted.getNumSolved().has_value());
  EXPECT_FALSE(unstarted.getRank().has_value());

  Progress& p = start();
  EXPECT_TRUE(p.progressIsInitialized());
  EXPECT_EQ(p.getScore(), 0);
  EXPECT_EQ(p.getRank(), "beginner");
  EXPECT_EQ(p.record(), ProgressRecord::fresh());
  // A p pack holds 25 puzzles for each size from 4 to 8, which makes 125. A t pack holds 25 for
  // each size from 9 to 12, which makes 100.
  EXPECT_EQ(p.record().packs.at("p_1").size(), 125U);
  EXPECT_EQ(p.record().packs.at("t_8").size(), 100U);
  EXPECT_EQ(p.record().time.size(), 9U);
  EXPECT_EQ(savedRecord(), ProgressRecord::fresh().toRecord());
  // The raw file is decoded here because the style belongs to the envelope around the record,
  // which a normal load takes off again.
  EXPECT_EQ(record::decode(*files.read(Progress::kFileName))["style"], 3);  // protected
  EXPECT_EQ(sync.clients.size(), 2U);
  // The summary client has no merge function: it is uploaded, but a downloaded summary is never
  // merged into the record.
  EXPECT_FALSE(sync.clients.at("progress_summary").client.reconcileData);
}

TEST_F(ProgressTest, SolvesEarnTheDifferenceInPointsAndKeepTheBestStars) {
  Progress& p = start();
  // The result is what this one call returns, while st, score and numSolved are the running state
  // after it. The steps build on each other, so their order matters.
  struct Step {
    int stars;
    SolveResult result;
    int st, score, numSolved;
  };
  // A 4 by 4 puzzle is worth 2, 4 and 8 points for one, two and three stars.
  const std::vector<Step> steps = {
      {2, {4, 2, false}, 2, 4, 1},
      {3, {4, 1, false}, 3, 8, 1},
      {1, {0, 0, false}, 3, 8, 1},
  };
  // Two stars earn 4 points. Three stars are worth 8, so the second solve earns only the missing 4
  // points and one star. The one-star solve then earns nothing and takes nothing away, and the
  // puzzle still counts as solved once.
  for (const Step& s : steps) {
    const SolveResult r = p.registerSolve("p_1", 7, s.stars);
    EXPECT_EQ(r.numPointsEarned, s.result.numPointsEarned) << s.stars;
    EXPECT_EQ(r.numStarsEarned, s.result.numStarsEarned) << s.stars;
    EXPECT_EQ(r.didEarnPromotion, s.result.didEarnPromotion);
    EXPECT_EQ(p.getPuzzleStats("p_1", 7).numStars, s.st);
    EXPECT_EQ(p.getScore(), s.score);
    EXPECT_EQ(p.getNumSolved(), s.numSolved);
  }
  EXPECT_TRUE(p.isSolved("p_1", 7));
  EXPECT_FALSE(p.isSolved("p_1", 8));
  // A 12 by 12 puzzle of the second page.
  EXPECT_EQ(p.registerSolve("t_2", 100, 3).numPointsEarned, 24);
  // Nothing happens for a puzzle that does not exist.
  EXPECT_EQ(p.registerSolve("p_1", 126, 3).numPointsEarned, 0);
  // The total is 8 points for the small puzzle plus 24 for the large one. Puzzle 126 lies past the
  // 125 of its pack and adds nothing.
  EXPECT_EQ(p.getScore(), 32);

  // Puzzle 30 falls in the second group of 25, so it is a 5 by 5 one. Stars for the whole pack are
  // then 3 + 1 = 4, and only the three-star solve counts as perfect.
  p.registerSolve("p_1", 30, 1);
  const PackStats all = p.getPackStats("p_1");
  EXPECT_EQ(all.numSolved, 2);
  EXPECT_EQ(all.numPerfect, 1);
  EXPECT_EQ(all.numStars, 4);
  // The second argument narrows the count to one grid size: the single star belongs to size 5 and
  // the three stars to size 4.
  EXPECT_EQ(p.getPackStats("p_1", 5).numStars, 1);
  EXPECT_EQ(p.getPackStats("p_1", 4).numStars, 3);
}

TEST_F(ProgressTest, RanksPromotionAndCompletion) {
  Progress& p = start();
  // setScore() places the score directly, without any solves, so each rank border can be tested
  // from just beside it. Here 98 + 16 = 114 crosses into the next rank.
  p.setScore(98);
  EXPECT_EQ(p.getNextRank(), "amateur");
  EXPECT_TRUE(p.registerSolve("p_1", 101, 3).didEarnPromotion);  // 98 + 16 points of an 8 by 8
  EXPECT_EQ(p.getRank(), "amateur");
  p.setScore(150);
  // Completion is a fraction from 0 to 1 within the current rank, not a percentage and not a share
  // of the highest score.
  EXPECT_DOUBLE_EQ(p.getRankCompletion(), 0.25);
  p.setScore(20000);
  EXPECT_EQ(p.getNextRank(), "immortal");
  // Three stars are worth twice the grid size: 8, 16 and 24 points at sizes 4, 8 and 12. At that
  // rate a p pack gives 1500 and a t pack 2100, and eight of each add up to 28800. The last rank
  // therefore needs a perfect game. Its next rank is itself, and a score above it has no rank.
  p.setScore(28800);
  EXPECT_DOUBLE_EQ(p.getRankCompletion(), 1);
  EXPECT_EQ(p.getRank(), "immortal");
  EXPECT_EQ(p.getNextRank(), "immortal");
  EXPECT_EQ(p.getRank(28799), "champion");
  EXPECT_FALSE(p.getRank(28801).has_value());
}

TEST_F(ProgressTest, TimeModes) {
  Progress& p = start();
  p.incTimeModeTries("s_4");
  p.incTimeModeTries("s_9");
  // A solve in a time mode adds to the overall number of solved puzzles too, but not to the tries,
  // which incTimeModeTries() counts separately.
  p.registerTimeModeSolve("s_9");
  EXPECT_EQ(p.getNumSolved(), 1);
  EXPECT_TRUE(p.registerTimeModeRound("s_9", 40).isNewBest);
  // Taken after the first best score, so the two rounds that follow can be shown to leave the
  // counter alone. Counting them would bring the next batch save closer for no reason.
  const int changes = p.changeCount();
  EXPECT_FALSE(p.registerTimeModeRound("s_9", 40).isNewBest);  // equal is no new best, and no change
  EXPECT_FALSE(p.registerTimeModeRound("s_9", 12).isNewBest);
  EXPECT_EQ(p.changeCount(), changes);
  EXPECT_TRUE(p.registerTimeModeRound("s_5", 18).isNewBest);
  // The s60 queries look across the grid sizes: the best score is the larger of 40 and 18, and the
  // tries are the sum of one each for s_4 and s_9.
  EXPECT_EQ(p.getBestTimeModeScore("s60"), 40);
  EXPECT_EQ(p.getBestTimeModeScore("s120"), 0);
  EXPECT_EQ(p.getNumTimeModeTries("s60"), 2);
  const TimeModeStats stats = p.getTimeModeStats("s_9");
  EXPECT_EQ(stats.numTries, 1);
  EXPECT_EQ(stats.numSolves, 1);
  EXPECT_EQ(stats.bestScore, 40);
  EXPECT_EQ(Progress::calcTimeModePuzzleScore(10, 2), 10);
  // The arguments are grid size, solves and perfect solves. Of 5 solves 2 are perfect, so 3 count
  // 4 points and 2 count 8, which gives 28.
  EXPECT_EQ(Progress::calcOldTimeTrialScore(4, 5, 2), 3 * 4 + 2 * 8);
}

TEST_F(ProgressTest, EveryFiftiethChangeSavesAndSuspendSavesWhatIsLeft) {
  Progress& p = start();
  int events = 0;
  const auto listening = runtime.bus().onEach("progressChange", [&events](const Record&) { ++events; });
  // All kinds of changes share one counter. These 49 tries stay in memory, and the tutorial flag,
  // a change of another kind, completes the batch of 50.
  for (int i = 0; i < 49; ++i) {
    p.incTries("p_2", 3);
  }
  EXPECT_EQ(savedRecord()["packs"]["p_2"][2]["t"], 0);  // not written yet
  p.setTutorialComplete();                              // the 50th
  EXPECT_EQ(savedRecord()["packs"]["p_2"][2]["t"], 49);
  EXPECT_EQ(savedRecord()["other"]["isTutorialComplete"], true);
  EXPECT_EQ(p.changeCount(), 0);
  // Listeners hear of each change at once, whether or not it is written, so there are 50 events
  // but a single save.
  EXPECT_EQ(events, 50);

  // Suspending with nothing unsaved writes nothing.
  ASSERT_TRUE(files.remove(Progress::kFileName));
  runtime.dispatchSystem("applicationSuspend");
  EXPECT_FALSE(files.exists(Progress::kFileName));

  p.incTimeModeTries("s_6");
  p.registerTimeModeSolve("s_6");
  runtime.dispatchSystem("applicationSuspend");
  EXPECT_EQ(savedRecord()["time"]["s_6"], Record({{"t", 1}, {"s", 1}, {"p", 0}, {"bs", 0}}));
  p.incTries("t_1", 1);
  runtime.dispatchSystem("applicationExit");
  EXPECT_EQ(savedRecord()["packs"]["t_1"][0]["t"], 1);
}

TEST_F(ProgressTest, OlderLayoutsMigrateAndMissingPartsAreCompleted) {
  // This layout keeps s for solved and p for perfect instead of a star count. Solved alone becomes
  // two stars, solved and perfect becomes three, and neither becomes none. A result of one star
  // cannot come out of it.
  Record starLayout = ProgressRecord::fresh().toRecord();
  starLayout["packs"]["p_4"][0] = {{"t", 2}, {"s", 1}, {"p", 0}};
  starLayout["packs"]["p_4"][1] = {{"t", 1}, {"s", 1}, {"p", 1}};
  starLayout["packs"]["p_4"][2] = {{"t", 5}, {"s", 0}, {"p", 0}};

  // Here a pack holds one grid size only, so the migration has to move entries to new places.
  // Entry 1 of c_5 becomes puzzle 26 of p_1, behind the 25 puzzles of size 4.
  Record perSize = {{"score", 30},
                    {"other", {{"isTutorialComplete", true}, {"numSolved", 4}, {"numPerfect", 0}}}};
  perSize["packs"]["c_4"] = Record::array({{{"t", 1}, {"s", 1}, {"p", 1}}});
  perSize["packs"]["c_5"] = Record::array({{{"t", 2}, {"s", 1}, {"p", 0}}});
  perSize["packs"]["e_9"] = Record::array();
  // Only the 30th entry has values. A new pack takes 25 puzzles of a size, so it lands at 30 - 25
  // = 5 in t_6, the second of two packs. Its p is set while s is 0, and it still yields three
  // stars.
  for (int i = 0; i < 30; ++i) {
    perSize["packs"]["e_9"].push_back({{"t", i == 29 ? 6 : 0}, {"s", 0}, {"p", i == 29 ? 1 : 0}});
  }
  // The old times are keyed by grid size and then by mode, and bs counts solves instead of points.
  // Best scores are therefore recalculated, and the number of solves starts at 0 because this
  // layout does not hold it.
  perSize["time"]["4"] = {{"s60", {{"t", 3}, {"bs", 5}, {"bp", 2}}}};
  perSize["time"]["12"] = {{"s60", {{"t", 1}, {"bs", 1}, {"bp", 0}}}};

  // Three gaps of different kinds: a whole pack, the last entry of a pack that is otherwise there,
  // and a time mode. The tries set on puzzle 1 show that filling the gaps does not overwrite what
  // was saved.
  Record incomplete = ProgressRecord::fresh().toRecord();
  incomplete["packs"].erase("t_8");
  incomplete["packs"]["p_1"].erase(124);
  incomplete["time"].erase("s_12");
  incomplete["packs"]["p_1"][0] = {{"t", 4}, {"st", 1}};

  struct Case {
    std::string name;
    Record saved;
    std::function<void(const Progress&)> check;
  };
  const std::vector<Case> cases = {
      {"stars kept as flags", starLayout,
       [](const Progress& p) {
         EXPECT_EQ(p.getPuzzleStats("p_4", 1).numStars, 2);
         EXPECT_EQ(p.getPuzzleStats("p_4", 1).numTries, 2);
         EXPECT_EQ(p.getPuzzleStats("p_4", 2).numStars, 3);
         EXPECT_EQ(p.getPuzzleStats("p_4", 3).numStars, 0);
         EXPECT_EQ(p.getPuzzleStats("p_4", 3).numTries, 5);
       }},
      {"packs of one size each", perSize,
       [](const Progress& p) {
         EXPECT_EQ(p.getPuzzleStats("p_1", 1).numStars, 3);
         EXPECT_EQ(p.getPuzzleStats("p_1", 1).numTries, 1);
         EXPECT_EQ(p.getPuzzleStats("p_1", 26).numStars, 2);
         EXPECT_EQ(p.getPuzzleStats("t_6", 5).numStars, 3);
         EXPECT_EQ(p.getPuzzleStats("t_6", 5).numTries, 6);
         EXPECT_EQ(p.getScore(), 30);
         EXPECT_TRUE(p.isTutorialComplete());
         const TimeModeStats four = p.getTimeModeStats("s_4");
         EXPECT_EQ(four.numTries, 3);
         EXPECT_EQ(four.numSolves, 0);
         EXPECT_EQ(four.bestScore, 28);  // (5 - 2) solves at 4 points, 2 perfect at 8
         EXPECT_EQ(p.getTimeModeStats("s_12").bestScore, 12);
         EXPECT_EQ(p.record().packs.size(), 16U);
         EXPECT_EQ(p.record().packs.count("c_4"), 0U);
       }},
      {"a record from before some packs and modes existed", incomplete,
       [](const Progress& p) {
         EXPECT_EQ(p.record().packs.at("t_8").size(), 100U);
         EXPECT_EQ(p.record().packs.at("p_1").size(), 125U);
         EXPECT_EQ(p.record().time.count("s_12"), 1U);
         EXPECT_EQ(p.getPuzzleStats("p_1", 1).numTries, 4);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    saveRecord(c.saved);
    Progress& p = start();
    c.check(p);
    // The migrated and completed record is saved at once, in today's layout.
    EXPECT_EQ(savedRecord(), p.record().toRecord());
  }
}

TEST_F(ProgressTest, BadEntriesOfTheSavedFileAreSkippedWithALogLine) {
  Record saved = ProgressRecord::fresh().toRecord();
  // A bad field costs only itself. The first entry loses its tries and keeps three stars, and the
  // second loses its stars and keeps two tries. The third is no object at all, so nothing of it
  // can be used.
  saved["packs"]["p_1"][0] = {{"t", -1}, {"st", 3}};
  saved["packs"]["p_1"][1] = {{"t", 2}, {"st", 7}};
  saved["packs"]["p_1"][2] = "lost";
  saved["time"]["s_4"]["bs"] = "many";
  saved["score"] = 1e12;
  saveRecord(saved);
  Progress& p = start();
  EXPECT_EQ(p.getPuzzleStats("p_1", 1).numStars, 3);
  EXPECT_EQ(p.getPuzzleStats("p_1", 1).numTries, 0);
  EXPECT_EQ(p.getPuzzleStats("p_1", 2).numStars, 0);
  EXPECT_EQ(p.getPuzzleStats("p_1", 2).numTries, 2);
  EXPECT_EQ(p.getTimeModeStats("s_4").bestScore, 0);
  EXPECT_EQ(p.getScore(), 8);  // a score out of range is worked out from the stars
  // Log lines count puzzles from 1, so puzzle 1 is the entry at index 0 above.
  EXPECT_TRUE(logged("puzzle 1 of p_1 t is not a whole number"));
  EXPECT_TRUE(logged("puzzle 2 of p_1 st is not a whole number from 0 to 3"));
  EXPECT_TRUE(logged("puzzle 3 of p_1 is not an entry"));
  EXPECT_TRUE(logged("time mode s_4 bs"));
}

TEST_F(ProgressTest, ADownloadedCopyMergesByMaximum) {
  Record remote = ProgressRecord::fresh().toRecord();
  remote["packs"]["p_1"][0] = {{"t", 9}, {"st", 1}};  // more tries, fewer stars
  remote["packs"]["p_3"][10] = {{"t", 1}, {"st", 3}};
  // Tries and best score are merged, but the solves and perfects of a time mode are not. The value
  // 99 is far above anything local and would show at once if it were taken.
  remote["time"]["s_7"] = {{"t", 4}, {"s", 99}, {"p", 99}, {"bs", 70}};
  remote["other"] = {{"isTutorialComplete", true}, {"numSolved", 12}, {"numPerfect", 5}};
  remote["score"] = 28800;  // never taken: the score comes from the stars

  struct Case {
    std::string name;
    std::string text;
    contracts::Reconcile result;
  };
  // Built from the good copy, so the sound entries are still there to be merged. The bad values
  // cover a negative number, a fraction, a number in a string, stars above 3 and a number far too
  // large for a counter.
  Record spoiled = remote;
  spoiled["packs"]["p_3"][11] = {{"t", -3}, {"st", 3}};
  spoiled["packs"]["p_3"][12] = {{"t", 2.5}, {"st", "3"}};
  spoiled["packs"]["p_3"][13] = {{"t", 1}, {"st", 9}};
  spoiled["time"]["s_8"] = {{"t", 1e300}, {"bs", -5}};
  const std::vector<Case> cases = {
      {"the same version", copy(remote), contracts::Reconcile::merged},
      {"another version with a readable layout", copy(remote, "1.6.0"), contracts::Reconcile::merged},
      {"bad entries among good ones", copy(spoiled), contracts::Reconcile::merged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a local record of its own. Without this, start() would load the record
    // merged in the case before and the checks would pass without a merge. The log is cleared for
    // the same reason.
    files.remove(Progress::kFileName);
    captured.clear();
    Progress& p = start();
    p.registerSolve("p_1", 1, 3);
    p.incTimeModeTries("s_7");
    p.registerTimeModeSolve("s_7");
    // Counting begins after the three local changes, so the single event expected below stands for
    // the whole merge, however many entries it touched.
    int events = 0;
    const auto listening = runtime.bus().onEach("progressChange", [&events](const Record&) { ++events; });

    EXPECT_EQ(p.reconcile(c.text), c.result);
    EXPECT_EQ(p.getPuzzleStats("p_1", 1).numStars, 3);  // the local best stays
    EXPECT_EQ(p.getPuzzleStats("p_1", 1).numTries, 9);
    EXPECT_EQ(p.getPuzzleStats("p_3", 11).numStars, 3);
    const TimeModeStats seven = p.getTimeModeStats("s_7");
    EXPECT_EQ(seven.numTries, 4);
    EXPECT_EQ(seven.bestScore, 70);
    EXPECT_EQ(seven.numSolves, 1);  // solves stay local
    EXPECT_EQ(seven.numPerfects, 0);
    EXPECT_TRUE(p.isTutorialComplete());
    // The larger count wins: 12 from the copy against 2 here, one from the pack and one from the
    // time mode. The number of perfect solves stays local.
    EXPECT_EQ(p.getNumSolved(), 12);
    EXPECT_EQ(p.record().other.numPerfect, 0);
    const bool spoilt = c.name == "bad entries among good ones";
    // Three stars on 4 by 4 puzzles: two, and a third from an entry whose tries were bad.
    EXPECT_EQ(p.getScore(), spoilt ? 8 + 8 + 8 : 8 + 8);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(savedRecord(), p.record().toRecord());  // saved at once
    // None of the bad values got in; the good ones beside them did.
    EXPECT_EQ(p.getPuzzleStats("p_3", 12).numTries, 0);
    EXPECT_EQ(p.getPuzzleStats("p_3", 12).numStars, spoilt ? 3 : 0);
    EXPECT_EQ(p.getPuzzleStats("p_3", 13).numTries, 0);
    EXPECT_EQ(p.getPuzzleStats("p_3", 13).numStars, 0);
    EXPECT_EQ(p.getPuzzleStats("p_3", 14).numStars, 0);
    EXPECT_EQ(p.getPuzzleStats("p_3", 14).numTries, spoilt ? 1 : 0);
    EXPECT_EQ(p.getTimeModeStats("s_8").numTries, 0);
    if (spoilt) {
      EXPECT_TRUE(logged("Downloaded progress: puzzle 12 of p_3 t is not a whole number"));
      EXPECT_TRUE(logged("puzzle 14 of p_3 st is not a whole number from 0 to 3"));
    }
  }
}

TEST_F(ProgressTest, ACopyTheGameCannotReadIsRefusedAndNeverUploadedOver) {
  // The copies fail at successive depths: the text does not parse, the progress is missing, it is
  // a list instead of an object, or it is an object without any known part.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not JSON", "{\"version\":"},
      {"no progress", R"({"version":"1.7.1","deviceID":"x"})"},
      {"progress of another kind", R"({"version":"9.0","progress":[1,2,3]})"},
      {"nothing the game knows", R"({"version":"9.0","progress":{"levels":{"a":1}}})"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    files.remove(Progress::kFileName);
    Progress& p = start();
    p.registerSolve("p_1", 1, 2);
    sync.cloud = {{"progress_full", text}};
    sync.uploads.clear();
    p.sync();
    // The record behind an unreadable copy may come from a newer game, so overwriting it could
    // destroy progress. Only the upload of the full client is held back; the summary still goes
    // out.
    EXPECT_EQ(sync.cloud.at("progress_full"), text);  // left alone
    EXPECT_EQ(sync.uploads, std::vector<std::string>{"progress_summary"});
    EXPECT_FALSE(sync.clients.at("progress_full").synced);
    EXPECT_EQ(p.getPuzzleStats("p_1", 1).numStars, 2);
  }
}

TEST_F(ProgressTest, ItsSyncClientsLastAsLongAsItDoes) {
  start();
  auto second = std::make_unique<Progress>(ProgressServices{storage, logger, runtime.bus(), &sync},
                                           ProgressParams{"1.7.1", {}, {}});
  second->initialize();  // registers the same two ids over the first one's
  // This is the reset of the unique_ptr, which destroys the object, and not Progress::reset(),
  // which clears the player's progress. The destructor must remove only registrations that are
  // still its own.
  progress.reset();      // the first one's registrations were replaced: the second's stay
  ASSERT_EQ(sync.clients.size(), 2U);
  // Two uploads show that both ids still lead to a living object after the first one is gone.
  sync.sync({.clientList = {{"progress_full", {}}, {"progress_summary", {}}}, .forceDownload = true});
  EXPECT_EQ(sync.uploads.size(), 2U);

  second.reset();
  EXPECT_TRUE(sync.clients.empty()) << "a gone progress leaves no client calling into it";
}

TEST_F(ProgressTest, SyncDownloadsMergesThenUploadsBothClients) {
  Progress& p = start();
  p.registerSolve("p_2", 3, 3);
  Record remote = ProgressRecord::fresh().toRecord();
  remote["packs"]["p_5"][0] = {{"t", 1}, {"st", 2}};
  // The version is older than the game's, which does not prevent the merge as long as the layout
  // can be read.
  sync.cloud["progress_full"] = copy(remote, "1.5.0");
  p.sync();
  ASSERT_EQ(sync.requests.size(), 1U);
  EXPECT_TRUE(sync.requests[0].forceDownload);
  ASSERT_EQ(sync.requests[0].clientList.size(), 2U);
  EXPECT_EQ(sync.requests[0].clientList[0].clientID, "progress_full");
  EXPECT_EQ(sync.requests[0].clientList[1].clientID, "progress_summary");

  const Record full = record::decode(sync.cloud.at("progress_full"));
  EXPECT_EQ(full["version"], "1.7.1");
  EXPECT_EQ(full["deviceID"], "device-1");
  // The upload is built after the merge, so it already contains the two stars that came down for
  // p_5.
  EXPECT_EQ(full["progress"], p.record().toRecord());
  EXPECT_EQ(full["progress"]["packs"]["p_5"][0]["st"], 2);
  const Record summary = record::decode(sync.cloud.at("progress_summary"));
  // Three stars on a 4 by 4 puzzle of p_2 give 8 points, and the two merged stars of p_5 give 4.
  EXPECT_EQ(summary["score"], 8 + 4);
  EXPECT_EQ(summary["time"], p.record().toRecord()["time"]);
  EXPECT_FALSE(summary.contains("progress"));
}

TEST_F(ProgressTest, PacksAndModesOfALaterVersionSurviveTheMergeAndTheUpload) {
  Progress& p = start();
  Record later = ProgressRecord::fresh().toRecord();
  // Neither the pack nor its hints field is known to this version. The entry has to come back
  // exactly as it was, because dropping it would erase the progress of a device with the newer
  // game.
  later["packs"]["p_9"] = Record::array({{{"t", 2}, {"st", 3}, {"hints", 1}}});
  later["time"]["s_13"] = {{"t", 5}, {"bs", 300}};
  later["packs"]["p_1"][0] = {{"t", 1}, {"st", 2}};
  sync.cloud["progress_full"] = copy(later, "2.0.0");
  p.sync();
  Record uploaded = record::decode(sync.cloud.at("progress_full"))["progress"];
  EXPECT_EQ(uploaded["packs"]["p_9"], later["packs"]["p_9"]);
  EXPECT_EQ(uploaded["time"]["s_13"], later["time"]["s_13"]);
  EXPECT_EQ(uploaded["packs"]["p_1"][0]["st"], 2);
  EXPECT_EQ(p.getScore(), 4);  // only the packs this version knows count
  // They are saved too, so a later upload from this device still carries them.
  start();
  EXPECT_EQ(savedRecord()["packs"]["p_9"], later["packs"]["p_9"]);
  // The saved data of an unknown pack is carried along but not counted: asking for its stats gives
  // 0 although the entry has three stars.
  EXPECT_EQ(progress->getPackStats("p_9").numStars, 0);
}

TEST_F(ProgressTest, ResetUploadsTheFreshRecordWithoutMergingTheCloudCopy) {
  Progress& p = start();
  p.registerSolve("p_1", 1, 3);
  p.setTutorialComplete();
  Record remote = ProgressRecord::fresh().toRecord();
  remote["packs"]["p_1"][1] = {{"t", 1}, {"st", 3}};
  // The cloud holds a solve that this device never had. If the reset merged before uploading,
  // those three stars would come back.
  sync.cloud["progress_full"] = copy(remote);

  p.reset();
  ProgressRecord fresh = ProgressRecord::fresh();
  fresh.resetMark = nowMs;
  EXPECT_EQ(p.record(), fresh);
  EXPECT_EQ(savedRecord(), fresh.toRecord());
  // The reset leaves both clients marked as synced. That is why the unforced request below
  // downloads nothing and simply uploads again.
  EXPECT_TRUE(sync.clients.at("progress_full").synced);
  EXPECT_TRUE(sync.clients.at("progress_summary").synced);

  contracts::SyncRequest unforced;
  unforced.clientList = {{"progress_full", {}}, {"progress_summary", {}}};
  sync.sync(unforced);
  EXPECT_TRUE(sync.downloads.empty());
  EXPECT_EQ(record::decode(sync.cloud.at("progress_full"))["progress"], fresh.toRecord());
  EXPECT_EQ(p.getPuzzleStats("p_1", 2).numStars, 0);
}

// The copy the backend held before the reset comes down again at a later sync (the next start, an
// upload that never went out, a sync already under way): it merges nothing back, and is replaced.
TEST_F(ProgressTest, ACopyOlderThanTheResetNeverMergesBack) {
  Record old = ProgressRecord::fresh().toRecord();
  old["packs"]["p_1"][0] = {{"t", 4}, {"st", 3}};
  old["time"]["s_4"] = {{"t", 2}, {"s", 9}, {"p", 0}, {"bs", 40}};
  old["other"]["isTutorialComplete"] = true;
  old["other"]["numSolved"] = 12;
  old["score"] = 30;
  struct Case {
    const char* what;
    std::optional<std::int64_t> copyMark;  // none: a copy without a mark (never reset)
  };
  for (const Case c : {Case{"a copy never reset", std::nullopt}, Case{"a copy of an earlier reset", 5}}) {
    SCOPED_TRACE(c.what);
    // Empties the cloud, the lists of uploads and downloads and the clients, so that nothing of
    // the previous case counts in this one.
    sync = {};
    Progress& p = start();
    p.reset();
    // Read from the record and not taken from nowMs: in the second case the saved record already
    // has a mark from the same clock time, so the new one is one higher. It is copied before the
    // next start() destroys p.
    const std::int64_t mark = p.record().resetMark;
    Record copyRecord = old;
    if (c.copyMark) {
      copyRecord["resetMark"] = *c.copyMark;
    }
    sync.cloud["progress_full"] = copy(copyRecord);
    // The next start: the same saved record, the clients not synced, a forced download.
    Progress& again = start();
    EXPECT_EQ(again.record().resetMark, mark) << "the mark is saved with the record";
    again.sync();
    // Exactly one download proves that the old copy did arrive and was turned down, and was not
    // just skipped.
    EXPECT_EQ(std::count(sync.downloads.begin(), sync.downloads.end(), "progress_full"), 1);
    EXPECT_EQ(again.getScore(), 0);
    EXPECT_FALSE(again.isTutorialComplete());
    EXPECT_EQ(again.getPuzzleStats("p_1", 1).numTries, 0);
    EXPECT_EQ(again.getNumTimeModeTries("s60"), 0);
    EXPECT_EQ(again.getNumSolved(), 0);
    const Record uploaded = record::decode(sync.cloud.at("progress_full"))["progress"];
    EXPECT_EQ(uploaded["score"], 0);
    EXPECT_EQ(uploaded["resetMark"], mark);
  }
}

TEST_F(ProgressTest, AResetOnAnotherDeviceReplacesTheOlderLocalRecordAndEqualMarksMerge) {
  Progress& p = start();
  p.registerSolve("p_1", 1, 3);
  p.setTutorialComplete();
  ASSERT_GT(p.getScore().value_or(0), 0);
  // Another device reset after this record was made, and played one puzzle since.
  Record other = ProgressRecord::fresh().toRecord();
  // The local record was never reset, so any mark is later than its own. The copy then replaces
  // the local record as a whole and is not merged entry by entry.
  other["resetMark"] = nowMs + 1000;
  other["packs"]["p_1"][1] = {{"t", 1}, {"st", 2}};
  EXPECT_EQ(p.reconcile(copy(other)), contracts::Reconcile::merged);
  EXPECT_EQ(p.record().resetMark, nowMs + 1000);
  EXPECT_EQ(p.getPuzzleStats("p_1", 1).numStars, 0) << "this device's progress before that reset is gone";
  EXPECT_EQ(p.getPuzzleStats("p_1", 2).numStars, 2);
  EXPECT_FALSE(p.isTutorialComplete());
  EXPECT_EQ(savedRecord()["resetMark"], nowMs + 1000);
  // Both sides after the same reset: merged by maximum as ever.
  other["packs"]["p_1"][2] = {{"t", 3}, {"st", 1}};
  // The copy now has fewer stars on puzzle 2 than the local record and one more solved puzzle.
  // With equal marks the local two stars stay and the new star on puzzle 3 is added.
  other["packs"]["p_1"][1] = {{"t", 1}, {"st", 1}};
  EXPECT_EQ(p.reconcile(copy(other)), contracts::Reconcile::merged);
  EXPECT_EQ(p.getPuzzleStats("p_1", 2).numStars, 2);
  EXPECT_EQ(p.getPuzzleStats("p_1", 3).numStars, 1);
}

TEST_F(ProgressTest, EachResetMarksLaterThanTheLastEvenWhenTheClockGoesBack) {
  Progress& p = start();
  EXPECT_FALSE(savedRecord().contains("resetMark")) << "a record never reset keeps the old layout";
  p.reset();
  EXPECT_EQ(p.record().resetMark, nowMs);
  // The clock now reads one minute before the first reset. The new mark is the old one plus 1,
  // since a mark taken from the clock would make this reset look older than the one before it.
  nowMs -= 60000;
  p.reset();
  EXPECT_EQ(p.record().resetMark, nowMs + 60000 + 1);
  for (const Record& bad : {Record(-1), Record(1.5), Record("12"), Record(1e300)}) {
    SCOPED_TRACE(bad.dump());
    Record copyRecord = ProgressRecord::fresh().toRecord();
    copyRecord["resetMark"] = bad;
    // This star is the probe: it would appear in the local record if the bad mark let the copy
    // merge. The call still reports a merge, although nothing is taken.
    copyRecord["packs"]["p_1"][0] = {{"t", 1}, {"st", 1}};
    // A mark that cannot be read counts as none: older than this record's.
    EXPECT_EQ(p.reconcile(copy(copyRecord)), contracts::Reconcile::merged);
    EXPECT_EQ(p.getPuzzleStats("p_1", 1).numStars, 0);
  }
}

// A child plays and saves in a loop and is killed at a random moment, over and over. After each kill
// the progress the next start reads is one the child saved: the last it finished or the one after.
TEST_F(ProgressTest, AKilledSaveLeavesTheOldOrTheNewRecord) {
  platform::CapturedLog quiet;
  const core::Logger silent(quiet.log());
  // No sync service is passed, so parent and child share nothing but the saved file.
  const auto open = [&]() {
    return std::make_unique<Progress>(ProgressServices{storage, silent, runtime.bus(), nullptr},
                                      ProgressParams{"1.7.1", {}, {}});
  };
  // Save n has n tries on puzzle 1 of p_1 and n rounds spread over the time modes, so a record mixed
  // from two saves is caught.
  const auto play = [](Progress& p, long n) {
    p.incTries("p_1", 1);
    // The modes take turns from s_4 to s_12: save 1 counts in s_5, save 8 in s_12 and save 9 in
    // s_4.
    p.incTimeModeTries(std::string("s_") + std::to_string(4 + n % 9));
    // Writes at once; otherwise 50 changes would have to gather before a save.
    p.forceSave();
  };
  const auto check = [](const Progress& p, long acknowledged) {
    const long n = p.getPuzzleStats("p_1", 1).numTries;
    // The child reports a save only after it is finished. A kill between the two leaves a file one
    // ahead of the last report, so both numbers are right.
    EXPECT_TRUE(n == acknowledged || n == acknowledged + 1) << "got " << n << " after " << acknowledged;
    long rounds = 0;
    for (const auto& [id, e] : p.record().time) {
      rounds += e.t;
    }
    EXPECT_EQ(rounds, n);
  };

  // Writes a first record before any child runs, so even a kill during the first save has an old
  // record to fall back on.
  open()->initialize();
  std::mt19937 rng(1717);
  long next = 0;
  constexpr int kKills = 40;
  for (int round = 0; round < kKills; ++round) {
    const zarnick::testkit::KilledChild run = zarnick::testkit::runAndKill(rng, next, [&](int fd) {
      auto p = open();
      p->initialize();
      // The loop has no end of its own; the kill ends it. The numbering continues behind the saved
      // tries, so n stays equal to the count in the file.
      for (long n = next + 1;; ++n) {
        play(*p, n);
        zarnick::testkit::tellParent(fd, n);
      }
    });
    ASSERT_TRUE(run.started);
    const long acknowledged = run.acknowledged;

    auto reopened = open();
    reopened->initialize();
    check(*reopened, acknowledged);
    // Later rounds build on the count found here, so after a failure they would only report the
    // same damage again.
    if (::testing::Test::HasFailure()) {
      break;
    }
    // Taken from the file and not from the last report, which may be one behind.
    next = reopened->getPuzzleStats("p_1", 1).numTries;
  }
  // Guards against an empty success: if the children were killed before saving anything, all
  // checks above would pass without testing a save.
  EXPECT_GT(next, kKills / 2);
}

}  // namespace
}  // namespace zarnick::puzzle
