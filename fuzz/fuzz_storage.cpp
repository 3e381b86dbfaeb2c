// Saved files are outside input (a player can edit or damage them): whatever bytes stand in a file, a
// load returns (never throws), gives nothing with a failure code, and a record it does return saves
// and loads back unchanged. Any input that is itself JSON is also wrapped in a correct protected
// envelope, so the fuzzer reaches past the hash check into the payload decoding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/plimLib.hpp"
#include "core/storage.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"
#include "platform/record.hpp"

namespace {

namespace fs = std::filesystem;
using zarnick::Record;
using zarnick::core::LoadResult;
using zarnick::core::Storage;
using zarnick::core::StorageRequest;

void check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

struct World {
  World() {
    // Saves flush to disk; a memory-backed folder, where there is one, keeps that from ruling the speed.
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "zarnick-fuzz-storage-XXXXXX").string();
    check(mkdtemp(pattern.data()) != nullptr);
    root = pattern;
    zarnick::platform::FileDirs dirs;
    dirs.documents = root;
    dirs.temporary = root;
    files = std::make_unique<zarnick::platform::Files>(dirs, silent);
    storage = std::make_unique<Storage>(*files, logger);
    storage->initialize(Record{{"version", "1.7.1"}, {"salt", "fuzz-salt"}, {"secure", false}});
  }
  ~World() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  fs::path root;
  zarnick::platform::Log silent{[](std::string_view) {}};
  zarnick::core::Logger logger{silent};
  std::unique_ptr<zarnick::platform::Files> files;
  std::unique_ptr<Storage> storage;
};

// A failed load gives nothing; what a load gives saves and loads back the same, in the same style.
void checkLoad(World& world, const LoadResult& loaded, bool secure) {
  if (loaded.status && loaded.status->code) {
    check(zarnick::record::isNothing(loaded.value));
    return;
  }
  if (zarnick::record::isNothing(loaded.value)) {
    return;
  }
  check(world.storage->save({.filename = "again.txt", .data = loaded.value, .secure = secure}));
  const LoadResult again = world.storage->load({.filename = "again.txt", .secure = secure});
  check(!again.status || !again.status->code);
  check(zarnick::record::equal(again.value, loaded.value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  check(world.files->write("input.txt", bytes));
  for (const bool secure : {false, true}) {
    checkLoad(world, world.storage->load({.filename = "input.txt", .secure = secure}), secure);
  }

  const Record record = zarnick::record::decode(bytes);
  if (!zarnick::record::isNothing(record)) {
    check(world.files->write("wrapped.txt", world.storage->envelopeText(record, true)));
    const LoadResult wrapped = world.storage->load({.filename = "wrapped.txt", .secure = true});
    check(!wrapped.status || !wrapped.status->code);
    check(zarnick::record::equal(wrapped.value, record));
    checkLoad(world, wrapped, true);
  }
  return 0;
}
