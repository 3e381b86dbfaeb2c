// The documents folder at start: a folder that cannot keep saved files, the temporary folder, or one
// another instance holds, stops the game with one line; a good one is locked for the run.
#include "app/documentsFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "app/app.hpp"
#include "support/testRuntime.hpp"

namespace zarnick::app {
namespace {

namespace fs = std::filesystem;

TEST(DocumentsFolder, FoldersThatCannotKeepSavedFilesAreRefusedWithTheReason) {
  testkit::TempDir work;
  const fs::path file = work.path() / "file";
  // The stream is a temporary, closed at the end of this statement, so the file is complete on
  // disk before any case uses it.
  std::ofstream(file) << "a file";
  const fs::path temporary = work.path() / "temporary";
  struct Case {
    fs::path folder;
    const char* reason;
  };
  // Each case fails for a different cause: a plain file, a path that runs through a file, a
  // device, and a folder that exists but takes no new files. The last two name the same temporary
  // folder, once with a trailing dot, so comparing the paths as plain text would miss the second.
  const std::vector<Case> cases = {
      {file, "it is not a folder"},
      {file / "documents", "a file stands in its path"},
      {"/dev/null", "it is not a folder"},
      {"/proc", "a file cannot be created there"},
      {temporary, "it is the game's temporary folder"},
      {temporary / ".", "it is the game's temporary folder"},
  };
  for (const auto& c : cases) {
    const DocumentsFolder got = openDocumentsFolder(c.folder, temporary);
    EXPECT_FALSE(got.lock) << c.folder;
    EXPECT_FALSE(got.inUse) << c.folder;
    // The folder is quoted as the caller spelled it, so the dotted case expects its dot in the
    // message.
    const std::string expected =
        "the documents folder \"" + c.folder.string() + "\" cannot be used: " + c.reason;
    // Only the beginning is compared, which leaves room for further detail after the reason. An
    // error shorter than expected fails the comparison without throwing, as substr stops at the
    // end of the string.
    EXPECT_EQ(got.error.substr(0, expected.size()), expected);
  }
}

TEST(DocumentsFolder, ASecondInstanceIsToldTheFolderIsInUse) {
  testkit::TempDir work;
  const fs::path documents = work.path() / "documents";
  // Kept in a named variable so that its lock is still held when the same folder is opened again
  // below.
  const DocumentsFolder first = openDocumentsFolder(documents, work.path() / "temporary");
  ASSERT_TRUE(first.lock) << first.error;
  EXPECT_EQ(first.error, "");
  const DocumentsFolder second = openDocumentsFolder(documents, work.path() / "temporary");
  EXPECT_FALSE(second.lock);
  // This flag tells a folder that is merely taken from one that is unfit: the refused folders
  // above leave it false, though neither kind yields a lock.
  EXPECT_TRUE(second.inUse);
  EXPECT_EQ(second.error, "the documents folder \"" + documents.string() +
                              "\" is in use: another instance of the game is using it");
}

TEST(DocumentsFolder, TheCommandLineFolderOrTheDefault) {
  Options options;
  // With no folder set in the options, the platform's default is used. Once one is set, it is
  // returned as given.
  EXPECT_EQ(documentsFolderFor(options), platform::FileDirs::defaultDocuments());
  options.documents = "/tmp/elsewhere";
  EXPECT_EQ(documentsFolderFor(options), fs::path("/tmp/elsewhere"));
}

TEST(DocumentsFolder, StorageLogsUnderTheBuildsPrefix) {
  testkit::TempDir documents;
  Options options;
  options.documents = documents.path().string();
  options.server = "http://127.0.0.1:9";
  App app(options, std::make_unique<platform::ManualClock>());
  app.startup().runAll();
  const core::LogPrefix prefix = core::Logger::prefixOf(record::get(app.storage().params(), "logPrefix"));
  EXPECT_EQ(prefix, app.info().logs.storageLog);
  // The prefix is optional: a build that shows its log has one, and a build that does not has
  // none.
  EXPECT_EQ(prefix.has_value(), app.info().showLog);
  EXPECT_NE(app.files().dirs().documents, app.files().dirs().temporary);
}

}  // namespace
}  // namespace zarnick::app
