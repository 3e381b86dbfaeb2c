/*
 * Runs HTTP requests side by side on one libcurl multi handle without blocking the caller. send
 * stores a Transfer under a new id and configures its easy handle; a request that cannot start is
 * queued in failedAtStart. pump drops transfers whose owner has ended, delivers the queued
 * failures, lets curl move data into each BodySink and collects finished results. Both kinds of
 * outcome end in finish, which takes the transfer out of the map before running its callback under
 * the guard. Progress happens only while pump is called.
 */
#include "platform/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <map>

namespace zarnick::platform {

namespace {

// Held as a function static in Impl's constructor, so libcurl is set up once before the first
// multi handle and shut down at program exit.
struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~CurlGlobal() { curl_global_cleanup(); }
};

// Where a response body goes while it arrives. libcurl is C: nothing may throw through its callback,
// so every failure is noted here and the transfer is ended by returning fewer bytes than given.
struct BodySink {
  std::string body;
  std::size_t cap = 0;
  bool tooLarge = false;
  bool lost = false;
};

std::string tooLargeMessage(std::size_t cap) {
  return "response body larger than the limit of " + std::to_string(cap) + " bytes";
}

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto* sink = static_cast<BodySink*>(user);
  const std::size_t n = size * count;
  // Written with a subtraction so the sum cannot overflow; the first test keeps cap - n from
  // wrapping. With cap 10 and 7 bytes stored, a piece of 3 fits exactly and a piece of 4 is
  // refused.
  if (n > sink->cap || sink->body.size() > sink->cap - n) {
    sink->tooLarge = true;
    // Swapping with an empty string gives the memory back at once, where clear() may keep the
    // capacity.
    std::string().swap(sink->body);
    return 0;
  }
  try {
    sink->body.append(data, n);
  } catch (...) {
    sink->lost = true;
    return 0;
  }
  return n;
}

}  // namespace

struct HttpClient::Impl {
  // libcurl holds raw pointers to the sink, the error buffer, the request body and the Transfer
  // itself, so a Transfer must not move while its handle lives. The map therefore holds it by
  // unique_ptr.
  struct Transfer {
    RequestId id = 0;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    HttpRequest request;
    Callback callback;
    BodySink sink;
    Owner owner;
    char errorBuffer[CURL_ERROR_SIZE] = {};
  };

  explicit Impl(Guard& g) : guard(g) {
    static CurlGlobal global;
    multi = curl_multi_init();
  }

  ~Impl() {
    for (auto& [id, transfer] : transfers) {
      release(*transfer);
    }
    curl_multi_cleanup(multi);
  }

  // The easy handle leaves the multi handle before it is destroyed, and the header list is freed
  // last because curl uses it without copying. Cleared pointers make a second call harmless.
  void release(Transfer& transfer) {
    if (transfer.easy) {
      curl_multi_remove_handle(multi, transfer.easy);
      curl_easy_cleanup(transfer.easy);
      transfer.easy = nullptr;
    }
    curl_slist_free_all(transfer.headers);
    transfer.headers = nullptr;
  }

  // On false, whatever was already allocated stays in the Transfer, and release frees it when the
  // failure is delivered or the request is dropped.
  bool configure(Transfer& t) {
    t.easy = curl_easy_init();
    if (!t.easy) {
      return false;
    }
    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_URL, t.request.url.c_str());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &appendBody);
    t.sink.cap = t.request.maxBodyBytes;
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t.sink);
    // A declared length past the cap is refused before any of the body is read.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(std::min<std::size_t>(t.request.maxBodyBytes, INT64_MAX)));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    // Keeps libcurl from using signals for its timeouts, which could disturb the rest of the
    // process.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // To libcurl a zero means its own default here and no limit at all for the whole transfer, so
    // both times are raised to at least 1 ms.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, t.request.connectTimeoutMs));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, std::max(1L, t.request.timeoutMs));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 demands that the certificate match the host name, on top of the chain check above.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    // Redirects have their own scheme list, so a followed link also stays within http and https.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    // Compressed bodies are inflated piece by piece into the sink, so the cap counts inflated bytes.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_USERAGENT, "zarnick/1.7.1");

    std::string method = t.request.method;
    std::transform(method.begin(), method.end(), method.begin(), ::toupper);
    if (method == "GET") {
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (method == "POST" || method == "PUT" || method == "DELETE" || method == "PATCH") {
      // Setting post fields turns the request into a POST, and the custom verb below then replaces
      // the name for PUT, PATCH and DELETE. A DELETE without a body skips this and sends none.
      if (method != "DELETE" || !t.request.body.empty()) {
        // The explicit size lets a body containing NUL bytes go out whole. curl does not copy the
        // body, unlike the other strings set here, so it must stay in t.request.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.request.body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.request.body.c_str());
      }
      if (method != "POST") {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
      }
    } else {
      return false;
    }
    bool hasExpect = false;
    for (const auto& [name, value] : t.request.headers) {
      std::string line = name;
      line.append(": ").append(value);
      t.headers = curl_slist_append(t.headers, line.c_str());
      hasExpect = hasExpect || name == "Expect";
    }
    if (!hasExpect) {
      // A header name with nothing after the colon removes curl's own header, so larger uploads do
      // not pause for a "100 Continue" answer. A caller's own "Expect" is left in place.
      t.headers = curl_slist_append(t.headers, "Expect:");
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
    // Lets pump get from a finished easy handle back to its Transfer.
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    return curl_multi_add_handle(multi, e) == CURLM_OK;
  }

  void finish(RequestId id, HttpResponse response) {
    auto it = transfers.find(id);
    // An earlier callback in the same pump may have cancelled this request, so an unknown id is
    // normal.
    if (it == transfers.end()) {
      return;
    }
    auto transfer = std::move(it->second);
    // Erased before the callback runs, so the callback can send or cancel freely, and cancelling
    // its own id just returns false. The local pointer keeps the callback alive during the call.
    transfers.erase(it);
    release(*transfer);
    // The owner is tested again because a callback run earlier in this pump may have ended it.
    if (transfer->callback && !hasEnded(transfer->owner)) {
      guard.run("http callback " + transfer->request.url, [&] { transfer->callback(response); });
    }
  }

  Guard& guard;
  CURLM* multi = nullptr;
  std::map<RequestId, std::unique_ptr<Transfer>> transfers;
  std::vector<std::pair<RequestId, std::string>> failedAtStart;
  RequestId nextId = 1;

  template <class Pred>
  std::size_t dropIf(Pred pred) {
    std::vector<std::unique_ptr<Transfer>> dropped;
    for (auto it = transfers.begin(); it != transfers.end();) {
      if (pred(*it->second)) {
        release(*it->second);
        dropped.push_back(std::move(it->second));
        it = transfers.erase(it);
      } else {
        ++it;
      }
    }
    // Callbacks (and what they hold) go only once the map is consistent again.
    return dropped.size();
  }
};

HttpClient::HttpClient(Guard& guard) : impl_(std::make_unique<Impl>(guard)) {}

HttpClient::~HttpClient() = default;

HttpClient::RequestId HttpClient::send(HttpRequest request, Callback callback, Owner owner) {
  const RequestId id = impl_->nextId++;
  auto transfer = std::make_unique<Impl::Transfer>();
  transfer->id = id;
  transfer->request = std::move(request);
  transfer->callback = std::move(callback);
  transfer->owner = std::move(owner);
  Impl::Transfer& t = *transfer;
  // Stored before configure so that a failed start still has an entry for finish to find. The
  // reference t stays good because moving the unique_ptr does not move the Transfer.
  impl_->transfers.emplace(id, std::move(transfer));
  if (!impl_->configure(t)) {
    // Reported from the loop like every other outcome.
    impl_->failedAtStart.emplace_back(
        id, "request could not be started: " + t.request.method + " " + t.request.url);
  }
  return id;
}

// Also works on a request that failed to start: its queued message then finds no entry in finish
// and is ignored.
bool HttpClient::cancel(RequestId id) {
  auto it = impl_->transfers.find(id);
  if (it == impl_->transfers.end()) {
    return false;
  }
  impl_->release(*it->second);
  impl_->transfers.erase(it);
  return true;
}

std::size_t HttpClient::cancelAll(const Owner& owner) {
  return impl_->dropIf(
      [&owner](const Impl::Transfer& t) { return isOwned(owner) && sameOwner(t.owner, owner); });
}

void HttpClient::pump() {
  // Requests whose owner is gone: nobody hears them, so they stop now.
  impl_->dropIf([](const Impl::Transfer& t) { return hasEnded(t.owner); });
  // Taken out as a whole because a callback may send another request that fails at once; that one
  // waits for the next pump.
  auto failed = std::move(impl_->failedAtStart);
  impl_->failedAtStart.clear();
  for (auto& [id, message] : failed) {
    HttpResponse response;
    response.isError = true;
    response.errorMessage = message;
    impl_->finish(id, std::move(response));
  }
  if (impl_->transfers.empty()) {
    return;
  }
  int running = 0;
  curl_multi_perform(impl_->multi, &running);
  // Results are copied out of curl's messages, since finish destroys the handles those messages
  // belong to.
  std::vector<std::pair<RequestId, HttpResponse>> done;
  int queued = 0;
  while (CURLMsg* msg = curl_multi_info_read(impl_->multi, &queued)) {
    if (msg->msg != CURLMSG_DONE) {
      continue;
    }
    Impl::Transfer* t = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
    if (!t) {
      continue;
    }
    HttpResponse response;
    const CURLcode result = msg->data.result;
    // CURLE_OK means a response arrived, whatever its status: a 404 gives isError false and status
    // 404.
    if (result == CURLE_OK) {
      curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &response.status);
      response.body = std::move(t->sink.body);
    } else {
      response.isError = true;
      // The sink's flags come before curl's text because a short write shows up there only as a
      // general write error. The second test covers a declared length past the cap, where the sink
      // may have seen nothing.
      if (t->sink.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &response.status);
        response.errorMessage = tooLargeMessage(t->request.maxBodyBytes);
      } else if (t->sink.lost) {
        response.errorMessage = "response body could not be stored";
      } else {
        // The buffer holds the more detailed message but can be empty, and then the code's general
        // text is used.
        response.errorMessage = t->errorBuffer[0] ? t->errorBuffer : curl_easy_strerror(result);
      }
    }
    done.emplace_back(t->id, std::move(response));
  }
  // Callbacks may send or cancel requests, so they run after curl's message list is drained.
  for (auto& [id, response] : done) {
    impl_->finish(id, std::move(response));
  }
}

// Returns at once when nothing is in flight, so an idle loop cannot rely on it for a delay. Data
// is moved on by the next pump.
void HttpClient::wait(int timeoutMs) {
  if (impl_->transfers.empty()) {
    return;
  }
  int fds = 0;
  curl_multi_poll(impl_->multi, nullptr, 0, std::max(0, timeoutMs), &fds);
}

// Includes requests that failed to start until pump has delivered their error.
std::size_t HttpClient::inFlight() const {
  return impl_->transfers.size();
}

}  // namespace zarnick::platform
