/*
 * Builds the pack selection screen and acts on its taps. build creates the pager, has buildPage
 * lay out each page's titles and rows through addRow, then puts the starting page on view. A row's
 * tap ends in tapRow, which opens a pack, buys it or buys the bundle. page_ ties the parts
 * together: the pager's onSnap updates it, and the dots, the taps, leaving and scriptTargets go by
 * it. pageWidth_ and pager_ have to be set before buildPage runs, since it and addRow place their
 * objects with them.
 */
#include "play/packSelect.hpp"

#include <cmath>

#include "core/plimLib.hpp"
#include "ui/colors.hpp"

namespace zarnick::play {

using platform::TextAlign;
using platform::TextOptions;

namespace {

constexpr const char* kBundleSuffixes[] = {"unlock_all_phone", "unlock_all_tablet"};
constexpr double kTitleSize = 24, kSubtitleSize = 14, kNameSize = 18, kDetailSize = 12;
constexpr double kRowHeight = 64;  // the "button_row" frame
constexpr double kDotGap = 2;

ui::ScreenValues packSelectValues() {
  ui::ScreenValues values;
  values.returnTo = ui::scenes::home;
  values.backLabel = "main";
  values.logo = true;
  values.balanceBar = true;
  return values;
}

std::string pageTitle(int page) {
  return page == 1 ? "small and medium puzzles" : "giant puzzles";
}

std::string pageSubtitle(int page, bool iOS) {
  if (page == 1) {
    return std::string("4x4 to 8x8 puzzles, great for ") + (iOS ? "iPhones and iPads" : "phones and tablets");
  }
  return std::string("9x9 to 12x12 puzzles, best on ") + (iOS ? "iPads" : "tablets");
}

}  // namespace

PackSelectScene::PackSelectScene(Frame frame, PlayServices services)
    : Screen(std::move(frame), packSelectValues()), s_(std::move(services)) {}

// An ID without a pack entry counts as open, and so does a lockable pack with at least one solved
// puzzle, even when it was never bought.
bool PackSelectScene::isLocked(const std::string& packID) const {
  const puzzle::PackEntry* pack = puzzle::AppData::pack(packID);
  return pack != nullptr && pack->isLockable && !s_.iap.isContentPurchased(packID) &&
         s_.progress.getPackStats(packID).numSolved == 0;
}

std::string PackSelectScene::bundleProductID(int page) const {
  return s_.productID(kBundleSuffixes[page == 2 ? 1 : 0]);
}

void PackSelectScene::build(platform::Group& view, const Record& params) {
  const core::ScreenGeometry& g = geometry();
  // Each row's tap callback holds its index in rows_, so the list has to start empty for the
  // indexes to match the rows added below.
  rows_.clear();
  dots_.clear();
  titles_.clear();
  // On a view 320 wide a page takes 160 + 125 = 285, so 17.5 of the neighbour's page width shows
  // at each side.
  pageWidth_ = g.W / 2 + kPageWidthBeyondHalf;

  // The page on view: the one asked for, else the one holding the pack, else the first.
  page_ = 1;
  // A fraction is cut off and the result held to 1..kPages, so 0 gives page 1 and 5 gives page 2.
  // buyBundle sends lastPage to bring the player back to the same page.
  if (const Record& last = record::get(params, "lastPage"); last.is_number()) {
    page_ = std::clamp(static_cast<int>(last.get<double>()), 1, kPages);
  } else if (const puzzle::PackEntry* pack = puzzle::AppData::pack(record::text(params, "packID"))) {
    page_ = std::clamp(pack->page, 1, kPages);
  }

  // From the logo's lower edge to 32 above the visible bottom.
  const double top = g.C.y - kLogoAboveCentre;
  const double bottom = g.BL.y - kBottomMargin;
  PagerOptions options;
  options.width = g.W;
  options.height = bottom - top;
  options.pageWidth = pageWidth_;
  options.pages = kPages;
  options.verticalScroll = true;
  options.snap = SnapRule::lastStepUnlessVertical;
  options.tweens = &kit().tweens;
  // Runs after a release, not after jumpTo, which is why build sets page_ and calls tintDots
  // itself.
  options.onSnap = [this](int page) {
    page_ = page;
    tintDots();
  };
  auto pager = std::make_shared<Pager>(options);
  pager->x = g.C.x;
  pager->y = (top + bottom) / 2;
  view.insert(pager);
  pager_ = pager;

  for (int page = 1; page <= kPages; ++page) {
    buildPage(page, 8);
  }
  // Both pages scroll as one content, so the longest page sets the height for both.
  double lowest = 0;
  for (const Row& row : rows_) {
    if (auto* group = row.group.get()) {
      lowest = std::max(lowest, group->y + kRowHeight / 2);
    }
  }
  // The content reaches a little below the lowest row.
  pager->content().insert(platform::newRect(1, 1))->y = lowest + 8;
  // Sets how far the pager scrolls: with the lowest edge at 600 the height is 608, and a view 400
  // high can then scroll by 208.
  pager->setContentHeight(lowest + 8);
  pager->jumpTo(page_);

  // The page dots at the bottom.
  const ui::TextureSet* atlas = kit().textures.main();
  for (int page = 1; page <= kPages; ++page) {
    std::shared_ptr<platform::Image> dot = atlas != nullptr ? atlas->newImage("navCircle") : nullptr;
    if (!dot) {
      continue;
    }
    view.insert(dot);
    const double size = dot->width();
    // 1.5 is the middle of pages 1 and 2, so the dots lie evenly about the centre: at size 10 they
    // sit 6 to the left and 6 to the right, with kDotGap between their edges. Another value of
    // kPages needs another middle.
    dot->x = g.C.x + (page - 1.5) * (size + kDotGap);
    dot->y = g.BL.y - size;
    dots_.emplace_back(dot);
    addElement(dot, {static_cast<double>(s_.random.range(100, 267)), std::nullopt});
  }
  tintDots();
  // The back button and the balance bar stay above the pager.
  if (auto* back = backButton()) {
    back->toFront();
  }
  if (auto* bar = balanceBar()) {
    bar->coinButton()->toFront();
    bar->energyButton()->toFront();
  }
}

void PackSelectScene::buildPage(int page, double top) {
  const ui::Colors colors(kit().skins);
  const double centre = page * pageWidth_;
  platform::Group& content = pager_->content();

  auto title = content.insert(platform::newText(
      kit().stage.fonts(), TextOptions{pageTitle(page), "vadovezad", kTitleSize, 0, TextAlign::center}));
  title->fill = colors.header().normal;
  title->x = centre;
  title->y = top + title->height() / 2;
  // leaving reads this number back to tell the titles on view from those of the other page;
  // without it a title counts as page 0 and is just hidden.
  title->userData["page"] = page;
  addElement(title, {83, std::nullopt});
  auto subtitle = content.insert(platform::newText(
      kit().stage.fonts(),
      TextOptions{pageSubtitle(page, s_.device.isiOS), "vadovezad", kSubtitleSize, 0, TextAlign::center}));
  subtitle->fill = colors.subheader().normal;
  subtitle->x = centre;
  subtitle->y = title->y + title->height() / 2 + subtitle->height() / 2;
  subtitle->userData["page"] = page;
  addElement(subtitle, {100, std::nullopt});
  titles_.emplace_back(title);
  titles_.emplace_back(subtitle);

  const std::vector<std::string> packs = puzzle::AppData::getPacksByPageAsArray(page);
  const std::string bundle = bundleProductID(page);
  const bool bundleWorthIt = s_.iap.isProductEconomical(bundle);
  double y = subtitle->y + subtitle->height() / 2 + 12 + kRowHeight / 2;
  const int maxStars = puzzle::AppData::scoring.maxStars;
  for (std::size_t i = 0; i < packs.size(); ++i) {
    const puzzle::PackEntry* pack = puzzle::AppData::pack(packs[i]);
    if (pack == nullptr) {
      continue;
    }
    Row row;
    row.page = page;
    row.packID = pack->id;
    row.locked = isLocked(pack->id);
    // The price is asked for the same product ID that buyPack later purchases: the pack's own
    // suffix, or "unlock_" and its ID when it has none. The two expressions must stay alike, or
    // the row shows the price of another product.
    if (row.locked) {
      addRow(row, y, pack->name + " pack", pack->description,
             s_.iap.getLocalizedPrice(s_.productID(pack->productSuffix.value_or("unlock_" + pack->id))),
             false, false);
    } else {
      const int stars = s_.progress.getPackStats(pack->id).numStars;
      const int total = pack->numPuzzles() * maxStars;
      addRow(row, y, pack->name + " pack", pack->description,
             std::to_string(stars) + "/" + std::to_string(total), true, stars == total);
    }
    // Rows step by 64 - 16 = 48, less than their height, so neighbouring frames overlap by 16.
    y += kRowHeight - kRowOverlap;
    // Between the free packs and the lockable ones, while the bundle is worth buying.
    if (i + 1 < packs.size() && bundleWorthIt && !pack->isLockable) {
      // The bundle row goes in where a free pack is directly followed by a lockable one, so the
      // order of the page's packs decides its place, and a page with lockable packs alone has
      // none.
      const puzzle::PackEntry* next = puzzle::AppData::pack(packs[i + 1]);
      if (next != nullptr && next->isLockable) {
        // packID stays empty, which is how tapRow and scriptTargets recognise the bundle.
        Row bundleRow;
        bundleRow.page = page;
        bundleRow.locked = true;
        addRow(bundleRow, y, "unlock all packs", "unlock all of the extra packs below. best value!",
               s_.iap.getLocalizedPrice(bundle), false, false);
        y += kRowHeight - kRowOverlap;
      }
    }
  }
}

void PackSelectScene::addRow(Row row, double y, const std::string& name, const std::string& detail,
                             const std::string& right, bool showStar, bool fullStars) {
  const ui::Colors colors(kit().skins);
  const auto& square = colors.squareButton();
  const auto& fill = colors.navButton().light.bkg;
  const platform::Color strong = row.locked ? square.sublabel.normal : square.label.normal;
  const platform::Color weak = square.sublabel.normal;
  auto fonts = kit().stage.fonts();

  auto group = pager_->content().insert(platform::newGroup());
  group->x = row.page * pageWidth_;
  group->y = y;
  const ui::TextureSet* atlas = kit().textures.main();
  std::shared_ptr<platform::DisplayObject> frame;
  if (auto image = atlas != nullptr ? atlas->newImage("button_row") : nullptr) {
    frame = image;
  } else {
    frame = platform::newRect(288, kRowHeight);
  }
  frame->fill = fill.normal;
  group->insert(frame);

  auto nameText = group->insert(platform::newText(fonts, TextOptions{name, "vadovezad", kNameSize}));
  nameText->fill = strong;
  // x is the text's centre, so half the width is added to keep the left edge at -120: a name 80
  // wide sits at -80. The right text mirrors this.
  nameText->x = -kRowTextInset + nameText->width() / 2;
  nameText->y = -8;
  auto detailText = group->insert(platform::newText(fonts, TextOptions{detail, "vadovezad", kDetailSize}));
  detailText->fill = weak;
  detailText->x = -kRowTextInset + detailText->width() / 2;
  detailText->y = 11;
  auto rightText = group->insert(platform::newText(fonts, TextOptions{right, "vadovezad", kNameSize}));
  rightText->fill = strong;
  // On the name's line, clear of a long description.
  rightText->x = kRowTextInset - rightText->width() / 2;
  rightText->y = nameText->y;
  if (showStar && atlas != nullptr) {
    auto addStar = [&](double x, double starY) {
      if (auto star = atlas->newImage("symbol_star")) {
        star->xScale = star->yScale = 0.5;
        star->fill = weak;
        star->x = x;
        star->y = starY;
        group->insert(star);
      }
    };
    addStar(rightText->x - rightText->width() / 2 - 12, rightText->y);
    if (fullStars) {
      addStar(kRowTextInset + 2, rightText->y - rightText->height() / 2);
    }
  }

  row.group = group;
  row.name = nameText;
  row.detail = detailText;
  row.right = rightText;
  // Taken before the push, so it is the position the row is about to get. The tap callback keeps
  // this number rather than a reference, because growing rows_ can move its elements.
  const std::size_t index = rows_.size();
  rows_.push_back(row);
  // The count runs on across the pages: the first row gets 166, the second 199, and page 2
  // continues after page 1's last row.
  addElement(group, {133 + 33.0 * static_cast<double>(index + 1), std::nullopt});

  platform::DisplayHandle<platform::DisplayObject> frameHandle(frame);
  attachPageControlTouch(*group, {.pager = pager_.get(),
                                  .vertical = true,
                                  .showPressed =
                                      [frameHandle, fill](bool pressed) {
                                        if (auto* f = frameHandle.get()) {
                                          f->fill = pressed ? fill.over : fill.normal;
                                        }
                                      },
                                  .onTap =
                                      [this, index] {
                                        playSound("click");
                                        if (index < rows_.size()) {
                                          tapRow(rows_[index]);
                                        }
                                      }});
}

void PackSelectScene::tapRow(const Row& row) {
  // Only the screen's own page on view acts; a neighbour's edge only clicks.
  if (!isActive || row.page != page_) {
    return;
  }
  // The bundle has to be tested first: its row is also marked locked and would otherwise reach
  // buyPack with an empty ID.
  if (row.packID.empty()) {
    buyBundle(row.page);
  } else if (row.locked) {
    buyPack(row.packID);
  } else {
    openPack(row.packID);
  }
}

void PackSelectScene::openPack(const std::string& packID) {
  const puzzle::PackEntry* pack = puzzle::AppData::pack(packID);
  // Copies packID, since the window's close callback may run long after the caller's string is
  // gone.
  auto go = [this, packID] {
    kit().storyboard.gotoScene(ui::scenes::puzzleSelect, {.currentScene = Record{{"direction", -1}},
                                                          .nextScene = Record{{"packID", packID}}});
  };
  // The warning is skipped for an unknown pack, a pack not marked for tablets, a tablet, or once
  // the stats hold the tapped event.
  if (pack == nullptr || !pack->isTablet || s_.device.isTablet ||
      s_.stats.eventDidOccur("UI Size Warning Popup Tapped")) {
    go();
    return;
  }
  dispatchPopupEvent(s_.bus, "display", "Size Warning");
  ui::WindowOptions options;
  options.title = "are you sure?";
  options.message =
      s_.device.isiOS
          ? "That pack may be hard to play on an iPhone.  Instead, try playing on an iPad and logging "
            "in with Facebook on the options menu to sync your progress with your iPhone."
          : "That pack may be hard to play on a phone.  Instead, try playing on a tablet and logging "
            "in with Facebook on the options menu to sync your progress with your phone.";
  options.align = TextAlign::left;
  options.buttons.push_back({.label = "play", .onTap = [this] {
                               dispatchPopupEvent(s_.bus, "tap", "Size Warning");
                               return true;
                             }});
  // The button only reports the tap; the scene changes here, once the window closes with "action".
  // A reason other than "action" or "cancel" does nothing.
  options.onDidClose = visit().guard([this, go](const std::string& reason) {
    if (reason == "action") {
      go();
    } else if (reason == "cancel") {
      dispatchPopupEvent(s_.bus, "close", "Size Warning");
    }
  });
  kit().windows.showAlert(std::move(options));
}

void PackSelectScene::buyPack(const std::string& packID) {
  const puzzle::PackEntry* pack = puzzle::AppData::pack(packID);
  if (pack == nullptr) {
    return;
  }
  // The pack product's own handler takes the player to the puzzle list once the store reports it.
  s_.transactions.purchase({s_.productID(pack->productSuffix.value_or("unlock_" + packID))});
}

void PackSelectScene::buyBundle(int page) {
  const std::string bundle = bundleProductID(page);
  // Only a completed new purchase of this bundle, and only while this visit is on view: a later
  // report of another product, or one arriving on another screen, switches nothing.
  s_.transactions.purchase({bundle}, visit().guard([this, bundle](const Record& event) {
    if (record::text(event, "event") != "transaction" || record::text(event, "type") != "purchase" ||
        record::text(event, "productID") != bundle || !isActive || s_.currentSceneName() != kName) {
      return;
    }
    // The way back leads through the cut scene to this same scene, whose build reads lastPage.
    // page_ is read when the report arrives, so a player who swiped meanwhile returns to the page
    // then on view.
    kit().storyboard.gotoScene(
        ui::scenes::cutScene,
        {.currentScene = Record{{"direction", -1}, {"logo", true}},
         .nextScene =
             Record{{"nextScene", kName}, {"nextSceneParams", Record{{"lastPage", page_}, {"logo", true}}}}});
  }));
}

void PackSelectScene::tintDots() {
  const ui::Colors colors(kit().skins);
  for (std::size_t i = 0; i < dots_.size(); ++i) {
    if (auto* dot = dots_[i].get()) {
      dot->fill = static_cast<int>(i) + 1 == page_ ? colors.navButton().dark.bkg.normal
                                                   : colors.navButton().light.bkg.normal;
    }
  }
}

void PackSelectScene::leaving(const Record& params) {
  const double direction = record::number(params, "direction", values().defaultDirection);
  ui::Animation& animation = kit().animation;
  const ui::AnimationOptions shrink{.time = 100, .delay = 133, .transition = "inQuad"};
  for (const auto& handle : titles_) {
    if (auto* text = handle.get()) {
      if (record::number(text->userData, "page", 0) == page_) {
        animation.dismiss(text, {.delay = 133, .direction = direction});
      } else {
        animation.hide(text, shrink);
      }
    }
  }
  // k counts the rows of the page on view, so their delays grow from 149.7 in steps of 16.7
  // whatever the row's index in rows_.
  int k = 0;
  for (const Row& row : rows_) {
    if (row.page == page_) {
      ++k;
      animation.dismiss(row.group.get(), {.delay = 133 + 16.7 * k, .direction = direction});
    } else {
      animation.hide(row.group.get(), shrink);
    }
  }
  for (std::size_t i = 0; i < dots_.size(); ++i) {
    animation.dismiss(dots_[i].get(),
                      {.delay = 200 + 16.7 * static_cast<double>(i + 1), .direction = direction});
  }
  // Leaves time after the last row's start: with 10 rows that row starts at 300, and the exit time
  // is 534 for direction 1 and 583 otherwise.
  setExitTime((direction == 1 ? 234 : 283) + 133 + 16.7 * k);
}

std::vector<std::pair<std::string, const platform::DisplayObject*>> PackSelectScene::scriptTargets() const {
  std::vector<std::pair<std::string, const platform::DisplayObject*>> targets;
  for (const Row& row : rows_) {
    // Rows of the other page are left out, as tapRow would ignore them.
    if (row.page == page_) {
      targets.emplace_back(row.packID.empty() ? std::string("bundle") : "pack " + row.packID,
                           row.group.get());
    }
  }
  return targets;
}

}  // namespace zarnick::play
