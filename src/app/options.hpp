// The command line of the desktop game.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/record.hpp"

namespace zarnick::app {

struct Options {
  bool help = false;
  bool version = false;
  std::optional<std::int64_t> frames;  // run this many frames, then exit
  std::string documents;               // documents folder; empty: the XDG default
  std::string device = "iphone-640x1136";
  std::string environment = "simulator";  // "simulator" or "device"
  std::string server;                     // app data server base URL; empty: the build setting
  std::string backend;                    // the backend's address; empty: no backend (offline)
  std::string adServer;                   // one address for every HTTP ad network; empty: the build's
  std::string social;                     // the social network's graph service; empty: the build's
  // Where the connectivity probe connects; empty host: the build setting's.
  std::string connectivityHost;
  int connectivityPort = 0;
  bool headless = false;
  std::string screenshot;  // PNG written after the last frame (with --frames)
  std::string scene;       // start on this scene instead of the first one (not in Release builds)
  std::string input;       // a script of input to replay (see inputScript.hpp)
  Record sceneParams = Record::object();  // the entry parameters of the --scene scene (a JSON object)
  std::optional<std::uint64_t> seed;      // seeds the general random source; none: from the clock
};

struct ParseResult {
  Options options;
  std::string error;  // empty when the command line was understood
};

ParseResult parseOptions(const std::vector<std::string>& args);
std::string helpText();
std::string versionText();

}  // namespace zarnick::app
