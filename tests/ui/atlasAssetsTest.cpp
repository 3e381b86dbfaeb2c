// The built atlases, sounds and font in the build's resources folder: the frame tables, the sheet
// images at every scale and the effect files, as the game reads them.
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/record.hpp"

namespace zarnick {
namespace {

namespace fs = std::filesystem;

// Points into the build tree, so the assets have to be built before these tests can pass.
const fs::path kResources = fs::path(ZARNICK_BINARY_DIR) / "resources";

// A file that cannot be opened gives an empty text, not an error, so a caller has to check
// is_object() before it relies on the fields.
Record readJson(const fs::path& file) {
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Record::parse(text, nullptr, false);
}

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// Decoded to RGBA8888 so pixels can be compared byte by byte.
SurfacePtr loadSheet(const fs::path& file) {
  SurfacePtr raw(IMG_Load(file.c_str()), &SDL_FreeSurface);
  if (!raw) {
    // The deleter is a function pointer, so even an empty SurfacePtr must be given one.
    return {nullptr, &SDL_FreeSurface};
  }
  // RGBA32 means the bytes lie in memory as R, G, B, A on either byte order, which alphaAt()
  // counts on. The loaded surface is freed here by raw; the caller owns the converted one.
  return {SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_RGBA32, 0), &SDL_FreeSurface};
}

// Rows are found through the pitch, which may be wider than 4 bytes per pixel times the width. The
// value follows the host's byte order, so use it only to compare pixels for equality. Coordinates
// are not checked.
uint32_t pixel(const SDL_Surface& s, int x, int y) {
  uint32_t v = 0;
  const auto offset = static_cast<std::ptrdiff_t>(y) * s.pitch + static_cast<std::ptrdiff_t>(x) * 4;
  std::memcpy(&v, static_cast<const uint8_t*>(s.pixels) + offset, 4);
  return v;
}

// Alpha is the fourth byte of a pixel. The caller must keep x and y on the surface.
uint8_t alphaAt(const SDL_Surface& s, int x, int y) {
  return static_cast<uint8_t*>(s.pixels)[y * s.pitch + x * 4 + 3];
}

// Sizes are those of the base sheet. The order of the entries counts too, because entry i is
// compared with frame i of the built table.
struct ExpectedFrame {
  int index;
  const char* name;
  int width;
  int height;
};

// The main atlas: every frame the game's screens and board ask for, by number.
const std::vector<ExpectedFrame> kMainFrames = {
    {1, "badge", 32, 32},
    {2, "button", 64, 48},
    {3, "button_left", 64, 48},
    {4, "button_long", 128, 48},
    {5, "button_medium", 64, 48},
    {6, "button_right", 64, 48},
    {7, "button_row", 288, 64},
    {8, "button_small", 32, 32},
    {9, "button_small_left", 32, 32},
    {10, "button_small_right", 32, 32},
    {11, "coin", 32, 32},
    {12, "energy", 32, 32},
    {13, "facebook_login", 208, 48},
    {14, "facebook_login_over", 208, 48},
    {15, "fbIcon", 32, 32},
    {16, "glyph_hint", 32, 32},
    {17, "glyph_plus", 32, 32},
    {18, "glyph_reset", 32, 32},
    {19, "glyph_time_extend", 32, 32},
    {20, "glyph_zap", 32, 32},
    {21, "glyph_zap_large", 128, 128},
    {22, "lock", 16, 16},
    {23, "navArrow_left", 48, 48},
    {24, "navArrow_right", 48, 48},
    {25, "navCircle", 16, 16},
    {26, "progress_border", 96, 4},
    {27, "progress_fill", 96, 4},
    {28, "square", 128, 128},
    {29, "square_butt", 64, 16},
    {30, "square_corner", 72, 72},
    {31, "square_edge", 64, 16},
    {32, "square_filler", 48, 16},
    {33, "symbol_border", 32, 32},
    {34, "symbol_check", 32, 32},
    {35, "symbol_hand", 32, 32},
    {36, "symbol_star", 32, 32},
    {37, "symbol_star_blank", 32, 32},
    {38, "symbol_star_blank_large", 128, 128},
    {39, "symbol_star_large", 128, 128},
    {40, "symbol_x", 32, 32},
    {41, "twIcon", 32, 32},
    {42, "unlock", 16, 16},
};

struct Rect {
  int x, y, w, h;
};

// The table holds base-sheet units for all scales, so a frame at x = 34 and 32 wide lies at 136
// and is 128 wide on the 4x sheet. The values become whole numbers before they are multiplied.
Rect frameRect(const Record& f, int scale) {
  return {static_cast<int>(f["x"].get<double>()) * scale, static_cast<int>(f["y"].get<double>()) * scale,
          static_cast<int>(f["width"].get<double>()) * scale,
          static_cast<int>(f["height"].get<double>()) * scale};
}

// The parameter is the base name that the JSON table and its PNG sheets share.
class AtlasAssets : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    table_ = readJson(kResources / (std::string(GetParam()) + ".json"));
    // A fatal failure in SetUp keeps the test body from running, so the bodies can index the table
    // without checking it again.
    ASSERT_TRUE(table_.is_object()) << "build the zarnick_assets target first";
  }
  Record table_;
};

TEST(MainAtlas, FrameTableListsEveryFrameByNumberNameAndSize) {
  const Record table = readJson(kResources / "atlas.json");
  ASSERT_TRUE(table.is_object());
  EXPECT_EQ(table["name"], "atlas");
  const auto& frames = table["frames"];
  // Must stop the test on a mismatch, since the loop uses one index for both lists.
  ASSERT_EQ(frames.size(), kMainFrames.size());
  for (size_t i = 0; i < kMainFrames.size(); ++i) {
    const auto& want = kMainFrames[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(frames[i]["index"], want.index);
    EXPECT_EQ(frames[i]["name"], want.name);
    EXPECT_EQ(frames[i]["width"], want.width);
    EXPECT_EQ(frames[i]["height"], want.height);
  }
  // The base sheet's content size is part of what the screens lay out against.
  EXPECT_EQ(table["sheets"]["1"]["width"], 512);
  EXPECT_EQ(table["sheets"]["1"]["height"], 512);
}

TEST_P(AtlasAssets, SheetsAreTheBaseLayoutScaledTwiceAndFourTimes) {
  const int baseW = table_["sheets"]["1"]["width"].get<int>();
  const int baseH = table_["sheets"]["1"]["height"].get<int>();
  // The sheets are keyed by the scale as text: "1", "2" and "4".
  for (int scale : {1, 2, 4}) {
    SCOPED_TRACE(scale);
    const auto& sheet = table_["sheets"][std::to_string(scale)];
    const std::string file = sheet["file"].get<std::string>();
    EXPECT_EQ(file, std::string(GetParam()) + (scale == 1 ? "" : "@" + std::to_string(scale) + "x") + ".png");
    EXPECT_EQ(sheet["width"], baseW * scale);
    EXPECT_EQ(sheet["height"], baseH * scale);
    auto image = loadSheet(kResources / file);
    ASSERT_TRUE(image) << IMG_GetError();
    EXPECT_EQ(image->w, baseW * scale);
    EXPECT_EQ(image->h, baseH * scale);

    // Every frame lies on the sheet, shows something at this scale, and no two frames share a pixel.
    const auto& frames = table_["frames"];
    for (size_t i = 0; i < frames.size(); ++i) {
      const Rect r = frameRect(frames[i], scale);
      SCOPED_TRACE(frames[i]["name"].get<std::string>());
      // Has to come before the scan and has to be fatal, because alphaAt() would read outside the
      // pixels for a frame that leaves the sheet.
      ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= image->w && r.y + r.h <= image->h);
      // One pixel that is not fully transparent is enough, and the scan ends at the first one
      // found.
      bool visible = false;
      for (int y = r.y; y < r.y + r.h && !visible; ++y) {
        for (int x = r.x; x < r.x + r.w && !visible; ++x) {
          visible = alphaAt(*image, x, y) > 0;
        }
      }
      EXPECT_TRUE(visible);
      // Starting at i + 1 compares each pair once and never a frame with itself.
      for (size_t j = i + 1; j < frames.size(); ++j) {
        const Rect o = frameRect(frames[j], scale);
        // Right and bottom edges are exclusive, so touching frames pass: one at x = 0 that is 32
        // wide and one at x = 32 share no pixel.
        const bool apart = r.x + r.w <= o.x || o.x + o.w <= r.x || r.y + r.h <= o.y || o.y + o.h <= r.y;
        EXPECT_TRUE(apart) << "overlaps " << frames[j]["name"];
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothAtlases, AtlasAssets, ::testing::Values("atlas", "atlasFlags"));

// A sheet blown up from the base one repeats every pixel in s x s blocks; art rendered afresh at
// each scale has edges that fall inside those blocks.
TEST(MainAtlas, LargerSheetsAreRenderedNotBlownUp) {
  const Record table = readJson(kResources / "atlas.json");
  for (int scale : {2, 4}) {
    SCOPED_TRACE(scale);
    auto image = loadSheet(kResources / table["sheets"][std::to_string(scale)]["file"].get<std::string>());
    ASSERT_TRUE(image);
    int mixedBlocks = 0;
    // Blocks start at multiples of the scale, where repeated pixels would line up. The bound
    // leaves out a partial block at the edge, so pixel() stays on the image.
    for (int by = 0; by + scale <= image->h; by += scale) {
      for (int bx = 0; bx + scale <= image->w; bx += scale) {
        const uint32_t first = pixel(*image, bx, by);
        bool uniform = true;
        for (int y = by; y < by + scale && uniform; ++y) {
          for (int x = bx; x < bx + scale && uniform; ++x) {
            uniform = pixel(*image, x, y) == first;
          }
        }
        mixedBlocks += uniform ? 0 : 1;
      }
    }
    // Pure pixel repetition would score 0. A 512 x 512 base sheet gives 262144 blocks at either
    // scale, so 1000 asks for well under one percent of them.
    EXPECT_GT(mixedBlocks, 1000);
  }
}

TEST(FlagsAtlas, OneFramePerUpperCaseCountryCode) {
  const Record table = readJson(kResources / "atlasFlags.json");
  ASSERT_TRUE(table.is_object());
  std::vector<std::string> names;
  for (const auto& f : table["frames"]) {
    names.push_back(f["name"].get<std::string>());
    const auto& name = names.back();
    EXPECT_TRUE(name.size() == 2 &&
                std::all_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        << name;
  }
  for (const char* code : {"US", "GB", "DE", "JP", "BR"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), code), names.end()) << code;
  }
  // Sorting puts equal codes side by side, which adjacent_find needs to see a repeat.
  auto sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a code is listed twice";
}

// The effect files: plain 16-bit PCM WAV, short, audible and without a click at the end.
struct Wav {
  // The zeros stay if the file has no "fmt " chunk, and then fail the checks on format, channels
  // and bits.
  uint16_t format = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  std::vector<int16_t> samples;
};

// Walks the RIFF chunks instead of assuming fixed offsets, so extra chunks between the format and
// the samples are stepped over. Numbers are copied as stored, in little-endian order, which suits
// a little-endian host.
std::optional<Wav> readWav(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 44 bytes is the smallest usual file: 12 of RIFF header, 24 of format chunk and 8 of data
  // header.
  if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return std::nullopt;
  }
  Wav wav;
  size_t pos = 12;
  while (pos + 8 <= bytes.size()) {
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + pos + 4, 4);
    const char* body = bytes.data() + pos + 8;
    // A chunk that claims more bytes than the file has would send the copies below past the
    // buffer.
    if (pos + 8 + size > bytes.size()) {
      return std::nullopt;
    }
    if (std::memcmp(bytes.data() + pos, "fmt ", 4) == 0) {
      std::memcpy(&wav.format, body, 2);
      std::memcpy(&wav.channels, body + 2, 2);
      std::memcpy(&wav.rate, body + 4, 4);
      // Bytes 8 to 13, the byte rate and the block alignment, are passed over.
      std::memcpy(&wav.bits, body + 14, 2);
    } else if (std::memcmp(bytes.data() + pos, "data", 4) == 0) {
      // Two bytes make a sample; an odd last byte is dropped.
      wav.samples.resize(size / 2);
      std::memcpy(wav.samples.data(), body, wav.samples.size() * 2);
    }
    // Chunks are padded to an even length and the size leaves the padding out: a size of 5 moves
    // on by 8 + 5 + 1 = 14.
    pos += 8 + size + (size & 1U);
  }
  return wav;
}

TEST(SoundAssets, EachEffectIsAShortAudibleWav) {
  for (const char* name : {"click", "pop", "bubble", "ding", "coins", "chime"}) {
    SCOPED_TRACE(name);
    const auto wav = readWav(kResources / ("sound_" + std::string(name) + ".wav"));
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->format, 1);
    EXPECT_EQ(wav->channels, 1);
    EXPECT_EQ(wav->bits, 16);
    // Fatal because the rate is the divisor on the next line. With one channel, samples divided by
    // rate is the length in seconds.
    ASSERT_EQ(wav->rate, 44100U);
    const double seconds = static_cast<double>(wav->samples.size()) / wav->rate;
    EXPECT_GT(seconds, 0.01);
    EXPECT_LT(seconds, 1.5);
    int peak = 0;
    for (int16_t s : wav->samples) {
      // Widened first, so that -32768 counts as 32768 and full scale of either sign fails the
      // clipping check.
      peak = std::max(peak, std::abs(static_cast<int>(s)));
    }
    EXPECT_GT(peak, 8000);                                           // audible
    EXPECT_LT(peak, 32767);                                          // never clipped
    EXPECT_LT(std::abs(static_cast<int>(wav->samples.back())), 64);  // ends at rest
  }
}

TEST(FontAssets, QuicksandIsShippedBesideTheAtlases) {
  for (const char* file : {"Quicksand-Regular.ttf", "Quicksand-Bold.ttf"}) {
    std::error_code ec;
    EXPECT_GT(fs::file_size(kResources / file, ec), 10000U) << file;
  }
}

}  // namespace
}  // namespace zarnick
