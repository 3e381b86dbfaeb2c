/*
 * Turns the command line into an options record and holds the help and version texts that main
 * prints. parseOptions reads the arguments from left to right and stops at the first one it cannot
 * accept, leaving the reason in result.error; an empty error means the whole line was accepted.
 * Values are checked for form only: no file is opened and no address contacted.
 */
#include "app/options.hpp"

#include <charconv>

#include "platform/record.hpp"

namespace zarnick::app {

std::string versionText() {
  return "zarnick 1.7.1";
}

// Ends with its own newline because main prints it with fputs, while versionText has none and goes
// through puts. The defaults named here are plain text, to be kept in step with the real ones by
// hand.
std::string helpText() {
  return "usage: zarnick [options]\n"
         "\n"
         "Draw one closed loop so that every \"in\" cell is inside it and every \"out\" cell outside.\n"
         "\n"
         "options:\n"
         "  --help                 show this text and exit\n"
         "  --version              print the version and exit\n"
         "  --frames N             run N frames, then exit\n"
         "  --documents DIR        keep saved files in DIR (default $XDG_DATA_HOME/zarnick,\n"
         "                         else ~/.local/share/zarnick)\n"
         "  --device NAME          device persona (default iphone-640x1136): iphone-640x1136,\n"
         "                         iphone-640x960, ipad-768x1024, ipad-1536x2048, android-phone,\n"
         "                         android-tablet, kindle-fire, nook\n"
         "  --environment ENV      simulator (default) or device\n"
         "  --server URL           base address of the app data server\n"
         "  --backend URL          the backend's address (server/backend start prints it); none: offline\n"
         "  --ad-server URL        one address for every ad network asked over HTTP\n"
         "  --social URL           the social network's session and graph service\n"
         "  --connectivity HOST:PORT\n"
         "                         aim the connectivity probe there (an offline machine can\n"
         "                         give it a local listener)\n"
         "  --headless             render offscreen; no window or display needed\n"
         "  --screenshot FILE      write the last frame as PNG (use with --frames)\n"
         "  --scene NAME           start on the named scene instead of the start-up sequence\n"
         "                         (development and beta builds)\n"
         "  --scene-params JSON    the entry parameters of that scene, a JSON object\n"
         "  --seed N               seed the general random source (a scripted run repeats)\n"
         "  --input FILE           replay the input script FILE (lines \"MS down|move|up X Y\",\n"
         "                         \"MS key NAME\"; a headless run then repeats exactly)\n";
}

// A repeated option overwrites its earlier value. --help and --version do not end the reading, so
// "--help --frames x" is still an error. Options read before an error stay in the result, so
// callers must look at error first.
ParseResult parseOptions(const std::vector<std::string>& args) {
  ParseResult result;
  Options& o = result.options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument whatever it looks like and moves i past it, so "--scene --headless"
    // gives the scene name "--headless". arg still refers to the option itself, as the error text
    // needs.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        result.error = arg + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string text;
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--headless") {
      o.headless = true;
    } else if (arg == "--frames") {
      if (!value(text)) {
        return result;
      }
      std::int64_t n = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      // from_chars skips no spaces and takes no plus sign, and the check on end refuses leftovers
      // such as the "x" in "12x". Empty text and overflow set ec; "-1" parses and is refused by
      // the last test; 0 is accepted.
      if (ec != std::errc() || end != text.data() + text.size() || n < 0) {
        result.error = "--frames needs a whole number of frames, not \"" + text + "\"";
        return result;
      }
      o.frames = n;
    } else if (arg == "--documents") {
      if (!value(o.documents)) {
        return result;
      }
      // An empty argument, as a shell passes for "$DIR" when DIR is unset, is refused instead of
      // being taken for the default.
      if (o.documents.empty()) {
        result.error = "--documents needs a folder; leave the option out for the default one";
        return result;
      }
    } else if (arg == "--device") {
      if (!value(o.device)) {
        return result;
      }
    } else if (arg == "--environment") {
      if (!value(o.environment)) {
        return result;
      }
      if (o.environment != "simulator" && o.environment != "device") {
        result.error = "--environment is simulator or device, not \"" + o.environment + "\"";
        return result;
      }
    } else if (arg == "--server") {
      if (!value(o.server)) {
        return result;
      }
    } else if (arg == "--backend") {
      if (!value(o.backend)) {
        return result;
      }
      while (!o.backend.empty() && o.backend.back() == '/') {
        o.backend.pop_back();
      }
      // A search with rfind from position 0 can match only at the start, so this is a
      // case-sensitive starts-with test.
      if (o.backend.rfind("http://", 0) != 0 && o.backend.rfind("https://", 0) != 0) {
        result.error = "--backend needs an http or https address, not \"" + o.backend + "\"";
        return result;
      }
    } else if (arg == "--ad-server") {
      if (!value(o.adServer)) {
        return result;
      }
      while (!o.adServer.empty() && o.adServer.back() == '/') {
        o.adServer.pop_back();
      }
      if (o.adServer.rfind("http://", 0) != 0 && o.adServer.rfind("https://", 0) != 0) {
        result.error = "--ad-server needs an http or https address, not \"" + o.adServer + "\"";
        return result;
      }
    } else if (arg == "--social") {
      if (!value(o.social)) {
        return result;
      }
      while (!o.social.empty() && o.social.back() == '/') {
        o.social.pop_back();
      }
      if (o.social.rfind("http://", 0) != 0 && o.social.rfind("https://", 0) != 0) {
        result.error = "--social needs an http or https address, not \"" + o.social + "\"";
        return result;
      }
    } else if (arg == "--connectivity") {
      if (!value(text)) {
        return result;
      }
      // The last colon splits the text, so "[::1]:80" gives the host "[::1]" and the port 80.
      const std::size_t colon = text.rfind(':');
      int port = 0;
      const char* portEnd = text.data() + text.size();
      // Without a colon, npos + 1 would wrap to 0 and a bare "8080" would be read as a port, so a
      // failed result is made up instead.
      const auto parsed = colon == std::string::npos
                              ? std::from_chars_result{nullptr, std::errc::invalid_argument}
                              : std::from_chars(text.data() + colon + 1, portEnd, port);
      // Refuses ":80" for its empty host, "host:" for having no digits, "host:80x" for the
      // leftover and "host:70000" for its range.
      if (colon == 0 || colon == std::string::npos || parsed.ec != std::errc() || parsed.ptr != portEnd ||
          port < 1 || port > 65535) {
        result.error = "--connectivity needs HOST:PORT with a port from 1 to 65535, not \"" + text + "\"";
        return result;
      }
      o.connectivityHost = text.substr(0, colon);
      o.connectivityPort = port;
    } else if (arg == "--screenshot") {
      if (!value(o.screenshot)) {
        return result;
      }
      if (o.screenshot.empty()) {
        result.error = "--screenshot needs a file name";
        return result;
      }
    } else if (arg == "--scene") {
      if (!value(o.scene)) {
        return result;
      }
      if (o.scene.empty()) {
        result.error = "--scene needs a scene name";
        return result;
      }
    } else if (arg == "--scene-params") {
      if (!value(text)) {
        return result;
      }
      Record params = record::decode(text);
      // Arrays and bare values are JSON too, but only an object can hold parameters by name.
      if (!params.is_object()) {
        result.error = "--scene-params needs a JSON object, not \"" + text + "\"";
        return result;
      }
      o.sceneParams = std::move(params);
    } else if (arg == "--seed") {
      if (!value(text)) {
        return result;
      }
      std::uint64_t n = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      // For an unsigned type from_chars takes no minus sign, so "-1" fails here without the
      // separate test that --frames needs.
      if (ec != std::errc() || end != text.data() + text.size()) {
        result.error = "--seed needs a whole number, not \"" + text + "\"";
        return result;
      }
      o.seed = n;
    } else if (arg == "--input") {
      if (!value(o.input)) {
        return result;
      }
      if (o.input.empty()) {
        result.error = "--input needs a file name";
        return result;
      }
    } else {
      // Positional arguments and the "--frames=5" form end up here too, since each name must match
      // whole.
      result.error = "unknown option \"" + arg + "\" (see --help)";
      return result;
    }
  }
  return result;
}

}  // namespace zarnick::app
