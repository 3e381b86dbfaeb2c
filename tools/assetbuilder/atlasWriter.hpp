// Renders packed frames into the three sheets of an atlas and writes its frame table, in the layout the
// game's texture sets read: NAME.png, NAME@2x.png, NAME@4x.png and NAME.json.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <cairo.h>

#include "packer.hpp"

namespace zarnick::assets {

inline constexpr int kScales[] = {1, 2, 4};

// Draws one frame into the sheet of the given scale; the context is already clipped to the frame's
// pixel rectangle, which is the frame's base rectangle at (x, y) times scale.
using DrawFrame = std::function<void(cairo_t* cr, size_t frame, double x, double y, int scale)>;

struct AtlasLayout {
  std::string name;
  int sheetSize = 0;  // base scale, square
  std::vector<FrameSize> frames;
  std::vector<Placed> positions;
};

// Writes the sheets and the table; throws std::runtime_error when a file cannot be written.
void writeAtlas(const AtlasLayout& layout, const DrawFrame& draw, const std::filesystem::path& outDir);

}  // namespace zarnick::assets
