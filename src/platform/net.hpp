// Connectivity of the desktop platform: a TCP connection attempt with a total time limit (the phone
// platforms' reachability listener has no desktop counterpart), and the interface through which a
// platform that does report reachability changes would deliver them.
#pragma once

#include <functional>
#include <string>

namespace zarnick::platform {

// True when a TCP connection to host:port is established within timeoutMs; the connection is closed
// at once. Blocks the calling thread for up to the time limit. A host name is looked up first (the
// lookup is bounded by the resolver's own limits, not by timeoutMs).
[[nodiscard]] bool tcpConnect(const std::string& host, int port, int timeoutMs);

// Reachability reports of a platform that has them. The desktop has none; tests drive one by hand.
class Reachability {
 public:
  using Listener = std::function<void(bool reachable)>;
  void setListener(Listener listener) { listener_ = std::move(listener); }
  void report(bool reachable) const {
    if (listener_) {
      listener_(reachable);
    }
  }

 private:
  Listener listener_;
};

}  // namespace zarnick::platform
