// Storage: the only way the game writes and reads its saved records. Every saved file holds one small
// JSON envelope around the record: its style, the app version that wrote it and, for protected files,
// an MD5 over a build salt and the payload so that a file edited by hand is noticed.
//
// clang-format off
//   style 1   plain:      {"style":1, "data": <the record>, "version": ...}
//   style 3   protected:  {"style":3, "data": base64(JSON text), "hash": md5(salt + data + "3"),
//                          "version": ...}
//   style 2   protected, older form, read only: hash = md5(salt + data)
//   no style  a bare record written without an envelope, read whole
// clang-format on
//
// Saves go to a twin file ("<name>TEMP") that is flushed to disk and then renamed over the file, so an
// interrupted save leaves the old record or the new one, never a mixture or an empty file. When the
// twin holds the only good copy (the file itself is missing, or a load had to fall back on the twin),
// the next save first renames the twin to the file's name, so the new twin never overwrites the last
// copy. A load never deletes, renames or rewrites a saved file.
//
// Faults around the envelope:
// - Something that cannot be read where a file belongs (a folder, a FIFO, a device, a file past the
//   size cap, a read error) loads as no file, with a log line, and saves to that name are refused for
//   the rest of the run: what could not be read is never written over.
// - A damaged file (not JSON, a wrong hash, a payload that decodes to nothing, an unknown style, an
//   unprotected file where a protected one belongs, a validly hashed value of another shape than the
//   request's: a list, a text or a number where a record belongs) is copied beside itself as
//   "<name>.damaged", one copy per file (the latest), with a log line, before its owner saves a fresh
//   record over it.
// - A save whose text would be larger than a load of that folder reads is refused with a log line,
//   and the old file stays: nothing is written that could never be read back.
//
// A protected load (the service's `secure` on and the request's not false, or the request's true)
// accepts only protected envelopes: a plain or bare file put in place of a protected one is refused
// like a file with a wrong hash. Plain and bare files stay readable for loads with `secure` false.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <utility>

#include "core/plimLib.hpp"
#include "platform/files.hpp"
#include "platform/record.hpp"
#include "platform/recordFile.hpp"

namespace zarnick::core {

// What a load must find in the file: a record (a JSON object, what every saved file of the game
// holds), a list (the puzzle pools), or anything.
enum class Shape { record, list, any };

struct StorageRequest {
  std::string filename;  // a plain file name, such as "progress.txt"
  Record data;           // the value to save (save only); nothing saves JSON null
  platform::Dir dir = platform::Dir::Documents;
  std::optional<bool> secure;   // true: protected, false: plain, absent: the service's `secure`
  Shape shape = Shape::record;  // load only
  // Saved readable by the user alone (mode 0600), with its damaged copies: files holding credentials.
  bool ownerOnly = false;
};

struct LoadStatus {
  static constexpr int kNoFile = 100;        // neither the file nor its twin reads as JSON
  static constexpr int kUndecodable = 200;   // the protected payload decodes to nothing
  static constexpr int kHashMismatch = 900;  // the hash does not match, or an unprotected file
                                             // stands where a protected one is required
  static constexpr int kWrongShape = 300;    // the value is not of the request's shape

  std::optional<std::string> version;  // the envelope's version, when one was found
  std::optional<int> code;             // present only on failure
  // With kNoFile: why the file that stands at the name could not be read (absent when it is missing).
  std::optional<std::string> readError;
};

struct LoadResult {
  Record value;  // nothing on failure
  // Absent for plain and bare files and unknown styles, except for a value of the wrong shape.
  std::optional<LoadStatus> status;
};

class Storage {
 public:
  // Parameters: `version` (stamped into every envelope), `salt` (the integrity salt, default ""),
  // `secure` (protect saves unless a request says otherwise), `logPrefix` (text or false).
  Storage(const platform::Files& files, const Logger& log);

  // The serviceModule pair: initialize(params) is setParams(params, true); a reset overlays the
  // params on the defaults, otherwise on the current parameters.
  void initialize(const Record& params);
  void setParams(const Record& params, bool reset = false);
  [[nodiscard]] const Record& params() const { return params_; }

  // Wraps request.data in an envelope and writes it safely. False (and the old file untouched) when
  // the twin file cannot be written, the name is refused, the file could not be read this run or the
  // text is larger than a load reads.
  bool save(const StorageRequest& request) const;
  [[nodiscard]] LoadResult load(const StorageRequest& request) const;
  // The file of the request (its data is ignored) as a RecordFile for a lower layer; it refers to
  // this storage, which must outlive it.
  [[nodiscard]] platform::RecordFile file(StorageRequest request) const;

  // The envelope text a save writes; exposed for tools and tests that need to craft files.
  [[nodiscard]] std::string envelopeText(const Record& data, bool secure) const;
  [[nodiscard]] bool isProtected(const StorageRequest& request) const;

  static constexpr const char* kTwinSuffix = "TEMP";
  static constexpr const char* kDamagedSuffix = ".damaged";

 private:
  using Key = std::pair<platform::Dir, std::string>;

  [[nodiscard]] std::string salt() const;
  [[nodiscard]] const Record& prefix() const;
  // Reads one file for a load; notes and logs what could not be read.
  [[nodiscard]] platform::ReadResult readForLoad(const std::string& name, platform::Dir dir) const;
  void keepDamaged(const StorageRequest& request, const std::string& bytes, const std::string& why) const;
  // The loaded value when it has the request's shape; otherwise nothing, with the damaged copy kept.
  [[nodiscard]] LoadResult shaped(const StorageRequest& request, const std::string& source, Record value,
                                  const std::optional<std::string>& version,
                                  std::optional<LoadStatus> status) const;
  [[nodiscard]] bool promoteTwin(const StorageRequest& request) const;

  const platform::Files& files_;
  const Logger& log_;
  Record params_;
  // What loads found, for the saves that follow (loads and saves are const to their callers).
  mutable std::set<Key> unreadable_;  // saves refused: the file there could not be read
  mutable std::set<Key> twinLoaded_;  // the twin held the record: promote it before the next save
};

// The integrity salt of this build, from the build settings: "storageSaltEnciphered" deciphered with
// the built-in cipher key when present, else the plain "storageSalt"; "" when neither is set.
[[nodiscard]] std::string buildStorageSalt();

}  // namespace zarnick::core
