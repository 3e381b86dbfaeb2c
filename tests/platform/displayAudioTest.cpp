// Sound effects on the dummy audio driver: load, free channel, volume, play; silence without a file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/audio.hpp"
#include "support/testRuntime.hpp"

namespace zarnick::platform {
namespace {

// A mono 16-bit WAV of `samples` silent samples.
void writeWav(const std::filesystem::path& file, std::uint32_t samples) {
  std::ofstream out(file, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  u32(36 + samples * 2);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(22050);
  u32(44100);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(samples * 2);
  const std::vector<char> zeros(static_cast<std::size_t>(samples) * 2, 0);
  out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
}

TEST(Audio, PlaysLoadedSoundsOnFreeChannelsAtTheirVolume) {
  // CTest's environment list keeps only its first entry for discovered tests, so ask for the dummy
  // driver here too (an explicit setting wins).
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  testkit::TempDir dir;
  CapturedLog log;
  Audio audio(log.log());
  ASSERT_TRUE(audio.open()) << "the tests run on SDL's dummy audio driver";
  writeWav(dir.path() / "tick.wav", 22050);
  auto sound = audio.load(dir.path() / "tick.wav");
  ASSERT_TRUE(sound);
  EXPECT_FALSE(audio.load(dir.path() / "missing.wav"));
  EXPECT_TRUE(log.contains("missing.wav"));

  const int channel = audio.findFreeChannel();
  ASSERT_GE(channel, 0);
  audio.setVolume(channel, 0.5);
  EXPECT_NEAR(audio.volume(channel), 0.5, 0.01);
  audio.setVolume(channel, 3);
  EXPECT_DOUBLE_EQ(audio.volume(channel), 1) << "volumes are clamped to 0..1";
  EXPECT_EQ(audio.play(*sound, channel), channel);
  EXPECT_NE(audio.findFreeChannel(), channel) << "a playing channel is not free";
  EXPECT_EQ(audio.play(*sound, Audio::kChannels), -1);
}

TEST(Audio, StaysSilentWithoutADevice) {
  CapturedLog log;
  Audio audio(log.log());  // never opened
  EXPECT_FALSE(audio.load("whatever.wav"));
  EXPECT_EQ(audio.findFreeChannel(), -1);
  EXPECT_DOUBLE_EQ(audio.volume(0), 0);
}

}  // namespace
}  // namespace zarnick::platform
