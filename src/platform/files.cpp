#include "platform/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace zarnick::platform {

namespace fs = std::filesystem;

fs::path FileDirs::defaultDocuments() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    return fs::path(xdg) / "zarnick";
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return fs::path(home) / ".local" / "share" / "zarnick";
  }
  return fs::temp_directory_path() / "zarnick";
}

Files::Files(FileDirs dirs, const Log& log) : dirs_(std::move(dirs)), log_(log) {
  std::error_code ec;
  if (!dirs_.documents.empty()) {
    fs::create_directories(dirs_.documents, ec);
  }
  if (!dirs_.temporary.empty()) {
    fs::create_directories(dirs_.temporary, ec);
  }
}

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

std::optional<std::string> Files::readPath(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::string> Files::read(std::string_view name, Dir dir) const {
  const auto path = pathFor(name, dir);
  if (!path) {
    return std::nullopt;
  }
  return readPath(*path);
}

bool Files::write(std::string_view name, std::string_view bytes, Dir dir) const {
  if (dir == Dir::Resources) {
    log_.write("FILES: the resource folder is read only");
    return false;
  }
  const auto path = pathFor(name, dir);
  if (!path) {
    return false;
  }
  std::ofstream out(*path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

namespace {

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

void syncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

bool writeSyncedPath(const fs::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    return false;
  }
  const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
  ::close(fd);
  return written;
}

}  // namespace

bool Files::writeSynced(std::string_view name, std::string_view bytes, Dir dir) const {
  if (dir == Dir::Resources) {
    log_.write("FILES: the resource folder is read only");
    return false;
  }
  const auto path = pathFor(name, dir);
  return path && writeSyncedPath(*path, bytes);
}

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

}  // namespace zarnick::platform
