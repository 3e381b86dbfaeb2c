/*
 * Runs a Python OAuth provider as a child process and controls it through blocking HTTP calls. The
 * constructor waits for the child's first output line, which carries the port that url() uses. The
 * destructor terminates the child and reaps it.
 */
#include "support/oauthProvider.hpp"

#include <array>
#include <csignal>
#include <cstdio>
#include <stdexcept>

#include <curl/curl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/record.hpp"

namespace zarnick::testkit {

namespace {

// Returning any count other than the one received would make curl abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// A null postBody makes a GET, anything else a POST. Curl does not copy the body, so it must live
// until the call ends. A failed call returns whatever had arrived, possibly nothing.
std::string blockingCall(const std::string& url, const std::string* postBody) {
  CURL* curl = curl_easy_init();
  if (curl == nullptr)
    return {};
  std::string out;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &out);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 5000L);
  if (postBody != nullptr)
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody->c_str());
  curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  return out;
}

}  // namespace

OAuthProvider::OAuthProvider() {
  std::array<int, 2> fds{};
  if (pipe(fds.data()) != 0)
    return;
  const std::string script = std::string(ZARNICK_SOURCE_DIR) + "/tests/online/oauthProvider.py";
  pid_ = fork();
  if (pid_ == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    // Debian's interpreter, which has python3-oauthlib, whatever else is first on the path.
    execl("/usr/bin/python3", "python3", script.c_str(), kConsumerKey, kConsumerSecret,
          static_cast<char*>(nullptr));
    // Reached only when execl() fails; the pipe then closes without a line.
    _exit(127);
  }
  // Without this close, fgets() below would never see end of file if the child ended without
  // printing.
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    return;
  }
  FILE* out = fdopen(fds[0], "r");
  std::array<char, 64> line{};
  if (out != nullptr && std::fgets(line.data(), static_cast<int>(line.size()), out) != nullptr)
    std::sscanf(line.data(), "PORT %d", &port_);
  if (out != nullptr)
    std::fclose(out);
}

OAuthProvider::~OAuthProvider() {
  // A failed fork leaves -1, and kill() with -1 would signal every process it is allowed to reach.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::string OAuthProvider::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string OAuthProvider::verifierFor(const std::string& requestToken) const {
  return blockingCall(url("/test/verifier?oauth_token=" + requestToken), nullptr);
}

void OAuthProvider::scriptNextUpdate(long status, const std::string& body,
                                     const std::string& contentType) const {
  const std::string text = Record{{"status", status}, {"body", body}, {"contentType", contentType}}.dump();
  blockingCall(url("/test/script"), &text);
}

std::string OAuthProvider::stateText() const {
  return blockingCall(url("/test/state"), nullptr);
}

}  // namespace zarnick::testkit
