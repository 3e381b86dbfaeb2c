/*
 * Plays the analytics service for tests: a small HTTP server on the loopback address that checks
 * each request strictly and keeps what it accepts. One thread accepts connections and gives each
 * its own worker, which reads a request, checks it, updates the events or the profile and then
 * answers as the current Answer mode says. Workers store results under the mutex, and the
 * accessors return copies taken under the same mutex. The destructor stops and joins every thread
 * before the shared state goes away.
 */
#include "analytics/mixpanelServer.hpp"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "core/plimLib.hpp"

namespace zarnick::testkit {

namespace {

// The operation keys an engage record may carry. apply treats whatever it does not name as $union,
// so it relies on check having refused keys outside this list.
constexpr std::string_view kOps[] = {"$set", "$set_once", "$add", "$append", "$union", "$unset", "$delete"};

// The cast matters: isalnum is undefined for negative values, which a plain char can hold for
// bytes above 127.
bool isAlnum(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// Exactly what a form encoder makes of base64: letters and digits as they are, "+", "/" and "="
// percent-encoded, nothing else.
bool decodeQueryBase64(std::string_view text, std::string& base64) {
  // "YQ%3D%3D" becomes "YQ==". Only upper-case escapes match, so "%2b" is refused, as is a bare
  // "+". An escape cut off at the end gives a shorter substr that matches nothing and is refused
  // too.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (isAlnum(text[i])) {
      base64 += text[i];
    } else if (text.substr(i, 3) == "%2B") {
      base64 += '+';
      // Two here and one from the loop step over the three characters of the escape.
      i += 2;
    } else if (text.substr(i, 3) == "%2F") {
      base64 += '/';
      i += 2;
    } else if (text.substr(i, 3) == "%3D") {
      base64 += '=';
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

// Standard base64 with "=" padding only at the end.
bool isBase64(std::string_view text) {
  // Base64 comes in groups of four characters, so any other length, or an empty text, cannot be a
  // record.
  if (text.empty() || text.size() % 4 != 0) {
    return false;
  }
  // "YQ==" has its first "=" at 2 and two characters from there on, which is allowed. "Y===" has
  // three and fails, and "YQ=a" fails because something other than "=" follows the padding.
  const std::size_t padding = text.find('=');
  if (padding != std::string_view::npos &&
      (text.size() - padding > 2 || text.find_first_not_of('=', padding) != std::string_view::npos)) {
    return false;
  }
  // Without padding the position is npos, and min turns that into the full length.
  return std::all_of(text.begin(), text.begin() + static_cast<long>(std::min(padding, text.size())),
                     [](char c) { return isAlnum(c) || c == '+' || c == '/'; });
}

// Applies one operation of an accepted engage record to the profile, changing it in place.
void apply(Record& profile, const std::string& op, const Record& value) {
  if (op == "$delete") {
    profile = Record::object();
    return;
  }
  // The value is a list of property names here, not an object, so it cannot go through the loop
  // below.
  if (op == "$unset") {
    for (const Record& name : value) {
      profile.erase(name.get<std::string>());
    }
    return;
  }
  for (auto it = value.begin(); it != value.end(); ++it) {
    // Indexing creates a missing property as null. $set_once relies on that to see that nothing
    // was set, and $add counts it as 0.
    Record& slot = profile[it.key()];
    if (op == "$set") {
      slot = *it;
    } else if (op == "$set_once") {
      if (slot.is_null()) {
        slot = *it;
      }
    } else if (op == "$add") {
      slot = (slot.is_number() ? slot.get<double>() : 0) + (it->is_number() ? it->get<double>() : 0);
    } else {
      // A property that is not yet a list is replaced by an empty one, so an earlier single value
      // is lost.
      if (!slot.is_array()) {
        slot = Record::array();
      }
      if (op == "$append") {
        slot.push_back(*it);
      } else {
        // A single value is treated as a list of one. Each element is compared with the list as it
        // grows, so [1, 2] united with [2, 3, 3] gives [1, 2, 3].
        for (const Record& element : it->is_array() ? *it : Record::array({*it})) {
          if (std::find(slot.begin(), slot.end(), element) == slot.end()) {
            slot.push_back(element);
          }
        }
      }
    }
  }
}

}  // namespace

// State shared by the accept thread, the workers and the test's thread. Token, id, socket and port
// are set before the accept thread starts and do not change afterwards.
struct MixpanelServer::Impl {
  std::string token;
  std::string distinctId;
  int listenFd = -1;
  int port = 0;
  std::thread acceptThread;
  std::vector<std::thread> workers;
  // Atomic because the polling loops read it without taking the mutex.
  std::atomic<bool> stopping{false};
  mutable std::mutex mutex;
  std::condition_variable stopped;
  Answer answer = Answer::Accept;
  std::vector<Request> requests;
  std::vector<std::string> violations;
  std::vector<Record> acceptedEvents;
  // Times and insert ids of accepted events let check tell a resend of the same event from a
  // second event with the same time.
  std::set<std::int64_t> acceptedTimes;
  std::set<std::string> acceptedInsertIds;
  std::size_t repeatedEvents = 0;
  Record profile = Record::object();

  // Reads one request; false when the peer went away first.
  bool readRequest(int fd, Request& request) {
    std::string data;
    std::size_t headerEnd = std::string::npos;
    std::size_t length = 0;
    bool continued = false;
    char buffer[16384];
    // Polling in steps of 50 ms lets the worker notice a shutdown even when the peer stays silent.
    while (!stopping) {
      // The request is complete once the head, its four-byte blank line and the body are there: a
      // head of 100 bytes with a content length of 20 needs 124.
      if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + length) {
        break;
      }
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) {
        continue;
      }
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) {
        return false;
      }
      data.append(buffer, static_cast<std::size_t>(n));
      // The head is parsed once, when its end first shows up; it may arrive split over several
      // reads.
      if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
        parseHead(data.substr(0, headerEnd), request);
        length =
            std::stoul(request.headers.count("content-length") ? request.headers["content-length"] : "0");
        // A client that sent this header may hold back its body until it is told to go on, so the
        // interim reply has to leave before the loop waits for more.
        if (!continued && request.headers["expect"] == "100-continue") {
          continued = true;
          const std::string reply = "HTTP/1.1 100 Continue\r\n\r\n";
          ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
      }
    }
    if (headerEnd == std::string::npos) {
      return false;
    }
    request.rawBody = data.substr(headerEnd + 4, length);
    return true;
  }

  // "GET /track/?data=YQ%3D%3D HTTP/1.1" gives the method GET, the path /track/ and the query
  // data=YQ%3D%3D, still encoded so that check can judge the encoding itself.
  static void parseHead(const std::string& head, Request& request) {
    const std::size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    const std::size_t a = line.find(' ');
    const std::size_t b = line.find(' ', a + 1);
    request.method = line.substr(0, a);
    const std::string target = line.substr(a + 1, b - a - 1);
    const std::size_t q = target.find('?');
    request.path = target.substr(0, q);
    request.rawQuery = q == std::string::npos ? "" : target.substr(q + 1);
    std::size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (at < head.size()) {
      std::size_t end = head.find("\r\n", at);
      // The last header has no line end, because the head was cut just before the blank line.
      if (end == std::string::npos) {
        end = head.size();
      }
      const std::string header = head.substr(at, end - at);
      const std::size_t colon = header.find(':');
      if (colon != std::string::npos) {
        std::string name = header.substr(0, colon);
        // Header names ignore case in HTTP. Lower-casing them here is what lets the other methods
        // look up "content-length" or "expect" directly.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        request.headers[name] = core::plimLib::trim(std::string_view(header).substr(colon + 1));
      }
      at = end + 2;
    }
  }

  // The protocol checks; every violation is added to `found`.
  void check(Request& request, std::vector<std::string>& found) {
    // One request can collect several violations. check returns early only where the rest can no
    // longer be interpreted.
    const auto fail = [&](const std::string& what) {
      found.push_back(request.method + " " + request.path + ": " + what);
    };
    const bool track = request.path == "/track/";
    if (!track && request.path != "/engage/") {
      fail("unknown path");
      return;
    }
    std::string base64;
    if (request.method == "GET") {
      // rfind with position 0 is a prefix test. An "&" would mean a second parameter.
      if (request.rawQuery.find('&') != std::string::npos || request.rawQuery.rfind("data=", 0) != 0) {
        fail("the query must be exactly one data parameter: " + request.rawQuery);
        return;
      }
      if (!decodeQueryBase64(std::string_view(request.rawQuery).substr(5), base64)) {
        fail("the data parameter is not percent-encoded base64");
        return;
      }
      if (!request.rawBody.empty()) {
        fail("a GET with a body");
      }
    } else if (request.method == "POST") {
      if (request.headers["content-type"] != "application/x-www-form-urlencoded") {
        fail("wrong content type " + request.headers["content-type"]);
      }
      if (!request.rawQuery.empty()) {
        fail("a POST with a query");
      }
      if (request.rawBody.rfind("data=", 0) != 0) {
        fail("the body does not start with data=");
        return;
      }
      // Taken as it stands, without percent-decoding, so a body holding "%3D" fails the base64
      // test below.
      base64 = request.rawBody.substr(5);
    } else {
      fail("method " + request.method);
      return;
    }
    if (!isBase64(base64)) {
      fail("not raw standard base64: " + base64.substr(0, 40));
      return;
    }
    const Record decoded = record::decode(core::plimLib::base64Decode(base64));
    if (request.method == "GET") {
      if (!decoded.is_object()) {
        fail("a GET must carry one record");
        return;
      }
      request.records.push_back(decoded);
    } else {
      if (!decoded.is_array() || decoded.empty() || decoded.size() > 50) {
        fail("a POST must carry an array of 1 to 50 records");
        return;
      }
      request.records = decoded;
    }
    // Starting from 0 means that the first time must be at least 1.
    std::int64_t lastTime = 0;
    for (const Record& r : request.records) {
      if (track) {
        const Record& props = record::get(r, "properties");
        const Record& time = record::get(props, "time");
        if (!record::get(r, "event").is_string() || !props.is_object()) {
          fail("a track record needs event and properties");
          continue;
        }
        if (record::text(props, "token") != token || record::text(props, "distinct_id") != distinctId) {
          fail("token or distinct_id missing or wrong");
        }
        if (!time.is_number_integer()) {
          fail("time must be whole seconds");
          continue;
        }
        const Record& insertId = record::get(props, "$insert_id");
        // A bad id is reported but does not end the checks, so goodId is kept for the repeat test
        // further down.
        const bool goodId = insertId.is_string() && !insertId.get_ref<const std::string&>().empty() &&
                            insertId.get_ref<const std::string&>().size() <= 36 &&
                            std::all_of(insertId.get_ref<const std::string&>().begin(),
                                        insertId.get_ref<const std::string&>().end(),
                                        [](char c) { return isAlnum(c) || c == '-'; });
        if (!goodId) {
          fail("an event needs an $insert_id of 1 to 36 letters, digits and hyphens");
        }
        const auto t = time.get<std::int64_t>();
        // Times must strictly increase within a request: 100, 101 passes and 100, 100 does not.
        if (t <= lastTime) {
          fail("time does not increase within the request");
        }
        // A known time is fine only when the insert id is known too, which marks a resend. After
        // time 100 with id "a" was accepted, 100 with "a" passes and 100 with "b" is a violation.
        if (acceptedTimes.count(t) && !(goodId && acceptedInsertIds.count(insertId.get<std::string>()))) {
          fail("a record delivered twice (time " + std::to_string(t) + ")");
        }
        lastTime = t;
      } else {
        if (record::text(r, "$token") != token || record::text(r, "$distinct_id") != distinctId) {
          fail("$token or $distinct_id missing or wrong");
        }
        std::vector<std::string> ops;
        for (auto it = r.begin(); it != r.end(); ++it) {
          if (it.key() != "$token" && it.key() != "$distinct_id") {
            ops.push_back(it.key());
          }
        }
        // The size is tested first, so ops[0] is read only when there is exactly one key.
        if (ops.size() != 1 || std::find(std::begin(kOps), std::end(kOps), ops[0]) == std::end(kOps)) {
          fail("an engage record needs exactly one operation key");
        } else if (ops[0] == "$unset" ? !r[ops[0]].is_array() : !r[ops[0]].is_object()) {
          // $unset takes a list of names; the other operations, $delete included, take an object.
          fail(ops[0] + " has the wrong kind of value");
        }
      }
    }
  }

  // Handles one connection from first byte to close. Results are stored before the reply is sent,
  // so a client that has its answer can count on the accessors showing them.
  void serve(int fd) {
    Request request;
    if (!readRequest(fd, request)) {
      ::close(fd);
      return;
    }
    std::vector<std::string> found;
    check(request, found);
    Answer mode;
    {
      std::lock_guard lock(mutex);
      // Copied once, so a change of mode while this request is handled cannot split its acceptance
      // from its answer.
      mode = answer;
      // Late accepts the records but withholds the answer, the case that makes a client resend
      // what already arrived. One violation refuses the whole request.
      request.accepted = (mode == Answer::Accept || mode == Answer::Late) && found.empty();
      if (request.accepted) {
        for (const Record& r : request.records) {
          if (request.path == "/track/") {
            // insert reports false for an id seen before: the resend is counted and the event is
            // not stored twice.
            if (!acceptedInsertIds.insert(r["properties"]["$insert_id"].get<std::string>()).second) {
              ++repeatedEvents;
              continue;
            }
            acceptedEvents.push_back(r);
            acceptedTimes.insert(r["properties"]["time"].get<std::int64_t>());
          } else {
            for (auto it = r.begin(); it != r.end(); ++it) {
              if (it.key() != "$token" && it.key() != "$distinct_id") {
                apply(profile, it.key(), *it);
              }
            }
          }
        }
      }
      // Violations and requests are recorded in every mode, also when the request is not accepted.
      violations.insert(violations.end(), found.begin(), found.end());
      requests.push_back(request);
    }
    if (mode == Answer::Hang || mode == Answer::Late) {
      // Hang and Late keep the connection open without a reply until the server is destroyed.
      std::unique_lock lock(mutex);
      stopped.wait(lock, [this] { return stopping.load(); });
    } else if (mode != Answer::Drop) {
      // The status is 200 either way; only the body, "1" or "0", tells whether the records were
      // accepted.
      const std::string body = request.accepted ? "1" : "0";
      const std::string reply =
          "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\nConnection: close\r\n\r\n" + body;
      ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
    ::close(fd);
  }
};

// The port is left at 0, so the system picks a free one and getsockname reads it back. Servers can
// therefore run side by side without agreeing on ports.
MixpanelServer::MixpanelServer(std::string token, std::string distinctId) : impl_(std::make_unique<Impl>()) {
  impl_->token = std::move(token);
  impl_->distinctId = std::move(distinctId);
  impl_->listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (impl_->listenFd < 0 || ::bind(impl_->listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(impl_->listenFd, 64) != 0 ||
      ::getsockname(impl_->listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("the analytics server fixture cannot listen on 127.0.0.1");
  }
  impl_->port = ntohs(addr.sin_port);
  // The thread holds a plain pointer to the Impl, which stays valid because the destructor joins
  // the thread first.
  impl_->acceptThread = std::thread([impl = impl_.get()] {
    while (!impl->stopping) {
      pollfd p{impl->listenFd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) {
        continue;
      }
      const int fd = ::accept(impl->listenFd, nullptr, nullptr);
      if (fd >= 0) {
        // The lock covers only the list of workers; the new thread takes the mutex itself later,
        // in serve.
        std::lock_guard lock(impl->mutex);
        impl->workers.emplace_back([impl, fd] { impl->serve(fd); });
      }
    }
  });
}

// The order matters. Setting the flag under the mutex keeps a worker from missing the wake-up
// between its test and its wait. The accept thread is joined first so that no worker is added
// during the loop, and the mutex is free by then because workers may still need it to finish.
MixpanelServer::~MixpanelServer() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->stopped.notify_all();
  impl_->acceptThread.join();
  for (std::thread& worker : impl_->workers) {
    worker.join();
  }
  ::close(impl_->listenFd);
}

// Takes effect for requests whose outcome is not yet decided; one already being held stays held.
void MixpanelServer::answer(Answer answer) {
  std::lock_guard lock(impl_->mutex);
  impl_->answer = answer;
}

std::string MixpanelServer::url() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port);
}

std::vector<MixpanelServer::Request> MixpanelServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

std::size_t MixpanelServer::requestCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests.size();
}

std::vector<std::string> MixpanelServer::violations() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->violations;
}

// Each insert id appears once here; further deliveries show up only in repeatedEvents.
std::vector<Record> MixpanelServer::acceptedEvents() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->acceptedEvents;
}

std::size_t MixpanelServer::repeatedEvents() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->repeatedEvents;
}

Record MixpanelServer::profile() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->profile;
}

}  // namespace zarnick::testkit
