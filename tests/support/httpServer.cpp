/*
 * Answers HTTP requests with scripted replies from a thread of its own. One function serves GET,
 * POST, PUT and DELETE: it records the request and looks up the path's handler under a mutex
 * shared with the test, then computes and sends the reply with the mutex released. Handlers
 * therefore run on the server's threads, not the test's. The constructor binds the port before
 * starting the thread, and the destructor stops the server and joins it before the shared state
 * goes away.
 */
#include "support/httpServer.hpp"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace zarnick::testkit {

// The mutex guards handlers and received. The stopping flag is atomic because delayed replies poll
// it without the lock.
struct HttpServer::Impl {
  httplib::Server server;
  std::thread thread;
  mutable std::mutex mutex;
  std::map<std::string, std::function<ScriptedReply(const ReceivedRequest&)>> handlers;
  std::vector<ReceivedRequest> received;
  std::atomic<bool> stopping{false};
};

HttpServer::HttpServer() : impl_(std::make_unique<Impl>()) {
  auto serve = [this](const httplib::Request& req, httplib::Response& res) {
    ReceivedRequest got;
    got.method = req.method;
    got.path = req.path;
    const auto q = req.target.find('?');
    // Cut from the raw target, so escapes stay as sent: "/a?x=%20" gives "x=%20".
    got.query = q == std::string::npos ? "" : req.target.substr(q + 1);
    for (const auto& [name, value] : req.headers) {
      // A header sent more than once keeps only its last value here.
      got.headers[name] = value;
    }
    got.body = req.body;
    std::function<ScriptedReply(const ReceivedRequest&)> handler;
    {
      std::lock_guard lock(impl_->mutex);
      // Recorded before the reply is computed or delayed, so a test can see a request that is
      // still waiting for its answer.
      impl_->received.push_back(got);
      const auto it = impl_->handlers.find(req.path);
      if (it != impl_->handlers.end()) {
        // Copied so it can be called after the lock is released: a slow handler does not block
        // other requests, and a handler may itself call received().
        handler = it->second;
      }
    }
    ScriptedReply reply{404, "not found"};
    if (handler) {
      reply = handler(got);
    }
    // A slow reply wakes up early when the server stops, so a test never waits for it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(reply.delayMs);
    while (std::chrono::steady_clock::now() < until && !impl_->stopping) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) {
      res.set_header(name, value);
    }
    if (reply.streamedBytes == 0) {
      res.set_content(reply.body, reply.contentType);
      return;
    }
    auto piece = std::make_shared<std::string>(reply.body.empty() ? std::string(std::size_t{64} * 1024, ' ')
                                                                  : reply.body);
    const std::uint64_t total = reply.streamedBytes;
    // The content provider runs after this function has returned and may be copied, so the piece
    // and the count are shared by its copies instead of living on the stack.
    auto sent = std::make_shared<std::uint64_t>(0);
    // Writes the next stretch of the repeated piece; false (the client went away) ends the reply.
    const bool chunked = reply.chunked;
    auto writeNext = [piece, total, sent, chunked](httplib::DataSink& sink) {
      // With a piece of 3 bytes and a total of 8, successive calls write 3, 3 and 2 bytes.
      const std::size_t at = static_cast<std::size_t>(*sent % piece->size());
      const std::size_t n =
          static_cast<std::size_t>(std::min<std::uint64_t>(piece->size() - at, total - *sent));
      if (!sink.write(piece->data() + at, n)) {
        return false;
      }
      *sent += n;
      // A chunked reply declares no length, so done() is what marks its end; otherwise the
      // declared total does.
      if (chunked && *sent == total) {
        sink.done();
      }
      return true;
    };
    if (reply.chunked) {
      res.set_chunked_content_provider(
          reply.contentType, [writeNext](std::size_t, httplib::DataSink& sink) { return writeNext(sink); });
    } else {
      res.set_content_provider(
          static_cast<std::size_t>(total), reply.contentType,
          [writeNext](std::size_t, std::size_t, httplib::DataSink& sink) { return writeNext(sink); });
    }
  };
  auto& s = impl_->server;
  s.Get(".*", serve);
  s.Post(".*", serve);
  s.Put(".*", serve);
  s.Delete(".*", serve);
  // One request per connection, so stopping never waits on an idle keep-alive connection.
  s.set_keep_alive_max_count(1);
  port_ = s.bind_to_any_port("127.0.0.1");
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  // Waits for the server to run, for 200 rounds of 5 ms, about one second, at most.
  for (int i = 0; i < 200 && !impl_->server.is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

HttpServer::~HttpServer() {
  // Set before stop() so that delayed replies leave their wait and the join does not have to sit
  // through it.
  impl_->stopping = true;
  impl_->server.stop();
  if (impl_->thread.joinable()) {
    impl_->thread.join();
  }
}

void HttpServer::reply(const std::string& path, const ScriptedReply& reply) {
  handle(path, [reply](const ReceivedRequest&) { return reply; });
}

void HttpServer::handle(const std::string& path,
                        std::function<ScriptedReply(const ReceivedRequest&)> handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->handlers[path] = std::move(handler);
}

std::string HttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<ReceivedRequest> HttpServer::received() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->received;
}

std::size_t HttpServer::receivedCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->received.size();
}

int HttpServer::refusedPort() {
  // Bind an ephemeral port, note it, close it: nothing listens there afterwards.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose; getsockname() then tells which port it took.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) {
      ::close(fd);
    }
    throw std::runtime_error("no free port on 127.0.0.1");
  }
  const int port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

}  // namespace zarnick::testkit
