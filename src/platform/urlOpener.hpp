// Opens an address outside the game: a web page in the system's browser, a mail in its mail program.
// The desktop opener hands http, https and mailto addresses to xdg-open (as one argument, never
// through a shell) and refuses every other scheme.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace zarnick::platform {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // False when the address was refused or no program could be started for it.
  virtual bool open(const std::string& url) = 0;
};

// True for the schemes the desktop hands on: http, https and mailto (any case), with something after.
[[nodiscard]] bool isOpenableUrl(std::string_view url);

class DesktopUrlOpener : public UrlOpener {
 public:
  // program: what runs with the address as its one argument ("xdg-open" by default).
  explicit DesktopUrlOpener(std::string program = "xdg-open") : program_(std::move(program)) {}
  bool open(const std::string& url) override;

 private:
  std::string program_;
};

}  // namespace zarnick::platform
