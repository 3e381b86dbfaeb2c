/*
 * Keeps the player's progress in one record: stars and tries per puzzle, results per time mode, a
 * total score and a few counters. The stored file and a downloaded copy both go through
 * readProgress, which turns older layouts into the current one and lists what it had to skip.
 * initialize must run first: it loads the record, saves it and connects to sync and the event bus.
 * Methods that record play change the record and then call countChange, which saves in batches and
 * announces the change. reconcile merges a downloaded copy and has the score worked out again from
 * the stars.
 */
#include "puzzle/progress.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/storage.hpp"
#include "puzzle/joinText.hpp"

namespace zarnick::puzzle {

namespace {

// A whole number from lo to hi: an integer, or a fractional number with nothing after the point.
std::optional<int> whole(const Record& value, int lo, int hi) {
  // Integers are checked against int's range before they become a double, and a float has to be
  // finite before floor is asked. So 3.0 gives 3, while 3.5, infinity and 2147483648 give nothing.
  double v = 0;
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
      return std::nullopt;
    }
    v = static_cast<double>(u);
  } else if (value.is_number_integer()) {
    const auto i = value.get<std::int64_t>();
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) {
      return std::nullopt;
    }
    v = static_cast<double>(i);
  } else if (value.is_number_float()) {
    v = value.get<double>();
    if (!std::isfinite(v) || v != std::floor(v)) {
      return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  if (v < lo || v > hi) {
    return std::nullopt;
  }
  return static_cast<int>(v);
}

// Limits a count to 0 through kMaxCount; the argument is long long so that sums and products can
// exceed int before they are cut.
int saturated(long long value) {
  return static_cast<int>(std::clamp<long long>(value, 0, Progress::kMaxCount));
}

void increment(int& value) {
  value = saturated(static_cast<long long>(value) + 1);
}

// Reads one field into `into`; a field that is there but not a whole number in range is a problem.
void field(const Record& table, const char* key, int hi, std::optional<int>& into, const std::string& where,
           std::vector<std::string>& problems) {
  // An absent field leaves `into` as it was and is no problem; only a present but unusable one is
  // reported. Callers can thus tell missing from zero and choose the default themselves.
  const Record& value = record::get(table, key);
  if (record::isNothing(value)) {
    return;
  }
  into = whole(value, 0, hi);
  if (!into) {
    problems.push_back(joinText(where, " ", key, " is not a whole number from 0 to ", hi, "; skipped"));
  }
}

// The reset mark: a whole number of milliseconds from 0 to 2^53 (what a JSON number holds exactly).
void markField(const Record& table, std::optional<std::int64_t>& into, std::vector<std::string>& problems) {
  const Record& value = record::get(table, "resetMark");
  if (record::isNothing(value)) {
    return;
  }
  constexpr double kLargest = 9007199254740992.0;
  // The range test has to precede the cast, since converting a double beyond the range of int64 is
  // undefined. NaN fails v >= 0, and 12.5 fails the comparison because the cast gives 12.
  if (value.is_number()) {
    const double v = value.get<double>();
    if (v >= 0 && v <= kLargest && v == static_cast<double>(static_cast<std::int64_t>(v))) {
      into = static_cast<std::int64_t>(v);
      return;
    }
  }
  problems.emplace_back("resetMark is not a whole number of milliseconds; skipped");
}

// Stars kept as a solved flag `s` and a perfect flag `p` become best stars.
void migrateStars(Record& packs) {
  for (auto& [key, list] : packs.items()) {
    if (!list.is_array()) {
      continue;
    }
    for (Record& e : list) {
      if (!e.is_object()) {
        continue;
      }
      // Both flags are read before they are erased. A perfect entry gets 3 stars whatever `s` says
      // and a merely solved one gets 2, so s = 1 with p = 0 becomes st = 2; `t` is left alone.
      const double p = record::number(e, "p", 0);
      const double s = record::number(e, "s", 0);
      e["st"] = p > 0 ? 3 : (s > 0 ? 2 : 0);
      e.erase("s");
      e.erase("p");
    }
  }
}

// Packs of one grid size each, numbered 1 to 100, and time records by grid size, become today's packs
// and time modes.
void migratePerSize(Record& progress, std::vector<std::string>& problems) {
  Record packs = Record::object();
  for (const auto& [key, list] : progress["packs"].items()) {
    if (!list.is_array()) {
      problems.push_back(joinText("old pack ", key, " is not a list; skipped"));
      continue;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
      const auto moved = AppData::relocatePuzzle(key, static_cast<int>(i) + 1);
      if (!moved) {
        problems.push_back(joinText("old puzzle ", i + 1, " of ", key, " has no place today; skipped"));
        continue;
      }
      Record& into = packs[moved->packID];
      if (!into.is_array()) {
        into = Record::array();
      }
      // Puzzles may land at any position of the new pack, so gaps are filled with null, which
      // readProgress passes over without a problem. A move to puzzle 5 of an empty pack adds five
      // nulls and then overwrites the one at index 4.
      while (into.size() < static_cast<std::size_t>(moved->puzzleNum)) {
        into.push_back(nullptr);
      }
      into[static_cast<std::size_t>(moved->puzzleNum - 1)] = list[i];
    }
  }
  progress["packs"] = std::move(packs);

  Record time = Record::object();
  const Record old = record::get(progress, "time");
  // Converts the `s60` part of one size's record. One bad field drops the whole record, since the
  // new best score is computed from bs and bp together; absent fields count as 0.
  const auto moveTime = [&](int size, const Record& bySize) {
    const Record& entry = record::path(bySize, {"s60"});
    std::vector<std::string> local;
    std::optional<int> t, bs, bp;
    const std::string where = joinText("old time record of size ", size);
    field(entry, "t", Progress::kMaxCount, t, where, local);
    field(entry, "bs", Progress::kMaxCount, bs, where, local);
    field(entry, "bp", Progress::kMaxCount, bp, where, local);
    // The size has to be checked before relocateTime and calcOldTimeTrialScore use it: a key may
    // be as high as 99.
    if (!entry.is_object() || !local.empty() || size < puzzleSizes.front() || size > puzzleSizes.back()) {
      problems.push_back(where + " cannot be read; skipped");
      return;
    }
    time[AppData::relocateTime(size)] = {
        {"t", t.value_or(0)},
        {"s", 0},
        {"p", 0},
        {"bs", Progress::calcOldTimeTrialScore(size, bs.value_or(0), bp.value_or(0))}};
  };
  if (old.is_object()) {
    for (const auto& [key, value] : old.items()) {
      const auto size = whole(record::decode(key), 0, 99);
      if (size) {
        moveTime(*size, value);
      } else {
        problems.push_back(joinText("old time record ", key, " is not under a grid size; skipped"));
      }
    }
  } else if (old.is_array()) {
    for (std::size_t i = 0; i < old.size(); ++i) {
      if (!record::isNothing(old[i])) {
        // In the list form, index 3 holds size 4; null gaps are passed over.
        moveTime(static_cast<int>(i) + 1, old[i]);
      }
    }
  }
  progress["time"] = std::move(time);
}

}  // namespace

// Migration runs first, on a copy, so the checks after it deal with one layout only. Fields that
// are missing or skipped stay unset, which lets initialize choose a default and reconcile keep the
// local value.
ProgressRead readProgress(const Record& input) {
  ProgressRead out;
  if (!input.is_object()) {
    out.problems.emplace_back("the progress is not a JSON object");
    return out;
  }
  Record progress = input;
  Record& packs = progress["packs"];
  if (packs.is_object()) {
    // The layout is told from its content, not from a version number: a pack c_4 means one pack
    // per size, and an `s` in the first entry of p_4 means flag stars. Per-size packs get their
    // flags converted too, before their entries are moved.
    const bool perSize = packs.contains("c_4");
    const Record& p4 = record::get(packs, "p_4");
    const bool flags = p4.is_array() && !p4.empty() && p4[0].is_object() && p4[0].contains("s");
    if (perSize || flags) {
      migrateStars(packs);
    }
    if (perSize) {
      migratePerSize(progress, out.problems);
    }
  }

  field(progress, "score", AppData::scoring.maxScore, out.score, "the score", out.problems);
  markField(progress, out.resetMark, out.problems);

  const Record& readPacks = record::get(progress, "packs");
  out.hasPacks = readPacks.is_object();
  if (out.hasPacks) {
    for (const auto& [key, value] : readPacks.items()) {
      if (!AppData::pack(key)) {
        // Packs the game does not list are kept untouched, so that toRecord can write them back.
        out.otherPacks[key] = value;
      }
    }
  }
  for (const PackEntry& pack : AppData::packInfo()) {
    const Record& list = record::get(readPacks, pack.id);
    if (!list.is_array()) {
      continue;
    }
    auto& into = out.packs[pack.id];
    // Entries beyond the pack's puzzles are cut off. initialize and reconcile use these positions
    // to index the record's own lists, which have numPuzzles entries, so a longer list here would
    // run past their end.
    const std::size_t count = std::min(list.size(), static_cast<std::size_t>(pack.numPuzzles()));
    into.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      const Record& e = list[i];
      const std::string where = joinText("puzzle ", i + 1, " of ", pack.id);
      if (!e.is_object()) {
        if (!record::isNothing(e)) {
          out.problems.push_back(where + " is not an entry; skipped");
        }
        continue;
      }
      field(e, "t", Progress::kMaxCount, into[i].t, where, out.problems);
      field(e, "st", AppData::scoring.maxStars, into[i].st, where, out.problems);
    }
  }

  const Record& readTime = record::get(progress, "time");
  out.hasTime = readTime.is_object();
  if (out.hasTime) {
    for (const auto& [key, value] : readTime.items()) {
      if (!AppData::timeMode(key)) {
        out.otherTime[key] = value;
      }
    }
  }
  for (const TimeModeEntry& mode : AppData::timeModeInfo()) {
    const Record& e = record::get(readTime, mode.id);
    if (!e.is_object()) {
      continue;
    }
    auto& into = out.time[mode.id];
    const std::string where = "time mode " + mode.id;
    field(e, "t", Progress::kMaxCount, into.t, where, out.problems);
    field(e, "s", Progress::kMaxCount, into.s, where, out.problems);
    field(e, "p", Progress::kMaxCount, into.p, where, out.problems);
    field(e, "bs", Progress::kMaxCount, into.bs, where, out.problems);
  }

  const Record& other = record::get(progress, "other");
  out.hasOther = other.is_object();
  const Record& tutorial = record::get(other, "isTutorialComplete");
  if (tutorial.is_boolean()) {
    out.isTutorialComplete = tutorial.get<bool>();
  } else if (!record::isNothing(tutorial)) {
    out.problems.emplace_back("isTutorialComplete is not true or false; skipped");
  }
  field(other, "numSolved", Progress::kMaxCount, out.numSolved, "other", out.problems);
  field(other, "numPerfect", Progress::kMaxCount, out.numPerfect, "other", out.problems);
  return out;
}

// Gives each listed pack its full length and each time mode an entry. Later code relies on this
// when it uses at() on packs and time modes, so a record must start from here.
ProgressRecord ProgressRecord::fresh() {
  ProgressRecord r;
  for (const PackEntry& pack : AppData::packInfo()) {
    r.packs[pack.id].assign(static_cast<std::size_t>(pack.numPuzzles()), PuzzleProgress{});
  }
  for (const TimeModeEntry& mode : AppData::timeModeInfo()) {
    r.time[mode.id] = TimeModeProgress{};
  }
  return r;
}

Record ProgressRecord::toRecord() const {
  Record packsOut = Record::object();
  for (const auto& [id, list] : packs) {
    Record entries = Record::array();
    for (const PuzzleProgress& e : list) {
      entries.push_back({{"t", e.t}, {"st", e.st}});
    }
    packsOut[id] = std::move(entries);
  }
  Record timeOut = Record::object();
  for (const auto& [id, e] : time) {
    timeOut[id] = {{"t", e.t}, {"s", e.s}, {"p", e.p}, {"bs", e.bs}};
  }
  // emplace leaves an existing key alone, so a listed pack wins over an unlisted entry of the same
  // name.
  for (const auto& [key, value] : otherPacks.items()) {
    packsOut.emplace(key, value);
  }
  for (const auto& [key, value] : otherTime.items()) {
    timeOut.emplace(key, value);
  }
  Record out = {{"score", score},
                {"packs", std::move(packsOut)},
                {"time", std::move(timeOut)},
                {"other",
                 {{"isTutorialComplete", other.isTutorialComplete},
                  {"numSolved", other.numSolved},
                  {"numPerfect", other.numPerfect}}}};
  // A record never reset keeps the layout older versions wrote.
  if (resetMark != 0) {
    out["resetMark"] = resetMark;
  }
  return out;
}

Progress::Progress(ProgressServices services, ProgressParams params)
    : s_(services), params_(std::move(params)), record_(ProgressRecord::fresh()) {}

void Progress::logProblems(std::string_view what, const std::vector<std::string>& problems) const {
  for (const std::string& problem : problems) {
    s_.log.log(params_.logPrefix, joinText(what, ": ", problem));
  }
}

// Loads the record and saves it at once, which also puts migrated data on disk in the current
// layout. Sync and the event bus are connected after that, so their callbacks find a complete
// record. Until the last line, the getters that test initialized_ return nothing.
void Progress::initialize() {
  changes_ = 0;
  record_ = ProgressRecord::fresh();
  const core::LoadResult loaded = s_.storage.load({kFileName});
  if (loaded.value.is_object()) {
    const ProgressRead read = readProgress(loaded.value);
    logProblems(kFileName, read.problems);
    for (const auto& [id, list] : read.packs) {
      auto& into = record_.packs[id];
      for (std::size_t i = 0; i < list.size(); ++i) {
        into[i].t = list[i].t.value_or(0);
        into[i].st = list[i].st.value_or(0);
      }
    }
    for (const auto& [id, e] : read.time) {
      record_.time[id] = {e.t.value_or(0), e.s.value_or(0), e.p.value_or(0), e.bs.value_or(0)};
    }
    record_.other = {read.isTutorialComplete.value_or(false), read.numSolved.value_or(0),
                     read.numPerfect.value_or(0)};
    record_.otherPacks = read.otherPacks;
    record_.otherTime = read.otherTime;
    record_.resetMark = read.resetMark.value_or(0);
    // Without a usable score, the total is worked out from the stars. refreshScore counts that as
    // a change, so the counter goes back to 0; the save below writes the result anyway.
    if (read.score) {
      record_.score = *read.score;
    } else {
      refreshScore();
      changes_ = 0;
    }
  } else {
    if (!record::isNothing(loaded.value)) {
      s_.log.log(params_.logPrefix, "The progress file does not hold a record; starting afresh");
    }
  }
  forceSave();
  if (s_.sync) {
    fullClient_ = s_.sync->registerClient({"progress_full",
                                           "progress_full",
                                           [this] { return fullPayload(); },
                                           [this](const std::string& text) { return reconcile(text); },
                                           {}});
    summaryClient_ = s_.sync->registerClient(
        {"progress_summary", "progress_summary", [this] { return summaryPayload(); }, {}, {}});
  }
  systemEvents_ = s_.bus.onEach("system", [this](const Record& event) { onSystem(event); });
  initialized_ = true;
}

// Batched changes are written before the app may go away; with none pending, the file is not
// touched.
void Progress::onSystem(const Record& event) {
  const std::string type = record::text(event, "type");
  if ((type == "applicationSuspend" || type == "applicationExit") && changes_ > 0) {
    forceSave();
  }
}

void Progress::reset() {
  // Set aside because the next line wipes it. The new mark has to be the larger one for reconcile
  // to turn down copies from before the reset: with a last mark of 1000 and a clock at 900, it
  // becomes 1001.
  const std::int64_t last = record_.resetMark;
  record_ = ProgressRecord::fresh();
  // Later than any mark before it, even on a clock that went back.
  record_.resetMark = std::max(last + 1, params_.nowMs ? params_.nowMs() : 0);
  forceSave();
  if (s_.sync) {
    s_.sync->setSyncStatus({{"progress_full", true}, {"progress_summary", true}});
  }
}

void Progress::forceSave() {
  if (!s_.storage.save({kFileName, record_.toRecord()})) {
    s_.log.log(params_.logPrefix, "Could not write the progress file");
  }
  changes_ = 0;
}

// Call it after the record has been changed: it may save at once, and listeners of progressChange
// may read the new values. The event goes out for each change, the save only once kBatchSize
// changes have gathered.
void Progress::countChange() {
  ++changes_;
  if (changes_ >= kBatchSize) {
    forceSave();
  }
  s_.bus.dispatch({{"name", "progressChange"}});
}

std::optional<int> Progress::getScore() const {
  return initialized_ ? std::optional<int>(record_.score) : std::nullopt;
}

void Progress::setScore(int score) {
  record_.score = std::clamp(score, 0, AppData::scoring.maxScore);
}

std::optional<int> Progress::getNumSolved() const {
  return initialized_ ? std::optional<int>(record_.other.numSolved) : std::nullopt;
}

// Both ends of a band are inclusive. A score in no band gives a null pointer, which callers turn
// into no rank or zero completion.
const RankEntry* Progress::band(int score) const {
  for (const RankEntry& rank : AppData::ranks()) {
    if (score >= rank.minScore && score <= rank.maxScore) {
      return &rank;
    }
  }
  return nullptr;
}

std::optional<std::string> Progress::getRank(std::optional<int> score) const {
  if (!initialized_) {
    return std::nullopt;
  }
  const RankEntry* rank = band(score.value_or(record_.score));
  return rank ? std::optional<std::string>(rank->name) : std::nullopt;
}

std::optional<std::string> Progress::getNextRank() const {
  const RankEntry* current = band(record_.score);
  if (!initialized_ || !current) {
    return std::nullopt;
  }
  // A band of 100 to 199 asks for the rank at 200. The cut to the overall maximum makes the band
  // that holds that maximum answer with its own name.
  return getRank(std::min(current->maxScore + 1, AppData::scoring.maxScore));
}

double Progress::getRankCompletion() const {
  if (record_.score >= AppData::scoring.maxScore) {
    return 1;
  }
  const RankEntry* current = band(record_.score);
  if (!current) {
    return 0;
  }
  // The added 1 makes the divisor the number of scores in the band and keeps the result below 1:
  // in a band of 100 to 199, a score of 150 gives 50 / 100 = 0.5 and 199 gives 0.99.
  return static_cast<double>(record_.score - current->minScore) / (current->maxScore - current->minScore + 1);
}

// Shares the const overload's lookup and adds the log line, so writers report an unknown puzzle
// while const readers such as getPuzzleStats stay silent.
PuzzleProgress* Progress::entry(std::string_view packID, int puzzleNum) {
  auto* found = const_cast<PuzzleProgress*>(std::as_const(*this).entry(packID, puzzleNum));
  if (!found) {
    s_.log.log(params_.logPrefix, joinText("No puzzle ", puzzleNum, " in pack ", packID));
  }
  return found;
}

// Puzzle numbers start at 1, list positions at 0. The pointer goes into record_, so it must not be
// kept across reset or reconcile, which can replace the record.
const PuzzleProgress* Progress::entry(std::string_view packID, int puzzleNum) const {
  const auto found = record_.packs.find(std::string(packID));
  if (found == record_.packs.end() || puzzleNum < 1 || puzzleNum > static_cast<int>(found->second.size())) {
    return nullptr;
  }
  return &found->second[static_cast<std::size_t>(puzzleNum - 1)];
}

PackStats Progress::getPackStats(std::string_view packID, std::optional<int> size) const {
  PackStats stats;
  const auto found = record_.packs.find(std::string(packID));
  if (found == record_.packs.end()) {
    return stats;
  }
  for (std::size_t i = 0; i < found->second.size(); ++i) {
    // A puzzle without a known size never equals the size asked for, so it is left out of a
    // filtered count.
    if (size && AppData::getPuzzleSize(packID, static_cast<int>(i) + 1) != size) {
      continue;
    }
    const int stars = found->second[i].st;
    stats.numSolved += static_cast<int>(stars > 0);
    stats.numPerfect += static_cast<int>(stars == AppData::scoring.maxStars);
    stats.numStars += stars;
  }
  return stats;
}

PuzzleStats Progress::getPuzzleStats(std::string_view packID, int puzzleNum) const {
  const PuzzleProgress* e = entry(packID, puzzleNum);
  return e ? PuzzleStats{e->t, e->st} : PuzzleStats{};
}

int Progress::getBestTimeModeScore(std::string_view timeLimitKey) const {
  int best = 0;
  for (const TimeModeEntry& mode : AppData::timeModeInfo()) {
    if (mode.timeLimitKey == timeLimitKey) {
      best = std::max(best, record_.time.at(mode.id).bs);
    }
  }
  return best;
}

int Progress::getNumTimeModeTries(std::string_view timeLimitKey) const {
  // Summed as long long, since several modes may share a time limit and the total could exceed
  // kMaxCount.
  long long tries = 0;
  for (const TimeModeEntry& mode : AppData::timeModeInfo()) {
    if (mode.timeLimitKey == timeLimitKey) {
      tries += record_.time.at(mode.id).t;
    }
  }
  return saturated(tries);
}

// Perfect solves are part of solves, so they are taken off before the rest is paid at two stars,
// and are themselves paid at three. With 20 and 30 points, 5 solves of which 2 are perfect give 3
// * 20 + 2 * 30 = 120. A negative result becomes 0.
int Progress::calcOldTimeTrialScore(int size, int solves, int perfects) {
  const SizeInfoEntry& info = AppData::puzzleSizeInfo(size);
  return saturated(static_cast<long long>(solves - static_cast<long long>(perfects)) * info.pointsPerStar[1] +
                   static_cast<long long>(perfects) * info.pointsPerStar[2]);
}

TimeModeStats Progress::getTimeModeStats(std::string_view timeModeID) const {
  const auto found = record_.time.find(std::string(timeModeID));
  if (found == record_.time.end()) {
    return {};
  }
  const TimeModeProgress& e = found->second;
  return {e.t, e.s, e.p, e.bs};
}

bool Progress::isSolved(std::string_view packID, int puzzleNum) const {
  const PuzzleProgress* e = entry(packID, puzzleNum);
  return e && e->st > 0;
}

void Progress::incTries(std::string_view packID, int puzzleNum) {
  PuzzleProgress* e = entry(packID, puzzleNum);
  if (!e) {
    return;
  }
  increment(e->t);
  countChange();
}

// Raises a puzzle's best stars and pays only the difference in points. With 10, 20 and 30 points
// for one, two and three stars, going from 1 star to 3 earns 20 points and 2 stars; a later solve
// with 2 stars earns 0 and leaves the best at 3. An unknown puzzle returns an empty result and
// changes nothing.
SolveResult Progress::registerSolve(std::string_view packID, int puzzleNum, int stars) {
  PuzzleProgress* e = entry(packID, puzzleNum);
  const std::optional<int> size = AppData::getPuzzleSize(packID, puzzleNum);
  if (!e || !size) {
    return {};
  }
  stars = std::clamp(stars, 1, AppData::scoring.maxStars);
  const std::optional<std::string> rankBefore = getRank();
  const int old = e->st;
  // Only the first solve of a puzzle counts; later ones find stars already there.
  if (old == 0) {
    increment(record_.other.numSolved);
  }
  e->st = std::max(old, stars);
  const SizeInfoEntry& info = AppData::puzzleSizeInfo(*size);
  const int oldPoints = old > 0 ? info.pointsPerStar[static_cast<std::size_t>(old - 1)] : 0;
  const int newPoints = info.pointsPerStar[static_cast<std::size_t>(stars - 1)];
  const int earned = std::max(newPoints - oldPoints, 0);
  record_.score = std::min(record_.score + earned, AppData::scoring.maxScore);
  countChange();
  return {earned, std::max(stars - old, 0), getRank() != rankBefore};
}

// Adds up the points of the best stars under the cap; time modes add nothing. The result agrees
// with registerSolve's payments, because the differences paid for one puzzle sum to the points of
// its best stars: 10, then 20 more, is 30.
void Progress::refreshScore() {
  int score = 0;
  for (const PackEntry& pack : AppData::packInfo()) {
    const auto& list = record_.packs.at(pack.id);
    for (std::size_t i = 0; i < list.size(); ++i) {
      const int stars = list[i].st;
      const std::optional<int> size = AppData::getPuzzleSize(pack.id, static_cast<int>(i) + 1);
      if (stars > 0 && size) {
        score = std::min(
            score + AppData::puzzleSizeInfo(*size).pointsPerStar[static_cast<std::size_t>(stars - 1)],
            AppData::scoring.maxScore);
      }
    }
  }
  record_.score = score;
  countChange();
}

void Progress::incTimeModeTries(std::string_view timeModeID) {
  const auto found = record_.time.find(std::string(timeModeID));
  if (found == record_.time.end()) {
    return;
  }
  increment(found->second.t);
  countChange();
}

// Stars outside 1 to maxStars, such as 0 for an unsolved puzzle, score 0 and never reach the
// index.
int Progress::calcTimeModePuzzleScore(int size, int stars) {
  if (stars < 1 || stars > AppData::scoring.maxStars) {
    return 0;
  }
  return AppData::puzzleSizeInfo(size).pointsPerStar[static_cast<std::size_t>(stars - 1)];
}

// Raises the overall solve count as well, so numSolved covers more than the puzzles that have
// stars.
void Progress::registerTimeModeSolve(std::string_view timeModeID) {
  const auto found = record_.time.find(std::string(timeModeID));
  if (found == record_.time.end()) {
    return;
  }
  increment(found->second.s);
  increment(record_.other.numSolved);
  countChange();
}

TimeModeRoundResult Progress::registerTimeModeRound(std::string_view timeModeID, int score) {
  const auto found = record_.time.find(std::string(timeModeID));
  // Only a strictly better score counts; an equal one returns false and causes no event or save.
  if (found == record_.time.end() || score <= found->second.bs) {
    return {false};
  }
  found->second.bs = score;
  countChange();
  return {true};
}

void Progress::setTutorialComplete() {
  record_.other.isTutorialComplete = true;
  countChange();
}

void Progress::sync() {
  if (!s_.sync) {
    return;
  }
  contracts::SyncRequest request;
  request.clientList = {{"progress_full", {}}, {"progress_summary", {}}};
  request.forceDownload = true;
  s_.sync->sync(std::move(request));
}

Record Progress::payloadBase() const {
  const std::optional<std::string> device = params_.deviceID ? params_.deviceID() : std::nullopt;
  return {{"version", params_.version}, {"deviceID", device ? Record(*device) : Record()}};
}

std::string Progress::fullPayload() const {
  Record payload = payloadBase();
  payload["progress"] = record_.toRecord();
  return record::encode(payload);
}

std::string Progress::summaryPayload() const {
  Record payload = payloadBase();
  // Picked from the full record, so both payloads write score and time the same way.
  const Record full = record_.toRecord();
  payload["score"] = full["score"];
  payload["time"] = full["time"];
  return record::encode(payload);
}

// Refuses a copy it cannot read. The result merged also covers a copy older than the last local
// reset, from which nothing is taken. Merged counts take the larger value rather than the sum:
// tries of 4 here and 7 in the copy give 7, not 11, so merging the same copy twice adds nothing.
contracts::Reconcile Progress::reconcile(const std::string& text) {
  const Record copy = record::decode(text);
  const Record& progress = record::get(copy, "progress");
  if (!progress.is_object()) {
    s_.log.log(params_.logPrefix, "The downloaded progress cannot be read; the cloud copy is left alone");
    return contracts::Reconcile::refused;
  }
  const ProgressRead read = readProgress(progress);
  if (!read.hasPacks && !read.hasTime && !read.hasOther) {
    s_.log.log(params_.logPrefix,
               "The downloaded progress holds nothing the game can read; the cloud copy is left alone");
    return contracts::Reconcile::refused;
  }
  const std::string version = record::text(copy, "version");
  if (version != params_.version) {
    s_.log.log(params_.logPrefix, joinText("Merging progress written by version ", version));
  }
  logProblems("Downloaded progress", read.problems);
  // A copy without a mark counts as never reset. Local 500 against 300 merges nothing; local 300
  // against 500 empties the local record first; equal marks go straight to the merge.
  const std::int64_t mark = read.resetMark.value_or(0);
  if (mark < record_.resetMark) {
    // Written before this record's reset: nothing of it comes back, and the upload replaces it.
    s_.log.log(params_.logPrefix, "The downloaded progress is older than the last reset; not merged");
    return contracts::Reconcile::merged;
  }
  if (mark > record_.resetMark) {
    // Reset on another device since this record was made: the local progress goes the same way.
    s_.log.log(params_.logPrefix, "The downloaded progress was reset since; it replaces this record");
    record_ = ProgressRecord::fresh();
    // Taking over the mark lets the next copy with the same mark merge instead of emptying the
    // record again.
    record_.resetMark = mark;
  }
  for (const auto& [id, list] : read.packs) {
    // at() and the plain indexing hold because readProgress returns listed packs only, cut to
    // their length.
    auto& local = record_.packs.at(id);
    for (std::size_t i = 0; i < list.size(); ++i) {
      local[i].t = std::max(local[i].t, list[i].t.value_or(0));
      local[i].st = std::max(local[i].st, list[i].st.value_or(0));
    }
  }
  for (const auto& [id, e] : read.time) {
    TimeModeProgress& local = record_.time.at(id);
    local.t = std::max(local.t, e.t.value_or(0));
    local.bs = std::max(local.bs, e.bs.value_or(0));
  }
  for (const auto& [key, value] : read.otherPacks.items()) {
    record_.otherPacks[key] = value;
  }
  for (const auto& [key, value] : read.otherTime.items()) {
    record_.otherTime[key] = value;
  }
  record_.other.isTutorialComplete =
      record_.other.isTutorialComplete || read.isTutorialComplete.value_or(false);
  // Not recounted from the stars, because time mode solves are in it too.
  record_.other.numSolved = std::max(record_.other.numSolved, read.numSolved.value_or(0));
  // The downloaded score is not used: the total follows from the merged stars and may exceed what
  // either side had. The save comes right after, without waiting for a batch.
  refreshScore();
  forceSave();
  return contracts::Reconcile::merged;
}

}  // namespace zarnick::puzzle
