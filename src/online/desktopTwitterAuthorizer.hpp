// The desktop's way to authorize the game at Twitter: the authorization page opens in the system's
// browser, and an in-game window takes the PIN the page shows.
#pragma once

#include <memory>

#include "online/twitterManager.hpp"
#include "platform/urlOpener.hpp"
#include "ui/colors.hpp"
#include "ui/windows.hpp"

namespace zarnick::online {

class DesktopTwitterAuthorizer : public TwitterAuthorizer {
 public:
  static constexpr std::size_t kMaxPinLength = 32;

  DesktopTwitterAuthorizer(platform::UrlOpener& opener, ui::Windows& windows, platform::Stage& stage,
                           const ui::Colors& colors)
      : opener_(opener), windows_(windows), stage_(stage), colors_(colors) {}

  [[nodiscard]] bool usesPin() const override { return true; }
  void open(const std::string& authorizeUrl, TwitterAuthorization handlers) override;
  void close() override;

  [[nodiscard]] ui::WindowObject* window() const { return window_.get(); }
  [[nodiscard]] platform::TextField* pinField() const { return field_.get(); }

 private:
  platform::UrlOpener& opener_;
  ui::Windows& windows_;
  platform::Stage& stage_;
  const ui::Colors& colors_;
  std::shared_ptr<ui::WindowObject> window_;
  std::shared_ptr<platform::TextField> field_;
};

}  // namespace zarnick::online
