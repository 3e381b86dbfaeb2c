/*
 * Picks the documents folder and turns the attempt to claim it into either a held lock or one line
 * for the player. Opening first rejects an unsuitable folder, then takes the lock, so a rejected
 * folder is never locked.
 */
#include "app/documentsFolder.hpp"

namespace zarnick::app {

namespace fs = std::filesystem;

fs::path documentsFolderFor(const Options& options) {
  return options.documents.empty() ? platform::FileDirs::defaultDocuments() : fs::path(options.documents);
}

namespace {

fs::path normalFolder(const fs::path& folder) {
  // Resolves the part of the path that exists and normalises the rest, so a folder not yet made
  // can be compared too. The error code keeps a failure from throwing.
  std::error_code ec;
  fs::path normal = fs::weakly_canonical(folder, ec).lexically_normal();
  // A trailing slash leaves an empty file name: "/a/b/" becomes "/a/b" and so equals the same
  // folder written without it.
  return normal.has_filename() ? normal : normal.parent_path();
}

// Why the folder cannot keep saved files; empty when it can.
std::string unusable(const fs::path& folder, const fs::path& temporary) {
  if (!folder.empty() && normalFolder(folder) == normalFolder(temporary)) {
    return "it is the game's temporary folder";
  }
  return platform::checkDocumentsFolder(folder);
}

}  // namespace

DocumentsFolder openDocumentsFolder(const fs::path& folder, const fs::path& temporary) {
  DocumentsFolder result;
  const std::string named = "the documents folder \"" + folder.string() + "\"";
  std::string why = unusable(folder, temporary);
  if (why.empty()) {
    // The lock goes straight into the result, so it is held for as long as the caller keeps that
    // object. A refusal puts its reason in why, which both messages below use.
    switch (platform::FolderLock::take(folder, result.lock, why)) {
      case platform::FolderLock::Outcome::Locked:
        return result;
      case platform::FolderLock::Outcome::InUse:
        result.inUse = true;
        result.error = named + " is in use: " + why;
        return result;
      case platform::FolderLock::Outcome::Failed:
        break;
    }
  }
  result.error = named + " cannot be used: " + why;
  return result;
}

}  // namespace zarnick::app
