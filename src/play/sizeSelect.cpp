/*
 * Shows the grid sizes of timed play as a 3 by 3 grid and leads a chosen size to the time-trial
 * scene. build() makes the buttons through buildButton(), then scales and places them together,
 * and bus events refresh the score and dare texts while the visit lasts. A release goes to
 * requestPlay(), which either warns first or goes straight to confirmPlay(), where energy is
 * checked, spent and the scene switched. window_ ties these steps together: while it holds a
 * window, further requests are ignored, so each close handler has to empty it.
 */
#include "play/sizeSelect.hpp"

#include <algorithm>

#include "core/plimLib.hpp"
#include "play/questCosts.hpp"
#include "ui/colors.hpp"
#include "ui/graphicText.hpp"
#include "ui/navButton.hpp"

namespace zarnick::play {

using platform::TextAlign;
using platform::TextOptions;

namespace {

// The raise is negated into the label's y offset, so the size's name sits above the centre and
// leaves room for the best score at y 22 and the tablet note at y 40.
constexpr double kLabelSize = 32, kLabelRaise = 12, kBestSize = 18, kNoteSize = 12, kDareSize = 22;
constexpr double kHighScoreSize = 18;

// The zero in the subheader is only a starting text; build() replaces it through
// refreshHighScore().
ui::ScreenValues sizeSelectValues() {
  ui::ScreenValues values;
  values.returnTo = ui::scenes::home;
  values.backLabel = "main";
  values.logo = true;
  values.balanceBar = true;
  values.header = "competitive play";
  values.subheader = "high score: 0";
  values.motions.subheader = {100, 150};
  return values;
}

// Formats without decimals, and gives "0" when formatNum returns no value, so a label never ends
// up without a number.
std::string whole(double value) {
  return core::plimLib::formatNum(value, 0).value_or("0");
}

}  // namespace

// PlayServices holds mostly references, so moving it copies no service: what it refers to must
// outlive the scene.
SizeSelectScene::SizeSelectScene(Frame frame, PlayServices services, TimeTrialDares dares)
    : Screen(std::move(frame), sizeSelectValues()), s_(std::move(services)), dares_(std::move(dares)) {}

// Works in two passes, since the scale depends on a built button's width: first create all buttons
// at 0, 0, then place them. The old entries and window handle are dropped first, because a new
// visit gets a new view.
void SizeSelectScene::build(platform::Group& view, const Record& /*params*/) {
  s_.log.log(s_.appLog, "Size selection screen time mode displayed");
  buttons_.clear();
  window_ = {};
  const core::ScreenGeometry& g = geometry();
  if (auto* sub = subheader()) {
    sub->setFontSize(kHighScoreSize);
  }
  refreshHighScore();
  visit().onEach(s_.bus, "progressChange", [this](const Record&) { refreshHighScore(); });

  // Without a header the same height is worked out from the screen centre and the logo's offsets.
  const double headerY = header() != nullptr ? header()->y : g.C.y - kLogoAboveCentre + kHeaderBelowLogo;
  const std::vector<std::string> modes = puzzle::AppData::getTimeModesByPageAsArray(1);
  // buildButton() adds nothing for a mode it cannot find, so buttons_ may be shorter than modes.
  // The placing below therefore counts through buttons_, and the grid closes up without a hole.
  for (std::size_t i = 0; i < modes.size(); ++i) {
    buildButton(view, modes[i], 0, 0);
  }
  // Our square frame has no transparent margin to make the gap, so neighbours are spaced by their
  // scaled size and a small gap, and the grid keeps clear of the subheader and within the screen
  // (scaled down where three rows would not fit).
  const double fullSize = buttons_.empty() ? kSquareSize : buttons_[0].button->width();
  const platform::Text* sub = subheader();
  const double top = (sub != nullptr ? sub->y + sub->height() / 2 : headerY) + kButtonGap;
  const double room = g.BL.y - kButtonGap - top;
  // Three buttons and two gaps must fit in the room. With a 128 square and a room of 250, (250 -
  // 12) / 384 gives about 0.62; from a room of 280.8 upwards the usual 0.7 holds.
  const double scale = std::min(kButtonScale, (room - 2 * kButtonGap) / (3 * fullSize));
  const double buttonSize = fullSize * scale;
  // The step never falls below 128 - 52 = 76. At scale 0.7 a 128 square is 89.6 wide, so the step
  // is 95.6.
  const double step = std::max(kSquareSize - kSpacingLess, buttonSize + kButtonGap);
  // This is the middle row's centre. The second value puts the top row's upper edge exactly at
  // top, so the larger of the two keeps the grid from rising into the subheader.
  const double centreY = std::max(headerY + kGridBelowHeader, top + buttonSize / 2 + step);
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    // Index 5 gives row 1, column 2: one step right of the centre, on the middle row.
    const int row = static_cast<int>(i) / 3, column = static_cast<int>(i) % 3;
    if (auto* button = buttons_[i].button.get()) {
      button->xScale = button->yScale = scale;
      button->x = g.C.x + (column - 1) * step;
      button->y = centreY + (row - 1) * step;
    }
  }
  // Must follow the building of the buttons, whose dare texts start empty.
  refreshDares();
  visit().onEach(s_.bus, "daresChange", [this](const Record&) { refreshDares(); });
  if (auto* backButton = this->backButton()) {
    backButton->toFront();
  }
  // B + 150 + 16.7 x 9: the last of the nine buttons' dismissals.
  setExitTime(283 + 150 + 16.7 * static_cast<double>(buttons_.size()));
}

// The position given here is provisional: build() overwrites both it and the scale once all
// buttons exist.
void SizeSelectScene::buildButton(platform::Group& view, const std::string& timeModeID, double x, double y) {
  const puzzle::TimeModeEntry* mode = puzzle::AppData::timeMode(timeModeID);
  if (mode == nullptr) {
    return;
  }
  const ui::Colors colors(kit().skins);
  const auto& square = colors.squareButton();
  auto fonts = kit().stage.fonts();
  platform::ButtonOptions b = ui::navButtonOptions(
      kit().textures, kit().skins,
      {.frame = "square", .colorKey = "dark", .fallbackWidth = kSquareSize, .fallbackHeight = kSquareSize});
  // The skin's square button colours replace the fills and label colours that came with the "dark"
  // options.
  b.defaultFill = square.bkg.normal;
  b.overFill = square.bkg.over;
  b.labelDefault = square.label.normal;
  b.labelOver = square.label.over;
  b.label = mode->name;
  b.fontSize = kLabelSize;
  b.labelYOffset = -kLabelRaise;
  b.onPress = anyTime([this](platform::Button&, const platform::TouchEvent&) { playSound("click"); });
  // The mode's id is captured by value, because the handler runs long after the reference passed
  // in here has ended.
  b.onRelease = whileActive(
      [this, timeModeID](platform::Button&, const platform::TouchEvent&) { requestPlay(timeModeID); });
  auto button = view.insert(platform::newButton(kit().stage, std::move(b)));
  button->userData["id"] = "size_" + timeModeID;
  button->x = x;
  button->y = y;
  button->xScale = button->yScale = kButtonScale;

  SizeButton entry{timeModeID, button, {}, {}, {}};
  auto best = button->insert(platform::newText(
      fonts, TextOptions{"high: " + whole(s_.progress.getTimeModeStats(timeModeID).bestScore), "vadovezad",
                         kBestSize, 0, TextAlign::center}));
  best->fill = square.sublabel.normal;
  // The texts are children of the button, so their positions are in its unscaled units and shrink
  // with it: 22 becomes 15.4 at scale 0.7.
  best->y = 22;
  entry.best = best;
  // The note appears only for a tablet size on a device that is not a tablet; otherwise entry.note
  // stays empty.
  if (mode->isTablet && !s_.device.isTablet) {
    auto note = button->insert(
        platform::newText(fonts, TextOptions{s_.device.isiOS ? "best on iPad" : "best on tablet", "vadovezad",
                                             kNoteSize, 0, TextAlign::center}));
    note->fill = square.label.normal;
    note->y = 40;
    entry.note = note;
  }
  auto dares =
      button->insert(platform::newText(fonts, TextOptions{"", "vadovezad", kDareSize, 0, TextAlign::center}));
  dares->fill = colors.highlight().normal;
  // Top right corner, 14 in from both edges: 50, -50 on a 128 square.
  dares->x = button->width() / 2 - 14;
  dares->y = -button->height() / 2 + 14;
  entry.dares = dares;
  // Pushed before addElement(), so the count below includes this button: the first gets 149.7, the
  // ninth 283.3.
  buttons_.push_back(entry);
  addElement(button, {static_cast<double>(s_.random.range(100, 267)),
                      133 + 16.7 * static_cast<double>(buttons_.size())});
}

// Shows the best score for the default time limit, not that of one size, and does nothing when
// there is no subheader.
void SizeSelectScene::refreshHighScore() {
  if (auto* sub = subheader()) {
    sub->setText("high score: " + whole(s_.progress.getBestTimeModeScore(puzzle::AppData::timeLimitDefault)));
  }
}

// An empty numUnbeaten slot counts as no dares, and a count of zero clears the text instead of
// showing "0".
void SizeSelectScene::refreshDares() {
  for (const SizeButton& entry : buttons_) {
    if (auto* text = entry.dares.get()) {
      const int n = dares_.numUnbeaten ? dares_.numUnbeaten(entry.timeModeID) : 0;
      text->setText(n > 0 ? whole(n) : "");
    }
  }
}

// Only starts the loading. The counts are redrawn when a "daresChange" event arrives.
void SizeSelectScene::entered(const Record& /*params*/) {
  if (dares_.loadNewDares) {
    dares_.loadNewDares();
  }
}

void SizeSelectScene::requestPlay(const std::string& timeModeID) {
  const puzzle::TimeModeEntry* mode = puzzle::AppData::timeMode(timeModeID);
  if (mode == nullptr || window_) {
    return;
  }
  // The recorded event is what makes the warning a one-time one. After warning, this returns, and
  // play goes on only from the warning's close handler.
  if (mode->isTablet && !s_.device.isTablet && !s_.stats.eventDidOccur("UI Size Warning Popup Tapped")) {
    warnOfSize(timeModeID);
    return;
  }
  confirmPlay(timeModeID);
}

void SizeSelectScene::warnOfSize(const std::string& timeModeID) {
  dispatchPopupEvent(s_.bus, "display", "Size Warning");
  ui::WindowOptions options;
  options.title = "are you sure?";
  options.message =
      s_.device.isiOS
          ? "That size may be hard to play on an iPhone.  Instead, try playing on an iPad and logging "
            "in with Facebook on the options menu to sync your progress with your iPhone."
          : "That size may be hard to play on a phone.  Instead, try playing on a tablet and logging "
            "in with Facebook on the options menu to sync your progress with your phone.";
  options.align = TextAlign::left;
  options.buttons.push_back({.label = "play", .onTap = [this] {
                               dispatchPopupEvent(s_.bus, "tap", "Size Warning");
                               return true;
                             }});
  // The handle is emptied before confirmPlay(), which stores its own window there; emptying it
  // afterwards would lose that one. Only the reason "action" leads on to the question.
  options.onDidClose = visit().guard([this, timeModeID](const std::string& reason) {
    window_ = {};
    if (reason == "action") {
      confirmPlay(timeModeID);
    } else if (reason == "cancel") {
      dispatchPopupEvent(s_.bus, "close", "Size Warning");
    }
  });
  window_ = kit().windows.alertWindow(std::move(options));
}

// Reads the cost once and uses that value for the check, the text and the spending. Energy equal
// to the cost is enough, and a missing amount counts as 0.
void SizeSelectScene::confirmPlay(const std::string& timeModeID) {
  const double cost = timePlayCost(s_.appConfig);
  if (s_.iap.getItemValue("energy").value_or(0) < cost) {
    s_.energyUi.offerEnergyOptions("Time Mode Play");
    return;
  }
  auto content = platform::newGroup();
  content->insert(kit().graphicText.make(
      {.text = "spend " + whole(cost) + " " +
               ui::inlineImageToken(
                   {.key = "energy", .xScale = 0.6, .yScale = 0.6, .yOffset = -0.05, .widthFactor = 0.625}) +
               " to play a round?",
       .fontSize = 17,
       .fillColor = kit().colors.header().normal}));
  ui::WindowOptions options;
  options.title = "get ready to play!";
  // The text group is centred in the 260 x 40 area, at 130, 20.
  options.content = windowContent(content, 260, 40);
  // The cost the question shows is the cost spent.
  options.buttons.push_back({.label = "play",
                             .key = "button_long",
                             .colorKey = "dark",
                             .onTap = [play = visit().guard([this, cost, timeModeID] {
                               dispatchPopupEvent(s_.bus, "tap", "Confirm Play");
                               s_.iap.consumeItem({.itemID = "energy", .value = cost});
                               kit().alerts.hideAll();
                               kit().storyboard.gotoScene(
                                   ui::scenes::gameplayTime,
                                   {.currentScene = Record{{"direction", -1}, {"logo", true}},
                                    .nextScene = Record{{"timeModeID", timeModeID}, {"showDares", true}}});
                             })] {
                               // The guarded call yields no result, so this wrapper supplies the
                               // true that onTap returns.
                               play();
                               return true;
                             }});
  options.onDidClose = visit().guard([this](const std::string&) { window_ = {}; });
  auto window = kit().windows.make(std::move(options));
  // Stored before show(), so requestPlay() already refuses a second window.
  window_ = window;
  window->show();
  dispatchPopupEvent(s_.bus, "display", "Confirm Play");
}

void SizeSelectScene::leaving(const Record& params) {
  // The buttons' dismissals are in their motions; the exit time follows the direction.
  const double direction = record::number(params, "direction", values().defaultDirection);
  // Replaces the time set in build(). With nine buttons, direction 1 gives 234 + 150 + 150.3 =
  // 534.3, any other 583.3. Without a "direction" parameter the screen's default decides.
  setExitTime((direction == 1 ? 234 : 283) + 150 + 16.7 * static_cast<double>(buttons_.size()));
}

}  // namespace zarnick::play
