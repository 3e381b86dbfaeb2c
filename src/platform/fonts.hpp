// The fonts of the game, by name, through SDL2_ttf. Texts are measured here so that layout works
// without a renderer: sizes are in content units, measured with the font opened at the size the
// screen will draw it (content size times measureScale) so that line breaks found for layout are
// the ones the renderer draws. Without a font file, texts get a rough size and are not drawn.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/log.hpp"

struct _TTF_Font;  // NOLINT(bugprone-reserved-identifier): SDL_ttf names it so
using TTF_Font = _TTF_Font;

namespace zarnick::platform {

enum class TextAlign { left, center, right };

struct TextSize {
  double width = 0;
  double height = 0;
};

class Fonts {
 public:
  // Font files are looked up in `folders`, in order. The game's one font is registered as
  // "vadovezad" (and "vadovezad-bold" for the bold cut used by system dialogs).
  Fonts(std::vector<std::filesystem::path> folders, const Log& log);
  ~Fonts();
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;

  void registerFont(std::string name, std::string fileName);
  // Device pixels per content unit used for measuring; set once before any text is made.
  void setMeasureScale(double scale);
  [[nodiscard]] double measureScale() const { return measureScale_; }

  // The font opened at a size in device pixels; null when the font cannot be opened.
  TTF_Font* open(std::string_view name, int pixelSize);
  [[nodiscard]] bool available(std::string_view name);

  // One line of text, in content units at `size`.
  TextSize measure(std::string_view font, double size, std::string_view text);
  // Distance between the baselines of two lines, in content units.
  double lineHeight(std::string_view font, double size);
  // Lines of `text` broken at blanks to fit `width` (a word wider than that keeps a line to itself);
  // "\n" always breaks.
  std::vector<std::string> wrap(std::string_view font, double size, std::string_view text, double width);

 private:
  int pixelSizeFor(double size) const;
  std::filesystem::path find(std::string_view name) const;

  std::vector<std::filesystem::path> folders_;
  const Log& log_;
  std::map<std::string, std::string, std::less<>> files_;
  std::map<std::pair<std::string, int>, TTF_Font*> open_;
  std::vector<std::string> reportedMissing_;
  double measureScale_ = 1;
  bool ttfReady_ = false;
};

// Number of characters (code points) of UTF-8 text; and the first `count` of them.
[[nodiscard]] std::size_t utf8Length(std::string_view text);
[[nodiscard]] std::string utf8Prefix(std::string_view text, std::size_t count);
// Text without its last character.
[[nodiscard]] std::string utf8DropLast(std::string_view text);

}  // namespace zarnick::platform
