// Storage: envelopes around saved records, written through a flushed twin file.
#include "core/storage.hpp"

#include "core/buildSettings.hpp"
#include "platform/digest.hpp"

namespace zarnick::core {
namespace {

const Record& defaults() {
  static const Record value = {{"salt", ""}};
  return value;
}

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

void Storage::setParams(const Record& params, bool reset) {
  params_ = plimLib::setTable(params, reset ? defaults() : params_);
}

std::string Storage::salt() const {
  const Record& salt = record::get(params_, "salt");
  return salt.is_string() ? salt.get<std::string>() : record::isNothing(salt) ? "" : record::toText(salt);
}

bool Storage::isProtected(const StorageRequest& request) const {
  if (request.secure)
    return *request.secure;
  return record::truthy(params_, "secure");
}

std::string Storage::envelopeText(const Record& data, bool secure) const {
  Record envelope = Record::object();
  if (secure) {
    const std::string payload = plimLib::base64Encode(record::encode(data));
    envelope["style"] = 3;
    envelope["data"] = payload;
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

bool Storage::save(const StorageRequest& request) const {
  const Record& prefix = record::get(params_, "logPrefix");
  if (const auto refused = platform::Files::checkPlainName(request.filename); !refused.empty()) {
    log_.log(prefix, "save refused", request.filename, refused);
    return false;
  }
  const std::string twin = request.filename + kTwinSuffix;
  // The twin is complete and on disk before it replaces the file, and the rename replaces the old
  // file in one step: a crash at any moment leaves the old record or the new one, in the file or in
  // the twin.
  if (!files_.writeSynced(twin, envelopeText(request.data, isProtected(request)), request.dir)) {
    log_.log(prefix, "save failed", request.filename);
    return false;
  }
  if (!files_.rename(twin, request.filename, request.dir)) {
    log_.log(prefix, "save could not replace", request.filename);
    return false;
  }
  return true;
}

LoadResult Storage::load(const StorageRequest& request) const {
  const Record& prefix = record::get(params_, "logPrefix");
  Record found = plimLib::loadTable(files_, {request.filename, request.dir, {}});
  if (record::isNothing(found)) {
    found = plimLib::loadTable(files_, {request.filename + kTwinSuffix, request.dir, {}});
  }
  if (record::isNothing(found)) {
    return {Record(), LoadStatus{std::nullopt, LoadStatus::kNoFile}};
  }

  const bool requireProtected = isProtected(request);
  // A style of null is no style: the record is bare.
  const Record& style = found.is_object() ? record::get(found, "style") : record::nothing();
  const bool isEnvelope = !record::isNothing(style);
  const bool protectedStyle = style.is_number() && (style == 2 || style == 3);

  if (requireProtected && !protectedStyle) {
    // A plain or bare file where a protected one belongs: someone replaced it, so it counts as edited.
    log_.log(prefix, "unprotected file refused", request.filename);
    return {Record(), LoadStatus{versionOf(found), LoadStatus::kHashMismatch}};
  }
  if (!isEnvelope)
    return {found, std::nullopt};
  if (style.is_number() && style == 1)
    return {found.value("data", Record()), std::nullopt};
  if (!protectedStyle) {
    log_.log(prefix, "unknown envelope style", request.filename, record::toText(style));
    return {Record(), std::nullopt};
  }

  const auto version = versionOf(found);
  const Record& data = found["data"];
  const Record& hash = record::get(found, "hash");
  if (!data.is_string() || !hash.is_string()) {
    log_.log(prefix, "hash mismatch", request.filename);
    return {Record(), LoadStatus{version, LoadStatus::kHashMismatch}};
  }
  const std::string& payload = data.get_ref<const std::string&>();
  const std::string expected = platform::md5Hex(salt() + payload + (style == 3 ? "3" : ""));
  if (expected != hash.get_ref<const std::string&>()) {
    log_.log(prefix, "hash mismatch", request.filename);
    return {Record(), LoadStatus{version, LoadStatus::kHashMismatch}};
  }
  Record value = record::decode(plimLib::base64Decode(payload));
  if (record::isNothing(value)) {
    log_.log(prefix, "undecodable data", request.filename);
    return {Record(), LoadStatus{version, LoadStatus::kUndecodable}};
  }
  return {std::move(value), LoadStatus{version, std::nullopt}};
}

std::string buildStorageSalt() {
  const Record& settings = buildSettings();
  if (const Record& enciphered = record::get(settings, "storageSaltEnciphered"); enciphered.is_string()) {
    return plimLib::decrypt(enciphered.get<std::string>(), plimLib::builtInCipherKey());
  }
  return record::text(settings, "storageSalt");
}

}  // namespace zarnick::core
