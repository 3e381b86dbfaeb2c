/*
 * Lays out one pack's puzzles as a swipeable grid and takes a tap from the button to the start of
 * play. build computes the pages, fills the pager and records buttons, headers and dots in lists
 * that the later steps walk. page_ is the state they share: the pager's snap updates it, and the
 * tap check, the dots' tint and the leaving animation read it. A tap goes through requestPlay,
 * which either offers energy or opens a confirmation whose button spends the cost and changes
 * scene.
 */
#include "play/puzzleSelect.hpp"

#include <cmath>

#include "core/plimLib.hpp"
#include "play/questCosts.hpp"
#include "ui/colors.hpp"
#include "ui/graphicText.hpp"

namespace zarnick::play {

using platform::TextAlign;
using platform::TextOptions;

namespace {

// The number and star measures are in the button's own 128 unit space and shrink with kDrawScale;
// the page header's size is not scaled.
constexpr double kPageHeaderSize = 20, kNumberSize = 42, kNumberRaise = 7, kStarGap = 22, kStarDrop = 38;
constexpr double kDotGap = 2;

ui::ScreenValues puzzleSelectValues() {
  ui::ScreenValues values;
  values.returnTo = ui::scenes::packSelectQuest;
  values.backLabel = "size";
  values.logo = true;
  values.balanceBar = true;
  return values;
}

std::string energyToken() {
  return ui::inlineImageToken(
      {.key = "energy", .xScale = 0.6, .yScale = 0.6, .yOffset = -0.05, .widthFactor = 0.625});
}

}  // namespace

PuzzleSelectScene::PuzzleSelectScene(Frame frame, PlayServices services)
    : Screen(std::move(frame), puzzleSelectValues()), s_(std::move(services)) {}

void PuzzleSelectScene::build(platform::Group& view, const Record& params) {
  const core::ScreenGeometry& g = geometry();
  const ui::Colors colors(kit().skins);
  // The lists are only appended to below, so a second build must start from empty ones. Clearing
  // confirm_ keeps an earlier window from blocking requestPlay.
  buttons_.clear();
  headers_.clear();
  dots_.clear();
  confirm_ = {};
  packID_ = record::text(params, "packID");
  s_.log.log(s_.appLog, "Puzzle selection screen displayed");

  // An unknown pack counts as having no puzzles. It still gets one page, whose header falls back
  // to the pack's id.
  const puzzle::PackEntry* pack = puzzle::AppData::pack(packID_);
  const int count = pack != nullptr ? pack->numPuzzles() : 0;
  // Division rounded up: 60 puzzles give 84 / 25 = 3 pages. No puzzles give 24 / 25 = 0, which is
  // raised to 1.
  pages_ = std::max(1, (count + kPerPage - 1) / kPerPage);
  pageWidth_ = g.W / 2 + kPageWidthBeyondHalf;
  page_ = 1;
  // Puzzle 25 gives 24 / 25 + 1 = page 1 and puzzle 26 gives page 2. A number past the pack's end
  // lands on the last page; a missing one, or one below 1, leaves page 1.
  if (const Record& num = record::get(params, "puzzleNum"); num.is_number() && num.get<double>() >= 1) {
    page_ = std::clamp((static_cast<int>(num.get<double>()) - 1) / kPerPage + 1, 1, pages_);
  }
  // The way back opens the pack selection on this pack's page.
  Record back = Record::object();
  back["packID"] = packID_;
  setReturnToSceneParams(back);

  PagerOptions options;
  options.width = g.W;
  options.height = g.H;
  options.pageWidth = pageWidth_;
  options.pages = pages_;
  options.tweens = &kit().tweens;
  options.onSnap = [this](int page) {
    page_ = page;
    tintDots();
  };
  auto pager = view.insert(std::make_shared<Pager>(options));
  pager->x = g.C.x;
  pager->y = g.C.y;
  pager_ = pager;
  // The pager stands at the screen's centre, but heights in its content are counted from its top
  // edge. Subtracting viewTop turns a screen height into such a distance.
  const double viewTop = g.C.y - g.H / 2;

  // Under the logo's place: the page header, then the grid.
  const double headerY = g.C.y - kLogoAboveCentre + kHeaderBelowLogo - viewTop;
  // The step is 57.6 - 8 = 49.6 from centre to centre. The first row's centre then lies 10 + 12 +
  // 24.8 = 46.8 below the header's.
  const double step = 128 * kButtonScale - kButtonGap;
  const double gridTop = headerY + kPageHeaderSize / 2 + 12 + step / 2;
  std::size_t index = 0;
  for (int page = 1; page <= pages_; ++page) {
    const int first = (page - 1) * kPerPage + 1;
    // The page's first puzzle speaks for the whole page, so the header is right only while each
    // page holds a single grid size.
    const int size = puzzle::AppData::getPuzzleSize(packID_, first).value_or(0);
    const std::string name = (pack != nullptr ? pack->name : packID_) + " pack";
    const std::string sizeText = "(" + std::to_string(size) + "x" + std::to_string(size) + ")";
    auto header = pager->content().insert(platform::newGroup());
    auto nameText = header->insert(platform::newText(
        kit().stage.fonts(), TextOptions{name, "vadovezad", kPageHeaderSize, 0, TextAlign::center}));
    nameText->fill = colors.header().normal;
    auto sizeLabel = header->insert(platform::newText(
        kit().stage.fonts(), TextOptions{sizeText, "vadovezad", kPageHeaderSize, 0, TextAlign::center}));
    sizeLabel->fill = colors.subheader().normal;
    // Centres name and size as one row with 6 between them. Widths of 100 and 40 make 146: the
    // name sits at -23 and spans -73 to 27, the size sits at 53 and spans 33 to 73.
    const double total = nameText->width() + 6 + sizeLabel->width();
    nameText->x = -total / 2 + nameText->width() / 2;
    sizeLabel->x = total / 2 - sizeLabel->width() / 2;
    // Pages count from 1, so the first page's centre is one page width into the content, not at 0.
    // The buttons use the same offset.
    header->x = page * pageWidth_;
    header->y = headerY;
    // Read back by leaving to tell the header on view from the others.
    header->userData["page"] = page;
    headers_.emplace_back(header);
    addElement(header, {83, std::nullopt});

    // The second test ends a partly filled last page: with 60 puzzles, page 3 starts at 51 and
    // stops after 60.
    for (int i = 0; i < kPerPage && first + i <= count; ++i) {
      const int row = i / kColumns, column = i % kColumns;
      // Subtracting 2 centres five columns on the page, from -99.2 to 99.2, and has to change
      // along with kColumns. The index keeps counting across pages.
      buildButton(first + i, page, page * pageWidth_ + (column - 2) * step, gridTop + row * step, index++);
    }
  }
  pager->jumpTo(page_);

  const ui::TextureSet* atlas = kit().textures.main();
  for (int page = 1; page <= pages_; ++page) {
    std::shared_ptr<platform::Image> dot = atlas != nullptr ? atlas->newImage("navCircle") : nullptr;
    if (!dot) {
      continue;
    }
    view.insert(dot);
    const double size = dot->width();
    // Centres the row of dots. With dots 10 wide, three pages give offsets -12, 0 and 12, and two
    // pages give -6 and 6; dividing by 2.0 keeps the half step that an even count needs.
    dot->x = g.C.x + (page - (pages_ + 1) / 2.0) * (size + kDotGap);
    dot->y = g.BL.y - size;
    dots_.emplace_back(dot);
    addElement(dot, {static_cast<double>(s_.random.range(100, 167)), std::nullopt});
  }
  // The dots need this first tint here, because none existed yet when page_ was chosen and the
  // pager jumped to it.
  tintDots();
  // The pager is as wide and high as the screen, so the controls that must stay reachable are
  // raised above it.
  if (auto* backButton = this->backButton()) {
    backButton->toFront();
  }
  if (auto* bar = balanceBar()) {
    bar->coinButton()->toFront();
    bar->energyButton()->toFront();
  }
}

// Adds one button to the pager's content, so build must have set pager_ first; x and y are in that
// content's coordinates. The frame goes in before the number and the stars, which are drawn over
// it.
void PuzzleSelectScene::buildButton(int puzzleNum, int page, double x, double y, std::size_t index) {
  const ui::Colors colors(kit().skins);
  const auto& square = colors.squareButton();
  auto group = pager_->content().insert(platform::newGroup());
  group->x = x;
  group->y = y;
  // The scale is 46.6 / 120, about 0.388. The 120 unit body becomes 46.6 wide, which leaves 3 of
  // the 49.6 step free.
  group->xScale = group->yScale = kDrawScale;
  const ui::TextureSet* atlas = kit().textures.main();
  std::shared_ptr<platform::DisplayObject> frame;
  if (auto image = atlas != nullptr ? atlas->newImage("square") : nullptr) {
    frame = image;
  } else {
    frame = platform::newRect(128, 128);
  }
  frame->fill = square.bkg.normal;
  group->insert(frame);
  auto number =
      group->insert(platform::newText(kit().stage.fonts(), TextOptions{std::to_string(puzzleNum), "vadovezad",
                                                                       kNumberSize, 0, TextAlign::center}));
  number->fill = square.label.normal;
  number->y = -kNumberRaise;
  const int best = s_.progress.getPuzzleStats(packID_, puzzleNum).numStars;
  // Subtracting 2 centres a row of three stars at -22, 0 and 22. Without an atlas the loop does
  // not run and the button has no stars.
  for (int star = 1; star <= puzzle::AppData::scoring.maxStars && atlas != nullptr; ++star) {
    if (auto image = atlas->newImage("symbol_star")) {
      image->x = (star - 2) * kStarGap;
      image->y = kStarDrop;
      image->fill = star <= best ? colors.subheader().normal : square.label.faded;
      // Keeps the result beside the colour, so it can be read without comparing fills.
      image->userData["earned"] = star <= best;
      group->insert(image);
    }
  }
  buttons_.push_back(
      {page, puzzleNum, puzzle::AppData::getPuzzleSize(packID_, puzzleNum).value_or(0), group});
  const double k = static_cast<double>(index);
  // The range moves up by 2 with each button: index 0 draws from 133 to 333, index 24 from 181 to
  // 381. Later buttons therefore tend to get larger values, but neighbours still mix.
  addElement(
      group,
      {static_cast<double>(s_.random.range(static_cast<int>(133 + 2 * k), static_cast<int>(333 + 2 * k))),
       std::nullopt});

  platform::DisplayHandle<platform::DisplayObject> frameHandle(frame);
  // Copied because square ends with this function while the touch callbacks live on. The display
  // objects are held through handles for the same reason, and each is tested before use.
  const auto fill = square.bkg;
  const auto label = square.label;
  platform::DisplayHandle<platform::Text> numberHandle(number);
  attachPageControlTouch(*group, {.pager = pager_.get(),
                                  .vertical = false,
                                  .showPressed =
                                      [frameHandle, numberHandle, fill, label](bool pressed) {
                                        if (auto* f = frameHandle.get()) {
                                          f->fill = pressed ? fill.over : fill.normal;
                                        }
                                        if (auto* n = numberHandle.get()) {
                                          n->fill = pressed ? label.over : label.normal;
                                        }
                                      },
                                  .onTap =
                                      [this, page, puzzleNum] {
                                        // A neighbouring page's button does nothing, not even click.
                                        if (!isActive || page != page_) {
                                          return;
                                        }
                                        playSound("click");
                                        requestPlay(puzzleNum);
                                      }});
}

// Public, so it can be called without a tap and repeats none of the tap's page checks. An unknown
// puzzle is ignored, and so is a call while a confirmation is still up, which keeps two windows
// from each charging.
void PuzzleSelectScene::requestPlay(int puzzleNum) {
  const std::optional<int> size = puzzle::AppData::getPuzzleSize(packID_, puzzleNum);
  if (!size || confirm_) {
    return;
  }
  const double cost = questPlayCost(s_.appConfig, *size);
  // A missing balance counts as 0. A balance equal to the cost is enough, since only a smaller one
  // leads to the offer.
  if (s_.iap.getItemValue("energy").value_or(0) < cost) {
    s_.energyUi.offerEnergyOptions("Quest Mode Play");
    return;
  }
  const std::string costText = core::plimLib::formatNum(cost, 0).value_or("0");
  auto content = platform::newGroup();
  auto line = kit().graphicText.make({.text = "spend " + costText + " " + energyToken() + " to play puzzle " +
                                              std::to_string(puzzleNum) + "?",
                                      .fontSize = 17,
                                      .fillColor = kit().colors.header().normal});
  content->insert(line);

  ui::WindowOptions options;
  options.title = "get ready to play!";
  options.content = windowContent(content, 260, 40);
  // The cost the question shows is the cost spent: a configuration that changes while the window is
  // open changes neither.
  options.buttons.push_back({.label = "play",
                             .key = "button_long",
                             .colorKey = "dark",
                             .onTap = [play = visit().guard([this, cost, puzzleNum] {
                               // The cost and the number are captured by value, because
                               // requestPlay has long returned when the player taps.
                               dispatchPopupEvent(s_.bus, "tap", "Confirm Play");
                               s_.iap.consumeItem({.itemID = "energy", .value = cost});
                               kit().alerts.hideAll();
                               kit().storyboard.gotoScene(
                                   ui::scenes::gameplayQuest,
                                   {.currentScene = Record{{"direction", -1}, {"logo", true}},
                                    .nextScene = Record{{"packID", packID_}, {"puzzleNum", puzzleNum}}});
                             })] {
                               play();
                               return true;
                             }});
  auto window = kit().windows.make(std::move(options));
  // This handle is what the test at the top of requestPlay and confirmation() look at.
  confirm_ = window;
  window->show();
  dispatchPopupEvent(s_.bus, "display", "Confirm Play");
}

void PuzzleSelectScene::tintDots() {
  const ui::Colors colors(kit().skins);
  // Relies on build storing the dots in page order: dot i stands for page i + 1.
  for (std::size_t i = 0; i < dots_.size(); ++i) {
    if (auto* dot = dots_[i].get()) {
      dot->fill = static_cast<int>(i) + 1 == page_ ? colors.navButton().dark.bkg.normal
                                                   : colors.navButton().light.bkg.normal;
    }
  }
}

void PuzzleSelectScene::leaving(const Record& params) {
  const double direction = record::number(params, "direction", values().defaultDirection);
  ui::Animation& animation = kit().animation;
  const ui::AnimationOptions shrink{.time = 100, .delay = 133, .transition = "inQuad"};
  for (const auto& handle : headers_) {
    if (auto* header = handle.get()) {
      // The fallback 0 matches no page, since pages start at 1.
      if (record::number(header->userData, "page", 0) == page_) {
        animation.dismiss(header, {.delay = 133, .direction = direction});
      } else {
        animation.hide(header, shrink);
      }
    }
  }
  // Counts only the buttons of the page on view, so their stagger starts at the first one wherever
  // the page lies in the list. The 25th leaves after 133 + 212.5 = 345.5 ms.
  int k = 0;
  for (const PuzzleButton& button : buttons_) {
    if (button.page == page_) {
      ++k;
      animation.dismiss(button.group.get(), {.delay = 133 + 8.5 * k, .direction = direction});
    } else {
      animation.hide(button.group.get(), shrink);
    }
  }
  for (std::size_t i = 0; i < dots_.size(); ++i) {
    animation.dismiss(dots_[i].get(),
                      {.delay = 300 + 16.7 * static_cast<double>(i + 1), .direction = direction});
  }
  // Grows with the number of staggered buttons: a full page gives 534 + 212.5 = 746.5, a page of
  // 10 gives 619. Longer delays above need a longer time here.
  setExitTime(367 + 167 + 8.5 * k);
}

std::vector<std::pair<std::string, const platform::DisplayObject*>> PuzzleSelectScene::scriptTargets() const {
  std::vector<std::pair<std::string, const platform::DisplayObject*>> targets;
  // Lists only the page on view, matching the rule that a tap on a neighbouring page does nothing.
  // The pointers are borrowed and stay valid only as long as the buttons do.
  for (const PuzzleButton& button : buttons_) {
    if (button.page == page_) {
      targets.emplace_back("puzzle " + std::to_string(button.puzzleNum), button.group.get());
    }
  }
  return targets;
}

}  // namespace zarnick::play
