// Storage: envelopes, integrity, the twin file, the protected-load rule and a kill-at-random crash run.
#include "core/storage.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/digest.hpp"
#include "support/killedChild.hpp"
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
    EXPECT_EQ(storage.load({.filename = "value.txt", .shape = Shape::any}).value, value) << value.dump();
    storage.save({"value.txt", value, platform::Dir::Documents, false});
    EXPECT_EQ(storage.load({"value.txt", {}, platform::Dir::Documents, false, Shape::any}).value, value)
        << value.dump();
  }
}

// A file sound as a file that holds something else than its owner keeps there: nothing is loaded,
// and it is logged and kept beside itself as a broken file is, never replaced in silence.
TEST_F(StorageTest, AValueOfTheWrongShapeIsKeptAndLogged) {
  struct Case {
    const char* what;
    Record value;
    Shape shape;
  };
  const std::vector<Case> cases = {
      {"a list where a record belongs", Record{1, 2, 3}, Shape::record},
      {"a text where a record belongs", Record("200"), Shape::record},
      {"a number where a record belongs", Record(200), Shape::record},
      {"a truth value where a record belongs", Record(true), Shape::record},
      {"the record nested in a list", Record::array({Record{{"coins", 5000}}}), Shape::record},
      {"a record where a list belongs", Record{{"4", Record::array()}}, Shape::list},
  };
  for (const Case& c : cases) {
    for (const bool secure : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (secure ? ", protected" : ", plain"));
      t.files().remove("iap.txt.damaged");
      t.log().clear();
      ASSERT_TRUE(storage.save({"iap.txt", c.value, platform::Dir::Documents, secure}));
      const std::string bytes = t.files().read("iap.txt").value_or("");
      const LoadResult got = storage.load({"iap.txt", {}, platform::Dir::Documents, secure, c.shape});
      EXPECT_TRUE(record::isNothing(got.value));
      ASSERT_TRUE(got.status);
      EXPECT_EQ(got.status->code, LoadStatus::kWrongShape);
      EXPECT_EQ(got.status->version, "1.7.1");
      EXPECT_EQ(t.files().read("iap.txt.damaged"), bytes);
      EXPECT_TRUE(t.log().contains(c.shape == Shape::list ? "not a list" : "not a record"));
      // Any shape is welcome where the request takes any.
      EXPECT_EQ(storage.load({"iap.txt", {}, platform::Dir::Documents, secure, Shape::any}).value, c.value);
    }
  }
}

// Nothing is written that a load could not read back: the save is refused with a log line and the
// file keeps what it held.
TEST_F(StorageTest, ASaveLargerThanALoadReadsIsRefused) {
  ASSERT_TRUE(storage.save({"pool.txt", Record{{"kept", true}}}));
  for (const bool secure : {true, false}) {
    SCOPED_TRACE(secure ? "protected" : "plain");
    const std::size_t size = secure ? platform::kMaxDocumentBytes * 3 / 4 : platform::kMaxDocumentBytes;
    const Record big{{"text", std::string(size, 'x')}};
    t.log().clear();
    EXPECT_FALSE(storage.save({"pool.txt", big, platform::Dir::Documents, secure}));
    EXPECT_TRUE(t.log().contains("a load reads back"));
    EXPECT_EQ(storage.load({"pool.txt"}).value, (Record{{"kept", true}}));
    EXPECT_FALSE(t.files().exists(std::string("pool.txt") + Storage::kTwinSuffix));
  }
  // Just under the limit still saves and loads back.
  const std::string envelope = storage.envelopeText(Record{{"text", ""}}, false);
  const Record fits{{"text", std::string(platform::kMaxDocumentBytes - envelope.size(), 'x')}};
  ASSERT_TRUE(storage.save({"pool.txt", fits, platform::Dir::Documents, false}));
  EXPECT_EQ(storage.load({"pool.txt", {}, platform::Dir::Documents, false}).value, fits);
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
  // A JSON value that is not an object is read whole too, by a request that takes a list.
  writeRecord("list.txt", Record{1, 2});
  EXPECT_EQ(storage.load({"list.txt", {}, platform::Dir::Documents, false, Shape::list}).value,
            (Record{1, 2}));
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
      EXPECT_FALSE(
          record::isNothing(storage.load({"iap.txt", {}, platform::Dir::Documents, false, Shape::any}).value))
          << c.what;
    }
  }
  EXPECT_TRUE(t.log().contains("unprotected file refused"));

  // A service without `secure` takes plain files unless the request asks for protection.
  storage.setParams({{"secure", false}});
  writeRecord("iap.txt", {{"style", 1}, {"data", {{"coins", 5}}}});
  EXPECT_EQ(storage.load({"iap.txt"}).value, (Record{{"coins", 5}}));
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

namespace fs = std::filesystem;

TEST_F(StorageTest, WhatCannotBeReadLoadsAsNothingAndIsNeverWrittenOver) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
  };
  const std::vector<Case> cases = {
      {"a folder", [](const fs::path& at) { fs::create_directory(at); }},
      {"a FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
      {"a link to /dev/zero", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }},
      {"a file whose reads fail", [](const fs::path& at) { fs::create_symlink("/proc/self/mem", at); }},
      {"a file past the size cap",
       [](const fs::path& at) { std::ofstream(at) << std::string(platform::kMaxDocumentBytes + 1, ' '); }},
  };
  for (const auto& c : cases) {
    t.log().clear();
    const fs::path at = t.documents() / "stats.txt";
    fs::remove_all(at);
    c.make(at);
    const auto type = fs::symlink_status(at).type();
    const auto size = type == fs::file_type::regular ? fs::file_size(at) : 0;

    const LoadResult got = storage.load({"stats.txt"});
    EXPECT_TRUE(record::isNothing(got.value)) << c.what;
    ASSERT_TRUE(got.status) << c.what;
    EXPECT_EQ(got.status->code, LoadStatus::kNoFile) << c.what;
    EXPECT_TRUE(got.status->readError) << c.what;
    EXPECT_TRUE(t.log().contains("STORAGE:\tcould not read\tstats.txt")) << c.what;

    EXPECT_FALSE(storage.save({"stats.txt", {{"launches", 1}}})) << c.what;
    EXPECT_TRUE(t.log().contains("save refused")) << c.what;
    EXPECT_EQ(fs::symlink_status(at).type(), type) << c.what;
    if (type == fs::file_type::regular) {
      EXPECT_EQ(fs::file_size(at), size) << c.what;
    }
    EXPECT_FALSE(t.files().exists("stats.txtTEMP")) << c.what;
  }
  // Once the name reads again (the player cleared it up), saves go through.
  fs::remove_all(t.documents() / "stats.txt");
  EXPECT_EQ(storage.load({"stats.txt"}).status->readError, std::nullopt);
  EXPECT_TRUE(storage.save({"stats.txt", {{"launches", 2}}}));
  EXPECT_EQ(storage.load({"stats.txt"}).value, (Record{{"launches", 2}}));
}

TEST_F(StorageTest, DamagedFilesAreKeptBesideTheNewOne) {
  storage.save({"version.txt", {{"lastRunVersion", "1.6.2"}}});
  const Record good = fileRecord("version.txt");
  Record hashEdited = good;
  hashEdited["hash"] = "0123456789abcdef0123456789abcdef";
  const std::string null = plimLib::base64Encode("null");
  struct Case {
    const char* what;
    std::string bytes;
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"not JSON", "{\"style\":3,\"data\":\"ey", "not JSON"},
      {"hash edited", record::encode(hashEdited), "hash mismatch"},
      {"plain where protected belongs", record::encode(Record{{"style", 1}, {"data", 1}}),
       "unprotected file refused"},
      {"payload of nothing",
       record::encode(
           Record{{"style", 3}, {"data", null}, {"hash", platform::md5Hex("pepper" + null + "3")}}),
       "undecodable data"},
  };
  for (const auto& c : cases) {
    t.log().clear();
    ASSERT_TRUE(t.files().write("version.txt", c.bytes));
    EXPECT_TRUE(record::isNothing(storage.load({"version.txt"}).value)) << c.what;
    EXPECT_EQ(t.files().read("version.txt.damaged"), c.bytes) << c.what;
    EXPECT_TRUE(
        t.log().contains(std::string(c.logged) + "\tversion.txt\tdamaged file kept as version.txt.damaged"))
        << c.what;
    // The owner starts afresh and saves; the damaged copy stays beside the new file.
    ASSERT_TRUE(storage.save({"version.txt", {{"lastRunVersion", "1.7.1"}}}));
    EXPECT_EQ(storage.load({"version.txt"}).value, (Record{{"lastRunVersion", "1.7.1"}})) << c.what;
    EXPECT_EQ(t.files().read("version.txt.damaged"), c.bytes) << c.what;
  }
  // One copy per file: the latest damage replaces the earlier copy, and nothing else piles up.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(t.documents())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"version.txt", "version.txt.damaged"}));

  // A good file, or a missing one, keeps nothing.
  fs::remove(t.documents() / "version.txt.damaged");
  EXPECT_FALSE(record::isNothing(storage.load({"version.txt"}).value));
  EXPECT_TRUE(record::isNothing(storage.load({"absent.txt"}).value));
  EXPECT_FALSE(t.files().exists("version.txt.damaged"));
  EXPECT_FALSE(t.files().exists("absent.txt.damaged"));
}

TEST_F(StorageTest, ADamagedFileWithAGoodTwinIsKeptAndTheTwinTakesItsPlace) {
  storage.save({"progress.txt", {{"level", 2}}});
  // A damaged file with a good twin beside it: the load falls back on the twin.
  ASSERT_TRUE(t.files().rename("progress.txt", "progress.txtTEMP"));
  ASSERT_TRUE(t.files().write("progress.txt", "garbage"));
  EXPECT_EQ(storage.load({"progress.txt"}).value, (Record{{"level", 2}}));
  ASSERT_TRUE(storage.save({"progress.txt", {{"level", 3}}}));
  EXPECT_EQ(storage.load({"progress.txt"}).value, (Record{{"level", 3}}));
  EXPECT_FALSE(t.files().exists("progress.txtTEMP"));
  EXPECT_EQ(t.files().read("progress.txt.damaged"), "garbage");
}

TEST(BuildStorageSaltTest, ComesFromTheBuildSettings) {
  // The development settings carry a salt; whatever form it takes, it is not empty.
  EXPECT_FALSE(buildStorageSalt().empty());
}

// A child saves a new record in a loop and is killed at a random moment, over and over. After every
// kill a load must give the last record whose save completed, or the one after it: never nothing,
// never a mixture.
const Record kCrashParams = {{"version", "1.7.1"}, {"salt", "pepper"}, {"secure", true}};

// The crash tests: a quiet protected storage on a fresh folder, shared with the children they fork.
class StorageCrashTest : public ::testing::Test {
 protected:
  StorageCrashTest() { storage.initialize(kCrashParams); }

  testkit::TestRuntime t;
  platform::CapturedLog quiet;
  const Logger logger{quiet.log()};
  Storage storage{t.files(), logger};
};

TEST_F(StorageCrashTest, KilledSavesLeaveTheOldOrTheNewRecord) {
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
    // The child saves from next + 1 on; a save flushes to disk, so it takes a few milliseconds.
    const testkit::KilledChild run = testkit::runAndKill(rng, next, [&](int fd) {
      for (long n = next + 1;; ++n) {
        storage.save({"progress.txt", recordFor(n)});
        testkit::tellParent(fd, n);
      }
    });
    ASSERT_TRUE(run.started);
    const long acknowledged = run.acknowledged;

    const LoadResult got = storage.load({"progress.txt"});
    check(got.value, acknowledged);
    if (::testing::Test::HasFailure())
      break;
    next = got.value["n"].get<long>();
  }
  EXPECT_GT(next, kKills / 2);  // the children did save, most rounds
}

// What a writer process tells the test, one message per write on a pipe (small writes to a pipe are
// never split).
struct Message {
  enum Kind : int { Refused, Locked, Loaded, Saved } kind;
  int writer;
  long n;
};

void report(int fd, Message message) {
  if (write(fd, &message, sizeof message) != static_cast<ssize_t>(sizeof message))
    _exit(1);
}

bool receive(int fd, Message& message) {
  return read(fd, &message, sizeof message) == static_cast<ssize_t>(sizeof message);
}

// Forks a child that runs body with the write end of a pipe and never returns; the parent keeps the
// read end in readFd.
pid_t spawn(int& readFd, const std::function<void(int)>& body) {
  int fds[2];
  if (pipe(fds) != 0)
    return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    body(fds[1]);
    _exit(0);
  }
  close(fds[1]);
  readFd = fds[0];
  return child;
}

// Kills a child; true when it was still running (it did not give up on its own).
bool killAndReap(pid_t child) {
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

Record crashRecord(int writer, long n) {
  return Record{{"writer", writer},
                {"n", n},
                {"payload", std::string(2000 + static_cast<std::size_t>(n % 7) * 300, 'a' + n % 26)}};
}

// The file itself is gone and only the twin holds the record (a save cut short between its steps, or
// a file deleted by hand). The game loads the twin and saves again and again, killed at a random
// moment: the record it loaded, or a later one, must survive every kill.
TEST_F(StorageCrashTest, StartingFromOnlyTheTwinLosesNothing) {
  long next = 0;
  std::mt19937 rng(777);
  constexpr int kKills = 220;
  for (int round = 0; round < kKills; ++round) {
    ASSERT_TRUE(t.files().writeSynced("progress.txtTEMP", storage.envelopeText(crashRecord(0, next), true)));
    t.files().remove("progress.txt");
    const long loaded = next;
    int fd = -1;
    const pid_t child = spawn(fd, [&](int out) {
      Storage game(t.files(), logger);
      game.initialize(kCrashParams);
      if (game.load({"progress.txt"}).value != crashRecord(0, loaded))
        _exit(2);
      report(out, {Message::Loaded, 0, loaded});
      for (long n = loaded + 1;; ++n) {
        if (!game.save({"progress.txt", crashRecord(0, n)}))
          _exit(3);
        report(out, {Message::Saved, 0, n});
      }
    });
    ASSERT_GE(child, 0);
    Message message{};
    ASSERT_TRUE(receive(fd, message)) << "the child did not load the twin's record";
    // Most kills land in the first save or two, while the twin is the last copy.
    usleep(static_cast<useconds_t>(rng() % 3000));
    EXPECT_TRUE(killAndReap(child)) << "the child gave up on its own";
    long acknowledged = loaded;
    while (receive(fd, message))
      acknowledged = message.n;
    close(fd);

    const Record got = storage.load({"progress.txt"}).value;
    ASSERT_FALSE(record::isNothing(got)) << "the loaded record was lost in round " << round;
    next = got["n"].get<long>();
    EXPECT_TRUE(next == acknowledged || next == acknowledged + 1)
        << "got " << next << " after " << acknowledged;
    ASSERT_EQ(got, crashRecord(0, next));
  }
}

// Two instances of the game start on one folder at the same moment, and each is killed at a random
// moment. The one that gets the folder's lock writes; the other is refused and, like a player starting
// the game again, tries until the first is gone. Nothing is ever torn or lost.
TEST_F(StorageCrashTest, TwoWritersOnOneFolderNeverTearTheFile) {
  storage.save({"progress.txt", crashRecord(9, 0)});
  Record previous = crashRecord(9, 0);

  std::mt19937 rng(99);
  constexpr int kRounds = 110;  // two kills each
  for (int round = 0; round < kRounds; ++round) {
    int fd[2] = {-1, -1};
    pid_t child[2] = {-1, -1};
    for (int writer = 0; writer < 2; ++writer) {
      child[writer] = spawn(fd[writer], [&, writer](int out) {
        std::optional<platform::FolderLock> lock;
        std::string error;
        bool told = false;
        for (;;) {
          const auto outcome = platform::FolderLock::take(t.documents(), lock, error);
          if (outcome == platform::FolderLock::Outcome::Locked)
            break;
          if (outcome == platform::FolderLock::Outcome::Failed)
            _exit(4);
          if (!told)
            report(out, {Message::Refused, writer, 0});
          told = true;
          usleep(200);
        }
        report(out, {Message::Locked, writer, 0});
        Storage game(t.files(), logger);
        game.initialize(kCrashParams);
        (void)game.load({"progress.txt"});
        for (long n = 1;; ++n) {
          if (!game.save({"progress.txt", crashRecord(writer + 2 * round, n)}))
            _exit(3);
          report(out, {Message::Saved, writer, n});
        }
      });
      ASSERT_GE(child[writer], 0);
    }
    // Wait until one holds the lock and the other was refused.
    int holder = -1;
    bool refused = false;
    for (int writer = 0; writer < 2; ++writer) {
      Message message{};
      ASSERT_TRUE(receive(fd[writer], message));
      if (message.kind == Message::Locked) {
        EXPECT_EQ(holder, -1) << "both instances hold the lock in round " << round;
        holder = writer;
      } else {
        refused = message.kind == Message::Refused;
      }
    }
    ASSERT_NE(holder, -1);
    ASSERT_TRUE(refused);
    const int other = 1 - holder;

    usleep(static_cast<useconds_t>(rng() % 4000));
    EXPECT_TRUE(killAndReap(child[holder]));
    usleep(static_cast<useconds_t>(rng() % 6000));
    EXPECT_TRUE(killAndReap(child[other]));

    // What each said, in order.
    long saved[2] = {0, 0};
    bool otherLocked = false;
    for (int writer = 0; writer < 2; ++writer) {
      Message message{};
      while (receive(fd[writer], message)) {
        if (message.kind == Message::Saved)
          saved[writer] = message.n;
        if (message.kind == Message::Locked && writer == other)
          otherLocked = true;
      }
      close(fd[writer]);
    }

    const Record got = storage.load({"progress.txt"}).value;
    ASSERT_FALSE(record::isNothing(got)) << "nothing left after round " << round;
    const int tag = got["writer"].get<int>();
    const long n = got["n"].get<long>();
    ASSERT_EQ(got, crashRecord(tag, n)) << "a torn record in round " << round;
    // The last writer's last completed save, or the one it had begun; before the second writer
    // completes a save, the first writer's.
    std::vector<Record> allowed;
    if (saved[other] > 0) {
      allowed = {crashRecord(other + 2 * round, saved[other]),
                 crashRecord(other + 2 * round, saved[other] + 1)};
    } else {
      if (otherLocked)
        allowed.push_back(crashRecord(other + 2 * round, 1));
      if (saved[holder] > 0) {
        allowed.push_back(crashRecord(holder + 2 * round, saved[holder]));
      } else {
        allowed.push_back(previous);
      }
      allowed.push_back(crashRecord(holder + 2 * round, saved[holder] + 1));
    }
    ASSERT_NE(std::find(allowed.begin(), allowed.end(), got), allowed.end())
        << "round " << round << ": writer " << tag << " n " << n << "; saves " << saved[holder] << " then "
        << saved[other];
    previous = got;
  }
}

}  // namespace
}  // namespace zarnick::core
