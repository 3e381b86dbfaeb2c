// Lays atlas frames out on one square sheet at base scale. Every larger sheet is this layout scaled, so
// a frame's pixels at scale s are exactly its base rectangle times s.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zarnick::assets {

struct FrameSize {
  std::string name;
  int width = 0;
  int height = 0;
};

struct Placed {
  int x = 0;
  int y = 0;
};

// Shelf packing, tallest frames first (ties by width, then by input order, so the layout is the same
// on every run). `padding` transparent pixels separate frames and keep them off the sheet's border.
// Gives one position per input frame, in input order, or nothing when they do not fit.
std::optional<std::vector<Placed>> packShelves(const std::vector<FrameSize>& frames, int sheetSize,
                                               int padding);

// The smallest power-of-two side from `minimum` on that holds every frame.
std::optional<int> smallestSheet(const std::vector<FrameSize>& frames, int padding, int minimum, int maximum);

}  // namespace zarnick::assets
