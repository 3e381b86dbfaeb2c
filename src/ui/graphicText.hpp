// Rich one-line text: plain text runs with small atlas images between them, written in markup that
// texts of the game and of the remote configuration share. The text is cut at every "##" mark; a
// segment that is a JSON object is an image token, every other segment (the empty one too) is text.
// A missing last mark is tolerated. Token keys name frames of the main atlas and are only ever looked
// up in its frame table.
//
// Token keys: "key" (the frame), "xScale" and "yScale" (1), "color" (true: tinted with the text's
// fill), "widthFactor" (the share of its scaled width the image takes in the line, the rest cut
// equally from both sides so it overlaps its neighbours), "pre" and "post" (extra space when there is
// no widthFactor), "yOffset" (a shift by that fraction of its own scaled height; negative raises it).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.hpp"
#include "platform/fonts.hpp"
#include "platform/log.hpp"
#include "ui/textures.hpp"

namespace zarnick::ui {

struct GraphicTextOptions {
  std::string text;
  std::string font = "vadovezad";
  double fontSize = 15;
  std::optional<platform::Color> fillColor;  // the text runs, and images that ask for it
};

// One segment of the markup: text, or an image token.
struct MarkupSegment {
  bool isImage = false;
  std::string text;  // the text run, or the token's JSON
};
[[nodiscard]] std::vector<MarkupSegment> splitMarkup(std::string_view text);

// An image token for the markup, marks included: the frame `key` at a scale, shifted by `yOffset` of
// its own height, taking `widthFactor` of its scaled width in the line.
struct InlineImage {
  std::string key;
  double xScale = 1;
  double yScale = 1;
  double yOffset = 0;
  double widthFactor = 1;
};
[[nodiscard]] std::string inlineImageToken(const InlineImage& image);

class GraphicText {
 public:
  GraphicText(std::shared_ptr<platform::Fonts> fonts, const Textures& textures, const platform::Log& log)
      : fonts_(std::move(fonts)), textures_(textures), log_(log) {}

  // A group holding the line, its origin at the line's horizontal centre and on its middle line.
  // A token whose key names no frame shows nothing, takes no width and is logged.
  [[nodiscard]] std::shared_ptr<platform::Group> make(const GraphicTextOptions& options) const;

  [[nodiscard]] const std::shared_ptr<platform::Fonts>& fonts() const { return fonts_; }
  [[nodiscard]] const Textures& textures() const { return textures_; }

 private:
  std::shared_ptr<platform::Fonts> fonts_;
  const Textures& textures_;
  const platform::Log& log_;
};

}  // namespace zarnick::ui
