// A real HTTP server on 127.0.0.1 for tests, on a free port, with scripted replies. Runs on its own
// thread; the game under test talks to it through its ordinary HTTP client.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zarnick::testkit {

// A content type the server never compresses on its own (it gzips text for clients that accept it).
inline constexpr const char* kRaw = "application/octet-stream";

struct ScriptedReply {
  int status = 200;
  std::string body;
  std::string contentType = "text/plain";
  int delayMs = 0;                                           // the server waits this long before answering
  std::vector<std::pair<std::string, std::string>> headers;  // sent besides the content type
  // When above 0: the body is `body` (or blanks) repeated to this many bytes, streamed piece by piece
  // so a huge reply costs the server no memory; `chunked` leaves its length undeclared.
  std::uint64_t streamedBytes = 0;
  bool chunked = false;
};

struct ReceivedRequest {
  std::string method;
  std::string path;
  std::string query;  // the raw query string, without "?"
  std::map<std::string, std::string> headers;
  std::string body;
};

class HttpServer {
 public:
  HttpServer();
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Replies for a path (any method); a path without a reply answers 404.
  void reply(const std::string& path, const ScriptedReply& reply);
  // A computed reply, for servers that answer from the request.
  void handle(const std::string& path, std::function<ScriptedReply(const ReceivedRequest&)> handler);

  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] std::string url(const std::string& path = "") const;
  [[nodiscard]] std::vector<ReceivedRequest> received() const;
  [[nodiscard]] std::size_t receivedCount() const;

  // A port on 127.0.0.1 where nothing listens (connections are refused).
  static int refusedPort();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace zarnick::testkit
