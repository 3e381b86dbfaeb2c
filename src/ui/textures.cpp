/*
 * Finds the two atlases by name in the resource roots and wraps each in a TextureSet for drawing
 * and an AtlasInfo for frame rectangles, both sharing one loaded atlas. An atlas that is missing
 * leaves its own pair empty and does not hold back the other.
 */
#include "ui/textures.hpp"

#include <string>
#include <utility>

namespace zarnick::ui {

AtlasInfo::AtlasInfo(std::shared_ptr<const platform::Atlas> atlas) : atlas_(std::move(atlas)) {}

AtlasSheetInfo AtlasInfo::getSheet(int scale) const {
  AtlasSheetInfo info;
  const platform::AtlasSheet* base = nullptr;
  for (const auto& sheet : atlas_->sheets()) {
    if (sheet.scale == 1) {
      base = &sheet;
    }
  }
  // Without a scale 1 sheet there is nothing to multiply, so that case gives the empty description
  // too.
  if (base == nullptr || (scale != 1 && scale != 2 && scale != 4)) {
    return info;
  }
  info.sheetContentWidth = base->width * scale;
  info.sheetContentHeight = base->height * scale;
  for (const auto& f : atlas_->frames()) {
    // A base frame at x 10 with width 20 becomes x 20 and width 40 at scale 2.
    info.frames.push_back({f.x * scale, f.y * scale, f.width * scale, f.height * scale});
  }
  return info;
}

std::optional<int> AtlasInfo::getFrameIndex(std::string_view name) const {
  return atlas_->frameIndex(name);
}

FrameSize TextureSet::size(std::string_view name) const {
  const auto* f = sheet_->frame(name);
  return f != nullptr ? FrameSize{f->width, f->height} : FrameSize{};
}

std::shared_ptr<platform::Image> TextureSet::newImage(std::string_view name) const {
  const auto index = frame(name);
  return index ? platform::newImage(sheet_, *index) : nullptr;
}

bool Textures::initialize() {
  // Only a complete load counts as done: after a partial one, a further call looks for both
  // atlases again.
  if (main_ && flags_) {
    return true;
  }
  auto mainAtlas = platform::Atlas::find(roots_, kMainAtlas, log_);
  auto flagsAtlas = platform::Atlas::find(roots_, kFlagsAtlas, log_);
  for (const auto& [name, atlas] :
       {std::pair{kMainAtlas, mainAtlas.get()}, std::pair{kFlagsAtlas, flagsAtlas.get()}}) {
    if (atlas == nullptr) {
      log_.write("ERROR: TEXTURES: atlas \"" + std::string(name) + "\" not found in the resources");
    }
  }
  if (mainAtlas) {
    main_.emplace(mainAtlas);
    atlasInfo_.emplace(mainAtlas);
  }
  if (flagsAtlas) {
    flags_.emplace(flagsAtlas);
    atlasInfoFlags_.emplace(flagsAtlas);
  }
  return mainAtlas && flagsAtlas;
}

}  // namespace zarnick::ui
