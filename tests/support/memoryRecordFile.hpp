// A RecordFile kept in memory, for tests of what a lower layer saves: a load gives what was saved
// last, and saves can be made to fail (a full disk).
#pragma once

#include <optional>

#include "platform/recordFile.hpp"

namespace zarnick::testkit {

struct MemoryRecordFile {
  std::optional<Record> saved;
  bool failSaves = false;
  int saves = 0;

  // The file; this object must outlive it.
  platform::RecordFile file() {
    return {.load = [this] { return saved; },
            .save =
                [this](const Record& data) {
                  if (failSaves)
                    return false;
                  ++saves;
                  saved = data;
                  return true;
                }};
  }
};

}  // namespace zarnick::testkit
