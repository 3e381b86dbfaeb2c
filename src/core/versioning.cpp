/*
 * Compares the version saved by the previous launch with the running one to set the launch flags,
 * then saves the running one for the next launch.
 */
#include "core/versioning.hpp"

#include <algorithm>

#include "core/storage.hpp"

namespace zarnick::core {

namespace {
constexpr const char* kFile = "version.txt";
}

void Versioning::initialize(VersioningParams params) {
  const Record saved = storage_.load({.filename = kFile}).value;
  const Record& lastRun = record::get(saved, "lastRunVersion");
  last_.reset();
  if (lastRun.is_string()) {
    last_ = lastRun.get<std::string>();
  }
  isNew_ = !last_;
  isUpdate_ = last_ && *last_ != params.version;
  // Moves params.version away, so the flags above must be worked out first.
  current_ = std::move(params.version);
  history_ = std::move(params.versionHistory);
  storage_.save({.filename = kFile, .data = Record{{"lastRunVersion", current_}}});
}

std::optional<int> Versioning::compareVersions(const std::string& a, const std::string& b) const {
  const auto ia = std::find(history_.begin(), history_.end(), a);
  const auto ib = std::find(history_.begin(), history_.end(), b);
  if (ia == history_.end() || ib == history_.end()) {
    return std::nullopt;
  }
  // Iterators into one vector compare by position, so the earlier place in the history gives -1.
  return ia < ib ? -1 : ia > ib ? 1 : 0;
}

}  // namespace zarnick::core
