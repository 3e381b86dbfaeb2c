// Storage: envelopes around saved records, written through a flushed twin file.
#include "core/storage.hpp"

#include "core/buildSettings.hpp"
#include "platform/digest.hpp"

namespace zarnick::core {
namespace {

// Built on first use, so it is ready even for a Storage constructed during static initialization.
const Record& defaults() {
  static const Record value = {{"salt", ""}};
  return value;
}

// Shape::any leaves the switch and accepts every value. Null values do not get this far, since
// shaped() lets them through first.
bool hasShape(const Record& value, Shape shape) {
  switch (shape) {
    case Shape::record:
      return value.is_object();
    case Shape::list:
      return value.is_array();
    case Shape::any:
      break;
  }
  return true;
}

// A version may be text or another plain value such as a number, and is returned as text; null, an
// object or a list gives nothing.
std::optional<std::string> versionOf(const Record& envelope) {
  const Record& version = record::get(envelope, "version");
  if (record::isNothing(version) || version.is_object() || version.is_array())
    return std::nullopt;
  return record::toText(version);
}

}  // namespace

Storage::Storage(const platform::Files& files, const Logger& log)
    : files_(files), log_(log), params_(defaults()) {}

void Storage::initialize(const Record& params) {
  setParams(params, true);
}

// With reset the new parameters are laid on the defaults, so earlier ones are gone; without it
// they are laid on the current ones.
void Storage::setParams(const Record& params, bool reset) {
  params_ = plimLib::setTable(params, reset ? defaults() : params_);
}

// Gives text for every kind of parameter, because the hash is taken over text. envelopeText() and
// load() both use it, so a protected file loads only under the salt it was saved with.
std::string Storage::salt() const {
  const Record& salt = record::get(params_, "salt");
  return salt.is_string() ? salt.get<std::string>() : record::isNothing(salt) ? "" : record::toText(salt);
}

// A choice in the request wins, false included; the general parameter counts only when the request
// makes none.
bool Storage::isProtected(const StorageRequest& request) const {
  if (request.secure)
    return *request.secure;
  return record::truthy(params_, "secure");
}

std::string Storage::envelopeText(const Record& data, bool secure) const {
  Record envelope = Record::object();
  if (secure) {
    // The hash is taken over this base64 text and not over the record, so load() can check the
    // stored text as it is, without encoding the record again in exactly the same way.
    const std::string payload = plimLib::base64Encode(record::encode(data));
    envelope["style"] = 3;
    envelope["data"] = payload;
    // load() rebuilds this same sequence of salt, payload and style digit; a change here without
    // one there makes every newly saved protected file fail its check.
    envelope["hash"] = platform::md5Hex(salt() + payload + "3");
  } else {
    envelope["style"] = 1;
    envelope["data"] = data;
  }
  if (const Record& version = record::get(params_, "version"); !record::isNothing(version)) {
    envelope["version"] = version;
  }
  return record::encode(envelope);
}

const Record& Storage::prefix() const {
  return record::get(params_, "logPrefix");
}

// Puts a twin that holds the only good copy in the file's place before save() writes a new twin
// over it. True means the save may go on, also when there was nothing to do.
bool Storage::promoteTwin(const StorageRequest& request) const {
  const Key key{request.dir, request.filename};
  const std::string twin = request.filename + kTwinSuffix;
  const bool loadedTwin = twinLoaded_.erase(key) > 0;
  // The mark from load() covers a main file that is present but useless, which missing() alone
  // would not reveal. The second test covers a save with no load before it.
  if (!loadedTwin && !(files_.missing(request.filename, request.dir) && files_.exists(twin, request.dir)))
    return true;
  if (!files_.exists(twin, request.dir))
    return true;  // nothing left to promote
  if (!files_.rename(twin, request.filename, request.dir)) {
    log_.log(prefix(), "save refused: the twin holds the only copy and cannot be renamed", request.filename);
    return false;
  }
  log_.log(prefix(), "twin promoted", request.filename);
  return true;
}

bool Storage::save(const StorageRequest& request) const {
  if (const auto refused = platform::Files::checkPlainName(request.filename); !refused.empty()) {
    log_.log(prefix(), "save refused", request.filename, refused);
    return false;
  }
  // The record in memory cannot have come from a file that failed to read, so writing it would
  // replace contents nobody has seen. The entry stays until a later load of the same file gets
  // through.
  if (unreadable_.contains({request.dir, request.filename})) {
    log_.log(prefix(), "save refused: the file could not be read and is left as it is", request.filename);
    return false;
  }
  const std::string text = envelopeText(request.data, isProtected(request));
  // Measured on the finished envelope, since base64 makes protected data a third longer: 300 bytes
  // become 400. A larger file could be written but not loaded again.
  if (const std::size_t limit = platform::maxReadBytes(request.dir); text.size() > limit) {
    log_.log(prefix(), "save refused", request.filename,
             std::to_string(text.size()) + " bytes, more than the " + std::to_string(limit) +
                 " a load reads back");
    return false;
  }
  // The twin is complete and on disk before it replaces the file, and the rename replaces the old
  // file in one step: a crash at any moment leaves the old record or the new one, in the file or in
  // the twin. A twin that is the only copy becomes the file first, so it is never truncated.
  if (!promoteTwin(request))
    return false;
  const std::string twin = request.filename + kTwinSuffix;
  const auto access = request.ownerOnly ? platform::Access::OwnerOnly : platform::Access::Shared;
  // The twin gets its access rights as it is written, and the rename then carries the twin into
  // place, so ownerOnly has to be applied here.
  if (!files_.writeSynced(twin, text, request.dir, access)) {
    log_.log(prefix(), "save failed", request.filename);
    return false;
  }
  // If this fails, the new record remains in the twin, while load() keeps preferring the main file
  // as long as that one decodes.
  if (!files_.rename(twin, request.filename, request.dir)) {
    log_.log(prefix(), "save could not replace", request.filename);
    return false;
  }
  return true;
}

platform::ReadResult Storage::readForLoad(const std::string& name, platform::Dir dir) const {
  platform::ReadResult read = files_.readFile(name, dir);
  if (read.unreadable())
    log_.log(prefix(), "could not read", name, read.detail);
  return read;
}

// Copies the bytes aside so that the caller's next save cannot wipe out the only trace of them.
// Resources are read-only and an empty file holds nothing to keep, so those are just logged. There
// is one copy per file name: a later one replaces it.
void Storage::keepDamaged(const StorageRequest& request, const std::string& bytes,
                          const std::string& why) const {
  if (request.dir == platform::Dir::Resources || bytes.empty()) {
    log_.log(prefix(), why, request.filename);
    return;
  }
  const std::string copy = request.filename + kDamagedSuffix;
  if (files_.writeSynced(copy, bytes, request.dir,
                         request.ownerOnly ? platform::Access::OwnerOnly : platform::Access::Shared)) {
    log_.log(prefix(), why, request.filename, "damaged file kept as " + copy);
  } else {
    log_.log(prefix(), why, request.filename, "the damaged file could not be kept");
  }
}

// The returned functions hold this Storage by pointer, so it has to outlive them. The request is
// stored without data, and each save fills its own copy, so no record stays behind between saves.
platform::RecordFile Storage::file(StorageRequest request) const {
  request.data = Record();
  return {.load = [this, request]() -> std::optional<Record> {
            LoadResult loaded = load(request);
            // Every failed load looks the same here, be it a missing file, a hash mismatch or a
            // wrong shape; a caller that needs the reason has to use load() itself.
            if (loaded.value.is_null())
              return std::nullopt;
            return std::move(loaded.value);
          },
          .save =
              [this, request](const Record& data) {
                StorageRequest write = request;
                write.data = data;
                return save(write);
              }};
}

// Works in stages, each of which can end the load: read the file or else its twin, check that
// protection is present where required, sort by envelope style, compare the hash, decode, and
// check the shape. Refusals return a null record, and the damaged bytes are kept aside first.
LoadResult Storage::load(const StorageRequest& request) const {
  const Key key{request.dir, request.filename};
  const platform::ReadResult main = readForLoad(request.filename, request.dir);
  // Both marks describe the latest load only. They are settled anew here, and save() acts on them
  // later.
  if (main.unreadable())
    unreadable_.insert(key);
  else
    unreadable_.erase(key);
  twinLoaded_.erase(key);

  // The bytes the record comes from, for the damaged copy.
  std::string source = main.bytes.value_or("");
  Record found = main.bytes ? record::decode(*main.bytes) : Record();
  if (record::isNothing(found)) {
    // The twin is tried whenever the main file yields no record: missing, unreadable, not JSON or
    // a bare null.
    const platform::ReadResult twin = readForLoad(request.filename + kTwinSuffix, request.dir);
    found = twin.bytes ? record::decode(*twin.bytes) : Record();
    if (main.bytes && !main.bytes->empty()) {
      // The file itself is there but not JSON: keep it before the twin or a new record replaces it.
      keepDamaged(request, *main.bytes, "not JSON");
    }
    if (!record::isNothing(found)) {
      // From here on the twin is the good copy: the mark makes the next save promote it, and
      // source follows it so that a later refusal keeps the bytes that were really judged.
      twinLoaded_.insert(key);
      source = *twin.bytes;
    }
  }
  if (record::isNothing(found)) {
    LoadStatus status{std::nullopt, LoadStatus::kNoFile, std::nullopt};
    // kNoFile alone means there was nothing to load; with readError set, a file is there but could
    // not be read.
    if (main.unreadable())
      status.readError = main.detail;
    return {Record(), status};
  }

  const bool requireProtected = isProtected(request);
  // A style of null is no style: the record is bare.
  const Record& style = found.is_object() ? record::get(found, "style") : record::nothing();
  const bool isEnvelope = !record::isNothing(style);
  // envelopeText() writes 3; 2 is accepted for reading only. The number test comes first, so a
  // style stored as the text "3" ends up among the unknown ones.
  const bool protectedStyle = style.is_number() && (style == 2 || style == 3);

  if (requireProtected && !protectedStyle) {
    // A plain or bare file where a protected one belongs: someone replaced it, so it counts as edited.
    keepDamaged(request, source, "unprotected file refused");
    return {Record(), LoadStatus{versionOf(found), LoadStatus::kHashMismatch, std::nullopt}};
  }
  // A bare record is its own value, with no version and no status.
  if (!isEnvelope)
    return shaped(request, source, std::move(found), std::nullopt, std::nullopt);
  // An envelope without data yields null, which shaped() passes on whatever shape was asked for.
  if (style.is_number() && style == 1)
    return shaped(request, source, found.value("data", Record()), versionOf(found), std::nullopt);
  if (!protectedStyle) {
    keepDamaged(request, source, "unknown envelope style " + record::toText(style));
    return {Record(), std::nullopt};
  }

  const auto version = versionOf(found);
  // Indexing adds a null when data is missing, so the string test below refuses a missing payload
  // and one of the wrong type alike.
  const Record& data = found["data"];
  const Record& hash = record::get(found, "hash");
  if (!data.is_string() || !hash.is_string()) {
    keepDamaged(request, source, "hash mismatch");
    return {Record(), LoadStatus{version, LoadStatus::kHashMismatch, std::nullopt}};
  }
  const std::string& payload = data.get_ref<const std::string&>();
  // Style 2 was hashed without the trailing digit. For the payload e30=, which is {} in base64,
  // style 3 hashes salt, e30= and 3, while style 2 hashes salt and e30= alone. Protected files are
  // checked this way even when the request does not require protection.
  const std::string expected = platform::md5Hex(salt() + payload + (style == 3 ? "3" : ""));
  if (expected != hash.get_ref<const std::string&>()) {
    keepDamaged(request, source, "hash mismatch");
    return {Record(), LoadStatus{version, LoadStatus::kHashMismatch, std::nullopt}};
  }
  Record value = record::decode(plimLib::base64Decode(payload));
  if (record::isNothing(value)) {
    keepDamaged(request, source, "undecodable data");
    return {Record(), LoadStatus{version, LoadStatus::kUndecodable, std::nullopt}};
  }
  // Only a protected file returns a status on success: it carries the version and no error.
  return shaped(request, source, std::move(value), version, LoadStatus{version, std::nullopt, std::nullopt});
}

// The last step for every record that was found and decoded. The status passed in is returned only
// when the shape fits; a misfit gets a new one built from version.
LoadResult Storage::shaped(const StorageRequest& request, const std::string& source, Record value,
                           const std::optional<std::string>& version,
                           std::optional<LoadStatus> status) const {
  if (record::isNothing(value) || hasShape(value, request.shape))
    return {std::move(value), std::move(status)};
  // Sound as a file, but not what its owner keeps there: kept and logged like a broken file rather
  // than replaced in silence.
  keepDamaged(request, source, request.shape == Shape::list ? "not a list" : "not a record");
  return {Record(), LoadStatus{version, LoadStatus::kWrongShape, std::nullopt}};
}

// The enciphered entry wins when both are present; if it is missing or not text, the plain entry
// is used.
std::string buildStorageSalt() {
  const Record& settings = buildSettings();
  if (const Record& enciphered = record::get(settings, "storageSaltEnciphered"); enciphered.is_string()) {
    return plimLib::decrypt(enciphered.get<std::string>(), plimLib::builtInCipherKey());
  }
  return record::text(settings, "storageSalt");
}

}  // namespace zarnick::core
