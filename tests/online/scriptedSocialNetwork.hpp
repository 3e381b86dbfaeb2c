// A social-network library that records every call and answers only when the test says so.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/socialNetwork.hpp"

namespace zarnick::testkit {

// Stands in for the platform's social library. login, graphRequest and showDialog store their
// callback in order of arrival instead of calling it, and the test later picks one by index and
// answers it. Answering copies the callback and leaves the entry in its list, so the lists keep
// the whole history of calls and an index stays valid. logout and reportInstall have no answer and
// are only counted.
struct ScriptedNetwork : platform::SocialNetwork {
  struct Login {
    std::vector<std::string> permissions;
    std::function<void(const platform::SocialSessionResult&)> answer;
  };
  struct Request {
    std::string path, method;
    std::function<void(const platform::SocialRequestResult&)> answer;
  };
  std::vector<Login> logins;
  std::vector<Request> requests;
  std::vector<std::function<void(const platform::SocialDialogResult&)>> dialogs;
  std::vector<std::pair<std::string, Record>> dialogParams;  // action, parameters
  int logouts = 0, installs = 0;
  std::function<void(const std::string& path, const std::string& method)> onRequest;  // as each is made

  void login(const std::string&, const std::vector<std::string>& permissions,
             std::function<void(const platform::SocialSessionResult&)> onResult) override {
    logins.push_back({permissions, std::move(onResult)});
  }
  void logout() override { ++logouts; }
  void graphRequest(const std::string& path, const std::string& method, const Record&,
                    std::function<void(const platform::SocialRequestResult&)> onResult) override {
    requests.push_back({path, method, std::move(onResult)});
    // The hook runs after the request is stored, so it can answer that very request at once
    // through answerLastRequest.
    if (onRequest)
      onRequest(path, method);
  }
  void showDialog(const std::string& action, const Record& params,
                  std::function<void(const platform::SocialDialogResult&)> onResult) override {
    // Both dialog lists grow together: dialogParams[i] describes the dialog that answerDialog(i,
    // ...) answers.
    dialogParams.emplace_back(action, params);
    dialogs.push_back(std::move(onResult));
  }
  void reportInstall(const std::string&) override { ++installs; }

  // The answer is taken out first: answering may make the next call, which grows the list.
  void answerRequest(std::size_t i, const platform::SocialRequestResult& r) {
    auto answer = requests.at(i).answer;
    answer(r);
  }
  // Needs at least one request: with none, size() - 1 wraps to the largest size_t and at() throws
  // std::out_of_range.
  void answerLastRequest(const platform::SocialRequestResult& r) { answerRequest(requests.size() - 1, r); }
  void answerLogin(std::size_t i, const platform::SocialSessionResult& r) {
    auto answer = logins.at(i).answer;
    answer(r);
  }
  void answerLastLogin(const platform::SocialSessionResult& r) { answerLogin(logins.size() - 1, r); }
  void answerDialog(std::size_t i, const platform::SocialDialogResult& r) {
    auto answer = dialogs.at(i);
    answer(r);
  }

  static platform::SocialSessionResult opened() {
    return {.isOpen = true, .token = "EAAB-secret-token", .expiration = 2e9};
  }
};

}  // namespace zarnick::testkit
