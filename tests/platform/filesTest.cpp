/*
 * Runs the document store, the folder checks, the instance lock and the digest helpers against
 * real files, devices and environment variables. Tests that touch documents build their own
 * TestRuntime, so a name such as "stats.txt" starts out unused in each, and they reach the store
 * through t.files(). The static helpers take a path or bytes directly and need no runtime.
 * Environment variables and permission bits belong to the process or the disk rather than to a
 * runtime, so the tests that change them must finish with them before other code depends on them.
 */
#include "platform/files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "platform/digest.hpp"
#include "support/testRuntime.hpp"

namespace zarnick::platform {
namespace {

using testkit::TestRuntime;

TEST(Files, PlainNamesOnly) {
  // checkPlainName returns an empty text for an accepted name and a reason otherwise. "x..y" holds
  // no separator and is still refused, so two dots in a row are enough, while the single dots in
  // ".hidden" and "a.b.c" pass.
  for (const char* bad :
       {"", ".", "..", "../settings.txt", "a/b.txt", "/etc/passwd", "a\\b", "x..y", "..txt"}) {
    EXPECT_FALSE(Files::checkPlainName(bad).empty()) << bad;
  }
  for (const char* good : {"settings.txt", "iap.txt", "pool_easy_4.txt", ".hidden", "a.b.c"}) {
    EXPECT_TRUE(Files::checkPlainName(good).empty()) << good;
  }
  // The same rule has to hold on the way through write and read, not just in the checker. Both
  // calls give a falsy result, and the log keeps the word "refused".
  TestRuntime t;
  EXPECT_FALSE(t.files().write("../escape.txt", "x"));
  EXPECT_FALSE(t.files().read("../escape.txt"));
  EXPECT_TRUE(t.log().contains("refused"));
}

TEST(Files, WriteReadRenameRemove) {
  TestRuntime t;
  auto& f = t.files();
  EXPECT_FALSE(f.read("a.txt"));
  // The explicit length of 7 counts 3 letters, the zero byte and 3 more letters. Without it the
  // string would end at the zero after 3 bytes, and the test could not show that content is stored
  // by length.
  ASSERT_TRUE(f.write("a.txt", std::string("one\0two", 7)));
  EXPECT_EQ(*f.read("a.txt"), std::string("one\0two", 7));
  ASSERT_TRUE(f.writeAtomic("a.txt", "replaced"));
  EXPECT_EQ(*f.read("a.txt"), "replaced");
  EXPECT_FALSE(f.exists("a.txt.tmp")) << "the twin file is gone after the replace";
  ASSERT_TRUE(f.rename("a.txt", "b.txt"));
  EXPECT_FALSE(f.exists("a.txt"));
  EXPECT_TRUE(f.exists("b.txt"));
  EXPECT_TRUE(f.remove("b.txt"));
  // A second remove of the same name returns false, since there is nothing left to delete.
  EXPECT_FALSE(f.remove("b.txt"));
  EXPECT_TRUE(f.write("t.txt", "temp", Dir::Temporary));
  EXPECT_FALSE(f.exists("t.txt")) << "temporary files are not documents";
  EXPECT_FALSE(f.write("x.txt", "x", Dir::Resources)) << "resources are read only";
}

TEST(Files, AtomicReplaceFailsCleanlyAndKeepsTheOldContent) {
  TestRuntime t;
  ASSERT_TRUE(t.files().write("keep.txt", "old"));
  ::chmod(t.documents().c_str(), 0500);
  // Mode 0500 lets the owner list and enter the folder but not add entries, so the twin file for
  // the replacement cannot be created, although "keep.txt" itself would still accept a plain
  // write. The mode is restored before any check runs.
  const bool written = t.files().writeAtomic("keep.txt", "new");
  ::chmod(t.documents().c_str(), 0700);
  if (::geteuid() != 0) {  // root ignores the permission bits
    EXPECT_FALSE(written);
  }
  // Whichever way the call ended, the file holds one whole version: "new" after a success, "old"
  // after a failure. An empty or half written file fails here.
  EXPECT_EQ(*t.files().read("keep.txt"), written ? "new" : "old");
}

TEST(Files, DocumentsDefaultToTheXdgDataFolder) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  // The text is copied before setenv runs, because a later change to the environment may
  // invalidate the pointer that getenv returned.
  const std::string old = saved ? saved : "";
  ::setenv("XDG_DATA_HOME", "/tmp/xdg-test", 1);
  EXPECT_EQ(FileDirs::defaultDocuments(), std::filesystem::path("/tmp/xdg-test/zarnick"));
  ::setenv("XDG_DATA_HOME", "", 1);
  ::setenv("HOME", "/home/player", 1);
  // An empty XDG_DATA_HOME counts as unset, so the path is built from HOME and ".local/share"
  // instead.
  EXPECT_EQ(FileDirs::defaultDocuments(), std::filesystem::path("/home/player/.local/share/zarnick"));
  if (saved) {
    ::setenv("XDG_DATA_HOME", old.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

namespace fs = std::filesystem;

// What can stand where a saved file belongs.
enum class Thing { Folder, Fifo, LinkToZero, LinkToMem, Oversized, CapSized };

// Needs a path where nothing stands yet, as mkfifo and create_symlink fail on an existing entry. A
// failed ASSERT in here leaves only this function; the calling test goes on.
void make(const fs::path& at, Thing thing) {
  switch (thing) {
    case Thing::Folder:
      fs::create_directory(at);
      break;
    case Thing::Fifo:
      ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
      break;
    case Thing::LinkToZero:
      fs::create_symlink("/dev/zero", at);
      break;
    case Thing::LinkToMem:  // a regular file by its type whose every read fails with EIO
      fs::create_symlink("/proc/self/mem", at);
      break;
    case Thing::Oversized:
    case Thing::CapSized: {
      std::ofstream out(at, std::ios::binary);
      // The two sizes differ by a single byte: kMaxDocumentBytes for CapSized and one more for
      // Oversized. The stream closes at the end of this block, so the bytes have left its buffer
      // before the caller reads the file.
      out << std::string(kMaxDocumentBytes + (thing == Thing::Oversized ? 1 : 0), 'x');
      break;
    }
  }
}

TEST(Files, ReadsOnlyRegularFilesWithinTheCapAndReportsWhyNot) {
  struct Case {
    const char* what;
    Thing thing;
    ReadError error;
  };
  const std::vector<Case> cases = {
      {"a folder", Thing::Folder, ReadError::NotRegular},
      {"a FIFO (no writer: a plain read would block)", Thing::Fifo, ReadError::NotRegular},
      {"a link to /dev/zero (endless)", Thing::LinkToZero, ReadError::NotRegular},
      {"a file whose reads fail", Thing::LinkToMem, ReadError::Failed},
      {"a file one byte past the cap", Thing::Oversized, ReadError::TooLarge},
      {"a file exactly at the cap", Thing::CapSized, ReadError::None},
  };
  for (const auto& c : cases) {
    // A fresh runtime for each case gives make() a folder without an earlier "stats.txt".
    TestRuntime t;
    make(t.documents() / "stats.txt", c.thing);
    const ReadResult got = t.files().readFile("stats.txt");
    EXPECT_EQ(got.error, c.error) << c.what << ": " << got.detail;
    // Four views of one result must agree. With ReadError::None there are bytes, no detail text
    // and unreadable() is false; for each of the other errors in the table all of that is
    // reversed, and read() gives nothing.
    EXPECT_EQ(got.bytes.has_value(), c.error == ReadError::None) << c.what;
    EXPECT_EQ(got.unreadable(), c.error != ReadError::None) << c.what;
    EXPECT_EQ(got.detail.empty(), c.error == ReadError::None) << c.what;
    EXPECT_EQ(t.files().read("stats.txt").has_value(), c.error == ReadError::None) << c.what;
  }
  TestRuntime t;
  EXPECT_EQ(t.files().readFile("missing.txt").error, ReadError::Missing);
  // Missing is an error but does not count as unreadable, so a caller can tell a file that was
  // never saved from one that exists and cannot be used.
  EXPECT_FALSE(t.files().readFile("missing.txt").unreadable());
  EXPECT_EQ(t.files().readFile("../x").error, ReadError::Refused);
  // Shipped data has a larger cap.
  make(t.documents() / "big.txt", Thing::Oversized);
  // The file of kMaxDocumentBytes + 1 bytes that readFile refuses as a document is accepted
  // through readFilePath.
  EXPECT_EQ(Files::readFilePath(t.documents() / "big.txt").error, ReadError::None);
}

TEST(Files, WritesGoOnlyToRegularFiles) {
  for (const Thing thing : {Thing::Folder, Thing::Fifo, Thing::LinkToZero}) {
    TestRuntime t;
    const fs::path at = t.documents() / "stats.txt";
    make(at, thing);
    // symlink_status looks at the link itself instead of following it to the device, so the
    // comparison below notices if a write swapped the link for a regular file.
    const auto before = fs::symlink_status(at).type();
    // A FIFO without a reader would block an ordinary open for writing for ever.
    EXPECT_FALSE(t.files().writeSynced("stats.txt", "record")) << static_cast<int>(thing);
    EXPECT_FALSE(t.files().write("stats.txt", "record")) << static_cast<int>(thing);
    EXPECT_EQ(fs::symlink_status(at).type(), before) << static_cast<int>(thing);
  }
}

TEST(Files, WritePathReportsEveryFailure) {
  TestRuntime t;
  std::string error;
  // "/dev/full" can be opened but fails writes as a full disk does, while the empty path and the
  // missing folder already fail at opening. Both kinds must end in false with a message.
  for (const char* bad : {"/dev/full", "", "/nonexistent-folder/shot.png"}) {
    // Cleared on each round so that the message of the previous case cannot satisfy the check.
    error.clear();
    EXPECT_FALSE(Files::writePath(bad, std::string(100000, 'p'), error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
  const fs::path good = t.documents() / "shot.png";
  ASSERT_TRUE(Files::writePath(good, "png", error)) << error;
  EXPECT_EQ(Files::readPath(good), "png");
}

TEST(Files, ADocumentsFolderIsTriedBeforeUse) {
  TestRuntime t;
  ASSERT_TRUE(t.files().write("plain.txt", "a file"));
  const fs::path file = t.documents() / "plain.txt";
  struct Case {
    const char* what;
    fs::path folder;
  };
  const std::vector<Case> cases = {
      {"a file", file},        {"a path under a file", file / "docs"},
      {"/proc", "/proc"},      {"/dev/null", "/dev/null"},
      {"no name", fs::path()}, {"a folder in /proc", "/proc/self"},
  };
  for (const auto& c : cases) {
    // The result is a reason, and an empty text means that the folder can be used.
    EXPECT_FALSE(checkDocumentsFolder(c.folder).empty()) << c.what;
  }
  // Trying a file, and a path beneath it, as a folder must leave that file's content alone.
  EXPECT_EQ(*t.files().read("plain.txt"), "a file");

  // Neither "new" nor "deeper" exists yet, so the check has to create both levels.
  const fs::path fresh = t.documents() / "new" / "deeper";
  EXPECT_EQ(checkDocumentsFolder(fresh), "");
  EXPECT_TRUE(fs::is_directory(fresh));
  EXPECT_TRUE(fs::is_empty(fresh)) << "the probe file is removed";

  if (::geteuid() != 0) {  // root writes into read-only folders
    const fs::path readOnly = t.documents() / "readOnly";
    fs::create_directory(readOnly);
    ::chmod(readOnly.c_str(), 0500);
    EXPECT_FALSE(checkDocumentsFolder(readOnly).empty());
    ::chmod(readOnly.c_str(), 0700);
  }
}

TEST(Files, DocumentsAndTemporaryFolderNeverCoincide) {
  struct Saved {
    const char* name;
    // Unset and set to an empty text are different states. The optional keeps them apart, so the
    // restore at the end unsets a variable that was not there before.
    std::optional<std::string> value;
  };
  std::vector<Saved> saved;
  for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
    const char* value = std::getenv(name);
    saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
  }
  struct Case {
    const char* xdg;
    const char* home;
  };
  // A null pointer stands for an unset variable. The cases cover both unset, both empty, and each
  // of the two set alone.
  for (const Case c :
       {Case{nullptr, nullptr}, Case{"", ""}, Case{nullptr, "/home/player"}, Case{"/tmp/xdg", nullptr}}) {
    for (const auto& [name, value] : {std::pair{"XDG_DATA_HOME", c.xdg}, std::pair{"HOME", c.home}}) {
      if (value) {
        ::setenv(name, value, 1);
      } else {
        ::unsetenv(name);
      }
    }
    const fs::path documents = FileDirs::defaultDocuments();
    const fs::path temporary = FileDirs::defaultTemporary();
    EXPECT_NE(documents, temporary) << (c.home ? c.home : "no HOME");
    // With no usable variable there is no home to build on, and even then the chosen folder must
    // not be the system's temporary root.
    EXPECT_NE(documents, fs::temp_directory_path()) << (c.home ? c.home : "no HOME");
    EXPECT_FALSE(documents.empty());
  }
  for (const auto& s : saved) {
    if (s.value) {
      ::setenv(s.name, s.value->c_str(), 1);
    } else {
      ::unsetenv(s.name);
    }
  }
}

TEST(FolderLock, OneHolderAtATime) {
  TestRuntime t;
  std::string error;
  std::optional<FolderLock> first;
  ASSERT_EQ(FolderLock::take(t.documents(), first, error), FolderLock::Outcome::Locked) << error;
  ASSERT_TRUE(first);
  std::optional<FolderLock> second;
  EXPECT_EQ(FolderLock::take(t.documents(), second, error), FolderLock::Outcome::InUse);
  EXPECT_FALSE(second);
  EXPECT_NE(error.find("another instance"), std::string::npos) << error;

  // Another process is refused too, and gets the lock once the holder lets go.
  const auto inChild = [&] {
    const pid_t child = fork();
    // The child sends the outcome back as its exit status. _exit skips the destructors and exit
    // handlers inherited from the parent, so the copied test state is not torn down a second time.
    if (child == 0) {
      std::string why;
      std::optional<FolderLock> lock;
      _exit(static_cast<int>(FolderLock::take(t.documents(), lock, why)));
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit status, so -1 is returned in its place.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(inChild(), static_cast<int>(FolderLock::Outcome::InUse));
  first.reset();
  // The child exits without destroying its FolderLock, yet the parent can take the lock on the
  // next line, so the end of the process is enough to release it.
  EXPECT_EQ(inChild(), static_cast<int>(FolderLock::Outcome::Locked));
  EXPECT_EQ(FolderLock::take(t.documents(), second, error), FolderLock::Outcome::Locked);

  std::optional<FolderLock> none;
  // A folder that does not exist gives Failed, not InUse, so a caller does not mistake a bad path
  // for a second running instance.
  EXPECT_EQ(FolderLock::take(t.documents() / "missing", none, error), FolderLock::Outcome::Failed);
  EXPECT_FALSE(error.empty());
}

TEST(Files, ResourceSubpathsStayInsideTheRoots) {
  TestRuntime t;
  EXPECT_FALSE(t.files().resourcePath("../CMakeLists.txt"));
  EXPECT_FALSE(t.files().resourcePath("/etc/passwd"));
}

TEST(Digest, KnownVectors) {
  EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5Hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
  EXPECT_EQ(sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // hmacSha1 and sha1 return raw bytes, so this one needs toHex before the comparison. The 20
  // bytes checked below correspond to 40 hex digits.
  EXPECT_EQ(toHex(hmacSha1("key", "The quick brown fox jumps over the lazy dog")),
            "de7c9b85b8b78aa6bc8a7a36f70a90701c9db4d9");
  EXPECT_EQ(sha1("abc").size(), 20u);
}

TEST(Digest, SecureRandomBytes) {
  const auto a = secureRandomBytes(32);
  const auto b = secureRandomBytes(32);
  EXPECT_EQ(a.size(), 32u);
  // Two honest draws of 32 bytes are equal with a chance of 1 in 2^256, so this does not fail by
  // accident.
  EXPECT_NE(a, b);
  EXPECT_TRUE(secureRandomBytes(0).empty());
}

}  // namespace
}  // namespace zarnick::platform
