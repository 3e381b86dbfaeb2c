// The documents folder of a running game: which folder the command line names, and the check and
// lock taken before any service reads or writes a saved file there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/options.hpp"
#include "platform/files.hpp"

namespace zarnick::app {

// --documents when given, else the default folder.
[[nodiscard]] std::filesystem::path documentsFolderFor(const Options& options);

struct DocumentsFolder {
  std::optional<platform::FolderLock> lock;  // held for as long as the game runs
  std::string error;                         // one line for the player when the folder cannot be used
  bool inUse = false;                        // another instance holds the lock
};

// Makes the folder, takes its lock and tries a probe file. A folder that cannot hold saved files,
// the game's temporary folder, or one that another instance uses gives no lock and the reason.
[[nodiscard]] DocumentsFolder openDocumentsFolder(const std::filesystem::path& folder,
                                                  const std::filesystem::path& temporary);

}  // namespace zarnick::app
