// adserver: the development build's local servers, on loopback only.
//
//   adserver [--app-port 8765] [--ad-port 8766]
//
// The app data server serves the sample documents of resources/server/config ("/config/NAME") and
// the IP address script; the ad server answers every HTTP ad network's path (Jumptap, Millennial,
// tapit, madvertise, inneractive, NativeX) with a fill in that network's own form, pointing at a
// banner picture and a tracking pixel it serves itself. The development build settings name these
// two ports, so `build/dev/adserver &` before a development run shows ads from this machine alone.
#include <SDL.h>
#include <SDL_image.h>
#include <httplib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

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

int portArg(int argc, char** argv, const std::string& flag, int fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (argv[i] == flag) {
      return std::stoi(argv[i + 1]);
    }
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const int appPort = portArg(argc, argv, "--app-port", 8765);
  const int adPort = portArg(argc, argv, "--ad-port", 8766);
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
  const auto serve = [&adServer](const std::string& path, const std::string& body, const char* type) {
    const auto answer = [body, type](const httplib::Request&, httplib::Response& response) {
      response.set_content(body, type);
    };
    adServer.Get(path, answer);
    adServer.Post(path, answer);
  };
  serve("/a/ads", html, "text/html");
  serve("/getAd.php5", "<html><body>" + html + "</body></html>", "text/html");
  serve("/adrequest.php", tapit, "application/json");
  serve(R"(/site/[^/]+)", madvertise, "application/json");
  serve("/simpleM2M/clientRequestEnhancedHtmlAd", "", "text/html");  // HTML only: no fill here
  serve("/PublicServices/MobileTrackingApiRestV1.svc/Session/Get",
        R"({"Session":{"SessionIdAsString":"dev"}})", "application/json");
  serve("/publicservices/MAAPapiRestV1.svc/Offer/Featured/Get",
        R"({"OfferFull":{"Id":1,"DisplayName":"zarnick","SmallIconUrl":")" + image + R"(","LargeIconUrl":")" +
            image + R"("}})",
        "application/json");
  serve("/publicservices/MAAPapiRestV1.svc/Device/Offer/Click/Put",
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
