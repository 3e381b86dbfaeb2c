// A strict stand-in for the batched analytics service on 127.0.0.1, on raw sockets so it sees the
// bytes exactly as sent and can drop a connection or never answer. It checks the protocol:
//   - only GET and POST, only the paths "/track/" and "/engage/" (with the trailing slash);
//   - a GET has exactly one query parameter, "data", the percent-encoded base64 of one JSON record,
//     and no body;
//   - a POST has the form content type and the raw body "data=" + base64 of a JSON array of 1 to 50
//     records, not form-encoded;
//   - every track record carries the token, the identity, an insert id ("$insert_id", 1 to 36
//     letters, digits and hyphens) and a whole `time`, strictly increasing within a request and never
//     one already accepted under another insert id;
//   - every engage record carries "$token", "$distinct_id" and exactly one operation key.
// A request with a violation is answered "0" and the violation is kept for the test to read. As the
// service does, an accepted event whose insert id was accepted before is not counted again. The
// accepted engage records are applied in order to a profile, so a test can see what the service
// would end up holding.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/record.hpp"

namespace zarnick::testkit {

class MixpanelServer {
 public:
  enum class Answer {
    Accept,  // "1" (when the request is clean)
    Reject,  // "0"
    Drop,    // the connection is closed without an answer
    Hang,    // no answer until the server stops
    Late,    // taken as Accept takes it, but answered only when the server stops
  };

  struct Request {
    std::string method;
    std::string path;
    std::string rawQuery;
    std::string rawBody;
    std::map<std::string, std::string> headers;  // names in lower case
    Record records = Record::array();            // the decoded records (one for a GET)
    bool accepted = false;
  };

  MixpanelServer(std::string token, std::string distinctId);
  ~MixpanelServer();
  MixpanelServer(const MixpanelServer&) = delete;
  MixpanelServer& operator=(const MixpanelServer&) = delete;

  // How the following requests are answered.
  void answer(Answer answer);
  [[nodiscard]] std::string url() const;

  [[nodiscard]] std::vector<Request> requests() const;
  [[nodiscard]] std::size_t requestCount() const;
  [[nodiscard]] std::vector<std::string> violations() const;
  // Track records of accepted requests, in arrival order, each insert id once.
  [[nodiscard]] std::vector<Record> acceptedEvents() const;
  // Accepted track records not counted because their insert id had been counted already.
  [[nodiscard]] std::size_t repeatedEvents() const;
  // The profile after every accepted engage record.
  [[nodiscard]] Record profile() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zarnick::testkit
