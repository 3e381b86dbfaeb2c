// Files of the game: the documents folder (saved records), the resource roots (shipped data, read
// only) and a temporary folder. Game code names files by plain name only; a name with a separator,
// "..", or a NUL is refused with a clear error, so outside text can never steer a path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log.hpp"

namespace zarnick::platform {

enum class Dir { Documents, Resources, Temporary };

// Who may read a written file: everyone (0644), or its owner alone (0600: credentials).
enum class Access { Shared, OwnerOnly };

struct FileDirs {
  std::filesystem::path documents;
  std::vector<std::filesystem::path> resources;  // searched in order
  std::filesystem::path temporary;

  // The XDG data folder ($XDG_DATA_HOME/zarnick, else ~/.local/share/zarnick, the home folder taken
  // from the user database when HOME is unset). Never the temporary folder.
  static std::filesystem::path defaultDocuments();
  // The user's own scratch folder under the system's temporary folder.
  static std::filesystem::path defaultTemporary();
};

// Why a read gave no bytes. A missing file is the ordinary case; the others are faults worth a log
// line, and a file that could not be read must not be written over.
enum class ReadError {
  None,
  Missing,     // no such file
  Refused,     // the name is not a plain name
  NotRegular,  // a folder, FIFO, device or socket stands there
  TooLarge,    // past the size cap of its folder
  Failed,      // the system refused to open or read it (EIO, EACCES, ...)
};

struct ReadResult {
  std::optional<std::string> bytes;  // only when error is None
  ReadError error = ReadError::None;
  std::string detail;  // what went wrong, for the log

  // True when something stands at the name that could not be read: not missing, not refused.
  [[nodiscard]] bool unreadable() const {
    return error == ReadError::NotRegular || error == ReadError::TooLarge || error == ReadError::Failed;
  }
};

// Size caps: saved records are small; shipped data may be larger.
inline constexpr std::size_t kMaxDocumentBytes = std::size_t{4} << 20;
inline constexpr std::size_t kMaxResourceBytes = std::size_t{64} << 20;
// The cap readFile applies in a folder.
[[nodiscard]] constexpr std::size_t maxReadBytes(Dir dir) {
  return dir == Dir::Documents ? kMaxDocumentBytes : kMaxResourceBytes;
}

class Files {
 public:
  Files(FileDirs dirs, const Log& log);

  // Empty when `name` is a plain file name, else the reason it is refused.
  [[nodiscard]] static std::string checkPlainName(std::string_view name);

  // The full path of a plain name in a folder (the first resource root holding it, else the first
  // root); nothing, with a log line, for a refused name.
  [[nodiscard]] std::optional<std::filesystem::path> pathFor(std::string_view name, Dir dir) const;
  // A path inside the resource roots for engine assets kept in sub-folders ("sounds/tap.wav"):
  // relative, no ".." step.
  [[nodiscard]] std::optional<std::filesystem::path> resourcePath(std::string_view relative) const;

  // Reads a whole regular file of at most the folder's size cap; never throws and never blocks on a
  // FIFO or reads a device.
  [[nodiscard]] ReadResult readFile(std::string_view name, Dir dir = Dir::Documents) const;
  // readFile's bytes alone.
  [[nodiscard]] std::optional<std::string> read(std::string_view name, Dir dir = Dir::Documents) const;
  // Writes the whole file. Only a regular file (or none) is written: a folder, FIFO or device at the
  // name, or a symbolic link, makes the write fail.
  bool write(std::string_view name, std::string_view bytes, Dir dir = Dir::Documents) const;
  // write, and flushed to disk before returning. An owner-only file gets mode 0600 even when it was
  // there before with another mode.
  bool writeSynced(std::string_view name, std::string_view bytes, Dir dir = Dir::Documents,
                   Access access = Access::Shared) const;
  // writeSynced to a twin file, then rename() over the target: a crash leaves either the old content
  // or the new one.
  bool writeAtomic(std::string_view name, std::string_view bytes, Dir dir = Dir::Documents) const;
  bool remove(std::string_view name, Dir dir = Dir::Documents) const;
  // Replaces `to` in one step and flushes the folder, so the new name survives a power cut.
  bool rename(std::string_view from, std::string_view to, Dir dir = Dir::Documents) const;
  [[nodiscard]] bool exists(std::string_view name, Dir dir = Dir::Documents) const;
  // True when nothing at all stands at the name (not even a folder or a broken link).
  [[nodiscard]] bool missing(std::string_view name, Dir dir = Dir::Documents) const;

  [[nodiscard]] const FileDirs& dirs() const { return dirs_; }

  // readFile for a full path, with the given size cap.
  static ReadResult readFilePath(const std::filesystem::path& path, std::size_t maxBytes = kMaxResourceBytes);
  // readFilePath's bytes alone.
  static std::optional<std::string> readPath(const std::filesystem::path& path) {
    return readFilePath(path).bytes;
  }
  // Writes bytes to a path, checking every write and the close: a full disk or a missing folder
  // fails, with the reason in `error`. For files outside the game's folders (screenshots).
  static bool writePath(const std::filesystem::path& path, std::string_view bytes, std::string& error);

 private:
  FileDirs dirs_;
  const Log& log_;
};

// The documents folder is made and tried before the game uses it: empty when a probe file can be
// created, written, read back and removed there, else one line saying why it cannot be used.
[[nodiscard]] std::string checkDocumentsFolder(const std::filesystem::path& folder);

// An exclusive lock on a documents folder (flock on its lock file), held while the object lives, so
// that two instances of the game never write the same saved files.
class FolderLock {
 public:
  static constexpr const char* kLockName = "zarnick.lock";
  enum class Outcome { Locked, InUse, Failed };

  // Locked with a lock; InUse when another holder has it; Failed with the reason in `error`.
  static Outcome take(const std::filesystem::path& folder, std::optional<FolderLock>& lock,
                      std::string& error);

  FolderLock(FolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

 private:
  explicit FolderLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace zarnick::platform
