// Colour schemes ("skins"): every colour the game draws is a role of the active scheme. Skins holds
// the built-in schemes, knows which is active and stores the player's choice in the setting "skin".
// Screens read their colours (through Colors) when they build themselves, so a change of scheme
// shows once a screen is rebuilt.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.hpp"
#include "platform/record.hpp"

namespace zarnick::core {
class Settings;
}

namespace zarnick::ui {

using platform::Color;

// The game's designs call the resting state of a control "default"; `normal` here (a C++ keyword
// stands in the way).
struct StateColors {
  Color normal;
  Color over;  // pressed
};

struct FadableColors {
  Color normal;
  Color over;
  Color faded;  // unavailable
};

// One colour variant of a cell kind: the tile and its mark.
struct CellColors {
  Color box;
  Color label;
};

struct AlertStyle {
  Color bkg;
  Color border;
  Color label;
};

struct NavButtonStyle {
  StateColors bkg;
  StateColors label;
};

struct SkinData {
  std::string id;
  int index = 0;     // from 1, without gaps over all schemes
  std::string name;  // shown in scheme lists, lower case

  Color bkg;
  Color loop;
  Color winMessage;
  struct {
    AlertStyle light;  // plain banners
    AlertStyle dark;   // bold banners
  } alert;
  struct {
    Color bkg;
    Color label;
  } badge;
  Color progressBorder;
  Color progressFill;
  // Cells that must be inside, outside, or may be either; variant 1 (element 0) is the standard.
  std::vector<CellColors> ins;
  std::vector<CellColors> outs;
  std::vector<CellColors> any;
  StateColors header;
  StateColors subheader;
  struct {
    Color normal;
  } highlight;
  struct {
    StateColors bkg;
    FadableColors label;
    FadableColors sublabel;
  } squareButton;
  struct {
    NavButtonStyle light;
    NavButtonStyle dark;
  } navButton;
  Color windowTitleBkg;
  Color windowBorder;

  // Framed buttons name their style as text: "dark", anything else is "light".
  [[nodiscard]] const NavButtonStyle& navButtonStyle(std::string_view colorKey) const {
    return colorKey == "dark" ? navButton.dark : navButton.light;
  }
};

// Calls fn for every colour of a scheme with its role path ("bkg", "alert.light.border",
// "ins[2].box", "navButton.dark.label.over"; "default" names the resting state), in table order.
void forEachColor(const SkinData& skin, const std::function<void(std::string_view role, const Color&)>& fn);

// The schemes the game ships, "default" (shown as "classic") first.
[[nodiscard]] const std::vector<SkinData>& builtInSkins();

class Skins {
 public:
  // The built-in schemes.
  explicit Skins(core::Settings& settings);
  // Any table of schemes; it must hold "default" and indexes 1, 2, 3 ... (std::invalid_argument
  // otherwise).
  Skins(core::Settings& settings, std::vector<SkinData> table);
  Skins(const Skins&) = delete;
  Skins& operator=(const Skins&) = delete;

  [[nodiscard]] const std::string& getActiveSkin() const { return active_->id; }
  // Activates the scheme with this id and stores the id as the setting "skin"; any other value,
  // nothing included, changes nothing and writes nothing.
  void setActiveSkin(const Record& id);
  // All ids by index: the scheme with index n at position n - 1.
  [[nodiscard]] std::vector<std::string> getSkinsAsArray() const;
  [[nodiscard]] const SkinData& getActiveSkinData() const { return *active_; }
  // Null for an id that names no scheme.
  [[nodiscard]] const SkinData* getSkinData(std::string_view id) const;

 private:
  core::Settings& settings_;
  std::vector<SkinData> table_;  // by index
  const SkinData* active_ = nullptr;
};

}  // namespace zarnick::ui
