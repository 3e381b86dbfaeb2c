/*
 * Checks how a device's model name and measures become flags, how its id comes from a stored
 * identifier, and how a locale text splits into language and country. The flag tests turn a
 * DeviceInfo into one line of text and compare it with table rows. In the id test each
 * ServiceHarness plays one install: devices sharing its storage share an id, and a new harness
 * leads to a new one.
 */
#include "core/device.hpp"

#include <gtest/gtest.h>

#include "platform/digest.hpp"
#include "serviceHarness.hpp"

namespace zarnick::core {
namespace {

// The flags that are on, as one text, so a table row reads like the device.
std::string onFlags(const DeviceInfo& d) {
  // Names are joined in the order of the list below, so the expected texts in the tables must keep
  // that order. A flag left out of the list would go unnoticed by the tables.
  std::string on;
  for (const auto& [name, flag] :
       std::initializer_list<std::pair<const char*, bool>>{{"iOS", d.isiOS},
                                                           {"Android", d.isAndroid},
                                                           {"Google", d.isGoogle},
                                                           {"KindleFire", d.isKindleFire},
                                                           {"Nook", d.isNook},
                                                           {"iPhone", d.isiPhone},
                                                           {"iPhoneTall", d.isiPhoneTall},
                                                           {"iPad", d.isiPad},
                                                           {"iPadRetina", d.isiPadRetina},
                                                           {"Tall", d.isTall},
                                                           {"Phone", d.isPhone},
                                                           {"Tablet", d.isTablet},
                                                           {"Simulator", d.isSimulator}}) {
    if (flag) {
      if (!on.empty()) {
        on += ' ';
      }
      on += name;
    }
  }
  return on;
}

TEST(DeviceInfo, FlagsOfEveryPersona) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"iphone-640x1136", "iOS iPhone iPhoneTall Tall Phone"},
      {"iphone-640x960", "iOS iPhone Phone"},
      {"ipad-768x1024", "iOS iPad Tablet"},
      {"ipad-1536x2048", "iOS iPad iPadRetina Tablet"},
      {"android-phone", "Android Google Tall Phone"},
      {"android-tablet", "Android Google Tall Tablet"},
      {"kindle-fire", "Android KindleFire Tall Tablet"},
      {"nook", "Android Nook Tall Tablet"},
  };
  // A persona added without a row here fails this count, so the table has to grow with the
  // personas.
  ASSERT_EQ(cases.size(), devicePersonas().size());
  for (const auto& [name, flags] : cases) {
    SCOPED_TRACE(name);
    const DevicePersona* persona = findPersona(name);
    ASSERT_NE(persona, nullptr);
    EXPECT_EQ(onFlags(deviceInfoFor(*persona, false)), flags);
    // Simulator is last in the list of onFlags, so the expected text only needs it appended; the
    // other flags must not depend on the environment.
    EXPECT_EQ(onFlags(deviceInfoFor(*persona, true)), flags + " Simulator");
  }
  // The start of a name is not enough: "iphone" begins two persona names but finds neither.
  EXPECT_EQ(findPersona("iphone"), nullptr);
}

struct ModelCase {
  std::string model;
  int pixelWidth;
  int pixelHeight;
  double widthInches;
  double heightInches;
  std::string flags;
};

TEST(DeviceInfo, FollowsTheModelNameAndDisplaySize) {
  // The maker's flag and the size class are decided apart: "Kindle Fire" at 5.0 inches is a Phone,
  // KFTT at 5.9 a Tablet. Tall follows the pixels, so 1280 x 800 lacks it while 800 x 1280 has it.
  const std::vector<ModelCase> cases = {
      {"KFTT", 800, 1280, 3.7, 5.9, "Android KindleFire Tall Tablet"},
      {"Kindle Fire", 600, 1024, 3.5, 5.0, "Android KindleFire Tall Phone"},
      {"WFJWI", 600, 1024, 3.5, 6.0, "Android KindleFire Tall Tablet"},
      {"BNRV200", 600, 1024, 3.5, 6.0, "Android Nook Tall Tablet"},
      {"Nook Color", 600, 1024, 3.5, 6.0, "Android Nook Tall Tablet"},
      {"GT-N7000", 800, 1280, 3.4, 6.0, "Android Google Tall Tablet"},  // 6 inches high
      {"GT-I9300", 720, 1280, 3.0, 5.5, "Android Google Tall Phone"},   // 5.5 is not above 5.5
      {"Wide Tablet", 1280, 800, 6.0, 3.7, "Android Google Tablet"},    // wide counts as well as high
      {"iPod touch", 640, 1136, 2.0, 3.5, "iOS iPhone iPhoneTall Tall Phone"},
      {"iPad Mini", 768, 1024, 4.7, 6.3, "iOS iPad Tablet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    // Each row uses the same persona name, so differences in the flags come from the model and the
    // sizes alone.
    const DevicePersona persona{"test",        c.model,       "", c.pixelWidth, c.pixelHeight,
                                c.widthInches, c.heightInches};
    EXPECT_EQ(onFlags(deviceInfoFor(persona, false)), c.flags);
  }
}

TEST(Device, BestIdIsTheDigestOfOneIdentifierPerInstall) {
  testkit::ServiceHarness first;
  Device device(*findPersona("iphone-640x1136"), "simulator", first.storage);
  const auto id = device.bestID();
  ASSERT_TRUE(id.has_value());
  // An MD5 digest has 16 bytes, written as 32 hex digits; the next check also demands lower case.
  EXPECT_EQ(id->size(), 32u);
  EXPECT_EQ(id->find_first_not_of("0123456789abcdef"), std::string::npos);

  // Read after bestID(), so the identifier behind the id is already in storage and the digest can
  // be worked out again from it.
  const Record kept = first.storage.load({.filename = "device.txt"}).value;
  EXPECT_EQ(*id, platform::md5Hex(record::text(kept, "identifier")));

  // The same install (a later launch) gives the same id; another install another one.
  Device again(*findPersona("iphone-640x1136"), "simulator", first.storage);
  EXPECT_EQ(again.bestID(), id);
  testkit::ServiceHarness other;
  Device elsewhere(*findPersona("iphone-640x1136"), "simulator", other.storage);
  // Persona and environment are the same as before, so only the separate storage can make this id
  // differ.
  EXPECT_NE(elsewhere.bestID(), id);
}

TEST(Device, EnvironmentDecidesTheSimulatorFlag) {
  testkit::ServiceHarness h;
  EXPECT_TRUE(Device(*findPersona("nook"), "simulator", h.storage).info().isSimulator);
  EXPECT_FALSE(Device(*findPersona("nook"), "device", h.storage).info().isSimulator);
  // The platform name goes by the system, not the maker: the nook persona has its own maker flag
  // and still answers "Android".
  EXPECT_EQ(Device(*findPersona("nook"), "device", h.storage).platformName(), "Android");
  EXPECT_EQ(Device(*findPersona("ipad-768x1024"), "device", h.storage).platformName(), "iOS");
}

}  // namespace
}  // namespace zarnick::core

namespace zarnick::core {
namespace {

TEST(Device, TheLocaleGivesTheLanguageAndCountry) {
  struct Case {
    const char* locale;
    std::optional<std::string> language;
    std::optional<std::string> country;
  };
  // Whatever follows "." or "@" is dropped, and the country comes out in capitals, so "pt_br.utf8"
  // gives "pt" and "BR". A country of three letters is left out while the language stays, as in
  // "en_USA"; a bad language such as "e1" takes the country with it.
  const Case cases[] = {
      {"en_US.UTF-8", "en", "US"},
      {"de_DE@euro", "de", "DE"},
      {"pt_br.utf8", "pt", "BR"},
      {"fr", "fr", std::nullopt},
      {"ast_ES", "ast", "ES"},
      {"C", std::nullopt, std::nullopt},
      {"C.UTF-8", std::nullopt, std::nullopt},
      {"POSIX", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"en_USA", "en", std::nullopt},
      {"e1_US", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const DeviceLocale locale = deviceLocaleFrom(c.locale);
    EXPECT_EQ(locale.language, c.language);
    EXPECT_EQ(locale.country, c.country);
  }
}

TEST(Device, EveryPersonaNamesItsSystemsVersion) {
  for (const DevicePersona& persona : devicePersonas()) {
    SCOPED_TRACE(persona.name);
    // A new harness for each persona keeps stored data from passing between them. It is declared
    // before the device, so its storage outlives the device using it.
    testkit::ServiceHarness h;
    const Device device(persona, "device", h.storage, deviceLocaleFrom("en_GB"));
    // The version depends on the system alone, so a new persona must carry the one its system has
    // here.
    EXPECT_EQ(device.osVersion(), device.info().isiOS ? "6.1.3" : "4.1.2");
    EXPECT_EQ(device.language(), "en");
    EXPECT_EQ(device.country(), "GB");
  }
}

}  // namespace
}  // namespace zarnick::core
