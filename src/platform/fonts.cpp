/*
 * Turns font names into opened SDL_ttf handles and measures text with them, so layout can run
 * without a renderer. A name goes through files_ and folders_ to a path, and open caches the
 * result in open_ by name and pixel size. measure and lineHeight scale the content size to pixels,
 * ask open for the handle and divide the answer back to content units; wrap builds its lines on
 * measure. With no font, both fall back to estimates from the size. The UTF-8 helpers at the end
 * count and cut by code point.
 */
#include "platform/fonts.hpp"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

namespace zarnick::platform {

namespace fs = std::filesystem;

Fonts::Fonts(std::vector<fs::path> folders, const Log& log) : folders_(std::move(folders)), log_(log) {
  // Each Fonts takes its own count of the library, so one going away never shuts it under another.
  ttfReady_ = TTF_Init() == 0;
  // A failed start is not fatal: open then returns null for each name, so texts get estimated
  // sizes.
  if (!ttfReady_) {
    log_.write(std::string("ERROR: fonts unavailable: ") + TTF_GetError());
  }
  registerFont("vadovezad", "Quicksand-Regular.ttf");
  registerFont("vadovezad-bold", "Quicksand-Bold.ttf");
}

// Fonts must be closed before the library is given back, as TTF_CloseFont may not run after the
// last TTF_Quit. Null entries are remembered failures with nothing to close.
Fonts::~Fonts() {
  for (auto& [key, font] : open_) {
    if (font) {
      TTF_CloseFont(font);
    }
  }
  // TTF_Init counts its callers: give back the count taken above.
  if (ttfReady_) {
    TTF_Quit();
  }
}

void Fonts::registerFont(std::string name, std::string fileName) {
  files_[std::move(name)] = std::move(fileName);
}

// The scale is a divisor in measure, so zero, negative and NaN values become 1. Fonts already open
// stay valid after a change because they are keyed by pixel size, not content size.
void Fonts::setMeasureScale(double scale) {
  measureScale_ = scale > 0 ? scale : 1;
}

fs::path Fonts::find(std::string_view name) const {
  const auto it = files_.find(name);
  // An unregistered name is taken as a file stem: "title" looks for "title.ttf".
  const std::string file = it != files_.end() ? it->second : std::string(name) + ".ttf";
  for (const auto& folder : folders_) {
    std::error_code ec;
    // The error_code form does not throw, so a folder that cannot be examined counts as not
    // holding the file and the search goes on.
    if (fs::is_regular_file(folder / file, ec)) {
      return folder / file;
    }
  }
  return {};
}

// The cache owns the returned handle, so callers must not close it; it lives until this Fonts is
// destroyed.
TTF_Font* Fonts::open(std::string_view name, int pixelSize) {
  if (!ttfReady_) {
    return nullptr;
  }
  // Clamped before the key is made, so sizes 0 and 1 share one entry.
  pixelSize = std::clamp(pixelSize, 1, 2048);
  auto key = std::make_pair(std::string(name), pixelSize);
  if (auto it = open_.find(key); it != open_.end()) {
    return it->second;
  }
  TTF_Font* font = nullptr;
  if (const auto path = find(name); !path.empty()) {
    font = TTF_OpenFont(path.c_str(), pixelSize);
  }
  // Reported by name alone, so a missing font gives one log line however many sizes are asked for.
  if (!font &&
      std::find(reportedMissing_.begin(), reportedMissing_.end(), key.first) == reportedMissing_.end()) {
    reportedMissing_.push_back(key.first);
    log_.write("ERROR: font \"" + key.first + "\" not found; its texts are not drawn");
  }
  // Null is stored too: a failed font is not looked up on disk again at this size.
  open_.emplace(std::move(key), font);
  return font;
}

bool Fonts::available(std::string_view name) {
  return open(name, 12) != nullptr;
}

// Size 12 at scale 1.5 gives 18 pixels. Tiny sizes are held at 1.
int Fonts::pixelSizeFor(double size) const {
  return std::max(1, static_cast<int>(std::lround(size * measureScale_)));
}

TextSize Fonts::measure(std::string_view font, double size, std::string_view text) {
  TTF_Font* f = open(font, pixelSizeFor(size));
  if (!f) {
    // Rough size of half an em per code point: four characters at size 20 give 40 by 24.
    return {0.5 * size * static_cast<double>(utf8Length(text)), 1.2 * size};
  }
  int w = 0;
  int h = TTF_FontHeight(f);
  if (!text.empty()) {
    // SDL_ttf needs a terminating NUL, which a string_view does not promise.
    const std::string copy(text);
    TTF_SizeUTF8(f, copy.c_str(), &w, &h);
  }
  return {w / measureScale_, h / measureScale_};
}

double Fonts::lineHeight(std::string_view font, double size) {
  TTF_Font* f = open(font, pixelSizeFor(size));
  return f ? TTF_FontLineSkip(f) / measureScale_ : 1.2 * size;
}

std::vector<std::string> Fonts::wrap(std::string_view font, double size, std::string_view text,
                                     double width) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The test is <= so that empty text still passes once and yields one empty line.
  while (start <= text.size()) {
    const std::size_t nl = text.find('\n', start);
    const std::string_view paragraph =
        text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    std::string line;
    std::size_t pos = 0;
    bool any = false;
    while (pos < paragraph.size()) {
      // Leading blanks are skipped and runs of them shrink to the single blank put between words.
      while (pos < paragraph.size() && paragraph[pos] == ' ') {
        ++pos;
      }
      if (pos >= paragraph.size()) {
        break;
      }
      const std::size_t end = std::min(paragraph.find(' ', pos), paragraph.size());
      const std::string_view word = paragraph.substr(pos, end - pos);
      pos = end;
      std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
      // The whole candidate line is measured, not the word alone. An empty line takes its word
      // unmeasured, so an overwide word cannot loop or leave an empty line before it. A width of 0
      // or less turns wrapping off.
      if (!line.empty() && width > 0 && measure(font, size, candidate).width > width) {
        lines.push_back(std::move(line));
        line = std::string(word);
      } else {
        line = std::move(candidate);
      }
      any = true;
    }
    // "a\n\nb" gives "a", "" and "b", while the empty rest after a final newline adds nothing:
    // "a\n" gives just "a".
    if (any || nl != std::string_view::npos || lines.empty()) {
      lines.push_back(std::move(line));
    }
    if (nl == std::string_view::npos) {
      break;
    }
    start = nl + 1;
  }
  return lines;
}

std::size_t utf8Length(std::string_view text) {
  // Bytes of the form 10xxxxxx continue a character, so "é" (C3 A9) counts once.
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string utf8Prefix(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // Cuts at the lead byte of the first character left out: "aéb" with count 2 stops at byte 3,
      // keeping "é" whole. A count at or past the length returns all the text.
      if (seen == count) {
        return std::string(text.substr(0, i));
      }
      ++seen;
    }
  }
  return std::string(text);
}

std::string utf8DropLast(std::string_view text) {
  const std::size_t n = utf8Length(text);
  // Without the zero test, n - 1 would wrap to a huge count and utf8Prefix would return the text
  // unchanged.
  return n == 0 ? std::string() : utf8Prefix(text, n - 1);
}

}  // namespace zarnick::platform
