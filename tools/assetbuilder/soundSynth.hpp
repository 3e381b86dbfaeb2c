// The game's six sound effects, synthesised from a few sine partials and a little noise so that they
// are built from source like the art. Each is mono, 16-bit, 44.1 kHz and peaks at the same level: the
// game sets each effect's loudness when it plays it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zarnick::assets {

inline constexpr int kSampleRate = 44100;

struct Effect {
  std::string name;  // the file is "sound_" + name + ".wav"
  std::vector<float> samples;
};

std::vector<Effect> synthesiseEffects();

// Writes a mono 16-bit PCM WAV; throws std::runtime_error on failure.
void writeWav(const std::filesystem::path& file, const std::vector<float>& samples);

}  // namespace zarnick::assets
