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
// interrupted save leaves the old record or the new one, never a mixture or an empty file. A load never
// deletes, renames or rewrites anything.
//
// A protected load (the service's `secure` on and the request's not false, or the request's true)
// accepts only protected envelopes: a plain or bare file put in place of a protected one is refused
// like a file with a wrong hash. Plain and bare files stay readable for loads with `secure` false.
#pragma once

#include <optional>
#include <string>

#include "core/plimLib.hpp"
#include "platform/files.hpp"
#include "platform/record.hpp"

namespace zarnick::core {

struct StorageRequest {
  std::string filename;  // a plain file name, such as "progress.txt"
  Record data;           // the value to save (save only); nothing saves JSON null
  platform::Dir dir = platform::Dir::Documents;
  std::optional<bool> secure;  // true: protected, false: plain, absent: the service's `secure`
};

struct LoadStatus {
  static constexpr int kNoFile = 100;        // neither the file nor its twin reads as JSON
  static constexpr int kUndecodable = 200;   // the protected payload decodes to nothing
  static constexpr int kHashMismatch = 900;  // the hash does not match, or an unprotected file
                                             // stands where a protected one is required

  std::optional<std::string> version;  // the envelope's version, when one was found
  std::optional<int> code;             // present only on failure
};

struct LoadResult {
  Record value;                      // nothing on failure
  std::optional<LoadStatus> status;  // absent for plain and bare files and unknown styles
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
  // the twin file cannot be written or the name is refused.
  bool save(const StorageRequest& request) const;
  [[nodiscard]] LoadResult load(const StorageRequest& request) const;

  // The envelope text a save writes; exposed for tools and tests that need to craft files.
  [[nodiscard]] std::string envelopeText(const Record& data, bool secure) const;
  [[nodiscard]] bool isProtected(const StorageRequest& request) const;

  static constexpr const char* kTwinSuffix = "TEMP";

 private:
  [[nodiscard]] std::string salt() const;

  const platform::Files& files_;
  const Logger& log_;
  Record params_;
};

// The integrity salt of this build, from the build settings: "storageSaltEnciphered" deciphered with
// the built-in cipher key when present, else the plain "storageSalt"; "" when neither is set.
[[nodiscard]] std::string buildStorageSalt();

}  // namespace zarnick::core
