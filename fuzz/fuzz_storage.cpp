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
#include "fuzzSupport.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"
#include "platform/record.hpp"

namespace {

using zarnick::Record;
using zarnick::core::LoadResult;
using zarnick::core::Shape;
using zarnick::core::Storage;

using zarnick::fuzzing::check;

struct World {
  World() {
    zarnick::platform::FileDirs dirs;
    dirs.documents = scratch.path();
    dirs.temporary = scratch.path();
    files = std::make_unique<zarnick::platform::Files>(dirs, silent);
    storage = std::make_unique<Storage>(*files, logger);
    storage->initialize(Record{{"version", "1.7.1"}, {"salt", "fuzz-salt"}, {"secure", false}});
  }

  zarnick::fuzzing::ScratchFolder scratch{"storage"};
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
  if (!world.storage->save({.filename = "again.txt", .data = loaded.value, .secure = secure})) {
    // Refused only when its text would be more than a load reads back.
    check(world.storage->envelopeText(loaded.value, secure).size() > zarnick::platform::kMaxDocumentBytes);
    return;
  }
  const LoadResult again =
      world.storage->load({.filename = "again.txt", .secure = secure, .shape = Shape::any});
  check(!again.status || !again.status->code);
  check(zarnick::record::equal(again.value, loaded.value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  check(world.files->write("input.txt", bytes));
  for (const bool secure : {false, true}) {
    for (const Shape shape : {Shape::record, Shape::any}) {
      checkLoad(world, world.storage->load({.filename = "input.txt", .secure = secure, .shape = shape}),
                secure);
    }
  }

  const Record record = zarnick::record::decode(bytes);
  if (!zarnick::record::isNothing(record)) {
    check(world.files->write("wrapped.txt", world.storage->envelopeText(record, true)));
    const LoadResult wrapped =
        world.storage->load({.filename = "wrapped.txt", .secure = true, .shape = Shape::any});
    check(!wrapped.status || !wrapped.status->code);
    check(zarnick::record::equal(wrapped.value, record));
    checkLoad(world, wrapped, true);
  }
  return 0;
}
