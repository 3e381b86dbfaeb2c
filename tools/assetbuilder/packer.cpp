/*
 * Packs frames left to right in rows, each as high as its tallest frame, and finds a sheet size by
 * trying that packing at doubling sides.
 */
#include "packer.hpp"

#include <algorithm>
#include <numeric>

namespace zarnick::assets {

std::optional<std::vector<Placed>> packShelves(const std::vector<FrameSize>& frames, int sheetSize,
                                               int padding) {
  // Sorting indices leaves frames untouched, so placed[i] still belongs to frames[i].
  std::vector<size_t> order(frames.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (frames[a].height != frames[b].height) {
      return frames[a].height > frames[b].height;
    }
    return frames[a].width > frames[b].width;
  });

  std::vector<Placed> placed(frames.size());
  int x = padding;
  int y = padding;
  int shelfHeight = 0;
  for (size_t i : order) {
    const auto& f = frames[i];
    // A frame too wide for an empty row must fail here, since starting a new row would not help
    // it.
    if (f.width <= 0 || f.height <= 0 || f.width + 2 * padding > sheetSize) {
      return std::nullopt;
    }
    // With side 64 and padding 1, frames of 16x11 land at x 1, 18 and 35; the fourth would need 52
    // + 16 + 1 = 69, so it starts a row at y 13.
    if (x + f.width + padding > sheetSize) {
      y += shelfHeight + padding;
      x = padding;
      shelfHeight = 0;
    }
    if (y + f.height + padding > sheetSize) {
      return std::nullopt;
    }
    placed[i] = {x, y};
    x += f.width + padding;
    shelfHeight = std::max(shelfHeight, f.height);
  }
  return placed;
}

std::optional<int> smallestSheet(const std::vector<FrameSize>& frames, int padding, int minimum,
                                 int maximum) {
  // The minimum must be above zero, or doubling would never pass the maximum.
  for (int side = minimum; side <= maximum; side *= 2) {
    if (packShelves(frames, side, padding)) {
      return side;
    }
  }
  return std::nullopt;
}

}  // namespace zarnick::assets
