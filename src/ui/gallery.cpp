/*
 * Stacks labelled rows of sample objects down a scroll view, then shrinks the rows if they do not
 * fit. The constructor does all the work: it makes the page, sets the usable width, then runs the
 * section builders, whose call order is the order on the page. Each builder calls addSection and
 * addRow, which share nextY_, the y where the next row begins. Builders place objects in row
 * coordinates and never touch nextY_ themselves.
 */
#include "ui/gallery.hpp"

#include "ui/galleryArt.hpp"

#include <string>

namespace zarnick::ui {

using platform::Color;
using platform::TextAlign;
using platform::TextOptions;

namespace {
constexpr double kMargin = 12;
const Color kInk{0.15, 0.15, 0.2, 1};
const Color kRed{0.86, 0.1, 0.1, 1};
const Color kGreen{0, 0.63, 0, 1};
const Color kBlue{0.1, 0.35, 0.85, 1};
}  // namespace

Gallery::Gallery(platform::Stage& stage, std::shared_ptr<const platform::Atlas> atlas,
                 platform::Group* parent)
    : stage_(stage), atlas_(std::move(atlas)) {
  const auto& screen = stage.screen();
  platform::ScrollViewOptions options;
  options.width = screen.visibleWidth();
  options.height = screen.visibleHeight();
  options.topPadding = 10;
  options.bottomPadding = 20;
  options.leftPadding = kMargin;
  options.backgroundColor = Color{0.94, 0.94, 0.95, 1};
  // The page must exist before any addRow call, because rows are inserted into its content.
  page_ = (parent ? *parent : stage.sceneLayer()).insert(platform::newScrollView(options));
  page_->x = screen.contentWidth / 2;
  page_->y = screen.contentHeight / 2;
  // Takes off a margin on both sides, while the left padding has already moved x 0 in by one: a
  // view 320 wide leaves 296. It has to be set before the builders run, since they lay out against
  // it.
  width_ = options.width - 2 * kMargin;

  auto title = addRow(26);
  auto heading =
      title->insert(platform::newText(stage.fonts(), TextOptions{"display gallery", "vadovezad-bold", 22}));
  heading->x = width_ / 2;
  heading->y = 13;
  heading->fill = kInk;

  buildShapes();
  buildTexts();
  buildImages();
  buildWidgets();
  buildScrollView();
  addAtlasFrames(*this, stage_, atlas_);
  addSchemeSwatches(*this, stage_);

  // The whole gallery on one screen, so that one screenshot shows all of it: a page taller than the
  // view is shrunk, row by row, to fit.
  const double room = options.height - options.topPadding - options.bottomPadding;
  // nextY_ is the height of all rows with their gaps. Scaling each row and its y by the same
  // factor keeps the proportions.
  if (nextY_ > room) {
    const double fit = room / nextY_;
    for (const auto& row : page_->content().children()) {
      row->y *= fit;
      row->xScale = row->yScale = fit;
      // A row shrinks towards its own x 0, so it is moved right by half the width it lost: 296 at
      // a fit of 0.5 starts at 74 and ends at 222.
      row->x = width_ * (1 - fit) / 2;
    }
    page_->scrollToY(0);
  }
}

void Gallery::addSection(const std::string& title) {
  auto row = addRow(18);
  auto text = row->insert(platform::newText(stage_.fonts(), TextOptions{title, "vadovezad-bold", 13}));
  // Objects are placed by their centre, so half the width puts the left edge at x 0. The other
  // left-aligned texts here do the same.
  text->x = text->width() / 2;
  text->y = 9;
  text->fill = kBlue;
  auto rule = row->insert(platform::newRect(width_, 1));
  rule->x = width_ / 2;
  // On the bottom edge of the 18 high row, which leaves the gap of 5 before the next one.
  rule->y = 18;
  rule->fill = Color{0.75, 0.78, 0.85, 1};
}

// Reserves the height at once and returns the empty group for the caller to fill. A row of 26
// moves the next one down by 31, and drawing taller than the stated height would run into it.
std::shared_ptr<platform::Group> Gallery::addRow(double height) {
  auto row = page_->insertContent(platform::newGroup());
  row->y = nextY_;
  // The row's extent is its full height even where its drawing stops short.
  row->insert(platform::newBoundsPoint(0, 0));
  row->insert(platform::newBoundsPoint(0, height));
  nextY_ += height + 5;
  return row;
}

void Gallery::buildShapes() {
  addSection("shapes, and a group's bounds");
  auto row = addRow(50);
  auto rect = row->insert(platform::newRect(44, 44));
  rect->x = 24;
  rect->y = 25;
  rect->fill = kRed;
  auto rounded = row->insert(platform::newRoundedRect(54, 44, 12));
  rounded->x = 84;
  rounded->y = 25;
  rounded->fill = kGreen;
  rounded->stroke = kInk;
  rounded->strokeWidth = 3;
  auto circle = row->insert(platform::newCircle(22));
  circle->x = 143;
  circle->y = 25;
  circle->fill = kBlue;
  auto turned = row->insert(platform::newRect(40, 20));
  turned->x = 195;
  turned->y = 25;
  turned->rotation = 30;
  turned->xScale = 1.3;
  turned->fill = Color{0.9, 0.6, 0, 1};
  turned->alpha = 0.7;

  // A bar 20 high with an invisible point 20 below it: the group measures 40 high.
  auto group = row->insert(platform::newGroup());
  // The bar is centred on y 0, so it spans -10 to 10, and the point at 30 brings the group to 40.
  auto bar = group->insert(platform::newRect(30, 20));
  bar->fill = kBlue;
  group->insert(platform::newBoundsPoint(0, 30));
  group->x = width_ - 50;
  group->y = 10;
  // Prints the measured height rather than a fixed text, so a mistake in group bounds shows up as
  // a number other than 40.
  auto text = row->insert(platform::newText(
      stage_.fonts(),
      TextOptions{"height " + std::to_string(static_cast<int>(group->height())), "vadovezad", 11}));
  text->x = group->x;
  text->y = 38;
  text->fill = kInk;
}

void Gallery::buildTexts() {
  addSection("texts");
  auto row = addRow(20);
  auto line = row->insert(
      platform::newText(stage_.fonts(), TextOptions{"one line of text, size 16", "vadovezad", 16}));
  line->x = line->width() / 2;
  line->y = 10;
  line->fill = kInk;
  // Three columns with two gaps of 6 between them; a width of 296 gives columns of about 94.7.
  const double column = (width_ - 12) / 3;
  const std::string words = "a wrapped text keeps to its width and aligns its lines";
  const TextAlign aligns[] = {TextAlign::left, TextAlign::center, TextAlign::right};
  std::shared_ptr<platform::Group> wrapped;
  double tallest = 0;
  std::vector<std::shared_ptr<platform::Text>> texts;
  // The texts are made before their row, because the row's height depends on the tallest of them.
  for (const TextAlign align : aligns) {
    texts.push_back(platform::newText(stage_.fonts(), TextOptions{words, "vadovezad", 11, column, align}));
    tallest = std::max(tallest, texts.back()->height());
  }
  wrapped = addRow(tallest + 4);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // The box goes in before its text so that the text is drawn over it. It is 4 higher than the
    // tallest text, which leaves 2 above and 2 below.
    auto box = wrapped->insert(platform::newRect(column, tallest + 4));
    box->x = column / 2 + static_cast<double>(i) * (column + 6);
    box->y = (tallest + 4) / 2;
    box->fill = Color{1, 1, 1, 1};
    auto& text = texts[i];
    text->x = box->x;
    // Aligns the texts by their top edges, 2 below the box's, even if they wrap to different
    // heights.
    text->y = 2 + text->height() / 2;
    text->fill = kInk;
    wrapped->insert(text);
  }
}

void Gallery::buildImages() {
  addSection("atlas images, tinted");
  auto row = addRow(40);
  if (!atlas_ || atlas_->frameCount() == 0) {
    auto note =
        row->insert(platform::newText(stage_.fonts(), TextOptions{"no atlas found", "vadovezad", 13}));
    note->x = note->width() / 2;
    note->y = 20;
    note->fill = kRed;
    return;
  }
  const Color tints[] = {{1, 1, 1, 1}, kRed, kGreen, kBlue};
  // Frame numbers start at 1, and the check above makes sure there is at least one frame to fall
  // back on.
  const int frame = atlas_->frameIndex("square").value_or(1);
  double x = 24;
  for (const Color& tint : tints) {
    auto image = row->insert(platform::newImage(atlas_, frame));
    const double size = std::max(image->width(), image->height());
    // Brings the longer side to 38 without distortion, so 76 by 40 is scaled by 0.5. A frame
    // without size keeps scale 1 instead of dividing by zero.
    image->xScale = image->yScale = size > 0 ? 38 / size : 1;
    image->x = x;
    image->y = 20;
    image->fill = tint;
    x += 46;
  }
}

void Gallery::buildWidgets() {
  addSection("widgets");
  auto row = addRow(44);
  platform::ButtonOptions b;
  b.label = "button";
  b.fontSize = 15;
  // With the art present the button is built from its frame; otherwise it is a plain one that
  // needs an explicit size.
  if (atlas_ && atlas_->frameIndex("button_long")) {
    b.atlas = atlas_;
    b.defaultFrame = "button_long";
    b.defaultFill = kBlue;
    b.overFill = kGreen;
    b.labelDefault = Color{1, 1, 1, 1};
    b.labelOver = Color{1, 1, 0.8, 1};
  } else {
    b.width = 110;
    b.height = 36;
    b.defaultFill = kBlue;
    b.overFill = kGreen;
    b.labelDefault = Color{1, 1, 1, 1};
    b.labelOver = Color{1, 1, 1, 1};
  }
  // The callback outlives this method, so the count lives on the heap and is shared with it. It is
  // raised before printing, so the first press shows 1.
  auto counter = std::make_shared<int>(0);
  b.onRelease = [counter](platform::Button& button, const platform::TouchEvent&) {
    button.setLabel("pressed " + std::to_string(++*counter));
  };
  auto button = row->insert(platform::newButton(stage_, b));
  button->x = 60;
  button->y = 22;

  platform::ButtonOptions a;
  a.label = "show alert";
  a.width = 110;
  a.height = 36;
  a.defaultFill = Color{1, 1, 1, 1};
  a.overFill = Color{0.85, 0.85, 0.9, 1};
  a.labelDefault = kBlue;
  a.labelOver = kBlue;
  // Capturing the stage instead of this keeps the callback independent of the Gallery's lifetime;
  // only the stage has to outlive the button.
  platform::Stage* stage = &stage_;
  a.onRelease = [stage](platform::Button&, const platform::TouchEvent&) {
    platform::showAlert(
        *stage, platform::AlertOptions{
                    "an alert", "drawn in the game, like the system's own", {"cancel", "ok"}, nullptr});
  };
  auto alertButton = row->insert(platform::newButton(stage_, a));
  alertButton->x = 180;
  alertButton->y = 22;

  auto spinner = row->insert(platform::newActivityIndicator(stage_, 16, kInk));
  spinner->x = width_ - 20;
  spinner->y = 22;
  spinner->start();

  auto fieldRow = addRow(30);
  platform::TextFieldOptions f;
  f.width = width_;
  f.height = 28;
  f.placeholder = "a text field, up to 20 characters";
  f.maxLength = 20;
  auto field = fieldRow->insert(platform::newTextField(stage_, f));
  field->x = width_ / 2;
  field->y = 15;
}

void Gallery::buildScrollView() {
  addSection("scroll view, clipped");
  const double height = 84;
  auto row = addRow(height);
  platform::ScrollViewOptions options;
  options.width = width_;
  options.height = height;
  options.topPadding = 4;
  options.bottomPadding = 4;
  options.leftPadding = 8;
  options.backgroundColor = Color{1, 1, 1, 1};
  auto view = row->insert(platform::newScrollView(options));
  view->x = width_ / 2;
  view->y = height / 2;
  // The stripes are 22 high and 24 apart, so the last one ends at 286. That is far more than the
  // view's 84, which gives it something to clip and scroll.
  for (int i = 0; i < 12; ++i) {
    // The left padding of 8 shifts the content, so a width 16 less than the view's leaves 8 free
    // on the right as well.
    auto stripe = view->insertContent(platform::newRect(width_ - 16, 22));
    stripe->x = (width_ - 16) / 2;
    stripe->y = 11 + i * 24.0;
    stripe->fill = i % 2 == 0 ? Color{0.85, 0.9, 1, 1} : Color{0.93, 0.95, 1, 1};
    auto label = view->insertContent(platform::newText(
        stage_.fonts(), TextOptions{"row " + std::to_string(i + 1) + " of 12", "vadovezad", 12}));
    label->x = 6 + label->width() / 2;
    label->y = stripe->y;
    label->fill = kInk;
  }
}

}  // namespace zarnick::ui
