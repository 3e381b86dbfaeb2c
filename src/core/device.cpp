/*
 * Turns a persona row into device flags, parses the desktop's locale name and supplies the
 * install's identifier. A Device derives its flags once, in the constructor, and keeps them beside
 * the persona and locale; the identifier waits for the first bestID call, which goes through the
 * storage. The model name is tested before any size, so a new persona row needs a model text that
 * the prefix tests recognise.
 */
#include "core/device.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include "core/storage.hpp"
#include "platform/digest.hpp"

namespace zarnick::core {

namespace {
bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}
}  // namespace

// The table is built at the first call and lives until the program ends, so the pointers
// findPersona returns into it stay valid.
const std::vector<DevicePersona>& devicePersonas() {
  // Display sizes are those of the real devices (diagonal split by the pixel ratio), to two decimals.
  static const std::vector<DevicePersona> personas = {
      {"iphone-640x1136", "iPhone", "iPhone OS", 640, 1136, 1.96, 3.48, "6.1.3"},
      {"iphone-640x960", "iPhone", "iPhone OS", 640, 960, 1.94, 2.91, "6.1.3"},
      {"ipad-768x1024", "iPad", "iPhone OS", 768, 1024, 5.82, 7.76, "6.1.3"},
      {"ipad-1536x2048", "iPad", "iPhone OS", 1536, 2048, 5.82, 7.76, "6.1.3"},
      {"android-phone", "Nexus 5", "Android", 1080, 1920, 2.43, 4.31, "4.1.2"},
      {"android-tablet", "Nexus 7", "Android", 800, 1280, 3.71, 5.94, "4.1.2"},
      {"kindle-fire", "KFTT", "Android", 800, 1280, 3.71, 5.94, "4.1.2"},
      {"nook", "BNRV200", "Android", 600, 1024, 3.54, 6.04, "4.1.2"},
  };
  return personas;
}

// The match is exact and case-sensitive; an unknown name gives nullptr, which the caller has to
// check.
const DevicePersona* findPersona(std::string_view name) {
  for (const auto& persona : devicePersonas()) {
    if (persona.name == name) {
      return &persona;
    }
  }
  return nullptr;
}

std::string personaNames() {
  std::string names;
  for (const auto& persona : devicePersonas()) {
    if (!names.empty()) {
      names += ", ";
    }
    names += persona.name;
  }
  return names;
}

DeviceInfo deviceInfoFor(const DevicePersona& persona, bool isSimulator) {
  DeviceInfo d;
  d.isSimulator = isSimulator;
  // The cast keeps the fraction: 1136 / 640 is 1.775 and tall, where integer division would give
  // 1. The comparison is strict, so 960 / 640, exactly 1.5, is not tall. A zero width is tested
  // first and never divides.
  d.isTall = persona.pixelWidth > 0 && static_cast<double>(persona.pixelHeight) / persona.pixelWidth > 1.5;
  const std::string_view model = persona.model;
  // Only the model text decides the platform here; the persona's platform field is not consulted.
  // Whatever does not begin with "iP" is taken as Android.
  if (startsWith(model, "iP")) {
    d.isiOS = true;
    if (startsWith(model, "iPad")) {
      d.isiPad = true;
      d.isTablet = true;
      d.isiPadRetina = persona.pixelHeight == 2048;
    } else {
      // iPhones and iPod touches alike.
      d.isiPhone = true;
      d.isPhone = true;
      d.isiPhoneTall = persona.pixelHeight == 1136;
    }
    // Leaving here keeps the display-size rule below to Android models; iOS models are sorted into
    // phone and tablet by name alone.
    return d;
  }
  d.isAndroid = true;
  if (model == "Kindle Fire" || model == "WFJWI" || startsWith(model, "KF")) {
    d.isKindleFire = true;
  } else if (startsWith(model, "Nook") || startsWith(model, "BNRV")) {
    d.isNook = true;
  } else {
    d.isGoogle = true;
  }
  // One long side is enough: 3.71 by 5.94 inches is a tablet because of its height, while 2.43 by
  // 4.31 is a phone.
  d.isTablet = persona.displayWidthInches > 5.5 || persona.displayHeightInches > 5.5;
  d.isPhone = !d.isTablet;
  return d;
}

std::string describeFlags(const DeviceInfo& d) {
  const std::pair<const char*, bool> flags[] = {
      {"isiOS", d.isiOS},
      {"isAndroid", d.isAndroid},
      {"isGoogle", d.isGoogle},
      {"isKindleFire", d.isKindleFire},
      {"isNook", d.isNook},
      {"isiPhone", d.isiPhone},
      {"isiPhoneTall", d.isiPhoneTall},
      {"isiPad", d.isiPad},
      {"isiPadRetina", d.isiPadRetina},
      {"isTall", d.isTall},
      {"isPhone", d.isPhone},
      {"isTablet", d.isTablet},
      {"isSimulator", d.isSimulator},
  };
  std::string text;
  for (const auto& [name, on] : flags) {
    if (!text.empty()) {
      text += ' ';
    }
    text += name;
    text += on ? "=1" : "=0";
  }
  return text;
}

// The flags are computed from the persona_ member, since the parameter has already been moved
// from; this relies on persona_ being declared before info_. Any environment text other than
// "device" counts as a simulator.
Device::Device(DevicePersona persona, std::string_view environment, Storage& storage, DeviceLocale locale)
    : persona_(std::move(persona)),
      info_(deviceInfoFor(persona_, environment != "device")),
      locale_(std::move(locale)),
      storage_(storage) {}

namespace {
// The cast to unsigned char is needed because isalpha is undefined for negative char values, which
// non-ASCII bytes can be.
bool isLetters(std::string_view text, std::size_t least, std::size_t most) {
  return text.size() >= least && text.size() <= most && std::all_of(text.begin(), text.end(), [](char c) {
           return std::isalpha(static_cast<unsigned char>(c)) != 0;
         });
}
}  // namespace

DeviceLocale deviceLocaleFrom(std::string_view posixLocale) {
  DeviceLocale locale;
  // Cuts the codeset and modifier, so "de_DE@euro" becomes "de_DE". With neither present the
  // search gives npos and substr keeps the whole name; the language below relies on the same
  // behaviour when there is no underscore.
  const std::string_view name = posixLocale.substr(0, posixLocale.find_first_of(".@"));
  const std::size_t underscore = name.find('_');
  const std::string_view language = name.substr(0, underscore);
  if (!isLetters(language, 2, 3)) {
    return locale;  // "C", "POSIX", nothing
  }
  locale.language = std::string(language);
  std::transform(locale.language->begin(), locale.language->end(), locale.language->begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  if (underscore != std::string_view::npos) {
    // A trailing underscore, as in "en_", leaves an empty country that fails the length test, so
    // the language is still returned alone.
    const std::string_view country = name.substr(underscore + 1);
    if (isLetters(country, 2, 2)) {
      locale.country = std::string(country);
      std::transform(locale.country->begin(), locale.country->end(), locale.country->begin(),
                     [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    }
  }
  return locale;
}

}  // namespace zarnick::core

namespace zarnick::core {

// The file holds the raw identifier and only its digest is handed out, so later runs hash the same
// text again and get the same result. After the first call the digest comes from memory without
// touching the storage.
std::optional<std::string> Device::bestID() {
  if (bestID_) {
    return bestID_;
  }
  const StorageRequest request{.filename = "device.txt"};
  const Record saved = storage_.load(request).value;
  std::string identifier = record::text(saved, "identifier");
  if (identifier.empty()) {
    identifier = plimLib::uuid();
    storage_.save({.filename = "device.txt", .data = Record{{"identifier", identifier}}});
  }
  bestID_ = platform::md5Hex(identifier);
  return bestID_;
}

}  // namespace zarnick::core
