// Which app version ran last: tells whether this launch is the install's first or follows an update,
// and orders any two versions by their places in the release history (never by their digits, so
// "1.10.0" is not mistaken for something between "1.1.0" and "1.2.0").
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zarnick::core {

class Storage;

struct VersioningParams {
  std::string version;                      // the running app version
  std::vector<std::string> versionHistory;  // every release, oldest first
};

class Versioning {
 public:
  explicit Versioning(Storage& storage) : storage_(storage) {}

  // Reads "version.txt", decides the launch kind, then records the running version there.
  void initialize(VersioningParams params);

  // The flags describe this launch and keep their values until the process ends.
  [[nodiscard]] bool isNew() const { return isNew_; }
  [[nodiscard]] bool isUpdate() const { return isUpdate_; }  // a downgrade counts as an update too
  [[nodiscard]] const std::string& getCurrentVersion() const { return current_; }
  [[nodiscard]] const std::optional<std::string>& getLastVersion() const { return last_; }
  [[nodiscard]] const std::vector<std::string>& getVersionHistory() const { return history_; }

  // -1 when a was released before b, 0 for the same release, 1 after; nothing when either is not a
  // release of the history.
  [[nodiscard]] std::optional<int> compareVersions(const std::string& a, const std::string& b) const;

 private:
  Storage& storage_;
  std::string current_;
  std::optional<std::string> last_;
  std::vector<std::string> history_;
  bool isNew_ = false;
  bool isUpdate_ = false;
};

}  // namespace zarnick::core
