// The game's two texture atlases. Every image the screens draw is a named frame of the main atlas
// ("atlas": buttons, icons, board pieces, stars) or of the flags atlas ("flags": one frame per
// country code, as leaderboard rows carry it). Textures loads both once at start-up and hands out a
// TextureSet per atlas through which screens create images by frame name.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/atlas.hpp"
#include "platform/display.hpp"
#include "platform/log.hpp"

namespace zarnick::ui {

struct FrameRect {
  double x = 0, y = 0, width = 0, height = 0;
};

// The frame description of one atlas at one scale: the frames in frame-number order with their
// rectangles in pixels of that scale's image, and the image's content size.
struct AtlasSheetInfo {
  std::vector<FrameRect> frames;
  double sheetContentWidth = 0;
  double sheetContentHeight = 0;
};

// An atlas's frame description. Only the base description is read at run time; the larger ones are
// the same frames at exactly 2 and 4 times the base rectangles.
class AtlasInfo {
 public:
  explicit AtlasInfo(std::shared_ptr<const platform::Atlas> atlas);

  // scale 1, 2 or 4; other scales give an empty description.
  [[nodiscard]] AtlasSheetInfo getSheet(int scale = 1) const;
  // The frame number (from 1) of a name, nothing for a name the atlas lacks.
  [[nodiscard]] std::optional<int> getFrameIndex(std::string_view name) const;

 private:
  std::shared_ptr<const platform::Atlas> atlas_;
};

struct FrameSize {
  double width = 0;
  double height = 0;
};

class TextureSet {
 public:
  explicit TextureSet(std::shared_ptr<const platform::Atlas> sheet) : sheet_(std::move(sheet)) {}

  // The image sheet images are created from.
  [[nodiscard]] const std::shared_ptr<const platform::Atlas>& sheet() const { return sheet_; }
  // The frame number of a name; nothing for a name without a frame.
  [[nodiscard]] std::optional<int> frame(std::string_view name) const { return sheet_->frameIndex(name); }
  // A frame's size at base scale; 0 x 0 for a name without a frame.
  [[nodiscard]] FrameSize size(std::string_view name) const;
  // An image of the named frame at its base size; null for a name without a frame, so callers can
  // leave out what the atlas does not have (a country without a flag).
  [[nodiscard]] std::shared_ptr<platform::Image> newImage(std::string_view name) const;

 private:
  std::shared_ptr<const platform::Atlas> sheet_;
};

class Textures {
 public:
  static constexpr std::string_view kMainAtlas = "atlas";
  static constexpr std::string_view kFlagsAtlas = "atlasFlags";

  Textures(std::vector<std::filesystem::path> resourceRoots, const platform::Log& log)
      : roots_(std::move(resourceRoots)), log_(log) {}

  // Loads both atlases from the first resource root that has them, before anything cuts images from
  // them (the application start, or the board's pool when every step runs before the loop). Once
  // loaded they stay: a second call loads nothing again. False (each missing atlas logged) when
  // either is missing: the game still runs, drawing empty images where frames would be.
  bool initialize();

  // Present after a successful initialize; null before and for an atlas that could not be loaded.
  [[nodiscard]] const TextureSet* main() const { return main_ ? &*main_ : nullptr; }
  [[nodiscard]] const TextureSet* flags() const { return flags_ ? &*flags_ : nullptr; }
  // The frame descriptions of the two atlases (null until loaded).
  [[nodiscard]] const AtlasInfo* atlasInfo() const { return atlasInfo_ ? &*atlasInfo_ : nullptr; }
  [[nodiscard]] const AtlasInfo* atlasInfoFlags() const {
    return atlasInfoFlags_ ? &*atlasInfoFlags_ : nullptr;
  }

 private:
  std::vector<std::filesystem::path> roots_;
  const platform::Log& log_;
  std::optional<TextureSet> main_;
  std::optional<TextureSet> flags_;
  std::optional<AtlasInfo> atlasInfo_;
  std::optional<AtlasInfo> atlasInfoFlags_;
};

}  // namespace zarnick::ui
