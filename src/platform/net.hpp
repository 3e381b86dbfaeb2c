// Connectivity of the desktop platform: a TCP connection attempt with a total time limit (the phone
// platforms' reachability listener has no desktop counterpart), the same attempt run off the caller's
// thread, and the interface through which a platform that does report reachability changes would
// deliver them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/callbackSlot.hpp"

struct addrinfo;

namespace zarnick::platform {

// The addresses of host:port for a TCP connection, or nullptr; the caller releases them with
// freeaddrinfo.
using AddressLookup = std::function<addrinfo*(const std::string& host, int port)>;
[[nodiscard]] addrinfo* systemLookup(const std::string& host, int port);

// True when a TCP connection to host:port is established within timeoutMs; the connection is closed
// at once. Blocks the calling thread for up to the time limit, the host name lookup included: a
// lookup still running at the limit is left to finish on its own thread and counts as no connection.
[[nodiscard]] bool tcpConnect(const std::string& host, int port, int timeoutMs);
// The same with another way of looking up the host.
[[nodiscard]] bool tcpConnectWith(const std::string& host, int port, int timeoutMs,
                                  const AddressLookup& lookup);

// A connection attempt (tcpConnect, or a test's) run on a thread of its own, so the caller never
// waits for it: answer() is empty until the attempt has ended. Dropping the object does not wait
// either; the thread finishes on its own and its answer is thrown away. The attempt must be safe to
// run on another thread (tcpConnect is).
class BackgroundConnect {
 public:
  using Connect = std::function<bool(const std::string& host, int port, int timeoutMs)>;

  BackgroundConnect(Connect connect, std::string host, int port, int timeoutMs);
  ~BackgroundConnect();
  BackgroundConnect(const BackgroundConnect&) = delete;
  BackgroundConnect& operator=(const BackgroundConnect&) = delete;

  [[nodiscard]] std::optional<bool> answer() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Reachability reports of a platform that has them. The desktop has none; tests drive one by hand.
class Reachability {
 public:
  using Listener = std::function<void(bool reachable)>;
  // The listener stays until the subscription ends.
  [[nodiscard]] Subscription setListener(Listener listener) { return listener_.install(std::move(listener)); }
  void report(bool reachable) const {
    if (listener_) {
      listener_(reachable);
    }
  }

 private:
  CallbackSlot<void(bool reachable)> listener_;
};

}  // namespace zarnick::platform
