/*
 * Plays effects through a real mixer, on SDL's dummy driver unless the environment names another,
 * and judges them by the channel number that play returns: 0 or more means playing, -1 means
 * nothing started. The channel's volume is then read back from the mixer. Sound needs an open
 * device, the "sounds" setting switched on and a call to initialize, and the tests take these away
 * one at a time.
 */
#include "ui/sounds.hpp"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "uiFixture.hpp"

namespace zarnick::ui {
namespace {

namespace fs = std::filesystem;

// Channel volumes are kept in 128 steps by the mixer.
constexpr double kVolumeStep = 1.0 / 128;

class SoundsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);  // ctest sets it too; direct runs need it
    // Skipping in SetUp also keeps the test body from running, so no test plays on a closed
    // device.
    if (!audio.open()) {
      GTEST_SKIP() << "no audio driver on this machine";
    }
    h.settings.set({{"sounds", true}});
  }

  testkit::SettingsHarness h;
  platform::Audio audio{h.rt.log().log()};
  // Declared last because it is built from both audio and h.settings.
  Sounds sounds{audio, h.settings, {fs::path(ZARNICK_BINARY_DIR) / "resources"}};
};

TEST_F(SoundsTest, NothingPlaysBeforeInitialize) {
  EXPECT_EQ(sounds.play("pop"), -1);
}

TEST_F(SoundsTest, EachEffectPlaysAtItsVolumeTimesTheFactor) {
  sounds.initialize();
  struct Case {
    const char* name;
    double factor;
    double volume;
  };
  const std::vector<Case> cases = {
      {"click", 1, 0.02}, {"click", 2, 0.04}, {"pop", 1, 0.3},   {"pop", 1.5, 0.45},
      {"bubble", 1, 0.5}, {"ding", 1, 0.2},   {"coins", 1, 0.8}, {"chime", 1, 0.25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " x" + std::to_string(c.factor));
    const int channel = sounds.play(c.name, c.factor);
    ASSERT_GE(channel, 0);
    // One step of tolerance covers the mixer's whole-number volumes: 0.02 * 128 = 2.56 can be held
    // as 2 or 3, and both lie within 1/128 of 0.02.
    EXPECT_NEAR(audio.volume(channel), c.volume, kVolumeStep);
  }
}

TEST_F(SoundsTest, UnknownNamesPlayNothing) {
  sounds.initialize();
  // Near misses of a real name: wrong case and an added prefix must not match.
  for (const char* name : {"", "Click", "sound_click", "boing"}) {
    EXPECT_EQ(sounds.play(name), -1) << name;
  }
}

TEST_F(SoundsTest, TheSettingIsReadOnEveryPlay) {
  sounds.initialize();
  h.settings.set({{"sounds", false}});
  EXPECT_EQ(sounds.play("pop"), -1);
  h.settings.set({{"sounds", true}});
  EXPECT_GE(sounds.play("pop"), 0);
}

TEST_F(SoundsTest, WithEveryChannelBusyTheEffectIsSkippedAndNoVolumeChanges) {
  sounds.initialize();
  // The chime lasts about a second, far longer than this test needs to fill every channel.
  std::vector<double> before;
  before.reserve(platform::Audio::kChannels);
  for (int i = 0; i < platform::Audio::kChannels; ++i) {
    ASSERT_GE(sounds.play("chime"), 0);
  }
  for (int c = 0; c < platform::Audio::kChannels; ++c) {
    before.push_back(audio.volume(c));
  }
  // Coins play at 0.8 and the chime at 0.25, so a volume written to a busy channel would show in
  // the comparison below.
  EXPECT_EQ(sounds.play("coins"), -1);
  for (int c = 0; c < platform::Audio::kChannels; ++c) {
    EXPECT_EQ(audio.volume(c), before[c]) << "channel " << c;
  }
}

TEST(SoundsMissing, EffectsThatCannotBeFoundStaySilent) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  testkit::SettingsHarness h;
  testkit::TempDir empty;
  platform::Audio audio{h.rt.log().log()};
  if (!audio.open()) {
    GTEST_SKIP() << "no audio driver on this machine";
  }
  h.settings.set({{"sounds", true}});
  Sounds sounds{audio, h.settings, {empty.path()}};
  sounds.initialize();
  // The setting is on and initialize has run, which leaves the missing files as the reason for -1.
  EXPECT_EQ(sounds.play("pop"), -1);
}

}  // namespace
}  // namespace zarnick::ui
