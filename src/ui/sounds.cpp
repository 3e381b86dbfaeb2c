/*
 * Fills loaded_ by the index of each entry in kSoundEffects, so play() finds an effect's volume
 * and its sound with one search by name. An effect without a file keeps an empty slot.
 */
#include "ui/sounds.hpp"

#include <string>

#include "core/settings.hpp"
#include "platform/record.hpp"

namespace zarnick::ui {

void Sounds::initialize() {
  audio_.open();
  for (size_t i = 0; i < kSoundEffects.size(); ++i) {
    const auto file = "sound_" + std::string(kSoundEffects[i].name) + ".wav";
    for (const auto& root : roots_) {
      // With the error code, a failed check counts as "no such file" and the next root is tried
      // instead of throwing.
      std::error_code ec;
      if (std::filesystem::is_regular_file(root / file, ec)) {
        loaded_[i] = audio_.load(root / file);
        break;
      }
    }
  }
  initialized_ = true;
}

int Sounds::play(std::string_view name, double factor) {
  if (!initialized_ || !record::truthy(settings_.get("sounds"))) {
    return -1;
  }
  for (size_t i = 0; i < kSoundEffects.size(); ++i) {
    if (kSoundEffects[i].name != name) {
      continue;
    }
    if (!loaded_[i]) {
      return -1;
    }
    const int channel = audio_.findFreeChannel();
    if (channel < 0) {
      return -1;
    }
    // Volume and factor multiply: "click" at factor 2 is set to 0.02 * 2 = 0.04.
    audio_.setVolume(channel, kSoundEffects[i].volume * factor);
    return audio_.play(*loaded_[i], channel);
  }
  return -1;
}

}  // namespace zarnick::ui
