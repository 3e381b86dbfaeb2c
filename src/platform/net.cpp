/*
 * Finds out whether a TCP connection can be made within a time limit. tcpConnectWith turns the
 * limit into one steady-clock deadline shared by the lookup and the connection attempts, so a slow
 * lookup leaves less time for connecting. BackgroundConnect runs an attempt on a detached thread
 * instead. Both kinds of detached thread hand over their result through a mutex-guarded block held
 * by shared_ptr, which stays alive for whichever side is last to use it.
 */
#include "platform/net.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace zarnick::platform {

namespace {

// One non-blocking connect, waited for with poll until the deadline.
bool connectOne(const addrinfo& address, std::chrono::steady_clock::time_point deadline) {
  const int fd =
      ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
  if (fd < 0) {
    return false;
  }
  bool connected = false;
  if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0) {
    connected = true;
  } else if (errno == EINPROGRESS) {
    for (;;) {
      // Recomputed on every pass, so a poll interrupted by a signal resumes with what remains
      // instead of the full limit. The cast drops fractions: less than 1 ms left counts as
      // expired.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        break;
      }
      pollfd p{fd, POLLOUT, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) {
        continue;
      }
      if (ready > 0) {
        // poll also wakes when the connection fails, so readiness alone proves nothing. SO_ERROR
        // holds the outcome: 0 for connected, otherwise an errno value such as ECONNREFUSED.
        int error = 0;
        socklen_t len = sizeof error;
        connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
      }
      break;
    }
  }
  ::close(fd);
  return connected;
}

// A lookup run on a thread of its own, so that a resolver that hangs cannot hold the caller past its
// deadline. Whichever side comes second (the caller giving up, or the lookup answering) frees the
// addresses.
struct PendingLookup {
  std::mutex mutex;
  std::condition_variable answered;
  bool finished = false;
  bool abandoned = false;
  addrinfo* found = nullptr;
};

addrinfo* lookupWithin(const std::string& host, int port, std::chrono::steady_clock::time_point deadline,
                       const AddressLookup& lookup) {
  auto pending = std::make_shared<PendingLookup>();
  try {
    // Everything is captured by value because this thread may still be running after the caller
    // has returned and its references are gone.
    std::thread([pending, host, port, lookup] {
      addrinfo* found = lookup(host, port);
      // Locked only after the lookup: holding the mutex during it would keep the caller from
      // waking at its deadline.
      const std::lock_guard lock(pending->mutex);
      if (pending->abandoned) {
        if (found != nullptr) {
          ::freeaddrinfo(found);
        }
        return;
      }
      pending->found = found;
      pending->finished = true;
      pending->answered.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return lookup(host, port);  // no thread to spare: look up here
  }
  std::unique_lock lock(pending->mutex);
  // The predicate covers an answer that came before the wait began, and spurious wake-ups. On a
  // timeout the lock is held again, so abandoned and finished cannot both be set and the addresses
  // have one owner.
  if (!pending->answered.wait_until(lock, deadline, [&] { return pending->finished; })) {
    pending->abandoned = true;
    return nullptr;
  }
  return pending->found;
}

}  // namespace

addrinfo* systemLookup(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
    return nullptr;
  }
  return found;
}

struct BackgroundConnect::State {
  mutable std::mutex mutex;
  std::optional<bool> answer;
};

BackgroundConnect::BackgroundConnect(Connect connect, std::string host, int port, int timeoutMs)
    : state_(std::make_shared<State>()) {
  // Captures the shared state, not this, so the object may be destroyed while the attempt runs.
  auto run = [state = state_, connect = std::move(connect), host = std::move(host), port, timeoutMs] {
    bool connected = false;
    try {
      connected = connect && connect(host, port, timeoutMs);
    } catch (...) {
      connected = false;  // an attempt that throws reached nothing
    }
    const std::lock_guard lock(state->mutex);
    state->answer = connected;
  };
  try {
    std::thread(std::move(run)).detach();
  } catch (const std::system_error&) {
    const std::lock_guard lock(state_->mutex);
    state_->answer = false;  // no thread to spare: no connection this time
  }
}

BackgroundConnect::~BackgroundConnect() = default;

std::optional<bool> BackgroundConnect::answer() const {
  const std::lock_guard lock(state_->mutex);
  return state_->answer;
}

bool tcpConnect(const std::string& host, int port, int timeoutMs) {
  return tcpConnectWith(host, port, timeoutMs, systemLookup);
}

bool tcpConnectWith(const std::string& host, int port, int timeoutMs, const AddressLookup& lookup) {
  if (host.empty() || port <= 0 || port > 65535 || timeoutMs <= 0 || !lookup) {
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  addrinfo* found = lookupWithin(host, port, deadline, lookup);
  if (found == nullptr) {
    return false;
  }
  bool connected = false;
  for (const addrinfo* a = found; a != nullptr && !connected; a = a->ai_next) {
    // Checked before each address, because a host with several could otherwise start further
    // attempts after the time has run out.
    if (std::chrono::steady_clock::now() >= deadline) {
      break;
    }
    connected = connectOne(*a, deadline);
  }
  ::freeaddrinfo(found);
  return connected;
}

}  // namespace zarnick::platform
