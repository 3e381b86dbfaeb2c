#include "platform/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/digest.hpp"
#include "support/testRuntime.hpp"

namespace zarnick::platform {
namespace {

using testkit::TestRuntime;

TEST(Files, PlainNamesOnly) {
  for (const char* bad :
       {"", ".", "..", "../settings.txt", "a/b.txt", "/etc/passwd", "a\\b", "x..y", "..txt"}) {
    EXPECT_FALSE(Files::checkPlainName(bad).empty()) << bad;
  }
  for (const char* good : {"settings.txt", "iap.txt", "pool_easy_4.txt", ".hidden", "a.b.c"}) {
    EXPECT_TRUE(Files::checkPlainName(good).empty()) << good;
  }
  TestRuntime t;
  EXPECT_FALSE(t.files().write("../escape.txt", "x"));
  EXPECT_FALSE(t.files().read("../escape.txt"));
  EXPECT_TRUE(t.log().contains("refused"));
}

TEST(Files, WriteReadRenameRemove) {
  TestRuntime t;
  auto& f = t.files();
  EXPECT_FALSE(f.read("a.txt"));
  ASSERT_TRUE(f.write("a.txt", std::string("one\0two", 7)));
  EXPECT_EQ(*f.read("a.txt"), std::string("one\0two", 7));
  ASSERT_TRUE(f.writeAtomic("a.txt", "replaced"));
  EXPECT_EQ(*f.read("a.txt"), "replaced");
  EXPECT_FALSE(f.exists("a.txt.tmp")) << "the twin file is gone after the replace";
  ASSERT_TRUE(f.rename("a.txt", "b.txt"));
  EXPECT_FALSE(f.exists("a.txt"));
  EXPECT_TRUE(f.exists("b.txt"));
  EXPECT_TRUE(f.remove("b.txt"));
  EXPECT_FALSE(f.remove("b.txt"));
  EXPECT_TRUE(f.write("t.txt", "temp", Dir::Temporary));
  EXPECT_FALSE(f.exists("t.txt")) << "temporary files are not documents";
  EXPECT_FALSE(f.write("x.txt", "x", Dir::Resources)) << "resources are read only";
}

TEST(Files, AtomicReplaceFailsCleanlyAndKeepsTheOldContent) {
  TestRuntime t;
  ASSERT_TRUE(t.files().write("keep.txt", "old"));
  ::chmod(t.documents().c_str(), 0500);
  const bool written = t.files().writeAtomic("keep.txt", "new");
  ::chmod(t.documents().c_str(), 0700);
  if (::geteuid() != 0) {  // root ignores the permission bits
    EXPECT_FALSE(written);
  }
  EXPECT_EQ(*t.files().read("keep.txt"), written ? "new" : "old");
}

TEST(Files, DocumentsDefaultToTheXdgDataFolder) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  const std::string old = saved ? saved : "";
  ::setenv("XDG_DATA_HOME", "/tmp/xdg-test", 1);
  EXPECT_EQ(FileDirs::defaultDocuments(), std::filesystem::path("/tmp/xdg-test/zarnick"));
  ::setenv("XDG_DATA_HOME", "", 1);
  ::setenv("HOME", "/home/player", 1);
  EXPECT_EQ(FileDirs::defaultDocuments(), std::filesystem::path("/home/player/.local/share/zarnick"));
  if (saved) {
    ::setenv("XDG_DATA_HOME", old.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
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
  EXPECT_EQ(toHex(hmacSha1("key", "The quick brown fox jumps over the lazy dog")),
            "de7c9b85b8b78aa6bc8a7a36f70a90701c9db4d9");
  EXPECT_EQ(sha1("abc").size(), 20u);
}

TEST(Digest, SecureRandomBytes) {
  const auto a = secureRandomBytes(32);
  const auto b = secureRandomBytes(32);
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
  EXPECT_TRUE(secureRandomBytes(0).empty());
}

}  // namespace
}  // namespace zarnick::platform
