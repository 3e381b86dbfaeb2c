// Reaching the local backend that the CTest fixture started (server/backend start): its addresses
// from the state folder, its development keys from server/config.json, and master-key requests the
// test tooling may make (the game never holds the master key).
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/digest.hpp"
#include "platform/record.hpp"

namespace zarnick::testkit {

inline std::string readWhole(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline const Record& serverConfig() {
  static const Record config =
      record::decode(readWhole(std::string(ZARNICK_SOURCE_DIR) + "/server/config.json"));
  return config;
}

// The base addresses of the running servers ("http://127.0.0.1:PORT"), one per process.
inline std::vector<std::string> backendUrls() {
  const char* state = std::getenv("ZARNICK_BACKEND_STATE");
  std::vector<std::string> urls;
  if (state == nullptr)
    return urls;
  std::istringstream lines(readWhole(std::string(state) + "/urls"));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty())
      urls.push_back(line + record::text(serverConfig(), "mountPath"));
  }
  return urls;
}

// The graph stand-in's bare address ("http://127.0.0.1:PORT", which plays the first account); empty
// without the fixture.
inline std::string graphUrl() {
  const char* state = std::getenv("ZARNICK_BACKEND_STATE");
  if (state == nullptr)
    return {};
  std::string url = readWhole(std::string(state) + "/graph-url");
  while (!url.empty() && (url.back() == '\n' || url.back() == '\r'))
    url.pop_back();
  return url;
}

// The hash the server's recipe gives a score (the test plays an honest client).
inline std::string serverScoreHash(long long points, const std::string& mode, long long timestamp,
                                   const std::string& uuid) {
  const Record& words = record::path(serverConfig(), {"scoreHash", "words"});
  const std::string text = words[0].get<std::string>() + std::to_string(points) +
                           words[1].get<std::string>() + mode + words[2].get<std::string>() +
                           std::to_string(timestamp) + words[3].get<std::string>() + uuid;
  return platform::md5Hex(text);
}

}  // namespace zarnick::testkit
