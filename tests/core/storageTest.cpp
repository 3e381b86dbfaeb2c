// Storage: envelopes, integrity, the twin file, the protected-load rule and a kill-at-random crash run.
#include "core/storage.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "platform/digest.hpp"
#include "support/testRuntime.hpp"

namespace zarnick::core {
namespace {

class StorageTest : public ::testing::Test {
 protected:
  StorageTest() : logger(t.log().log()), storage(t.files(), logger) {
    storage.initialize(
        {{"version", "1.7.1"}, {"salt", "pepper"}, {"secure", true}, {"logPrefix", "STORAGE:"}});
  }

  Record fileRecord(const std::string& name) { return record::decode(t.files().read(name).value_or("")); }
  void writeRecord(const std::string& name, const Record& value) {
    ASSERT_TRUE(t.files().write(name, record::encode(value)));
  }

  testkit::TestRuntime t;
  Logger logger;
  Storage storage;
};

TEST_F(StorageTest, ProtectedRoundTrip) {
  storage.save({"progress.txt", {{"a", 1}}});
  const LoadResult got = storage.load({"progress.txt"});
  EXPECT_EQ(got.value, (Record{{"a", 1}}));
  ASSERT_TRUE(got.status);
  EXPECT_EQ(got.status->version, "1.7.1");
  EXPECT_EQ(got.status->code, std::nullopt);
  EXPECT_FALSE(t.files().exists("progress.txtTEMP"));

  // The stored form: base64 of the JSON text, and the hash over salt, that base64 text and "3".
  const Record envelope = fileRecord("progress.txt");
  EXPECT_EQ(envelope["style"], 3);
  EXPECT_EQ(envelope["version"], "1.7.1");
  const std::string data = envelope["data"].get<std::string>();
  EXPECT_EQ(record::decode(plimLib::base64Decode(data)), (Record{{"a", 1}}));
  EXPECT_EQ(envelope["hash"], platform::md5Hex("pepper" + data + "3"));
  EXPECT_NE(envelope["hash"], platform::md5Hex("pepper" + record::encode(Record{{"a", 1}}) + "3"));
}

TEST_F(StorageTest, EditsAndAnotherSaltAreDetected) {
  storage.save({"stats.txt", {{"coins", 100}}});
  const Record good = fileRecord("stats.txt");
  const auto flip = [](std::string text, std::size_t at) {
    text[at] = text[at] == 'A' ? 'B' : 'A';
    return text;
  };
  struct Case {
    const char* what;
    Record envelope;
  };
  Record dataEdited = good;
  dataEdited["data"] = flip(good["data"].get<std::string>(), 2);
  Record hashEdited = good;
  hashEdited["hash"] = flip(good["hash"].get<std::string>(), 0);
  Record hashMissing = good;
  hashMissing.erase("hash");
  Record dataNotText = good;
  dataNotText["data"] = {{"coins", 999999}};
  Record styleLowered = good;
  styleLowered["style"] = 2;  // the older form hashes without the digit, so this no longer matches
  const std::vector<Case> cases = {
      {"data edited", dataEdited},    {"hash edited", hashEdited},     {"hash missing", hashMissing},
      {"data not text", dataNotText}, {"style lowered", styleLowered},
  };
  for (const auto& c : cases) {
    writeRecord("stats.txt", c.envelope);
    const LoadResult got = storage.load({"stats.txt"});
    EXPECT_TRUE(record::isNothing(got.value)) << c.what;
    ASSERT_TRUE(got.status) << c.what;
    EXPECT_EQ(got.status->code, LoadStatus::kHashMismatch) << c.what;
    EXPECT_EQ(got.status->version, "1.7.1") << c.what;
  }

  writeRecord("stats.txt", good);
  storage.setParams({{"salt", "another"}});
  EXPECT_EQ(storage.load({"stats.txt"}).status->code, LoadStatus::kHashMismatch);
  storage.setParams({{"salt", "pepper"}});
  EXPECT_EQ(storage.load({"stats.txt"}).value, (Record{{"coins", 100}}));
  EXPECT_TRUE(t.log().contains("hash mismatch"));
}

TEST_F(StorageTest, OlderProtectedStyleIsRead) {
  const std::string data = plimLib::base64Encode(R"({"skin":"blue"})");
  writeRecord(
      "settings.txt",
      {{"style", 2}, {"data", data}, {"hash", platform::md5Hex("pepper" + data)}, {"version", "1.2"}});
  const LoadResult got = storage.load({"settings.txt"});
  EXPECT_EQ(got.value, (Record{{"skin", "blue"}}));
  EXPECT_EQ(got.status->version, "1.2");
}

TEST_F(StorageTest, PayloadsThatDecodeToNothing) {
  storage.save({"empty.txt", Record()});
  EXPECT_EQ(record::decode(plimLib::base64Decode(fileRecord("empty.txt")["data"].get<std::string>())),
            Record());
  EXPECT_EQ(fileRecord("empty.txt")["data"], plimLib::base64Encode("null"));
  LoadResult got = storage.load({"empty.txt"});
  EXPECT_TRUE(record::isNothing(got.value));
  EXPECT_EQ(got.status->code, LoadStatus::kUndecodable);
  EXPECT_EQ(got.status->version, "1.7.1");

  const std::string junk = plimLib::base64Encode("{not json");
  writeRecord("junk.txt", {{"style", 3}, {"data", junk}, {"hash", platform::md5Hex("pepper" + junk + "3")}});
  got = storage.load({"junk.txt"});
  EXPECT_EQ(got.status->code, LoadStatus::kUndecodable);
  EXPECT_EQ(got.status->version, std::nullopt);
}

TEST_F(StorageTest, ScalarAndArrayValuesRoundTrip) {
  for (const Record& value :
       {Record("text"), Record(12.5), Record(false), Record{1, "two", {{"three", 3}}}}) {
    storage.save({"value.txt", value});
    EXPECT_EQ(storage.load({"value.txt"}).value, value) << value.dump();
    storage.save({"value.txt", value, platform::Dir::Documents, false});
    EXPECT_EQ(storage.load({"value.txt", {}, platform::Dir::Documents, false}).value, value) << value.dump();
  }
}

TEST_F(StorageTest, PlainFilesForPlainRequests) {
  const Record pool = {{"4", {"IOIO", "OOII"}}};
  storage.save({"puzzleCache_easy.txt", pool, platform::Dir::Documents, false});
  const Record envelope = fileRecord("puzzleCache_easy.txt");
  EXPECT_EQ(envelope["style"], 1);
  EXPECT_EQ(envelope["data"], pool);  // readable in the file
  EXPECT_FALSE(envelope.contains("hash"));
  const LoadResult got = storage.load({"puzzleCache_easy.txt", {}, platform::Dir::Documents, false});
  EXPECT_EQ(got.value, pool);
  EXPECT_FALSE(got.status);

  // A bare record, as old builds and shipped defaults hold, is read whole.
  writeRecord("tracking.txt", {{"skin", "green"}});
  const LoadResult bare = storage.load({"tracking.txt", {}, platform::Dir::Documents, false});
  EXPECT_EQ(bare.value, (Record{{"skin", "green"}}));
  EXPECT_FALSE(bare.status);
  // A style of null is no style at all: still a bare record.
  const Record nullStyle = {{"style", nullptr}, {"skin", "green"}};
  writeRecord("tracking.txt", nullStyle);
  const LoadResult bareNull = storage.load({"tracking.txt", {}, platform::Dir::Documents, false});
  EXPECT_EQ(bareNull.value, nullStyle);
  EXPECT_FALSE(bareNull.status);
  // A JSON value that is not an object is read whole too.
  writeRecord("list.txt", Record{1, 2});
  EXPECT_EQ(storage.load({"list.txt", {}, platform::Dir::Documents, false}).value, (Record{1, 2}));
}

TEST_F(StorageTest, ProtectedRequestsRefuseUnprotectedFiles) {
  struct Case {
    const char* what;
    Record content;
  };
  const std::vector<Case> cases = {
      {"plain envelope", {{"style", 1}, {"data", {{"coins", 999999}}}, {"version", "1.7.1"}}},
      {"bare record", {{"coins", 999999}}},
      {"bare array", {1, 2, 3}},
      {"bare record with a null style", {{"style", nullptr}, {"coins", 999999}}},
      {"unknown style", {{"style", 7}, {"data", "x"}}},
  };
  for (const auto& c : cases) {
    writeRecord("iap.txt", c.content);
    const LoadResult got = storage.load({"iap.txt"});
    EXPECT_TRUE(record::isNothing(got.value)) << c.what;
    ASSERT_TRUE(got.status) << c.what;
    EXPECT_EQ(got.status->code, LoadStatus::kHashMismatch) << c.what;
    // The same file is fine for a request that asks for no protection.
    if (record::get(c.content, "style") != 7) {
      EXPECT_FALSE(record::isNothing(storage.load({"iap.txt", {}, platform::Dir::Documents, false}).value))
          << c.what;
    }
  }
  EXPECT_TRUE(t.log().contains("unprotected file refused"));

  // A service without `secure` takes plain files unless the request asks for protection.
  storage.setParams({{"secure", false}});
  writeRecord("iap.txt", {{"style", 1}, {"data", 5}});
  EXPECT_EQ(storage.load({"iap.txt"}).value, 5);
  EXPECT_TRUE(record::isNothing(storage.load({"iap.txt", {}, platform::Dir::Documents, true}).value));
}

TEST_F(StorageTest, SaveStyleFollowsServiceAndRequest) {
  struct Case {
    bool serviceSecure;
    std::optional<bool> requestSecure;
    int style;
  };
  const std::vector<Case> cases = {{true, {}, 3},  {true, true, 3},  {true, false, 1},
                                   {false, {}, 1}, {false, true, 3}, {false, false, 1}};
  for (const auto& c : cases) {
    storage.setParams({{"secure", c.serviceSecure}});
    storage.save({"style.txt", {{"x", 1}}, platform::Dir::Documents, c.requestSecure});
    EXPECT_EQ(fileRecord("style.txt")["style"], c.style)
        << c.serviceSecure << " " << c.requestSecure.value_or(-1);
  }
}

TEST_F(StorageTest, TwinFileStandsInForAMissingOrBrokenFile) {
  storage.save({"progress.txt", {{"level", 2}}});
  const std::string saved = *t.files().read("progress.txt");

  // Only the twin is left (a save cut short after the old file went).
  ASSERT_TRUE(t.files().rename("progress.txt", "progress.txtTEMP"));
  EXPECT_EQ(storage.load({"progress.txt"}).value, (Record{{"level", 2}}));
  EXPECT_TRUE(t.files().exists("progress.txtTEMP"));  // loading changes nothing on disk
  EXPECT_FALSE(t.files().exists("progress.txt"));

  // The file is there but not JSON.
  ASSERT_TRUE(t.files().write("progress.txt", "{\"style\":3,\"da"));
  EXPECT_EQ(storage.load({"progress.txt"}).value, (Record{{"level", 2}}));

  // The next save replaces both.
  storage.save({"progress.txt", {{"level", 3}}});
  EXPECT_FALSE(t.files().exists("progress.txtTEMP"));
  EXPECT_EQ(storage.load({"progress.txt"}).value, (Record{{"level", 3}}));
  EXPECT_NE(*t.files().read("progress.txt"), saved);
}

TEST_F(StorageTest, NoFileAndRefusedNames) {
  const LoadResult none = storage.load({"missing.txt"});
  EXPECT_TRUE(record::isNothing(none.value));
  ASSERT_TRUE(none.status);
  EXPECT_EQ(none.status->code, LoadStatus::kNoFile);
  EXPECT_EQ(none.status->version, std::nullopt);

  EXPECT_FALSE(storage.save({"../outside.txt", {{"a", 1}}}));
  EXPECT_FALSE(storage.save({"sub/inside.txt", {{"a", 1}}}));
  EXPECT_EQ(storage.load({"../outside.txt"}).status->code, LoadStatus::kNoFile);
  EXPECT_TRUE(t.log().contains("save refused"));
}

TEST_F(StorageTest, FailedWriteLeavesTheOldFile) {
  storage.save({"energy.txt", {{"refill", 1}}});
  // The resource folder is read only: a save there fails and changes nothing.
  EXPECT_FALSE(storage.save({"energy.txt", {{"refill", 2}}, platform::Dir::Resources}));
  EXPECT_EQ(storage.load({"energy.txt"}).value, (Record{{"refill", 1}}));
}

TEST_F(StorageTest, ParametersFollowTheServicePattern) {
  EXPECT_EQ(storage.params()["salt"], "pepper");
  storage.setParams({{"version", "1.8.0"}});
  EXPECT_EQ(storage.params()["salt"], "pepper");  // later calls change only what they name
  EXPECT_EQ(storage.params()["version"], "1.8.0");
  storage.setParams({{"version", "2.0"}}, true);
  EXPECT_EQ(storage.params()["salt"], "");  // a reset starts again from the defaults
  EXPECT_FALSE(storage.params().contains("secure"));
  storage.save({"v.txt", 1});
  EXPECT_EQ(fileRecord("v.txt")["version"], "2.0");
}

TEST(BuildStorageSaltTest, ComesFromTheBuildSettings) {
  // The development settings carry a salt; whatever form it takes, it is not empty.
  EXPECT_FALSE(buildStorageSalt().empty());
}

// A child saves a new record in a loop and is killed at a random moment, over and over. After every
// kill a load must give the last record whose save completed, or the one after it: never nothing,
// never a mixture.
TEST(StorageCrashTest, KilledSavesLeaveTheOldOrTheNewRecord) {
  testkit::TestRuntime t;
  platform::CapturedLog quiet;
  const Logger logger(quiet.log());
  Storage storage(t.files(), logger);
  storage.initialize({{"version", "1.7.1"}, {"salt", "pepper"}, {"secure", true}});

  // The payload is derived from the counter, so a record mixed from two saves is caught.
  const auto recordFor = [](long n) {
    return Record{{"n", n},
                  {"payload", std::string(2000 + static_cast<std::size_t>(n % 7) * 300, 'a' + n % 26)}};
  };
  const auto check = [&](const Record& value, long acknowledged) {
    ASSERT_FALSE(record::isNothing(value)) << "nothing after " << acknowledged;
    const long n = value["n"].get<long>();
    EXPECT_TRUE(n == acknowledged || n == acknowledged + 1) << "got " << n << " after " << acknowledged;
    EXPECT_EQ(value, recordFor(n));
  };

  long next = 0;
  storage.save({"progress.txt", recordFor(next)});
  std::mt19937 rng(4242);
  constexpr int kKills = 220;
  for (int round = 0; round < kKills; ++round) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const long first = next + 1;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeFds[0]);
      for (long n = first;; ++n) {
        storage.save({"progress.txt", recordFor(n)});
        // Tell the parent that n is complete; a write to a pipe this small never blocks for long.
        if (write(pipeFds[1], &n, sizeof n) != static_cast<ssize_t>(sizeof n))
          _exit(1);
      }
    }
    close(pipeFds[1]);
    // Let the child finish up to two saves, then kill it at a random moment of the saves that follow
    // (a save flushes to disk, so it takes a few milliseconds).
    long acknowledged = next;
    long n = 0;
    for (int wanted = static_cast<int>(rng() % 3); wanted > 0; --wanted) {
      if (read(pipeFds[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n))
        acknowledged = n;
    }
    usleep(static_cast<useconds_t>(rng() % 4000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    while (read(pipeFds[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n))
      acknowledged = n;
    close(pipeFds[0]);

    const LoadResult got = storage.load({"progress.txt"});
    check(got.value, acknowledged);
    if (::testing::Test::HasFailure())
      break;
    next = got.value["n"].get<long>();
  }
  EXPECT_GT(next, kKills / 2);  // the children did save, most rounds
}

}  // namespace
}  // namespace zarnick::core
