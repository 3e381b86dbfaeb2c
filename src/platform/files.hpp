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

struct FileDirs {
  std::filesystem::path documents;
  std::vector<std::filesystem::path> resources;  // searched in order
  std::filesystem::path temporary;

  // The XDG data folder ($XDG_DATA_HOME/zarnick, else ~/.local/share/zarnick).
  static std::filesystem::path defaultDocuments();
};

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

  [[nodiscard]] std::optional<std::string> read(std::string_view name, Dir dir = Dir::Documents) const;
  bool write(std::string_view name, std::string_view bytes, Dir dir = Dir::Documents) const;
  // Writes the whole file and flushes it to disk before returning.
  bool writeSynced(std::string_view name, std::string_view bytes, Dir dir = Dir::Documents) const;
  // writeSynced to a twin file, then rename() over the target: a crash leaves either the old content
  // or the new one.
  bool writeAtomic(std::string_view name, std::string_view bytes, Dir dir = Dir::Documents) const;
  bool remove(std::string_view name, Dir dir = Dir::Documents) const;
  // Replaces `to` in one step and flushes the folder, so the new name survives a power cut.
  bool rename(std::string_view from, std::string_view to, Dir dir = Dir::Documents) const;
  [[nodiscard]] bool exists(std::string_view name, Dir dir = Dir::Documents) const;

  [[nodiscard]] const FileDirs& dirs() const { return dirs_; }

  static std::optional<std::string> readPath(const std::filesystem::path& path);

 private:
  FileDirs dirs_;
  const Log& log_;
};

}  // namespace zarnick::platform
