/*
 * Keeps a record per mode with the player's own scores and the last downloaded board, all in one
 * stored tree. A finished round is appended, and an upload pass then sends the best live score of
 * each mode unless it is already sent or on its way. Download replies replace a mode's board, and
 * getLeaderboard merges that board with the player's best. Scores are matched by uuid across
 * uploads, downloads and merging, since positions shift when old ones are removed. Changes are
 * counted and written in batches, and what is left is saved when the app is suspended or exits.
 */
#include "online/leaderboardManager.hpp"

#include <algorithm>
#include <cmath>

#include "platform/digest.hpp"

namespace zarnick::online {

namespace {

Record emptyMode() {
  return Record{{"player", {{"scores", Record::array()}}}, {"global", {{"scores", Record::array()}}}};
}

bool wellFormed(const Record& mode) {
  return record::path(mode, {"player", "scores"}).is_array() &&
         record::path(mode, {"global", "scores"}).is_array();
}

std::int64_t whole(const Record& score, std::string_view key) {
  return static_cast<std::int64_t>(record::number(score, key));
}

}  // namespace

std::optional<std::string> scoreHash(std::string_view recipe, const std::vector<std::string>& w,
                                     std::int64_t points, const std::string& mode, std::int64_t timestamp,
                                     const std::string& uuid) {
  // The recipes read up to w[9], so a shorter list gives no hash for any recipe.
  if (w.size() < 10)
    return std::nullopt;
  const std::string p = std::to_string(points);
  const std::string t = std::to_string(timestamp);
  std::string text;
  if (recipe == "hash1") {
    text = w[0] + p + w[1] + mode + w[2] + t + w[3] + uuid;
  } else if (recipe == "hash2") {
    text = mode + w[4] + t + w[5] + p + w[6] + uuid;
  } else if (recipe == "hash3") {
    text = uuid + p + mode + t + w[7];
  } else if (recipe == "hash4") {
    text = mode + uuid + w[8] + p + t + w[9];
  } else {
    return std::nullopt;
  }
  return platform::md5Hex(text);
}

std::vector<std::string> scoreHashWords(const Record& buildSettings) {
  const Record& words = record::get(buildSettings, "scoreHashWords");
  std::vector<std::string> out;
  for (int i = 1; i <= 10; ++i)
    out.push_back(record::text(words, "word" + std::to_string(i)));
  return out;
}

void LeaderboardManager::start() {
  changes_ = 0;
  inFlight_.clear();
  const core::LoadResult loaded = s_.storage.load({.filename = kFileName, .secure = true});
  store_ = loaded.value.is_object() ? loaded.value : Record::object();
  for (const auto& mode : params_.modes) {
    // Repairs only the configured modes; records of other modes in the file are kept as they are.
    if (!wellFormed(record::get(store_, mode)))
      store_[mode] = emptyMode();
  }
  expiryPass();
  uploadPass();
  scope_.onEach(s_.events, "system", [this](const Record& event) {
    const std::string type = record::text(event, "type");
    if (type == "applicationResume") {
      expiryPass();
      uploadPass();
    } else if ((type == "applicationSuspend" || type == "applicationExit") && changes_ > 0) {
      forceSave();
    }
  });
}

void LeaderboardManager::forceSave() {
  s_.storage.save({.filename = kFileName, .data = store_, .secure = true});
  changes_ = 0;
}

void LeaderboardManager::countChange() {
  // The 25th change since the last save writes the file; up to 24 can wait in memory until then or
  // until the app is suspended.
  if (++changes_ >= kSaveEvery)
    forceSave();
}

std::int64_t LeaderboardManager::now() const {
  return static_cast<std::int64_t>(std::floor(s_.clock.epochSeconds()));
}

bool LeaderboardManager::expired(const Record& score) const {
  const double lifetime = s_.appConfig.number({"leaderboard", "expirationTime"}, 604800);
  // A score exactly 604800 seconds old still counts under the default; one second more and it is
  // expired.
  return static_cast<double>(now() - whole(score, "timestamp")) > lifetime;
}

Record& LeaderboardManager::modeRecord(const std::string& mode) {
  // A malformed record is replaced whole, so a usable list beside a broken one goes with it. The
  // returned reference points into store_.
  if (!wellFormed(record::get(store_, mode)))
    store_[mode] = emptyMode();
  return store_[mode];
}

// Walks the list once, passing over expired scores, and keeps the highest points; on equal points
// the later timestamp wins. With 300 at time 10, 500 at time 20 and 500 at time 30, all unexpired,
// it returns index 2. The index holds only until the list changes.
std::optional<std::size_t> LeaderboardManager::best(const std::string& mode) const {
  const Record& scores = record::path(store_, {mode, "player", "scores"});
  if (!scores.is_array())
    return std::nullopt;
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < scores.size(); ++i) {
    const Record& s = scores[i];
    if (expired(s))
      continue;
    if (!found) {
      found = i;
      continue;
    }
    const Record& b = scores[*found];
    const auto points = whole(s, "points");
    const auto bestPoints = whole(b, "points");
    if (points > bestPoints || (points == bestPoints && whole(s, "timestamp") > whole(b, "timestamp")))
      found = i;
  }
  return found;
}

void LeaderboardManager::expiryPass() {
  for (const auto& mode : params_.modes) {
    Record& scores = modeRecord(mode)["player"]["scores"];
    // Runs from the end, so an erase shifts only scores already checked.
    for (std::size_t i = scores.size(); i-- > 0;) {
      if (expired(scores[i]))
        scores.erase(i);
    }
  }
  // One pass counts as one change, whether or not anything was removed.
  countChange();
}

void LeaderboardManager::uploadPass() {
  for (const auto& mode : params_.modes) {
    const auto b = best(mode);
    if (!b)
      continue;
    // Only the best score is looked at: with 900 already uploaded, a later 700 is not sent while
    // the 900 is unexpired.
    const Record& score = store_[mode]["player"]["scores"][*b];
    if (!record::truthy(score, "uploaded") && whole(score, "points") > 0 &&
        !inFlight_.contains(record::text(score, "uuid")))
      upload(mode, *b);
  }
}

std::string LeaderboardManager::displayName() const {
  const std::string name = record::text(s_.profile.get(), "screenName");
  return name.empty() ? "Anonymous" : name;
}

void LeaderboardManager::upload(const std::string& mode, std::size_t index) {
  if (!s_.parse.isLoggedIn()) {
    s_.log.log(params_.logPrefix, "Will not upload score to cloud provider because not logged in");
    return;
  }
  const Record& score = store_[mode]["player"]["scores"][index];
  const std::string uuid = record::text(score, "uuid");
  const std::string recipe = s_.appConfig.text({"leaderboard", "hash"}, "hash1");
  Record object{{"displayName", displayName()},           {"countryCode", params_.countryCode},
                {"points", whole(score, "points")},       {"mode", mode},
                {"timestamp", whole(score, "timestamp")}, {"hashFunction", recipe},
                {"version", params_.appVersion},          {"uuid", uuid}};
  // An unknown recipe sends no hash at all: false would not fit the backend's text column.
  if (auto hash =
          scoreHash(recipe, params_.hashWords, whole(score, "points"), mode, whole(score, "timestamp"), uuid))
    object["hash"] = *hash;
  s_.log.log(params_.logPrefix, "Uploading score to cloud provider");
  // The score still reads as not uploaded until the reply arrives, so this note is what makes
  // uploadPass skip it meanwhile.
  inFlight_.insert(uuid);
  s_.parse.createObject("Score", object, scope_.guard([this, mode, uuid](const BackendResult& result) {
    // Taken out on failure too, so the next pass can try the score again.
    inFlight_.erase(uuid);
    if (result.isError) {
      s_.log.log(params_.logPrefix, "Upload of score to cloud provider failed", result.code, result.error);
      s_.events.dispatch(Record{{"name", "scores"}, {"event", "upload"}, {"mode", mode}, {"isError", true}});
      return;
    }
    s_.log.log(params_.logPrefix, "Upload of score to cloud provider succeeded");
    s_.events.dispatch(Record{{"name", "scores"}, {"event", "upload"}, {"mode", mode}, {"isError", false}});
    // Looked up by uuid, as an expiry pass may have moved or removed the score since the request;
    // if it is gone, nothing is marked.
    for (auto& s : modeRecord(mode)["player"]["scores"]) {
      if (record::text(s, "uuid") == uuid)
        s["uploaded"] = true;
    }
    countChange();
  }));
}

void LeaderboardManager::registerScore(std::int64_t points, const std::string& mode) {
  modeRecord(mode)["player"]["scores"].push_back(Record{{"points", points},
                                                        {"mode", mode},
                                                        {"timestamp", now()},
                                                        {"uuid", core::plimLib::uuid()},
                                                        {"uploaded", false}});
  // The score is in the list before the pass runs, so it can be picked at once if it is the mode's
  // best.
  uploadPass();
  countChange();
}

void LeaderboardManager::downloadLeaderboard(const std::string& mode, std::function<void(bool)> onComplete) {
  if (!s_.parse.isLoggedIn()) {
    s_.log.log(params_.logPrefix,
               "Will not download leaderboard data from cloud provider because not logged in");
    return;
  }
  const double throttle = s_.appConfig.number({"leaderboard", "downloadThrottle"}, 3600);
  // At the default of 3600, a last download 1200 seconds ago stops the request, and one exactly
  // 3600 seconds ago lets it through.
  if (static_cast<double>(s_.stats.getEventStats("Leaderboard Download " + mode).total.numSeconds) <
      throttle) {
    s_.log.log(
        params_.logPrefix,
        "Will not download leaderboard data from cloud provider because downloaded it too recently for "
        "this mode");
    return;
  }
  s_.log.log(params_.logPrefix, "Downloading leaderboard data from cloud provider");
  s_.parse.run(
      "getLeaderboard", Record{{"mode", mode}, {"timestamp", now()}},
      scope_.guard([this, mode, onComplete = std::move(onComplete)](const BackendResult& result) {
        // A backend error and a reply without a result array both end as the same failure, and the
        // board held before stays in place.
        const Record rows = result.isError ? Record() : record::get(record::decode(result.data), "result");
        if (!rows.is_array()) {
          s_.log.log(params_.logPrefix, "Download of leaderboard from cloud provider failed", result.code,
                     result.error);
          s_.events.dispatch(
              Record{{"name", "scores"}, {"event", "download"}, {"mode", mode}, {"isError", true}});
          if (onComplete)
            onComplete(false);
          return;
        }
        s_.log.log(params_.logPrefix, "Download of leaderboard from cloud provider succeeded");
        s_.events.dispatch(
            Record{{"name", "scores"}, {"event", "download"}, {"mode", mode}, {"isError", false}});
        Record list = Record::array();
        for (const auto& row : rows) {
          if (!row.is_object())
            continue;
          Record entry = Record::object();
          // Copies these six members and drops any others; a member the row lacks stays absent.
          for (const char* key : {"displayName", "countryCode", "points", "mode", "timestamp", "uuid"}) {
            if (row.contains(key))
              entry[key] = row[key];
          }
          list.push_back(entry);
        }
        Record& global = modeRecord(mode)["global"];
        global["scores"] = list;
        global["downloaded"] = true;
        countChange();
        if (onComplete)
          onComplete(true);
      }));
}

Record LeaderboardManager::getLeaderboard(const std::string& mode) {
  const Record& global = record::path(store_, {mode, "global"});
  // A copy, so adding and sorting below leave the stored board as it was.
  Record list = record::get(global, "scores").is_array() ? record::get(global, "scores") : Record::array();
  // A board never downloaded shows nothing; a downloaded one, even empty, shows the player's best.
  if (list.empty() && !record::truthy(global, "downloaded"))
    return list;
  if (const auto b = best(mode)) {
    Record& score = store_[mode]["player"]["scores"][*b];
    if (whole(score, "points") > 0) {
      // The name and country go into the stored score, so that the row copied from it has the same
      // members as a downloaded one.
      score["displayName"] = displayName();
      score["countryCode"] = params_.countryCode;
      const std::string uuid = record::text(score, "uuid");
      // The player's own upload may already be on the downloaded board, and it must not appear
      // twice.
      const bool listed = std::any_of(list.begin(), list.end(),
                                      [&](const Record& row) { return record::text(row, "uuid") == uuid; });
      if (!listed)
        list.push_back(score);
    }
  }
  // Higher points first, then the newer: 500 at time 200 precedes 500 at time 100. Rows equal in
  // both keep their order.
  std::stable_sort(list.begin(), list.end(), [](const Record& a, const Record& b) {
    const auto pa = whole(a, "points");
    const auto pb = whole(b, "points");
    return pa != pb ? pa > pb : whole(a, "timestamp") > whole(b, "timestamp");
  });
  return list;
}

}  // namespace zarnick::online
