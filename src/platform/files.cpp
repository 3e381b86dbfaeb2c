/*
 * Maps plain file names to paths in the documents, temporary and resource folders and does the
 * reading and writing there, with a folder check and an instance lock beside it. The named
 * operations go through pathFor(), which refuses bad names, and then work on the path it returns.
 * Reads end in readFilePath(), which bounds the size; named writes end in writeRegularPath(), and
 * writeAtomic() builds on a synced write followed by a rename. Failures come back as results or
 * error texts.
 */
#include "platform/files.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zarnick::platform {

namespace fs = std::filesystem;

namespace {

// The user id keeps the folders of different accounts apart in a shared temporary folder: id 1000
// gives "zarnick-temp-1000".
std::string userTag() {
  return std::to_string(::getuid());
}

std::string systemError(int error) {
  return std::strerror(error);
}

}  // namespace

fs::path FileDirs::defaultDocuments() {
  // An empty variable counts as unset. With XDG_DATA_HOME=/data the result is /data/zarnick;
  // otherwise HOME is tried, then the home folder in the user database.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    return fs::path(xdg) / "zarnick";
  }
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* user = ::getpwuid(::getuid());
    home = user ? user->pw_dir : nullptr;
  }
  if (home && *home) {
    return fs::path(home) / ".local" / "share" / "zarnick";
  }
  // No home at all: a folder of its own beside, never inside or equal to, the temporary one.
  std::error_code ec;
  return fs::temp_directory_path(ec) / ("zarnick-documents-" + userTag());
}

fs::path FileDirs::defaultTemporary() {
  std::error_code ec;
  return fs::temp_directory_path(ec) / ("zarnick-temp-" + userTag());
}

Files::Files(FileDirs dirs, const Log& log) : dirs_(std::move(dirs)), log_(log) {
  // The error is dropped, so construction goes on when a folder cannot be made; later writes into
  // it return false instead.
  std::error_code ec;
  if (!dirs_.documents.empty()) {
    fs::create_directories(dirs_.documents, ec);
  }
  if (!dirs_.temporary.empty()) {
    fs::create_directories(dirs_.temporary, ec);
  }
}

// Returns the reason for a refusal, or an empty string for an acceptable name. A name that passes
// has no separator, so joined to a folder it names an entry directly in it.
std::string Files::checkPlainName(std::string_view name) {
  if (name.empty()) {
    return "empty file name";
  }
  if (name == "." || name == "..") {
    return "file name \"" + std::string(name) + "\" is not a plain name";
  }
  for (const char c : name) {
    if (c == '/' || c == '\\') {
      return "file name \"" + std::string(name) + "\" contains a path separator";
    }
    if (c == '\0') {
      return "file name contains a NUL character";
    }
  }
  // Two dots in a row are refused anywhere, so "a..b" fails here too, though it would not leave
  // the folder.
  if (name.find("..") != std::string_view::npos) {
    return "file name \"" + std::string(name) + "\" contains \"..\"";
  }
  return {};
}

std::optional<fs::path> Files::pathFor(std::string_view name, Dir dir) const {
  if (const auto why = checkPlainName(name); !why.empty()) {
    log_.write("FILES: refused: " + why);
    return std::nullopt;
  }
  switch (dir) {
    case Dir::Documents:
      return dirs_.documents / fs::path(name);
    case Dir::Temporary:
      return dirs_.temporary / fs::path(name);
    case Dir::Resources:
      // Roots are searched in order and the first one holding the name wins. When none does, the
      // path under the first root is returned, so a read then reports a missing file rather than a
      // refused name.
      for (const auto& root : dirs_.resources) {
        std::error_code ec;
        if (fs::exists(root / fs::path(name), ec)) {
          return root / fs::path(name);
        }
      }
      if (dirs_.resources.empty()) {
        return std::nullopt;
      }
      return dirs_.resources.front() / fs::path(name);
  }
  return std::nullopt;
}

// Unlike pathFor(), this accepts subfolders and has no fallback: a file found under no root gives
// null. Whole steps are compared, so "a/../b" is refused while "a..b/c" passes.
std::optional<fs::path> Files::resourcePath(std::string_view relative) const {
  const fs::path rel(relative);
  bool ok = !relative.empty() && rel.is_relative();
  for (const auto& step : rel) {
    ok = ok && step != "..";
  }
  if (!ok) {
    log_.write("FILES: refused resource path \"" + std::string(relative) + "\"");
    return std::nullopt;
  }
  for (const auto& root : dirs_.resources) {
    std::error_code ec;
    if (fs::exists(root / rel, ec)) {
      return root / rel;
    }
  }
  return std::nullopt;
}

namespace {

// Closes a descriptor when it goes out of scope.
struct Descriptor {
  int fd;
  explicit Descriptor(int f) : fd(f) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
};

ReadResult failure(ReadError error, std::string detail) {
  return {std::nullopt, error, std::move(detail)};
}

}  // namespace

ReadResult Files::readFilePath(const fs::path& path, std::size_t maxBytes) {
  // Non-blocking, so that opening a FIFO returns at once; the type check below refuses it.
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.fd < 0) {
    // ENOTDIR means that a step of the path is a file, so nothing can exist below it: missing, not
    // failed.
    if (errno == ENOENT || errno == ENOTDIR) {
      return failure(ReadError::Missing, "no such file");
    }
    return failure(ReadError::Failed, systemError(errno));
  }
  struct stat info {};
  // The open descriptor is examined, not the path, so the checks apply to the very file that is
  // read even if the path is replaced meanwhile.
  if (::fstat(file.fd, &info) != 0) {
    return failure(ReadError::Failed, systemError(errno));
  }
  if (!S_ISREG(info.st_mode)) {
    return failure(ReadError::NotRegular,
                   S_ISDIR(info.st_mode) ? "a folder, not a file" : "not a regular file");
  }
  if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
    return failure(ReadError::TooLarge, std::to_string(info.st_size) + " bytes, more than the " +
                                            std::to_string(maxBytes) + " allowed");
  }
  std::string bytes;
  char buffer[16384];
  // With maxBytes 20000, a first chunk of 16384 is kept and a second of 4000 would make 20384, so
  // the read stops as too large. Exactly maxBytes is still accepted.
  for (;;) {
    const auto n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return failure(ReadError::Failed, systemError(errno));
    }
    if (n == 0) {
      break;
    }
    // The size is checked again as bytes arrive: a file may grow, and some report no size at all.
    if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
      return failure(ReadError::TooLarge, "more than the " + std::to_string(maxBytes) + " bytes allowed");
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return {std::move(bytes), ReadError::None, {}};
}

ReadResult Files::readFile(std::string_view name, Dir dir) const {
  const auto path = pathFor(name, dir);
  if (!path) {
    return failure(ReadError::Refused, checkPlainName(name));
  }
  return readFilePath(*path, maxReadBytes(dir));
}

std::optional<std::string> Files::read(std::string_view name, Dir dir) const {
  return readFile(name, dir).bytes;
}

namespace {

// One write may take only part of the bytes: if 4096 of 10000 are taken, the next round offers the
// remaining 5904. On failure errno is left as the write set it, for callers that report it.
bool writeAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A rename changes the folder, not the file, so the folder needs its own fsync for the new name to
// survive a power loss. This is best effort: failures are not reported.
void syncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

bool writeRegularPath(const fs::path& path, std::string_view bytes, bool sync,
                      Access access = Access::Shared) {
  // No link is followed and nothing but a regular file is written: a FIFO would block the game and a
  // device would swallow the record.
  const Descriptor file(::open(path.c_str(),
                               O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
                               access == Access::OwnerOnly ? 0600 : 0644));
  if (file.fd < 0) {
    return false;
  }
  struct stat info {};
  if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    return false;
  }
  // The mode given to open counts only when the file is created. An existing file with 0644 has
  // 0644 & 0077 = 0044, so it is narrowed to 0600 here, before any byte is written.
  if (access == Access::OwnerOnly && (info.st_mode & 0077) != 0 && ::fchmod(file.fd, 0600) != 0) {
    return false;
  }
  return writeAll(file.fd, bytes) && (!sync || ::fsync(file.fd) == 0);
}

}  // namespace

// Overwrites in place without syncing, so a write that fails midway leaves a partial file. Use
// writeAtomic() where the old content must survive that.
bool Files::write(std::string_view name, std::string_view bytes, Dir dir) const {
  if (dir == Dir::Resources) {
    log_.write("FILES: the resource folder is read only");
    return false;
  }
  const auto path = pathFor(name, dir);
  return path && writeRegularPath(*path, bytes, false);
}

// Takes a full path instead of a name in a known folder, so neither the plain-name check nor the
// regular-file check applies. On failure the reason is put in error.
bool Files::writePath(const fs::path& path, std::string_view bytes, std::string& error) {
  if (path.empty()) {
    error = "no file name";
    return false;
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) {
    error = systemError(errno);
    return false;
  }
  bool ok = writeAll(fd, bytes);
  if (!ok) {
    error = systemError(errno);
  }
  // Closing may report a write error that was delayed until now, so its result counts. The close
  // runs in either case, but an earlier error keeps its text.
  if (::close(fd) != 0 && ok) {
    error = systemError(errno);
    ok = false;
  }
  return ok;
}

bool Files::writeSynced(std::string_view name, std::string_view bytes, Dir dir, Access access) const {
  if (dir == Dir::Resources) {
    log_.write("FILES: the resource folder is read only");
    return false;
  }
  const auto path = pathFor(name, dir);
  return path && writeRegularPath(*path, bytes, true, access);
}

// The new content is completed and synced under a second name, "save.json.tmp" for "save.json",
// and then renamed over the old file. A reader finds either the old content or the new, never a
// mixture. The sync has to come before the rename, or a crash could leave the final name on
// unfinished data.
bool Files::writeAtomic(std::string_view name, std::string_view bytes, Dir dir) const {
  const std::string twin = std::string(name) + ".tmp";
  if (!writeSynced(twin, bytes, dir)) {
    remove(twin, dir);
    return false;
  }
  if (!rename(twin, name, dir)) {
    remove(twin, dir);
    return false;
  }
  return true;
}

bool Files::remove(std::string_view name, Dir dir) const {
  if (dir == Dir::Resources) {
    return false;
  }
  const auto path = pathFor(name, dir);
  std::error_code ec;
  // False also when there was nothing to remove.
  return path && fs::remove(*path, ec);
}

bool Files::rename(std::string_view from, std::string_view to, Dir dir) const {
  if (dir == Dir::Resources) {
    return false;
  }
  const auto a = pathFor(from, dir);
  const auto b = pathFor(to, dir);
  if (!a || !b) {
    return false;
  }
  std::error_code ec;
  // An existing target file is replaced in one step, which writeAtomic() relies on.
  fs::rename(*a, *b, ec);
  if (ec) {
    return false;
  }
  syncFolder(b->parent_path());
  return true;
}

bool Files::exists(std::string_view name, Dir dir) const {
  const auto path = pathFor(name, dir);
  std::error_code ec;
  return path && fs::is_regular_file(*path, ec);
}

// Not the opposite of exists(): a folder, a dangling link, a refused name or a failed lookup makes
// both return false. The link itself is looked at, not its target.
bool Files::missing(std::string_view name, Dir dir) const {
  const auto path = pathFor(name, dir);
  std::error_code ec;
  return path && fs::symlink_status(*path, ec).type() == fs::file_type::not_found;
}

// Finds out by trying: makes the folder, then creates, syncs, reads back and removes a small file.
// Returns the reason for the first failure, or an empty string when the folder can be used.
std::string checkDocumentsFolder(const fs::path& folder) {
  if (folder.empty()) {
    return "no folder was named";
  }
  std::error_code ec;
  if (fs::exists(folder, ec) && !fs::is_directory(folder, ec)) {
    return "it is not a folder";
  }
  fs::create_directories(folder, ec);
  if (ec == std::errc::not_a_directory) {
    return "a file stands in its path";
  }
  if (ec) {
    return "it cannot be made (" + ec.message() + ")";
  }
  if (!fs::is_directory(folder, ec)) {
    return "it is not a folder";
  }
  // The process id keeps the probes of two running instances apart, and O_EXCL below makes
  // creation fail rather than overwrite a file already there.
  const fs::path probe = folder / (".zarnick-probe-" + std::to_string(::getpid()));
  const std::string expected = "zarnick can write here\n";
  {
    const Descriptor file(::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (file.fd < 0) {
      return "a file cannot be created there (" + systemError(errno) + ")";
    }
    if (!writeAll(file.fd, expected) || ::fsync(file.fd) != 0) {
      // The text is taken before unlink, which may change errno.
      const std::string why = systemError(errno);
      ::unlink(probe.c_str());
      return "a file cannot be written there (" + why + ")";
    }
  }
  // The descriptor was closed at the end of the block above. The limit is the exact length
  // written, so a longer file yields no bytes and fails the comparison below.
  const ReadResult back = Files::readFilePath(probe, expected.size());
  if (::unlink(probe.c_str()) != 0) {
    return "a file cannot be removed there (" + systemError(errno) + ")";
  }
  if (back.bytes != expected) {
    return "a file written there does not read back";
  }
  return {};
}

FolderLock::Outcome FolderLock::take(const fs::path& folder, std::optional<FolderLock>& lock,
                                     std::string& error) {
  // Released first, because flock ties a lock to one opening of the file: a lock still held here
  // on the same folder would make the new attempt report it as in use. After a failure the caller
  // therefore holds no lock.
  lock.reset();
  const int fd = ::open((folder / kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    error = "its lock file cannot be opened (" + systemError(errno) + ")";
    return Outcome::Failed;
  }
  // LOCK_NB returns at once instead of waiting for the holder; only an interruption by a signal is
  // retried.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) {
      continue;
    }
    // Saved because close may overwrite errno before the cause is examined.
    const int why = errno;
    ::close(fd);
    if (why == EWOULDBLOCK) {
      error = "another instance of the game is using it";
      return Outcome::InUse;
    }
    error = "it cannot be locked (" + systemError(why) + ")";
    return Outcome::Failed;
  }
  lock.emplace(FolderLock(fd));
  return Outcome::Locked;
}

// The lock held so far is released before the other is taken over. Setting the source to -1 leaves
// one owner, so its destructor does not close the descriptor and drop the lock.
FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) {
    ::close(fd_);  // closing the last descriptor releases the lock
  }
}

}  // namespace zarnick::platform
