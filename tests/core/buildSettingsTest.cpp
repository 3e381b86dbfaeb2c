/*
 * Compares the settings built into the program with the settings file they were made from, looks
 * for readable secrets in the embedded text, and checks which texts deciphering changes. The first
 * two tests read that file again at run time through one helper, while the third makes its own
 * small record and key.
 */
#include "core/buildSettings.hpp"

#include <gtest/gtest.h>

#include "core/plimLib.hpp"
#include "core/storage.hpp"
#include "platform/files.hpp"

namespace zarnick::core {
namespace {

// The settings file this build was made from, as written.
Record clearSettings() {
  // An unreadable file gives an empty Record, which fails the is_object assertion in the first
  // test.
  const auto text = platform::Files::readPath(ZARNICK_BUILD_SETTINGS_FILE);
  return text ? record::decode(*text) : Record();
}

TEST(BuildSettings, TheGameReadsTheFileAsWrittenWithItsSecretsDeciphered) {
  Record expected = clearSettings();
  ASSERT_TRUE(expected.is_object());
  const Record& key = expected["cipherKey"];
  ASSERT_TRUE(key.is_array());
  const auto parsed =
      cipher::keyFromNumbers({key[0].get<double>(), key[1].get<double>(), key[2].get<double>(),
                              key[3].get<double>(), key[4].get<double>()});
  ASSERT_TRUE(parsed);
  // The built settings hold the key as parsed, four shifts and then the filler, so the file's
  // numbers are replaced. The reference key names this same element and has to be read before this
  // line.
  expected["cipherKey"] = {parsed->shifts[0], parsed->shifts[1], parsed->shifts[2], parsed->shifts[3],
                           parsed->filler};
  EXPECT_TRUE(record::equal(buildSettings(), expected)) << record::encode(buildSettings());
  EXPECT_EQ(buildStorageSalt(), record::text(expected, "storageSalt"));
}

TEST(BuildSettings, TheEmbeddedTextHoldsNoSecretAsItIs) {
  const Record clear = clearSettings();
  const std::string_view embedded = buildSettingsText();
  std::vector<std::string> secrets;
  for (const char* key : {"storageSalt", "storeSandboxKey", "flurryID", "mixpanelToken", "parse",
                          "adNetworkSecrets", "twitterConsumerSecret"}) {
    Record section = record::get(clear, key);
    plimLib::dfs(section, [&secrets](const Record& leaf) {
      if (leaf.is_string()) {
        secrets.push_back(leaf.get<std::string>());
      }
      return leaf;
    });
    if (section.is_string()) {
      secrets.push_back(section.get<std::string>());
    }
  }
  // Keeps the loop below from passing just because few or no secrets were collected.
  EXPECT_GE(secrets.size(), 10u);
  for (const auto& secret : secrets) {
    EXPECT_EQ(embedded.find(secret), std::string_view::npos) << secret;
  }
  EXPECT_EQ(embedded.find("cipherKey"), std::string_view::npos);
}

TEST(BuildSettings, DecipheringTouchesOnlyTheListedTexts) {
  const cipher::Key key{{1, 2, 3, 4}, 2};
  const auto enciphered = [&key](std::string_view text) {
    return cipher::encipher(text, key, [] { return '#'; });
  };
  // Each entry of "_enciphered" is a path: "keys", "a" leads to the text for "alpha". The last
  // four lead to a number, a missing key, a step below a text, and no path at all; they must
  // change nothing.
  const Record embedded = {
      {"salt", enciphered("pepper")},
      {"keys", {{"a", enciphered("alpha")}, {"n", 5}}},
      {"plain", "as written"},
      {"_enciphered", {{"salt"}, {"keys", "a"}, {"keys", "n"}, {"keys", "missing"}, {"plain", "deeper"}, 7}}};
  const Record deciphered = decipherSettings(embedded, key);
  EXPECT_EQ(deciphered, (Record{{"salt", "pepper"},
                                {"keys", {{"a", "alpha"}, {"n", 5}}},
                                {"plain", "as written"},
                                {"cipherKey", {1, 2, 3, 4, 2}}}));
  // Without a key nothing can be deciphered; the texts stay as embedded.
  const Record keyless = decipherSettings(embedded, std::nullopt);
  EXPECT_EQ(keyless["salt"], embedded["salt"]);
  EXPECT_FALSE(keyless.contains("_enciphered"));
  EXPECT_EQ(decipherSettings(Record("not settings"), key), Record::object());
}

}  // namespace
}  // namespace zarnick::core
