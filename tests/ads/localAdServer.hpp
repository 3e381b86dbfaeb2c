// One local ad server on loopback that answers every direct-request network's path, scripted per
// network: a fill in the network's own form, no fill, an error body, garbage, a slow fill or a hang
// past the request's limit. It serves the creatives and tracking pixels itself, and keeps every
// request with its keys fully percent-decoded (query and form body alike), so tests never depend on
// the order of parameters.
#pragma once

#include <SDL.h>
#include <SDL_image.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/plimLib.hpp"
#include "support/httpServer.hpp"

namespace zarnick::ads::testing {

// Support differs by network. NativeX paths go through nativeX(), which knows only some of these
// values, while WrongSize and TextAd return one fixed body whichever network is scripted with
// them.
enum class Answer {
  Fill,
  NoFill,
  ErrorBody,
  Garbage,
  Slow,
  Hang,
  WrongSize,
  TextAd,
  BrokenImage,
  MissingImage,
  BadClick,
  Incomplete,  // NativeX: an offer without its large icon
  BadIcon,     // NativeX: an icon address with another ending
};

// The raw body is kept beside the decoded keys, because a JSON body is not split into keys and can
// be checked only there.
struct SeenRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;
  std::map<std::string, std::string> keys;  // query and form body, decoded
  std::string body;
};

// The decoded keys of a query or form text: "+" is a blank, %XX a byte, in keys and values alike.
inline std::map<std::string, std::string> decodeForm(const std::string& text) {
  std::map<std::string, std::string> keys;
  std::size_t at = 0;
  // The bound is inclusive so that a trailing "&" ends cleanly: for "a=1&" the last pass starts at
  // 4, the text's size, finds an empty pair and skips it. Empty text gives an empty map.
  while (at <= text.size() && !text.empty()) {
    std::size_t amp = text.find('&', at);
    if (amp == std::string::npos) {
      amp = text.size();
    }
    const std::string pair = text.substr(at, amp - at);
    const std::size_t eq = pair.find('=');
    if (!pair.empty()) {
      // The pair is split before decoding, so an encoded %26 or %3D stays part of its key or
      // value. Only the first "=" separates: "a=b=c" gives "a" the value "b=c", and a bare "a"
      // gets an empty value. For a repeated key the last one wins.
      keys[core::plimLib::urlDecode(pair.substr(0, eq))] =
          eq == std::string::npos ? "" : core::plimLib::urlDecode(pair.substr(eq + 1));
    }
    at = amp + 1;
  }
  return keys;
}

// A picture of the size, as PNG bytes.
inline std::string pngOf(int width, int height) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 40, 120, 220, 255));
  // The picture passes through a temporary file. The process id keeps parallel test processes
  // apart, but calls within one process share the name and must not overlap.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("zarnick-ad-" + std::to_string(::getpid()) + ".png");
  IMG_SavePNG(surface, path.c_str());
  SDL_FreeSurface(surface);
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return bytes;
}

// A one-pixel GIF.
inline std::string gifPixel() {
  return core::plimLib::base64Decode("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==");
}

// The handlers capture this, so the object must stay where it was built; its mutex member already
// rules out copying and moving.
class LocalAdServer {
 public:
  static constexpr int kSlowMs = 300;
  static constexpr int kHangMs = 3000;  // past the limit the tests give their requests

  LocalAdServer() {
    // Made before any handler is registered, since the image handlers read png_ without taking the
    // lock.
    png_ = pngOf(320, 50);
    serveNetwork("Jumptap", "/a/ads");
    serveNetwork("Millennial", "/getAd.php5");
    serveNetwork("inneractive", "/simpleM2M/clientRequestEnhancedHtmlAd");
    serveNetwork("tapit", "/adrequest.php");
    serveNetwork("madvertise", "/site/madvertise-app");
    for (const char* image : {"/img/ad.png", "/img/ad.gif", "/img/broken.png", "/img/missing.png"}) {
      server_.handle(image, [this, image](const testkit::ReceivedRequest& r) {
        note("image", r);
        const std::string path = image;
        if (path == "/img/missing.png") {
          // The 404 carries a valid PNG, so a client that ignores the status would show a picture
          // where it should have none.
          return testkit::ScriptedReply{404, png_, testkit::kRaw};
        }
        if (path == "/img/broken.png") {
          return testkit::ScriptedReply{200, "this is not a picture", testkit::kRaw};
        }
        return testkit::ScriptedReply{200, path.ends_with(".gif") ? gifPixel() : png_, testkit::kRaw};
      });
    }
    serveNetwork("NativeX session", "/PublicServices/MobileTrackingApiRestV1.svc/Session/Get");
    serveNetwork("NativeX", "/publicservices/MAAPapiRestV1.svc/Offer/Featured/Get");
    serveNetwork("NativeX click", "/publicservices/MAAPapiRestV1.svc/Device/Offer/Click/Put");
    // This fixed reply does not pass through note(), so seen() has nothing for it. The body ends
    // in a newline that the reader has to cope with.
    server_.reply("/scripts/getip.php", {200, "203.0.113.9\n"});
    server_.handle("/pixel", [this](const testkit::ReceivedRequest& r) {
      note("pixel", r);
      return testkit::ScriptedReply{200, gifPixel(), testkit::kRaw};
    });
  }

  // The answer stays in force for every later request of that network until it is scripted again.
  // The name must match the one given to serveNetwork; an unscripted network fills.
  void script(const std::string& network, Answer answer) {
    const std::lock_guard lock(mutex_);
    answers_[network] = answer;
  }
  [[nodiscard]] std::string base() const { return server_.url(""); }
  [[nodiscard]] std::string url(const std::string& path) const { return server_.url(path); }
  // What a network (or "image", "pixel") was asked, in order.
  [[nodiscard]] std::vector<SeenRequest> seen(const std::string& who) const {
    const std::lock_guard lock(mutex_);
    const auto it = seen_.find(who);
    return it == seen_.end() ? std::vector<SeenRequest>{} : it->second;
  }

 private:
  void note(const std::string& who, const testkit::ReceivedRequest& r) {
    SeenRequest s{.method = r.method,
                  .path = r.path,
                  .headers = r.headers,
                  .keys = decodeForm(r.query),
                  .body = r.body};
    // A body starting with "{" is taken as JSON and left whole. Otherwise its keys join those of
    // the query and win on a clash: "a=1" in the query and "a=2" in the body leave "2".
    if (!r.body.empty() && r.body.front() != '{') {
      for (auto& [k, v] : decodeForm(r.body)) {
        s.keys[k] = v;
      }
    }
    const std::lock_guard lock(mutex_);
    seen_[who].push_back(std::move(s));
  }
  void serveNetwork(const std::string& network, const std::string& path) {
    server_.handle(path, [this, network](const testkit::ReceivedRequest& r) {
      // Noted before the answer is chosen, so errors and hangs are recorded too. note() releases
      // the lock before it is taken again below, as std::mutex must not be locked twice by one
      // thread.
      note(network, r);
      Answer answer = Answer::Fill;
      {
        const std::lock_guard lock(mutex_);
        if (auto it = answers_.find(network); it != answers_.end()) {
          answer = it->second;
        }
      }
      return reply(network, answer);
    });
  }
  // The image argument matters only to Jumptap, tapit and the final madvertise form. Millennial
  // always points at the GIF and inneractive has no image, so BrokenImage and MissingImage look
  // like a plain fill for those two.
  [[nodiscard]] std::string fill(const std::string& network, const std::string& image) const {
    // The ampersand is HTML-escaped, so the client must turn "&amp;" back into "&" before it opens
    // the address.
    const std::string click = url("/click?ad=" + network + "&amp;to=store");
    const std::string img = url(image);
    if (network == "Jumptap") {
      // Three pixel tags but two distinct addresses: n=1 comes twice, first with blanks inside its
      // quotes, and n=2 is in single quotes. This exercises trimming, both quote styles and
      // repeats.
      return "<a href=\"" + click + "\"><img src=\"" + img + "\"/></a><img width=1 src=\" " +
             url("/pixel?n=1") + " \"><img src='" + url("/pixel?n=2") + "'><img src=\"" + url("/pixel?n=1") +
             "\">";
    }
    if (network == "Millennial") {
      return "<html><body><a href='" + click + "'><img alt=\"\" src=\"" + url("/img/ad.gif") +
             "\"></a></body></html>";
    }
    if (network == "inneractive") {
      return R"(<input id="inneractive-ad-width" value="320"><input id="inneractive-ad-height" value="50"><div>ad</div>)";
    }
    if (network == "tapit") {
      return R"({"type":"banner","clickurl":")" + url("/click?ad=tapit") + R"(","imageurl":")" + img +
             R"("})";
    }
    return R"({"click_url":")" + url("/click?ad=madvertise") + R"(","banner_url":")" + img +
           R"(","tracking":[")" + url("/pixel?n=m1") + R"(",")" + url("/pixel?n=m2") + R"("]})";
  }
  [[nodiscard]] testkit::ScriptedReply nativeX(const std::string& network, Answer answer) const {
    if (network == "NativeX session") {
      return answer == Answer::Fill
                 ? testkit::ScriptedReply{200, R"({"Session":{"SessionIdAsString":"s-42"}})"}
             : answer == Answer::NoFill
                 ? testkit::ScriptedReply{200, ""}
                 : testkit::ScriptedReply{200, R"({"Session":{},"Error":"unknown app"})"};
    }
    if (network == "NativeX click") {
      return answer == Answer::Fill
                 ? testkit::ScriptedReply{200, R"({"RedirectUrl":")" + url("/store/app-9") + R"("})"}
                 : testkit::ScriptedReply{200, R"({"Message":"no redirect"})"};
    }
    const std::string small = answer == Answer::BadIcon ? url("/img/ad.webp") : url("/img/ad.png");
    // The leading comma belongs to this piece, so leaving it out for Incomplete still yields valid
    // JSON.
    const std::string large = R"(,"LargeIconUrl":")" + url("/img/ad.gif") + "\"";
    switch (answer) {
      case Answer::Fill:
      case Answer::BadIcon:
      case Answer::Incomplete:
        return {
            200,
            R"({"OfferFull":{"Id":9,"DisplayName":"Dragon Farm Deluxe Adventure Edition","SmallIconUrl":")" +
                small + "\"" + (answer == Answer::Incomplete ? "" : large) + "}}"};
      case Answer::BrokenImage:
        return {200, R"({"OfferFull":{"Id":9,"DisplayName":"Dragon Farm","SmallIconUrl":")" +
                         url("/img/broken.png") + "\"" + large + "}}"};
      case Answer::ErrorBody:
        return {500, "<html>error</html>"};
      // NoFill lands here, and so do Slow, Hang and Garbage: for an offer they mean an immediate
      // empty 200.
      default:
        return {200, ""};
    }
  }
  [[nodiscard]] testkit::ScriptedReply reply(const std::string& network, Answer answer) const {
    if (network.starts_with("NativeX")) {
      return nativeX(network, answer);
    }
    switch (answer) {
      case Answer::Fill:
        return {200, fill(network, "/img/ad.png")};
      case Answer::Slow:
        return {200, fill(network, "/img/ad.png"), "text/plain", kSlowMs};
      case Answer::Hang:
        // The late body is a complete fill, so only the client's own time limit makes this request
        // fail.
        return {200, fill(network, "/img/ad.png"), "text/plain", kHangMs};
      case Answer::NoFill:
        return {200, ""};
      case Answer::ErrorBody:
        return {500, network == "tapit" ? R"({"error":"No ads available"})" : "<html>server error</html>"};
      case Answer::Garbage:
        // The \x02 escape ends at "g", which is no hex digit; a letter from a to f there would be
        // read as part of the byte.
        return {200, "\x01\x02garbage{{{<<", testkit::kRaw};
      case Answer::WrongSize:
        // 300x250 stands against the 320x50 that fill() reports for inneractive.
        return {
            200,
            R"(<input id="inneractive-ad-width" value="300"><input id="inneractive-ad-height" value="250">)"};
      case Answer::TextAd:
        return {
            200,
            R"({"type":"alert","adtitle":"Try Dragon Farm","calltoaction":"Download","declinestring":"No thanks","clickurl":")" +
                url("/click?ad=tapit-text") + R"("})"};
      case Answer::BrokenImage:
        return {200, fill(network, "/img/broken.png")};
      case Answer::MissingImage:
        return {200, fill(network, "/img/missing.png")};
      case Answer::BadClick:
        return {200, "<a href=\"javascript:steal()\"><img src=\"" + url("/img/ad.png") + "\"></a>"};
      // Incomplete and BadIcon have no meaning outside NativeX and end here as an empty 500.
      default:
        return {500, ""};
    }
  }

  // Guards answers_ and seen_, which tests and handlers both touch; mutable so that the const
  // seen() can lock it.
  mutable std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::map<std::string, std::vector<SeenRequest>> seen_;
  std::string png_;
  // Declared last and so destroyed first, before the maps, picture and mutex that its handlers
  // use. Keep it below them.
  testkit::HttpServer server_;
};

}  // namespace zarnick::ads::testing
