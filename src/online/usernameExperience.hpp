// The window in which the player picks the screen name the leaderboards show: a title, an "ok"
// button and a text field holding the current name, cut to 16 bytes as it is typed (never inside a
// character). "ok" stores the trimmed text; the close button and the back key keep the old name.
// It reports itself as the "Change Username" pop-up ("ui" display and close events, the close with
// whether the name was edited) and calls onComplete once it has closed, however it closed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/config.hpp"
#include "online/userInfoManager.hpp"
#include "platform/eventBus.hpp"
#include "platform/stage.hpp"
#include "platform/widgets.hpp"
#include "ui/colors.hpp"
#include "ui/windows.hpp"

namespace zarnick::online {

struct UsernameServices {
  UserInfoManager& profile;
  ui::Windows& windows;
  platform::Stage& stage;
  platform::EventBus& bus;
  const ui::Colors& colors;
  const core::ScreenGeometry& geometry;
  bool isTablet = false;
};

struct UsernameDialogOptions {
  std::string title = "pick a username";
  std::function<void()> onComplete;
};

class UsernameExperience {
 public:
  static constexpr std::size_t kMaxBytes = 16;
  static constexpr const char* kElement = "Change Username";

  explicit UsernameExperience(UsernameServices services) : s_(services) {}

  // Shows the window; the window is returned for whoever wants to follow it.
  std::shared_ptr<ui::WindowObject> showDialog(UsernameDialogOptions options = {});

  // The text cut to at most kMaxBytes bytes, never inside a UTF-8 character.
  [[nodiscard]] static std::string cutToLimit(const std::string& text);

 private:
  void dispatch(const char* event, const Record& params = nullptr) const;

  UsernameServices s_;
};

}  // namespace zarnick::online
