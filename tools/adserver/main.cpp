// adserver: the development build's local servers, on loopback only.
//
//   adserver [--app-port 8765] [--ad-port 8766] [--answer NETWORK=KIND ...] [--slow-ms 1500]
//            [--hang-ms 40000]
//
// The app data server serves the sample documents of resources/server/config ("/config/NAME") and
// the IP address script; the ad server answers every HTTP ad network's path (Jumptap, Millennial,
// tapit, madvertise, inneractive, NativeX) with a fill in that network's own form, pointing at a
// banner picture and a tracking pixel it serves itself. The development build settings name these
// two ports, so `build/dev/adserver &` before a development run shows ads from this machine alone.
//
// --answer scripts one network's answers, to watch the game meet a bad ad server: "fill" (the
// default), "nofill" (an empty answer), "error" (a server error with an error body), "garbage"
// (bytes that are no answer at all), "slow" (the fill after --slow-ms) or "hang" (the fill after
// --hang-ms, past the game's own limit on an ad request).
#include <SDL.h>
#include <SDL_image.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <variant>

namespace {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The banner: a blue strip with a lighter band, as PNG bytes.
std::string bannerPng(int width, int height) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) {
    return {};
  }
  SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 40, 120, 220, 255));
  SDL_Rect band{0, height / 3, width, height / 3};
  SDL_FillRect(surface, &band, SDL_MapRGBA(surface->format, 250, 200, 60, 255));
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "zarnick-adserver-banner.png";
  IMG_SavePNG(surface, file.c_str());
  SDL_FreeSurface(surface);
  std::string bytes = readFile(file);
  std::filesystem::remove(file);
  return bytes;
}

const char* kPixelGif =
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00"
    "\x01\x00\x01\x00\x00\x02\x02D\x01\x00;";
constexpr std::size_t kPixelGifSize = 43;

enum class Answer { fill, noFill, error, garbage, slow, hang };

std::optional<Answer> answerNamed(const std::string& name) {
  static const std::map<std::string, Answer> kinds = {{"fill", Answer::fill},   {"nofill", Answer::noFill},
                                                      {"error", Answer::error}, {"garbage", Answer::garbage},
                                                      {"slow", Answer::slow},   {"hang", Answer::hang}};
  const auto it = kinds.find(name);
  return it == kinds.end() ? std::nullopt : std::optional(it->second);
}

const char* answerName(Answer answer) {
  switch (answer) {
    case Answer::noFill:
      return "nofill";
    case Answer::error:
      return "error";
    case Answer::garbage:
      return "garbage";
    case Answer::slow:
      return "slow";
    case Answer::hang:
      return "hang";
    case Answer::fill:
      break;
  }
  return "fill";
}

const char* kNetworks[] = {"Jumptap", "Millennial", "tapit", "madvertise", "inneractive", "NativeX"};

struct Settings {
  int appPort = 8765;
  int adPort = 8766;
  int slowMs = 1500;
  int hangMs = 40000;
  std::map<std::string, Answer> answers;
};

int usage(const std::string& problem) {
  std::fprintf(
      stderr,
      "adserver: %s\nusage: adserver [--app-port P] [--ad-port P] [--answer NETWORK=KIND ...] "
      "[--slow-ms MS] [--hang-ms MS]\n  NETWORK: Jumptap, Millennial, tapit, madvertise, inneractive, "
      "NativeX\n  KIND: fill, nofill, error, garbage, slow, hang\n",
      problem.c_str());
  return 2;
}

// A whole number from 0 to 65535 (ports) or up to ten minutes (delays); none for anything else.
std::optional<int> wholeNumber(const std::string& text, int most) {
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const int value = std::stoi(text);
  return value <= most ? std::optional(value) : std::nullopt;
}

// The settings, or the status to exit with after saying what is wrong.
std::variant<Settings, int> parse(int argc, char** argv) {
  Settings s;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (i + 1 >= argc) {
      return usage(flag + " wants a value");
    }
    const std::string value = argv[++i];
    if (flag == "--answer") {
      const std::size_t eq = value.find('=');
      const std::string network = value.substr(0, eq);
      const auto answer = eq == std::string::npos ? std::nullopt : answerNamed(value.substr(eq + 1));
      if (std::find(std::begin(kNetworks), std::end(kNetworks), network) == std::end(kNetworks) || !answer) {
        return usage("not a network and an answer: " + value);
      }
      s.answers[network] = *answer;
      continue;
    }
    const bool isPort = flag == "--app-port" || flag == "--ad-port";
    const auto number = wholeNumber(value, isPort ? 65535 : 600000);
    if (!number) {
      return usage("not a number for " + flag + ": " + value);
    }
    if (flag == "--app-port") {
      s.appPort = *number;
    } else if (flag == "--ad-port") {
      s.adPort = *number;
    } else if (flag == "--slow-ms") {
      s.slowMs = *number;
    } else if (flag == "--hang-ms") {
      s.hangMs = *number;
    } else {
      return usage("unknown flag " + flag);
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const auto parsed = parse(argc, argv);
  if (const int* status = std::get_if<int>(&parsed)) {
    return *status;
  }
  const Settings settings = std::get<Settings>(parsed);
  const int appPort = settings.appPort;
  const int adPort = settings.adPort;
  const std::string ads = "http://127.0.0.1:" + std::to_string(adPort);
  const std::filesystem::path config = std::filesystem::path(ZARNICK_SOURCE_DIR) / "resources/server/config";
  const std::string banner = bannerPng(320, 50);

  httplib::Server appData;
  appData.Get(R"(/config/([A-Za-z_]+\.txt))",
              [&config](const httplib::Request& request, httplib::Response& response) {
                const std::filesystem::path file = config / request.matches[1].str();
                if (!std::filesystem::is_regular_file(file)) {
                  response.status = 404;
                  return;
                }
                response.set_content(readFile(file), "text/plain");
              });
  appData.Get("/scripts/getip.php", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("127.0.0.1", "text/plain");
  });

  httplib::Server adServer;
  const std::string image = ads + "/img/banner.png";
  const std::string click = ads + "/click";
  const std::string pixel = ads + "/pixel";
  const auto html =
      "<a href=\"" + click + "\"><img src=\"" + image + "\"/></a><img width=1 src=\"" + pixel + "\">";
  const auto tapit = R"({"type":"banner","clickurl":")" + click + R"(","imageurl":")" + image + R"("})";
  const auto madvertise =
      R"({"click_url":")" + click + R"(","banner_url":")" + image + R"(","tracking":[")" + pixel + R"("]})";
  // Each network's path answers as its script says; the paths of a network's session and click
  // calls always answer well.
  const auto serve = [&adServer, &settings](const std::string& path, const std::string& network,
                                            const std::string& body, const char* type) {
    const auto it = settings.answers.find(network);
    const Answer scripted = it == settings.answers.end() ? Answer::fill : it->second;
    const auto answer = [body, type, scripted, &settings](const httplib::Request&,
                                                          httplib::Response& response) {
      switch (scripted) {
        case Answer::noFill:
          response.set_content("", type);
          return;
        case Answer::error:
          response.status = 500;
          response.set_content(R"({"error":"No ads available"})", "application/json");
          return;
        case Answer::garbage:
          static constexpr char kGarbage[] = "\x01\x02garbage{{{<<\xff";
          response.set_content(std::string(kGarbage, sizeof kGarbage - 1), "application/octet-stream");
          return;
        case Answer::slow:
          std::this_thread::sleep_for(std::chrono::milliseconds(settings.slowMs));
          break;
        case Answer::hang:
          std::this_thread::sleep_for(std::chrono::milliseconds(settings.hangMs));
          break;
        case Answer::fill:
          break;
      }
      response.set_content(body, type);
    };
    adServer.Get(path, answer);
    adServer.Post(path, answer);
  };
  serve("/a/ads", "Jumptap", html, "text/html");
  serve("/getAd.php5", "Millennial", "<html><body>" + html + "</body></html>", "text/html");
  serve("/adrequest.php", "tapit", tapit, "application/json");
  serve(R"(/site/[^/]+)", "madvertise", madvertise, "application/json");
  serve("/simpleM2M/clientRequestEnhancedHtmlAd", "inneractive", "", "text/html");  // HTML only: no fill here
  serve("/PublicServices/MobileTrackingApiRestV1.svc/Session/Get", "NativeX session",
        R"({"Session":{"SessionIdAsString":"dev"}})", "application/json");
  serve("/publicservices/MAAPapiRestV1.svc/Offer/Featured/Get", "NativeX",
        R"({"OfferFull":{"Id":1,"DisplayName":"zarnick","SmallIconUrl":")" + image + R"(","LargeIconUrl":")" +
            image + R"("}})",
        "application/json");
  serve("/publicservices/MAAPapiRestV1.svc/Device/Offer/Click/Put", "NativeX click",
        R"({"RedirectUrl":"http://zarnick.invalid"})", "application/json");
  adServer.Get("/img/banner.png", [&banner](const httplib::Request&, httplib::Response& response) {
    response.set_content(banner, "image/png");
  });
  adServer.Get("/pixel", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(kPixelGif, kPixelGifSize), "image/gif");
  });
  adServer.Get("/click", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("<html><body>a development ad</body></html>", "text/html");
  });

  std::thread appThread([&appData, appPort] { appData.listen("127.0.0.1", appPort); });
  std::printf("adserver: app data on http://127.0.0.1:%d, ads on %s\n", appPort, ads.c_str());
  for (const auto& [network, answer] : settings.answers) {
    std::printf("adserver: %s answers %s\n", network.c_str(), answerName(answer));
  }
  std::fflush(stdout);
  const bool listened = adServer.listen("127.0.0.1", adPort);
  appData.stop();
  appThread.join();
  if (!listened) {
    std::fprintf(stderr, "adserver: cannot listen on 127.0.0.1:%d\n", adPort);
    return 1;
  }
  return 0;
}
