// Texture atlases: a frame table (NAME.json) with sheets at 1x, 2x and 4x. Frame rectangles are in
// 1x units, and in the sheet of scale s a frame's pixels are exactly its rectangle times s, so one
// table serves every sheet. Images keep the frame's 1x size whatever sheet is drawn.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log.hpp"
#include "platform/record.hpp"

namespace zarnick::platform {

struct AtlasFrame {
  int index = 0;  // from 1, as the frame table numbers them
  std::string name;
  double x = 0, y = 0, width = 0, height = 0;  // 1x units
};

struct AtlasSheet {
  int scale = 1;  // 1, 2 or 4
  std::filesystem::path file;
  int width = 0, height = 0;  // pixels of the sheet image
};

class Atlas {
 public:
  // Reads the frame table; nothing (with a log line) when it is missing or malformed.
  static std::shared_ptr<const Atlas> load(const std::filesystem::path& json, const Log& log);
  // Looks for NAME.json in the resource roots, in order.
  static std::shared_ptr<const Atlas> find(const std::vector<std::filesystem::path>& roots,
                                           std::string_view name, const Log& log);
  // From a decoded frame table; sheet files are relative to `folder`. Nothing for a malformed table.
  static std::shared_ptr<const Atlas> fromRecord(const Record& table, const std::filesystem::path& folder);

  [[nodiscard]] const std::string& name() const { return name_; }
  [[nodiscard]] int frameCount() const { return static_cast<int>(frames_.size()); }
  // Frame by number (from 1); null outside 1..frameCount().
  [[nodiscard]] const AtlasFrame* frame(int index) const;
  [[nodiscard]] const AtlasFrame* frame(std::string_view name) const;
  [[nodiscard]] std::optional<int> frameIndex(std::string_view name) const;
  [[nodiscard]] const std::vector<AtlasFrame>& frames() const { return frames_; }

  // The sheet drawn at a content scale: "@4x" from 3, "@2x" from 1.5, else 1x; the nearest smaller
  // sheet when the chosen one is not listed. Null when the table lists no sheet at all.
  [[nodiscard]] const AtlasSheet* sheetFor(double contentScale) const;
  [[nodiscard]] const std::vector<AtlasSheet>& sheets() const { return sheets_; }

 private:
  std::string name_;
  std::vector<AtlasFrame> frames_;  // by index - 1
  std::map<std::string, int, std::less<>> byName_;
  std::vector<AtlasSheet> sheets_;  // ascending scale
};

}  // namespace zarnick::platform
