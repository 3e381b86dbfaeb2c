// The game's six sound effects, loaded once and played from memory on free audio channels, each at
// its own fixed loudness, only while the player's setting "sounds" is on.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/audio.hpp"

namespace zarnick::core {
class Settings;
}

namespace zarnick::ui {

struct SoundEffect {
  std::string_view name;  // the file is "sound_" + name + ".wav"
  double volume;          // 0 to 1, before a caller's factor
};

inline constexpr std::array<SoundEffect, 6> kSoundEffects = {{
    {"click", 0.02},  // every button press; the time-trial clock ticks with it at factor 2
    {"pop", 0.3},
    {"bubble", 0.5},
    {"ding", 0.2},
    {"coins", 0.8},
    {"chime", 0.25},
}};

class Sounds {
 public:
  Sounds(platform::Audio& audio, const core::Settings& settings,
         std::vector<std::filesystem::path> resourceRoots)
      : audio_(audio), settings_(settings), roots_(std::move(resourceRoots)) {}

  // Opens the audio device if need be and loads the six effects from the first resource root that
  // has each file. An effect that cannot be loaded stays silent.
  void initialize();
  [[nodiscard]] bool isInitialized() const { return initialized_; }

  // Plays an effect once on a free channel at its volume times `factor`, when the setting "sounds"
  // is on (read on every call), the effects are loaded and the name is one of the six. When no
  // channel is free the effect is skipped and no channel's volume changes. Gives the channel used,
  // or -1 when nothing was played.
  int play(std::string_view name, double factor = 1);

 private:
  platform::Audio& audio_;
  const core::Settings& settings_;
  std::vector<std::filesystem::path> roots_;
  std::array<std::shared_ptr<platform::Sound>, kSoundEffects.size()> loaded_{};
  bool initialized_ = false;
};

}  // namespace zarnick::ui
