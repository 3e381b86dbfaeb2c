// The device the game runs on. The desktop build plays one of a fixed set of personas (a phone or
// tablet with its model name, platform, pixel size and display size), chosen on the command line; the
// flags every screen tests (iOS or Android, phone or tablet, tall screen, simulator) follow from the
// persona by the same rules a real device's report would go through. The operating system's version
// comes with the persona; the language and country come from the locale the desktop runs in.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarnick::core {

class Storage;

struct DevicePersona {
  std::string name;      // the --device name
  std::string model;     // as the platform reports it: "iPhone", "iPad", "KFTT", ...
  std::string platform;  // "iPhone OS" or "Android"
  int pixelWidth = 0;    // portrait
  int pixelHeight = 0;
  double displayWidthInches = 0;
  double displayHeightInches = 0;
  std::string osVersion;  // the platform's version text
};

[[nodiscard]] const std::vector<DevicePersona>& devicePersonas();
[[nodiscard]] const DevicePersona* findPersona(std::string_view name);
// The persona names, comma-separated, for messages.
[[nodiscard]] std::string personaNames();

struct DeviceInfo {
  bool isiOS = false;
  bool isAndroid = false;
  bool isGoogle = false;
  bool isKindleFire = false;
  bool isNook = false;
  bool isiPhone = false;
  bool isiPhoneTall = false;
  bool isiPad = false;
  bool isiPadRetina = false;
  bool isTall = false;
  bool isPhone = false;
  bool isTablet = false;
  bool isSimulator = false;
};

[[nodiscard]] DeviceInfo deviceInfoFor(const DevicePersona& persona, bool isSimulator);
// "isiOS=1 isAndroid=0 ..." for the start-up log line.
[[nodiscard]] std::string describeFlags(const DeviceInfo& info);

// The device locale's language code and country code, each absent when the locale does not say.
struct DeviceLocale {
  std::optional<std::string> language;  // "en"
  std::optional<std::string> country;   // "US"
};

// From a POSIX locale name, language[_COUNTRY][.codeset][@modifier] ("en_US.UTF-8" gives "en" and
// "US"); "C", "POSIX" and anything that is not two or three letters give nothing.
[[nodiscard]] DeviceLocale deviceLocaleFrom(std::string_view posixLocale);

class Device {
 public:
  // environment is "simulator" or "device". The storage keeps the install's identifier.
  Device(DevicePersona persona, std::string_view environment, Storage& storage, DeviceLocale locale = {});

  [[nodiscard]] const DeviceInfo& info() const { return info_; }
  [[nodiscard]] const DevicePersona& persona() const { return persona_; }
  // "iOS" or "Android": the platform as the build configuration names it.
  [[nodiscard]] std::string platformName() const { return info_.isiOS ? "iOS" : "Android"; }
  [[nodiscard]] const std::string& osVersion() const { return persona_.osVersion; }
  [[nodiscard]] const std::optional<std::string>& language() const { return locale_.language; }
  [[nodiscard]] const std::optional<std::string>& country() const { return locale_.country; }

  // The install's identifier: the MD5 hex of the vendor identifier (iOS) or device identifier
  // (Android). The desktop has neither, so one random identifier is made at the first call of an
  // install and kept in "device.txt"; it stays the same until that file is removed.
  [[nodiscard]] std::optional<std::string> bestID();

 private:
  DevicePersona persona_;
  DeviceInfo info_;
  DeviceLocale locale_;
  Storage& storage_;
  std::optional<std::string> bestID_;
};

}  // namespace zarnick::core
