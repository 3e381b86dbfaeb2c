// buildsecrets: keeps the secret build settings out of the game's readable bytes.
//
//   buildsecrets encipher SETTINGS OUTPUT   writes the C++ source that embeds the settings file, its
//                                           secret texts enciphered and the cipher key masked
//   buildsecrets check SETTINGS BINARY      fails when a secret value of the settings file stands
//                                           in BINARY as it is
//
// The secret settings are every text under "storageSalt", "storeSandboxKey", "flurryID",
// "mixpanelToken", "parse", "adNetworkSecrets" and "twitterConsumerSecret", and "cipherKey" itself.
// Enciphering is repeatable: the filler characters and the masks come from a generator seeded with the
// settings text, so the same file always gives the same source.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/positionCipher.hpp"

namespace {

using Json = nlohmann::json;
namespace cipher = zarnick::core::cipher;

constexpr std::array<const char*, 7> kSecretKeys = {
    "storageSalt",      "storeSandboxKey",      "flurryID", "mixpanelToken", "parse",
    "adNetworkSecrets", "twitterConsumerSecret"};
// Shorter values would be found in any program by chance.
constexpr std::size_t kShortestCheckable = 4;

struct Secret {
  std::vector<std::string> path;
  std::string value;
};

std::string pathText(const std::vector<std::string>& path) {
  std::string text;
  for (const auto& step : path) {
    text += (text.empty() ? "" : ".") + step;
  }
  return text;
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every text under a secret key, in file order; false when a secret is not a text (it could not be
// enciphered).
bool collectSecrets(const Json& node, std::vector<std::string>& path, std::vector<Secret>& out) {
  if (node.is_string()) {
    out.push_back({path, node.get<std::string>()});
    return true;
  }
  if (node.is_null()) {
    return true;
  }
  if (!node.is_object()) {
    std::cerr << "buildsecrets: " << pathText(path) << " is a secret setting and must be a text\n";
    return false;
  }
  for (auto it = node.begin(); it != node.end(); ++it) {
    path.push_back(it.key());
    const bool ok = collectSecrets(*it, path, out);
    path.pop_back();
    if (!ok) {
      return false;
    }
  }
  return true;
}

std::optional<std::vector<Secret>> secretsOf(const Json& settings) {
  std::vector<Secret> secrets;
  for (const char* key : kSecretKeys) {
    if (settings.contains(key)) {
      std::vector<std::string> path{key};
      if (!collectSecrets(settings[key], path, secrets)) {
        return std::nullopt;
      }
    }
  }
  return secrets;
}

std::optional<Json> readSettings(const std::string& path) {
  const auto text = readFile(path);
  if (!text) {
    std::cerr << "buildsecrets: cannot read " << path << "\n";
    return std::nullopt;
  }
  Json settings = Json::parse(*text, nullptr, false);
  if (!settings.is_object()) {
    std::cerr << "buildsecrets: " << path << " is not a JSON object\n";
    return std::nullopt;
  }
  return settings;
}

// The key's five numbers as the file writes them; nothing when the file has no key.
std::optional<std::array<double, 5>> keyNumbers(const Json& settings, bool& malformed) {
  malformed = false;
  if (!settings.contains("cipherKey")) {
    return std::nullopt;
  }
  const Json& key = settings["cipherKey"];
  std::array<double, 5> numbers{};
  if (!key.is_array() || key.size() != numbers.size()) {
    malformed = true;
    return std::nullopt;
  }
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (!key[i].is_number()) {
      malformed = true;
      return std::nullopt;
    }
    numbers[i] = key[i].get<double>();
  }
  return numbers;
}

std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t h = 14695981039346656037ULL;
  for (const char c : text) {
    h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  }
  return h;
}

struct SplitMix {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30U)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27U)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31U);
  }
};

// A C++ string literal of any bytes, split into lines.
std::string literal(std::string_view bytes) {
  std::string out = "\"";
  std::size_t column = 0;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    std::string piece;
    if (c == '"' || c == '\\') {
      piece = std::string("\\") + static_cast<char>(c);
    } else if (c >= 32 && c < 127) {
      piece = std::string(1, static_cast<char>(c));
    } else {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(c));
      piece = octal;
    }
    if (column + piece.size() > 96) {
      out += "\"\n    \"";
      column = 0;
    }
    out += piece;
    column += piece.size();
  }
  return out + "\"";
}

int encipherSettings(const std::string& settingsPath, const std::string& outputPath) {
  const auto settings = readSettings(settingsPath);
  const auto secrets = settings ? secretsOf(*settings) : std::nullopt;
  if (!secrets) {
    return 1;
  }
  bool malformed = false;
  const auto numbers = keyNumbers(*settings, malformed);
  const std::optional<cipher::Key> key = numbers ? cipher::keyFromNumbers(*numbers) : std::nullopt;
  if (malformed || (numbers && !key)) {
    std::cerr << "buildsecrets: cipherKey must be five finite numbers\n";
    return 1;
  }
  if (!secrets->empty() && !key) {
    std::cerr << "buildsecrets: " << settingsPath << " holds secret settings but no cipherKey\n";
    return 1;
  }
  if (key && cipher::isIdentity(*key)) {
    std::cerr << "buildsecrets: every shift of cipherKey is a multiple of 95, so texts would stay readable\n";
    return 1;
  }

  SplitMix random{fnv1a(settings->dump())};
  Json embedded = *settings;
  embedded.erase("cipherKey");
  Json paths = Json::array();
  for (const Secret& secret : *secrets) {
    Json* at = &embedded;
    for (const auto& step : secret.path) {
      at = &(*at)[step];
    }
    *at =
        cipher::encipher(secret.value, *key, [&random] { return static_cast<int>(32 + random.next() % 95); });
    paths.push_back(secret.path);
  }
  if (!paths.empty()) {
    embedded["_enciphered"] = paths;
  }

  std::string source =
      "// Generated by tools/buildsecrets from the build settings file; do not edit.\n"
      "#include \"core/buildSettings.hpp\"\n\n"
      "namespace zarnick::core {\n\n"
      "std::string_view buildSettingsText() {\n"
      "  static constexpr char kText[] =\n    " +
      literal(embedded.dump()) +
      ";\n"
      "  return {kText, sizeof kText - 1};\n"
      "}\n\n"
      "EmbeddedCipherKey embeddedCipherKey() {\n";
  if (key) {
    const std::array<int, 5> plain = {key->shifts[0], key->shifts[1], key->shifts[2], key->shifts[3],
                                      key->filler};
    std::string masked;
    std::string mask;
    for (std::size_t i = 0; i < plain.size(); ++i) {
      const auto m = static_cast<std::uint32_t>(random.next());
      masked += (i ? ", " : "") + std::to_string(static_cast<std::uint32_t>(plain[i]) ^ m) + "U";
      mask += (i ? ", " : "") + std::to_string(m) + "U";
    }
    source += "  return {true, {" + masked + "}, {" + mask + "}};\n";
  } else {
    source += "  return {};\n";
  }
  source += "}\n\n}  // namespace zarnick::core\n";

  // Rewritten only when it changes, so an unchanged settings file rebuilds nothing.
  if (readFile(outputPath) == source) {
    return 0;
  }
  const std::string temporary = outputPath + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << source;
    out.flush();
    if (!out) {
      std::cerr << "buildsecrets: cannot write " << temporary << "\n";
      return 1;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, outputPath, error);
  if (error) {
    std::cerr << "buildsecrets: cannot write " << outputPath << ": " << error.message() << "\n";
    return 1;
  }
  return 0;
}

int checkBinary(const std::string& settingsPath, const std::string& binaryPath) {
  const auto settings = readSettings(settingsPath);
  const auto secrets = settings ? secretsOf(*settings) : std::nullopt;
  const auto binary = readFile(binaryPath);
  if (!secrets || !binary) {
    if (!binary) {
      std::cerr << "buildsecrets: cannot read " << binaryPath << "\n";
    }
    return 1;
  }
  std::vector<Secret> needles = *secrets;
  bool malformed = false;
  if (const auto numbers = keyNumbers(*settings, malformed)) {
    // The key as the file writes it, as a list written by hand, and as 32-bit numbers in memory.
    needles.push_back({{"cipherKey"}, (*settings)["cipherKey"].dump()});
    std::string listed;
    std::string words;
    for (std::size_t i = 0; i < numbers->size(); ++i) {
      const double n = (*numbers)[i];
      listed += (listed.empty() ? "" : ", ") + (*settings)["cipherKey"][i].dump();
      const auto word = static_cast<std::uint32_t>(static_cast<std::int32_t>(n));
      for (unsigned shift = 0; shift < 32; shift += 8) {
        words += static_cast<char>((word >> shift) & 0xFFU);
      }
    }
    needles.push_back({{"cipherKey"}, listed});
    needles.push_back({{"cipherKey"}, words});
  }
  int found = 0;
  int checked = 0;
  for (const Secret& needle : needles) {
    if (needle.value.size() < kShortestCheckable) {
      std::cout << "buildsecrets: " << pathText(needle.path) << " is too short to check\n";
      continue;
    }
    ++checked;
    const auto at = std::search(binary->begin(), binary->end(),
                                std::boyer_moore_horspool_searcher(needle.value.begin(), needle.value.end()));
    if (at != binary->end()) {
      std::cout << "buildsecrets: the secret " << pathText(needle.path) << " stands readable in "
                << binaryPath << " at byte " << (at - binary->begin()) << "\n";
      ++found;
    }
  }
  std::cout << "buildsecrets: checked " << checked << " secret values, " << found << " readable\n";
  return found == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "encipher") {
    return encipherSettings(args[1], args[2]);
  }
  if (args.size() == 3 && args[0] == "check") {
    return checkBinary(args[1], args[2]);
  }
  std::cerr << "usage: buildsecrets encipher SETTINGS OUTPUT\n"
               "       buildsecrets check SETTINGS BINARY\n";
  return 2;
}
