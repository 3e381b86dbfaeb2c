// The three static pages: about (the game's outside links, and the version line), how to play (the
// rule and the two modes, leading back to about) and what's new (the notes of this version, with
// "ok" to the main menu; no route of the app leads there, it is opened by name).
//
// On the about page only "how to play" and the back button wait for the page to be active; the five
// outside links act during the reveal and the exit too. The two pages the about page opens in the
// system browser are the build's addresses, and only http and https ones are handed on.
#pragma once

#include <string>
#include <vector>

#include "core/plimLib.hpp"
#include "platform/display.hpp"
#include "platform/eventBus.hpp"
#include "platform/widgets.hpp"
#include "screens/serviceHooks.hpp"
#include "ui/sceneNames.hpp"
#include "ui/screen.hpp"

namespace zarnick::screens {

struct AboutServices {
  platform::EventBus& bus;
  const core::Logger& logger;
  core::LogPrefix appLog;
  std::string version;  // the running app's
  // The build's addresses of the game's page on the second social network and of the credits.
  std::string twitterURL;
  std::string creditsURL;
  const ServiceHooks& hooks;  // read at each tap
};

// Whether an address may go to the system browser from a page of the game: http or https (any
// case) with a host after the scheme.
[[nodiscard]] bool isWebAddress(const std::string& url);

class AboutScene : public ui::Screen {
 public:
  static constexpr const char* kName = ui::scenes::about;
  static constexpr double kRowSize = 24;
  static constexpr double kRowsLeftOfCentre = 60;
  static constexpr double kFirstRowAboveCentre = 5;
  static constexpr double kRowGap = 10;
  static constexpr double kVersionSize = 10;
  static constexpr double kVersionSlide = 50;  // points, over 500 ms after 300 ms
  static constexpr double kExitTimeMs = 267 + 133 + 33 * 6;
  static constexpr const char* kNotice = "\u00a9 the zarnick makers";

  AboutScene(Frame frame, AboutServices services);

  // The row buttons of the visit on view, top to bottom.
  [[nodiscard]] std::vector<platform::Button*> rows() const;
  [[nodiscard]] platform::Text* versionLine() const { return version_.get(); }

 protected:
  void build(platform::Group& view, const Record& params) override;
  void leaving(const Record& params) override;

 private:
  void tapped(const char* element) const;
  void openPage(const std::string& url) const;

  AboutServices s_;
  std::vector<platform::DisplayHandle<platform::Button>> rows_;
  platform::DisplayHandle<platform::Text> version_;
  double versionY_ = 0;
};

// A page of left-aligned lines under the header: each line 4 points below the one before, and the
// line after an empty one overlapping it by 12 points (a short gap between items).
class TextPage : public ui::Screen {
 public:
  static constexpr double kLineSize = 18;
  static constexpr double kFirstLineAboveCentre = 10;
  static constexpr double kLineGap = 4;
  static constexpr double kEmptyLineOverlap = 12;
  static constexpr double kPageMargin = 6;  // kept free at the right and bottom edges

  [[nodiscard]] const std::vector<platform::DisplayHandle<platform::Text>>& lines() const { return lines_; }

 protected:
  TextPage(Frame frame, ui::ScreenValues values, std::vector<std::string> text, double leftOfCentre,
           double revealFirstMs, double dismissFirstMs);
  void build(platform::Group& view, const Record& params) override;
  // What the page keeps free under its lines.
  [[nodiscard]] virtual double roomBelow() const { return kPageMargin; }

 private:
  std::vector<std::string> text_;
  double leftOfCentre_;
  double revealFirstMs_, dismissFirstMs_;
  std::vector<platform::DisplayHandle<platform::Text>> lines_;
};

class InstructionsScene : public TextPage {
 public:
  static constexpr const char* kName = ui::scenes::instructions;
  static constexpr double kExitTimeMs = 267 + 133 + 16 * 11;
  explicit InstructionsScene(Frame frame);
  [[nodiscard]] static const std::vector<std::string>& text();
};

class PacksExplanationScene : public TextPage {
 public:
  static constexpr const char* kName = ui::scenes::packsExplanation;
  static constexpr double kExitTimeMs = 283 + 133 + 16 * 10;
  static constexpr double kOkAboveBottom = 10;
  explicit PacksExplanationScene(Frame frame);
  [[nodiscard]] static const std::vector<std::string>& text();
  [[nodiscard]] platform::Button* okButton() const { return ok_.get(); }

 protected:
  void build(platform::Group& view, const Record& params) override;
  [[nodiscard]] double roomBelow() const override;

 private:
  platform::DisplayHandle<platform::Button> ok_;
};

}  // namespace zarnick::screens
