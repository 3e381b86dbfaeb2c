/*
 * Adds two sections to a Gallery through its addSection and addRow: a grid of numbered atlas
 * frames, and one row of colours per built-in scheme. Both work out their sizes from the gallery's
 * width, and both insert backgrounds first so that later objects are drawn over them. They keep no
 * state, and the caller's order of calls decides their order on the page.
 */
#include "ui/galleryArt.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "ui/skins.hpp"

namespace zarnick::ui {

using platform::TextOptions;

namespace {
// Tinted art is white, so frames sit on a dark tile to be seen.
const Color kTile{0.27, 0.32, 0.4, 1};
const Color kNumber{0.3, 0.3, 0.35, 1};
// The tile size and the row height follow from this, so a larger number gives smaller tiles and
// lower rows.
constexpr int kFramesPerRow = 10;
}  // namespace

void addAtlasFrames(Gallery& gallery, platform::Stage& stage,
                    const std::shared_ptr<const platform::Atlas>& atlas) {
  gallery.addSection("main atlas frames, by number");
  if (!atlas || atlas->frameCount() == 0) {
    auto note = gallery.addRow(14)->insert(
        platform::newText(stage.fonts(), TextOptions{"no main atlas found", "vadovezad", 11}));
    note->x = note->width() / 2;
    note->y = 7;
    note->fill = Color{0.86, 0.1, 0.1, 1};
    return;
  }
  // A width of 296 gives cells of 29.6 and tiles of 26.6; the 3 left over is the gap between
  // neighbours.
  const double cell = gallery.width() / kFramesPerRow;
  const double tile = cell - 3;
  constexpr double kNumberHeight = 8;
  std::shared_ptr<platform::Group> row;
  for (const auto& frame : atlas->frames()) {
    // Indexes start at 1, so frames 1, 11 and 21 open new rows. The first frame must fall in
    // column 0, because row is null until then.
    const int column = (frame.index - 1) % kFramesPerRow;
    if (column == 0) {
      row = gallery.addRow(tile + kNumberHeight);
    }
    const double cx = cell * column + cell / 2;
    auto back = row->insert(platform::newRoundedRect(tile, tile, 3));
    back->x = cx;
    back->y = tile / 2;
    back->fill = kTile;
    // Long frames (buttons, bars) are shrunk to the tile's width, square ones to its height.
    auto image = row->insert(platform::newImage(atlas, frame.index));
    // Fits the longer side into the tile less 3: with a tile of 26.6, a frame 118 wide is scaled
    // by 0.2. Small frames are enlarged by the same rule, and the 1.0 prevents a division by zero.
    const double fit = (tile - 3) / std::max({frame.width, frame.height, 1.0});
    image->xScale = image->yScale = fit;
    image->x = cx;
    image->y = tile / 2;
    auto number = row->insert(
        platform::newText(stage.fonts(), TextOptions{std::to_string(frame.index), "vadovezad", 8}));
    number->x = cx;
    number->y = tile + kNumberHeight / 2;
    number->fill = kNumber;
  }
}

void addSchemeSwatches(Gallery& gallery, platform::Stage& stage) {
  gallery.addSection("colour schemes: cells in, out, blank; every role");
  constexpr double kRowHeight = 20;
  constexpr double kNameWidth = 44;
  constexpr double kCell = 17;
  for (const auto& skin : builtInSkins()) {
    auto row = gallery.addRow(kRowHeight);
    auto back = row->insert(platform::newRect(gallery.width(), kRowHeight));
    back->x = gallery.width() / 2;
    back->y = kRowHeight / 2;
    back->fill = skin.bkg;
    auto name = row->insert(platform::newText(stage.fonts(), TextOptions{skin.name, "vadovezad", 9}));
    name->x = 3 + name->width() / 2;
    name->y = kRowHeight / 2;
    name->fill = skin.header.normal;

    // The cell tiles as the board draws them: each variant's box with its mark.
    double x = kNameWidth;
    // Points at the scheme's own lists instead of copying them; skin stays alive for the whole
    // pass of the loop.
    const std::vector<std::pair<const std::vector<CellColors>*, const char*>> kinds = {
        {&skin.ins, "in"}, {&skin.outs, "out"}, {&skin.any, "-"}};
    for (const auto& [variants, mark] : kinds) {
      for (const auto& variant : *variants) {
        auto box = row->insert(platform::newRoundedRect(kCell - 1, kCell - 1, 2.5));
        box->x = x + kCell / 2;
        box->y = kRowHeight / 2;
        box->fill = variant.box;
        auto label = row->insert(platform::newText(stage.fonts(), TextOptions{mark, "vadovezad", 7}));
        label->x = box->x;
        label->y = box->y;
        label->fill = variant.label;
        // x runs on across all three kinds, so the stripes begin wherever the last cell ended.
        x += kCell;
      }
    }

    // Then every role of the scheme as a thin stripe, in table order.
    std::vector<Color> colors;
    forEachColor(skin, [&](std::string_view, const Color& c) { colors.push_back(c); });
    // Shares out what is left of the row. The 4 covers the gap of 3 before the stripes and 1 after
    // them, so this must be computed before x moves on. With x at 146, a width of 296 and 20
    // colours, each stripe is 7.3 wide and the last ends at 295.
    const double stripe = (gallery.width() - x - 4) / static_cast<double>(colors.size());
    x += 3;
    for (const Color& c : colors) {
      auto swatch = row->insert(platform::newRect(stripe, kRowHeight - 6));
      swatch->x = x + stripe / 2;
      swatch->y = kRowHeight / 2;
      swatch->fill = c;
      x += stripe;
    }
  }
}

}  // namespace zarnick::ui
