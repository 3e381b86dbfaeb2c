/*
 * Builds the about page and two pages of plain text, the instructions and the packs explanation.
 * Each scene passes its fixed screen values to the Screen base, creates its objects in build and
 * registers them with addElement, with times that grow down the page so that they follow one
 * another. The two text pages share TextPage, which measures its lines before it places them. Taps
 * on the about page go to injected hooks or to the storyboard, and an address is handed on only
 * after isWebAddress accepts it.
 */
#include "screens/aboutScenes.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "screens/screenParts.hpp"
#include "ui/colors.hpp"
#include "ui/navButton.hpp"

namespace zarnick::screens {

namespace {

// Shared by the version line's move in and its move out, so both run at the same pace.
constexpr double kVersionSlideMs = 500;
constexpr double kVersionSlideDelayMs = 300;
constexpr double kVersionMargin = 4;

ui::ScreenValues aboutValues() {
  ui::ScreenValues values;
  values.returnTo = ui::scenes::home;
  values.backLabel = "main";
  values.logo = true;
  values.balanceBar = true;
  values.header = "about";
  values.defaultDirection = 1;
  values.exitTimeMs = AboutScene::kExitTimeMs;
  return values;
}

ui::ScreenValues instructionsValues() {
  ui::ScreenValues values;
  values.returnTo = ui::scenes::about;
  values.backLabel = "about";
  values.logo = true;
  values.balanceBar = true;
  values.header = "how to play";
  values.exitTimeMs = InstructionsScene::kExitTimeMs;
  return values;
}

// Unlike the other two pages, this one sets no back label and no balance bar.
ui::ScreenValues packsExplanationValues() {
  ui::ScreenValues values;
  // The back key leads to the about page; the page's own button leads home.
  values.returnTo = ui::scenes::about;
  values.logo = true;
  values.header = "what's new in this version";
  values.motions.header = {33, 67};
  values.exitTimeMs = PacksExplanationScene::kExitTimeMs;
  return values;
}

}  // namespace

// Accepts only the two web schemes, in upper or lower case, followed by something that can start a
// host. It checks the form alone, not whether the address exists.
bool isWebAddress(const std::string& url) {
  // Eight characters are the length of the longer scheme, so no more than that needs lowering; the
  // rest of the address keeps its case.
  std::string lower = url.substr(0, std::min<std::size_t>(url.size(), 8));
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
    // At most one scheme can match, since they differ at the fifth character, so the first match
    // settles the answer.
    if (lower.rfind(scheme, 0) == 0) {
      const std::string_view rest = std::string_view(url).substr(scheme.size());
      // A host must follow: not empty, not a path, no spaces or control characters anywhere.
      return !rest.empty() && rest.front() != '/' &&
             std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= ' ' || c == 0x7f; });
    }
  }
  return false;
}

AboutScene::AboutScene(Frame frame, AboutServices services)
    : Screen(std::move(frame), aboutValues()), s_(std::move(services)) {}

std::vector<platform::Button*> AboutScene::rows() const {
  std::vector<platform::Button*> out;
  for (const auto& row : rows_) {
    out.push_back(row.get());
  }
  return out;
}

// Announces a tap on the bus under the given element name. The rows that leave the game for a
// page, a popup or the fan page call it before they act.
void AboutScene::tapped(const char* element) const {
  s_.bus.dispatch(Record{{"name", "ui"}, {"event", "tap"}, {"type", "button"}, {"element", element}});
}

// A refused address leaves a log line and the hook is not called, so the tap has no other effect.
void AboutScene::openPage(const std::string& url) const {
  if (!isWebAddress(url)) {
    s_.logger.log(s_.appLog, "About screen: not a web address, not opened: " + url);
    return;
  }
  callHook(s_.hooks.openUrl, url);
}

void AboutScene::build(platform::Group& view, const Record& /*params*/) {
  s_.logger.log(s_.appLog, "About screen displayed");
  const ui::Colors colors(kit().skins);
  const core::ScreenGeometry& g = geometry();
  // Drops the handles of an earlier build, so that rows() lists only the buttons made by this one.
  rows_.clear();

  using Action = std::function<void()>;
  // One line of the menu. whileActiveOnly picks the wrapper for the release handler: whileActive
  // when true, anyTime when false. Of the six rows only the one that changes scene sets it.
  struct Row {
    const char* label;
    bool whileActiveOnly;
    Action act;
  };
  const std::array<Row, 6> table = {{
      {"how to play", true,
       [this] {
         kit().storyboard.gotoScene(ui::scenes::instructions, {.currentScene = {{"direction", -1}}});
       }},
      {"rate the game", false, [this] { callHook(s_.hooks.openRatingScreen); }},
      {"facebook", false,
       [this] {
         tapped("Visit Facebook");
         callHook(s_.hooks.openFanPage);
       }},
      {"twitter", false,
       [this] {
         tapped("Visit Twitter");
         openPage(s_.twitterURL);
       }},
      {"contact us", false,
       [this] {
         tapped("Send Email");
         callHook(s_.hooks.showEmailPopup);
       }},
      {"credits", false,
       [this] {
         tapped("View Credits");
         openPage(s_.creditsURL);
       }},
  }};

  const double left = g.C.x - kRowsLeftOfCentre;
  double top = g.C.y - kFirstRowAboveCentre;
  double index = 0;
  for (const Row& row : table) {
    ButtonHandler release;
    if (row.whileActiveOnly) {
      // The action is copied into the handler because the table is local to build and is gone by
      // the time a button is released.
      release = whileActive([act = row.act](platform::Button&, const platform::TouchEvent&) { act(); });
    } else {
      release = anyTime([act = row.act](platform::Button&, const platform::TouchEvent&) { act(); });
    }
    auto button = view.insert(
        newTextButton(kit(), row.label, kRowSize, colors.header(),
                      anyTime([this](platform::Button&, const platform::TouchEvent&) { playSound("click"); }),
                      std::move(release)));
    // placeAt gives back the bottom of the placed button, so each row starts one gap below the
    // real height of the one before.
    top = placeAt(*button, left, top) + kRowGap;
    rows_.emplace_back(button);
    // Both times grow with the row: the third row, index 2, gets 133 + 134 = 267 and 133 + 66 =
    // 199.
    addElement(button, {133 + 67 * index, 133 + 33 * index});
    index += 1;
  }

  auto version = view.insert(
      newLine(kit(), "version " + s_.version + ", " + kNotice, kVersionSize, colors.subheader().normal));
  const platform::Bounds box = version->localBounds();
  // Subtracting the box's far edges puts the text's right and bottom sides one margin from the
  // screen corner, wherever the text's own origin lies.
  version->x = g.BR.x - kVersionMargin - box.xMax;
  version->y = g.BR.y - kVersionMargin - box.yMax;
  // The resting height is stored before the line is shifted down. Both the slide in and the slide
  // out in leaving are computed from it.
  versionY_ = version->y;
  version_ = version;
  // It slides up into place from lower down.
  version->y += kVersionSlide;
  ui::TweenOptions slide{.time = kVersionSlideMs, .delay = kVersionSlideDelayMs, .transition = "outQuad"};
  // The tween is registered under the current visit, unlike the one started in leaving.
  kit().tweens.own(visit(), kit().tweens.to(*version, std::move(slide.set("y", versionY_))));
}

void AboutScene::leaving(const Record& /*params*/) {
  // The handle can be empty, in which case there is nothing to slide out.
  if (auto* version = version_.get()) {
    ui::TweenOptions slide{.time = kVersionSlideMs, .delay = kVersionSlideDelayMs, .transition = "outQuad"};
    kit().tweens.to(*version, std::move(slide.set("y", versionY_ + kVersionSlide)));
  }
}

}  // namespace zarnick::screens

namespace zarnick::screens {

// Only stores the text and the layout numbers; the lines are made in build, once the geometry and
// the virtual roomBelow can be used.
TextPage::TextPage(Frame frame, ui::ScreenValues values, std::vector<std::string> text, double leftOfCentre,
                   double revealFirstMs, double dismissFirstMs)
    : Screen(std::move(frame), std::move(values)),
      text_(std::move(text)),
      leftOfCentre_(leftOfCentre),
      revealFirstMs_(revealFirstMs),
      dismissFirstMs_(dismissFirstMs) {}

// Lays the text out twice with the same code: a first pass at full size that only measures, then a
// second at the fitted size that inserts the lines and registers them.
void TextPage::build(platform::Group& view, const Record& /*params*/) {
  const ui::Colors colors(kit().skins);
  const core::ScreenGeometry& g = geometry();
  lines_.clear();
  const double left = g.C.x - leftOfCentre_;
  const double firstTop = g.C.y - kFirstLineAboveCentre;
  // The lines at the given size: their widest extent and their bottom (the objects only when `into`).
  auto layOut = [&](double size, platform::Group* into) {
    // An empty line has no height of its own: it takes a written line's.
    const double lineHeight = newLine(kit(), "Ag", size, colors.header().normal)->localBounds().height();
    double top = firstTop;
    double widest = 0;
    double index = 0;
    for (const std::string& text : text_) {
      auto line = newLine(kit(), text, size, colors.header().normal);
      double bottom = placeAt(*line, left, top);
      widest = std::max(widest, line->localBounds().width());
      if (text.empty()) {
        bottom = top + lineHeight;
      }
      // An empty line moves the top down by a written line's height less the overlap, so a
      // paragraph break is tighter than a full blank row.
      top = text.empty() ? bottom - kEmptyLineOverlap : bottom + kLineGap;
      if (into != nullptr) {
        into->insert(line);
        lines_.emplace_back(line);
        // Only the second pass gets here, so no line is registered twice. For the instructions,
        // line index 3 gets 133 + 99 = 232 and 133 + 48 = 181.
        addElement(line, {revealFirstMs_ + 33 * index, dismissFirstMs_ + 16 * index});
      }
      index += 1;
    }
    return std::pair{widest, top};
  };
  // A screen narrower or shorter than the text takes it smaller, never larger.
  const auto [widest, bottom] = layOut(kLineSize, nullptr);
  const double room = g.BR.x - kPageMargin - left;
  const double depth = g.BR.y - roomBelow() - firstTop;
  // The tightest limit wins. A widest line of 300 in a room of 240 gives 0.8, and the depth may
  // lower it further; the 1.0 stops any growth. The test on widest avoids a division by zero when
  // no line has a width.
  const double fit = std::min({1.0, widest > 0 ? room / widest : 1.0, depth / (bottom - firstTop)});
  layOut(kLineSize * fit, &view);
}

// text() is static, so it can be called here before the base is constructed. The numbers are the
// left offset from the centre, the first reveal time and the first dismiss time.
InstructionsScene::InstructionsScene(Frame frame)
    : TextPage(std::move(frame), instructionsValues(), text(), 136, 133, 133) {}

const std::vector<std::string>& InstructionsScene::text() {
  static const std::vector<std::string> lines = {"draw one loop: the 'in' cells go",
                                                 "inside it, the 'out' cells outside",
                                                 "",
                                                 "- earn more points and stars by",
                                                 "  solving puzzles in one touch and",
                                                 "  with as few lines as possible",
                                                 "",
                                                 "- play at your own pace in casual",
                                                 "  mode, or solve as many puzzles",
                                                 "  as you can in one minute in",
                                                 "  competitive mode"};
  return lines;
}

// Keeps the text clear of the button below it: TextPage subtracts this from the screen bottom when
// it fits the lines. A change to the button's place or height must be matched here.
double PacksExplanationScene::roomBelow() const {
  return kOkAboveBottom + 52;  // the "ok" button's
}

PacksExplanationScene::PacksExplanationScene(Frame frame)
    : TextPage(std::move(frame), packsExplanationValues(), text(), 146, 100, 67) {}

const std::vector<std::string>& PacksExplanationScene::text() {
  static const std::vector<std::string> lines = {"- new multi-color puzzles! give them",
                                                 "   a try for a fun new challenge!",
                                                 "",
                                                 "- we reorganized the puzzle packs",
                                                 "   a bit, but don't worry, your progress",
                                                 "   is saved",
                                                 "",
                                                 "- questions or feedback?  please email",
                                                 "   us from the about page.  we'd love",
                                                 "   to hear from you!"};
  return lines;
}

// The base lays out the text first; the button is then added on top of the same view.
void PacksExplanationScene::build(platform::Group& view, const Record& params) {
  TextPage::build(view, params);
  const core::ScreenGeometry& g = geometry();
  platform::ButtonOptions b = ui::navButtonOptions(
      kit().textures, kit().skins, {.frame = "button", .fallbackWidth = 64, .fallbackHeight = 44});
  b.label = "ok";
  b.font = kScreenFont;
  b.fontSize = 15;
  b.onPress = anyTime([this](platform::Button&, const platform::TouchEvent&) { playSound("click"); });
  b.onRelease = whileActive([this](platform::Button&, const platform::TouchEvent&) {
    kit().storyboard.gotoScene(ui::scenes::home, {.currentScene = {{"direction", -1}}});
  });
  auto ok = view.insert(platform::newButton(kit().stage, std::move(b)));
  const platform::Bounds box = ok->localBounds();
  // Centres the box by its middle, not by its origin: a box from 0 to 64 is placed 32 left of the
  // centre.
  ok->x = g.C.x - (box.xMin + box.xMax) / 2;
  ok->y = g.BR.y - kOkAboveBottom - box.yMax;
  ok_ = ok;
  // The times follow the ten lines of text: the last is revealed at 100 + 33 * 9 = 397 and
  // dismissed at 67 + 16 * 9 = 211, while the button has 500 and 309. More lines of text call for
  // a new look at both.
  addElement(ok, {500, 133 + 16 * 10 + 16});
}

}  // namespace zarnick::screens
