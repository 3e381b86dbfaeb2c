/*
 * Turns an AnnouncementContent into a laid-out, timed screen. The heading hangs from the logo, the
 * body starts near the centre and the button stands on the bottom edge, so the text can run into
 * the button; a lift of the upper parts then settles that. The steps share their pieces through
 * the handles heading_, lines_ and button_, which each build fills again. Slide delays and the
 * exit time grow with the number of body lines.
 */
#include "economy/announcementScenes.hpp"

#include <algorithm>

#include "ui/colors.hpp"
#include "ui/navButton.hpp"

namespace zarnick::economy {

using platform::TextAlign;

namespace {

constexpr double kHeadingBelowLogo = 18;
constexpr double kHeadingFontSize = 24;
constexpr double kHeadingCoinGap = 10;  // between the heading and each coin
constexpr double kHeadingCoinScale = 0.5;
constexpr double kBodyFontSize = 18;
constexpr double kFirstLineAboveCentre = 10;  // the first line's middle, above the centre
constexpr double kLineGap = 4;
constexpr double kEmptyLineOverlap = 12;  // an empty line overlaps the one above: a small space
constexpr double kButtonFontSize = 15;
constexpr double kButtonAboveBottom = 10;
constexpr double kTextAboveButton = 8;  // the least space between the text and the button
constexpr double kLogoBelowTop = 10;    // the least space above the logo, when the text is lifted
constexpr const char* kFont = "vadovezad";

// Popping in: the heading, then the lines one after another, the button last.
constexpr double kShowHeadingMs = 33;
constexpr double kShowFirstLineMs = 100;
// Ten lines end at 100 + 9 * 33 = 397 ms, before the button's 500; a fourteenth line, at 529,
// would pop in after the button.
constexpr double kShowLineStepMs = 33;
constexpr double kShowButtonMs = 500;

// Sliding out: the logo (when asked for), the heading, the lines, the button; the switch waits for
// the last slide plus a margin.
constexpr double kDismissLogoMs = 33;
constexpr double kDismissHeadingMs = 67;
constexpr double kDismissLineStepMs = 16;
constexpr double kDismissStartTotalMs = 133;
constexpr double kExitMarginMs = 283;

ui::ScreenValues announcementValues() {
  ui::ScreenValues values;
  values.returnTo = AnnouncementScene::kBackTarget;
  values.logo = true;
  values.motions.logo.dismiss = kDismissLogoMs;
  values.defaultDirection = -1;
  // The exit time counts the lines: build sets it.
  return values;
}

}  // namespace

// Each body entry becomes one item on screen, so long sentences are split by hand and continued
// with leading blanks.
AnnouncementContent coinsAnnouncement() {
  return {
      .sceneName = AnnouncementScene::kCoinsName,
      .heading = "new feature: coins!",
      .coinsBesideHeading = true,
      .body = {"- use coins to get hints on puzzles", "   and zap tricky 'in' or 'out' cells", "",
               "- earn coins for every new puzzle", "   you solve", "", "- we've given you coins worth the",
               "   amount of hints you had before,", "   plus a bonus.  have fun!"},
      .richBody = false,
      .bodyLeft = 136,
      .entrySound = "coins",
  };
}

// richBody must stay true while a line holds an inline image token, since only that path goes
// through graphicText.
AnnouncementContent energyAnnouncement() {
  return {
      .sceneName = AnnouncementScene::kEnergyName,
      .heading = "what's new in this version",
      .coinsBesideHeading = false,
      .body =
          {"- we've added \"energy\" to the game.",
           "   it looks like this: " +
               ui::inlineImageToken(
                   {.key = "energy", .xScale = 0.6, .yScale = 0.6, .yOffset = -0.05, .widthFactor = 0.625}),
           "", "- as a thank you to our existing", "   players, we've credited you with",
           "   unlimited energy and 5,000 coins!", "", "- a new challenge: draw as few lines",
           "   as you can while solving puzzles", "   to earn three stars!"},
      .richBody = true,
      .bodyLeft = 146,
      .entrySound = "chime",
  };
}

// The base is constructed before content_, so announcementValues cannot depend on the content;
// what does depend on it waits for build.
AnnouncementScene::AnnouncementScene(Frame frame, AnnouncementContent content)
    : ui::Screen(std::move(frame), announcementValues()), content_(std::move(content)) {}

// The lift measures finished positions and reads all the handles, so it follows the three layout
// calls.
void AnnouncementScene::build(platform::Group& view, const Record& /*params*/) {
  const core::ScreenGeometry& g = geometry();
  layOutHeading(view, g.C.y - kLogoAboveCentre);
  layOutBody(view);
  makeButton(view);
  liftAboveButton();

  // Popping in and sliding out, in the order the player reads.
  addElement(heading_.lock(), {kShowHeadingMs, kDismissHeadingMs});
  // Nine lines bring this to 133 + 9 * 16 = 277, so the button slides at 293 and the exit time is
  // 560. Empty lines count too, as each has its own item.
  double total = kDismissStartTotalMs;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const double step = static_cast<double>(i);
    addElement(lines_[i].lock(),
               {kShowFirstLineMs + kShowLineStepMs * step, kDismissHeadingMs + kDismissLineStepMs * step});
    total += kDismissLineStepMs;
  }
  addElement(button_.lock(), {kShowButtonMs, total + kDismissLineStepMs});
  setExitTime(kExitMarginMs + total);
  playSound(content_.entrySound);
}

void AnnouncementScene::liftAboveButton() {
  // On a short screen (a letterboxed tablet, a 3.5-inch phone) the longer text would run under the
  // button: the logo, the heading and the text then move up together, as far as the room above
  // the logo allows.
  auto* button = button_.get();
  auto* logo = this->logo();
  if (button == nullptr || logo == nullptr || lines_.empty() || lines_.back().get() == nullptr) {
    return;
  }
  // Positive when the text comes closer to the button than the gap allows: a last line ending at
  // 430 above a button starting at 425 gives 430 + 8 - 425 = 13.
  const double overlap =
      lines_.back()->contentBounds().yMax + kTextAboveButton - button->contentBounds().yMin;
  const double room = logo->contentBounds().yMin - (geometry().UL.y + kLogoBelowTop);
  const double lift = std::min(overlap, room);
  // Covers text that already fits and a logo with no room above it; a negative lift would push
  // everything down.
  if (lift <= 0) {
    return;
  }
  logo->y -= lift;
  if (auto* heading = heading_.get()) {
    heading->y -= lift;
  }
  for (const auto& line : lines_) {
    if (auto* object = line.get()) {
      object->y -= lift;
    }
  }
}

// The heading and its coins share one group, so the lift and the slides move them as one piece.
void AnnouncementScene::layOutHeading(platform::Group& view, double logoBottom) {
  const ui::Colors colors(kit().skins);
  auto heading = view.insert(platform::newGroup());
  auto text = heading->insert(platform::newText(
      kit().stage.fonts(), {content_.heading, kFont, kHeadingFontSize, 0, TextAlign::center}));
  text->fill = colors.header().normal;
  if (content_.coinsBesideHeading) {
    const ui::TextureSet* atlas = kit().textures.main();
    const double textHalf = text->localBounds().width() / 2;
    for (const double side : {-1.0, 1.0}) {
      auto coin = atlas != nullptr ? atlas->newImage("coin") : nullptr;
      if (!coin) {
        continue;
      }
      coin->xScale = coin->yScale = kHeadingCoinScale;
      // The local bounds leave out the coin's own scale, so it is applied here. A heading 200 wide
      // and a coin 40 wide put the coins' centres at 100 + 10 + 10 = 120 on either side.
      const double coinHalf = coin->localBounds().width() * kHeadingCoinScale / 2;
      coin->x = side * (textHalf + kHeadingCoinGap + coinHalf);
      heading->insert(coin);
    }
  }
  // Measured once the coins are in, so the gap below the logo holds for whichever reaches higher,
  // text or coin.
  const platform::Bounds box = heading->localBounds();
  heading->x = geometry().C.x;
  heading->y = logoBottom + kHeadingBelowLogo - box.yMin;
  heading_ = heading;
}

void AnnouncementScene::layOutBody(platform::Group& view) {
  const ui::Colors colors(kit().skins);
  const platform::Color fill = colors.header().normal;
  const double left = geometry().C.x - content_.bodyLeft;
  // Drops the handles of an earlier visit, which would otherwise shift the line indexes that build
  // turns into delays.
  lines_.clear();
  double previousBottom = 0;
  for (std::size_t i = 0; i < content_.body.size(); ++i) {
    const std::string& line = content_.body[i];
    std::shared_ptr<platform::DisplayObject> item;
    if (content_.richBody) {
      item =
          kit().graphicText.make({.text = line, .font = kFont, .fontSize = kBodyFontSize, .fillColor = fill});
    } else {
      auto text = platform::newText(kit().stage.fonts(), {line, kFont, kBodyFontSize, 0, TextAlign::left});
      text->fill = fill;
      item = text;
    }
    view.insert(item);
    const platform::Bounds box = item->localBounds();
    item->x = left - box.xMin;
    if (i == 0) {
      item->y = geometry().C.y - kFirstLineAboveCentre;
    } else {
      // After a line ending at 300, a text line starts at 304 but an empty one at 288; if that is
      // 20 high, it ends at 308 and the next text starts at 312.
      const double top = previousBottom + (line.empty() ? -kEmptyLineOverlap : kLineGap);
      item->y = top - box.yMin;
    }
    previousBottom = item->y + box.yMax;
    lines_.emplace_back(item);
  }
}

void AnnouncementScene::makeButton(platform::Group& view) {
  platform::ButtonOptions b = ui::navButtonOptions(
      kit().textures, kit().skins, {.frame = "button", .fallbackWidth = 64, .fallbackHeight = 48});
  b.label = "ok";
  b.font = kFont;
  b.fontSize = kButtonFontSize;
  b.onPress = whileActive([this](platform::Button&, const platform::TouchEvent&) { playSound("click"); });
  b.onRelease = whileActive([this](platform::Button&, const platform::TouchEvent&) {
    kit().storyboard.gotoScene(kOkTarget, {.currentScene = Record{{"direction", -1}}});
  });
  auto button = view.insert(platform::newButton(kit().stage, std::move(b)));
  const platform::Bounds box = button->localBounds();
  button->x = geometry().C.x;
  // Taking off box.yMax places the button by its bottom edge, whatever its height or origin.
  button->y = geometry().BL.y - kButtonAboveBottom - box.yMax;
  button_ = button;
}

// Skips lines whose object is gone, so the result can be shorter than the body and its indexes
// need not match.
std::vector<platform::DisplayObject*> AnnouncementScene::lines() const {
  std::vector<platform::DisplayObject*> out;
  for (const auto& line : lines_) {
    if (auto* object = line.get()) {
      out.push_back(object);
    }
  }
  return out;
}

std::vector<std::string> announcementScenes() {
  return {AnnouncementScene::kCoinsName, AnnouncementScene::kEnergyName};
}

void registerAnnouncementScenes(platform::SceneLibrary& library, const ui::Screen::Frame& frame) {
  for (auto content : {coinsAnnouncement(), energyAnnouncement()}) {
    // Copied out first: the order in which call arguments are evaluated is unspecified, so content
    // could be moved from before its name was read.
    std::string name = content.sceneName;
    library.registerScene(std::move(name), std::make_shared<AnnouncementScene>(frame, std::move(content)));
  }
}

}  // namespace zarnick::economy
