// A Twitter authorizer that records the pages it is asked to open and lets the test play the player:
// navigate the web view, type the PIN or turn the page away through the handlers it was given.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "online/twitterManager.hpp"

namespace zarnick::testkit {

struct ScriptedAuthorizer : online::TwitterAuthorizer {
  bool pin = true;
  std::vector<std::string> opened;
  int closes = 0;
  online::TwitterAuthorization handlers;
  bool isOpen = false;

  [[nodiscard]] bool usesPin() const override { return pin; }
  void open(const std::string& url, online::TwitterAuthorization h) override {
    opened.push_back(url);
    handlers = std::move(h);
    isOpen = true;
  }
  void close() override {
    ++closes;
    isOpen = false;
  }
  [[nodiscard]] std::string requestToken() const {
    const std::string& url = opened.back();
    return url.substr(url.find("oauth_token=") + 12);
  }
};

}  // namespace zarnick::testkit
