#include "economy/announcementScenes.hpp"

#include <algorithm>

#include "ui/colors.hpp"
#include "ui/navButton.hpp"

namespace zarnick::economy {

using platform::TextAlign;

namespace {

constexpr double kLogoScale = 0.9;
constexpr double kLogoAboveCentre = 70;  // the logo's lower edge, above the centre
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
constexpr double kShowLineStepMs = 33;
constexpr double kShowButtonMs = 500;
constexpr double kEnterDelayMs = 1;

// Sliding out: the logo (when asked for), the heading, the lines, the button; the switch waits for
// the last slide plus a margin.
constexpr double kDismissLogoMs = 33;
constexpr double kDismissHeadingMs = 67;
constexpr double kDismissLineStepMs = 16;
constexpr double kDismissStartTotalMs = 133;
constexpr double kExitMarginMs = 283;

}  // namespace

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

void AnnouncementScene::create(platform::Group& view, const Record& /*params*/) {
  s_.storyboard.returnRoute() =
      platform::ReturnRoute{kBackTarget, Record{{"direction", 1}}, Record::object()};

  const ui::Colors colors(s_.skins);
  const core::ScreenGeometry& g = s_.geometry;
  auto background = view.insert(platform::newRect(g.W, g.H));
  background->x = (g.UL.x + g.BR.x) / 2;
  background->y = (g.UL.y + g.BR.y) / 2;
  background->fill = colors.bkg();

  auto logo = view.insert(ui::newLogo(s_.stage.fonts(), s_.textures, s_.skins));
  logo->xScale = logo->yScale = kLogoScale;
  logo->x = g.C.x;
  const platform::Bounds logoBox = logo->localBounds();
  logo->y = g.C.y - kLogoAboveCentre - logoBox.yMax * kLogoScale;
  logo_ = logo;

  layOutHeading(view, g.C.y - kLogoAboveCentre);
  layOutBody(view);
  makeButton(view);
  liftAboveButton();
}

void AnnouncementScene::liftAboveButton() {
  // On a short screen (a letterboxed tablet, a 3.5-inch phone) the longer text would run under the
  // button: the logo, the heading and the text then move up together, as far as the room above
  // the logo allows.
  auto* button = button_.get();
  auto* logo = logo_.get();
  if (button == nullptr || logo == nullptr || lines_.empty() || lines_.back().get() == nullptr) {
    return;
  }
  const double overlap =
      lines_.back()->contentBounds().yMax + kTextAboveButton - button->contentBounds().yMin;
  const double room = logo->contentBounds().yMin - (s_.geometry.UL.y + kLogoBelowTop);
  const double lift = std::min(overlap, room);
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

void AnnouncementScene::layOutHeading(platform::Group& view, double logoBottom) {
  const ui::Colors colors(s_.skins);
  auto heading = view.insert(platform::newGroup());
  auto text = heading->insert(
      platform::newText(s_.stage.fonts(), {content_.heading, kFont, kHeadingFontSize, 0, TextAlign::center}));
  text->fill = colors.header().normal;
  if (content_.coinsBesideHeading) {
    const ui::TextureSet* atlas = s_.textures.main();
    const double textHalf = text->localBounds().width() / 2;
    for (const double side : {-1.0, 1.0}) {
      auto coin = atlas != nullptr ? atlas->newImage("coin") : nullptr;
      if (!coin) {
        continue;
      }
      coin->xScale = coin->yScale = kHeadingCoinScale;
      const double coinHalf = coin->localBounds().width() * kHeadingCoinScale / 2;
      coin->x = side * (textHalf + kHeadingCoinGap + coinHalf);
      heading->insert(coin);
    }
  }
  const platform::Bounds box = heading->localBounds();
  heading->x = s_.geometry.C.x;
  heading->y = logoBottom + kHeadingBelowLogo - box.yMin;
  heading_ = heading;
}

void AnnouncementScene::layOutBody(platform::Group& view) {
  const ui::Colors colors(s_.skins);
  const platform::Color fill = colors.header().normal;
  const double left = s_.geometry.C.x - content_.bodyLeft;
  lines_.clear();
  double previousBottom = 0;
  for (std::size_t i = 0; i < content_.body.size(); ++i) {
    const std::string& line = content_.body[i];
    std::shared_ptr<platform::DisplayObject> item;
    if (content_.richBody) {
      item = s_.graphicText.make({.text = line, .font = kFont, .fontSize = kBodyFontSize, .fillColor = fill});
    } else {
      auto text = platform::newText(s_.stage.fonts(), {line, kFont, kBodyFontSize, 0, TextAlign::left});
      text->fill = fill;
      item = text;
    }
    view.insert(item);
    const platform::Bounds box = item->localBounds();
    item->x = left - box.xMin;
    if (i == 0) {
      item->y = s_.geometry.C.y - kFirstLineAboveCentre;
    } else {
      const double top = previousBottom + (line.empty() ? -kEmptyLineOverlap : kLineGap);
      item->y = top - box.yMin;
    }
    previousBottom = item->y + box.yMax;
    lines_.emplace_back(item);
  }
}

void AnnouncementScene::makeButton(platform::Group& view) {
  platform::ButtonOptions b = ui::navButtonOptions(
      s_.textures, s_.skins, {.frame = "button", .fallbackWidth = 64, .fallbackHeight = 48});
  b.label = "ok";
  b.font = kFont;
  b.fontSize = kButtonFontSize;
  b.onPress = [this](platform::Button&, const platform::TouchEvent&) {
    if (isActive) {
      s_.sounds.play("click");
    }
  };
  b.onRelease = [this](platform::Button&, const platform::TouchEvent&) {
    if (!isActive) {
      return;
    }
    s_.storyboard.gotoScene(kOkTarget, {.currentScene = Record{{"direction", -1}}});
  };
  auto button = view.insert(platform::newButton(s_.stage, std::move(b)));
  const platform::Bounds box = button->localBounds();
  button->x = s_.geometry.C.x;
  button->y = s_.geometry.BL.y - kButtonAboveBottom - box.yMax;
  button_ = button;
}

void AnnouncementScene::willEnter(const Record& params) {
  s_.sounds.play(content_.entrySound);
  s_.animation.show(heading_.get(), {.delay = kShowHeadingMs});
  double delay = kShowFirstLineMs;
  for (const auto& line : lines_) {
    s_.animation.show(line.get(), {.delay = delay});
    delay += kShowLineStepMs;
  }
  s_.animation.show(button_.get(), {.delay = kShowButtonMs});
  visit().after(s_.timers, kEnterDelayMs, [this, params] { enter(params); });
}

void AnnouncementScene::enter(const Record& /*params*/) {
  isActive = true;
}

void AnnouncementScene::exit(const Record& params) {
  isActive = false;
  const double direction = params.value("direction", -1.0);
  double total = kDismissStartTotalMs;
  if (record::truthy(params, "logo")) {
    s_.animation.dismiss(logo_.get(), {.delay = kDismissLogoMs, .direction = direction});
  }
  s_.animation.dismiss(heading_.get(), {.delay = kDismissHeadingMs, .direction = direction});
  double delay = kDismissHeadingMs;
  for (const auto& line : lines_) {
    s_.animation.dismiss(line.get(), {.delay = delay, .direction = direction});
    delay += kDismissLineStepMs;
    total += kDismissLineStepMs;
  }
  s_.animation.dismiss(button_.get(), {.delay = total + kDismissLineStepMs, .direction = direction});
  exitSceneTransitionTime = kExitMarginMs + total;
}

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

void registerAnnouncementScenes(platform::SceneLibrary& library,
                                const AnnouncementScene::Services& services) {
  for (auto content : {coinsAnnouncement(), energyAnnouncement()}) {
    std::string name = content.sceneName;
    library.registerScene(std::move(name), std::make_shared<AnnouncementScene>(services, std::move(content)));
  }
}

}  // namespace zarnick::economy
