/*
 * Stacks three groups, each holding an atlas square with a word over it, and places the outer two
 * around the middle one. The constructor settles the geometry once and ends by calling color(),
 * which changes fills and nothing else, so tinting again later never moves a tile.
 */
#include "ui/logo.hpp"

namespace zarnick::ui {

namespace {
constexpr double kTileSize = 128;
}

Logo::Logo(const std::shared_ptr<platform::Fonts>& fonts, const Textures& textures, const Skins& skins,
           std::optional<std::string> schemeId)
    : skins_(skins), schemeId_(std::move(schemeId)) {
  const TextureSet* main = textures.main();
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    Tile& tile = tiles_[i];
    tile.group = insert(platform::newGroup());
    tile.square = main ? main->newImage("square") : nullptr;
    if (tile.square) {
      tile.group->insert(tile.square);
    }
    tile.word = tile.group->insert(
        platform::newText(fonts, {std::string(kWords[i]), "vadovezad", 44, 0, platform::TextAlign::center}));
  }
  const auto width = [](const Tile& t) { return t.square ? t.square->width() : kTileSize; };
  // Half of each neighbouring width less the overlap: with no squares every width is 128, so the
  // outer tiles stand at 64 + 64 - 18 = 110 either side of the middle one.
  tiles_[0].group->x = -(width(tiles_[1]) / 2 + width(tiles_[0]) / 2 - kOverlap);
  tiles_[2].group->x = width(tiles_[1]) / 2 + width(tiles_[2]) / 2 - kOverlap;
  color();
}

void Logo::color() {
  const SkinData* scheme = schemeId_ ? skins_.getSkinData(*schemeId_) : nullptr;
  // An id that finds no scheme is treated like no id at all.
  if (!scheme) {
    scheme = &skins_.getActiveSkinData();
  }
  const std::array<const std::vector<CellColors>*, 3> variants = {&scheme->ins, &scheme->any, &scheme->outs};
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    // A tile whose variant list is empty keeps the fills it had.
    if (variants[i]->empty()) {
      continue;
    }
    const CellColors& c = variants[i]->front();
    if (tiles_[i].square) {
      tiles_[i].square->fill = c.box;
    }
    tiles_[i].word->fill = c.label;
  }
}

std::shared_ptr<Logo> newLogo(const std::shared_ptr<platform::Fonts>& fonts, const Textures& textures,
                              const Skins& skins, std::optional<std::string> schemeId) {
  return std::make_shared<Logo>(fonts, textures, skins, std::move(schemeId));
}

}  // namespace zarnick::ui
