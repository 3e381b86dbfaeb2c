// The HTTP client of the game, on libcurl's multi interface, pumped by the loop. Requests return at
// once; the callback runs later, from the loop, never inside send(). Every request has a time limit
// (connect 10 s, whole transfer 30 s by default) and a cap on its response body (4 MiB by default,
// counted after decompression), and TLS certificates are verified. A request may have an owner: once
// the owner has expired its callback never runs, and the next pump drops the transfer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/guard.hpp"
#include "platform/owner.hpp"

namespace zarnick::platform {

struct HttpRequest {
  std::string method = "GET";  // GET, POST, PUT or DELETE
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  long connectTimeoutMs = 10000;
  long timeoutMs = 30000;
  // A body longer than this (after decompression) ends the request as an error; nothing of it is kept.
  std::size_t maxBodyBytes = kDefaultMaxBodyBytes;

  static constexpr std::size_t kDefaultMaxBodyBytes = std::size_t{4} << 20U;
};

struct HttpResponse {
  // No usable HTTP response arrived: refused, timed out, bad address, TLS failure, or a body past the
  // request's cap (then `status` is the status that came with it).
  bool isError = false;
  long status = 0;  // the HTTP status when a response arrived
  std::string body;
  std::string errorMessage;  // why, when isError
};

class HttpClient {
 public:
  using Callback = std::function<void(const HttpResponse&)>;
  using RequestId = std::uint64_t;

  explicit HttpClient(Guard& guard);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  RequestId send(HttpRequest request, Callback callback, Owner owner = {});
  // Drops a request; its callback is never called.
  bool cancel(RequestId id);
  // Drops every request of one owner; how many there were.
  std::size_t cancelAll(const Owner& owner);

  // Moves transfers on and calls the callbacks of finished ones. Called by the loop once per frame.
  void pump();
  // Blocks up to timeoutMs for network activity (used by idle loops and tests).
  void wait(int timeoutMs);
  [[nodiscard]] std::size_t inFlight() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zarnick::platform
