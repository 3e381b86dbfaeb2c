/*
 * Turns a JSON frame table into an immutable Atlas shared by its users. find locates the file in
 * the resource roots, load reads and parses it, and fromRecord checks it and builds the frames,
 * the name index and the sheet list. Both lists are sorted there, and the lookups depend on that
 * order. A faulty frame rejects the whole table, while an unusable sheet entry is merely skipped.
 */
#include "platform/atlas.hpp"

#include <algorithm>

#include "platform/files.hpp"

namespace zarnick::platform {

namespace fs = std::filesystem;

std::shared_ptr<const Atlas> Atlas::fromRecord(const Record& table, const fs::path& folder) {
  if (!table.is_object() || !table.contains("frames") || !table["frames"].is_array()) {
    return nullptr;
  }
  auto atlas = std::make_shared<Atlas>();
  atlas->name_ = record::text(table, "name");
  for (const auto& f : table["frames"]) {
    if (!f.is_object() || !f.contains("index") || !f["index"].is_number_integer()) {
      return nullptr;
    }
    AtlasFrame frame{f["index"].get<int>(),  record::text(f, "name"),    record::number(f, "x"),
                     record::number(f, "y"), record::number(f, "width"), record::number(f, "height")};
    if (frame.width < 0 || frame.height < 0) {
      return nullptr;
    }
    atlas->frames_.push_back(std::move(frame));
  }
  // The table may list its frames in any order; sorting lets the loop below compare each number
  // with its position.
  std::sort(atlas->frames_.begin(), atlas->frames_.end(),
            [](const AtlasFrame& a, const AtlasFrame& b) { return a.index < b.index; });
  // Frame numbers are positions in the table: 1, 2, 3... with no gap, so lookups index directly.
  for (std::size_t i = 0; i < atlas->frames_.size(); ++i) {
    // Gaps and duplicates both fail here: numbers 1, 3 stop at i = 1, where 2 is expected, and 1,
    // 1 stop at the same place.
    if (atlas->frames_[i].index != static_cast<int>(i) + 1) {
      return nullptr;
    }
    if (!atlas->frames_[i].name.empty()) {
      // emplace keeps the first entry, so when two frames share a name the lower number wins.
      atlas->byName_.emplace(atlas->frames_[i].name, atlas->frames_[i].index);
    }
  }
  if (const auto& sheets = record::get(table, "sheets"); sheets.is_object()) {
    for (const auto& [key, sheet] : sheets.items()) {
      // Keys other than "1", "2" and "4" become 0 and are skipped below.
      const int scale = key == "1" ? 1 : key == "2" ? 2 : key == "4" ? 4 : 0;
      const std::string file = record::text(sheet, "file");
      // A sheet file is a plain name beside the table; anything else could reach outside it.
      if (scale == 0 || file.empty() || !Files::checkPlainName(file).empty()) {
        continue;
      }
      atlas->sheets_.push_back(AtlasSheet{scale, folder / file,
                                          static_cast<int>(record::number(sheet, "width")),
                                          static_cast<int>(record::number(sheet, "height"))});
    }
  }
  // sheetFor walks this list and relies on the scales ascending.
  std::sort(atlas->sheets_.begin(), atlas->sheets_.end(),
            [](const AtlasSheet& a, const AtlasSheet& b) { return a.scale < b.scale; });
  return atlas;
}

std::shared_ptr<const Atlas> Atlas::load(const fs::path& json, const Log& log) {
  const auto text = Files::readPath(json);
  if (!text) {
    log.write("ERROR: atlas table not found: " + json.string());
    return nullptr;
  }
  // With exceptions turned off, bad JSON yields a value that is not an object, which fromRecord
  // turns into null.
  const Record table = Record::parse(*text, nullptr, false);
  auto atlas = fromRecord(table, json.parent_path());
  if (!atlas) {
    log.write("ERROR: atlas table malformed: " + json.string());
  }
  return atlas;
}

std::shared_ptr<const Atlas> Atlas::find(const std::vector<fs::path>& roots, std::string_view name,
                                         const Log& log) {
  for (const auto& root : roots) {
    std::error_code ec;
    const auto path = root / (std::string(name) + ".json");
    if (fs::is_regular_file(path, ec)) {
      // The first root that has the file decides: if its table is malformed the result is null and
      // later roots are not tried.
      return load(path, log);
    }
  }
  return nullptr;
}

const AtlasFrame* Atlas::frame(int index) const {
  if (index < 1 || index > frameCount()) {
    return nullptr;
  }
  return &frames_[static_cast<std::size_t>(index) - 1];
}

const AtlasFrame* Atlas::frame(std::string_view name) const {
  const auto index = frameIndex(name);
  return index ? frame(*index) : nullptr;
}

std::optional<int> Atlas::frameIndex(std::string_view name) const {
  const auto it = byName_.find(name);
  if (it == byName_.end()) {
    return std::nullopt;
  }
  return it->second;
}

const AtlasSheet* Atlas::sheetFor(double contentScale) const {
  const int wanted = contentScale >= 3 ? 4 : contentScale >= 1.5 ? 2 : 1;
  const AtlasSheet* best = nullptr;
  for (const auto& sheet : sheets_) {
    // The last sheet not above the wanted scale wins. With sheets 1 and 4 at content scale 2,
    // wanted is 2, so 1x is taken and 4x passed over. If only 4x is listed, the !best test still
    // picks it.
    if (sheet.scale <= wanted || !best) {
      best = &sheet;
    }
  }
  return best;
}

}  // namespace zarnick::platform
