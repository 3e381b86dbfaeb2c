// Short sound effects through SDL2_mixer: load WAV files, find a free channel, set a channel's
// volume and play a loaded sound on it. When the audio device cannot be opened (a machine without
// sound), the game stays silent: loads give nothing and plays do nothing, after one log line.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/log.hpp"

struct Mix_Chunk;

namespace zarnick::platform {

class Sound {
 public:
  explicit Sound(Mix_Chunk* chunk) : chunk_(chunk) {}
  ~Sound();
  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;
  [[nodiscard]] Mix_Chunk* chunk() const { return chunk_; }

 private:
  Mix_Chunk* chunk_;
};

class Audio {
 public:
  static constexpr int kChannels = 16;

  explicit Audio(const Log& log);
  ~Audio();
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  // Opens the device once; false (logged once) when there is none.
  bool open();
  [[nodiscard]] bool isOpen() const { return open_; }

  // Null when the device is closed or the file cannot be read (logged).
  std::shared_ptr<Sound> load(const std::filesystem::path& file);
  // A channel that is not playing, or -1 when all are busy or the device is closed.
  [[nodiscard]] int findFreeChannel() const;
  // Volume from 0 to 1.
  void setVolume(int channel, double volume);
  [[nodiscard]] double volume(int channel) const;
  // Returns the channel used, or -1.
  int play(const Sound& sound, int channel = -1);

  // Mixing with other apps' audio: a session property on phones; the desktop always mixes.
  void setAmbient(bool ambient) { ambient_ = ambient; }
  [[nodiscard]] bool isAmbient() const { return ambient_; }

 private:
  const Log& log_;
  bool open_ = false;
  bool tried_ = false;
  bool ambient_ = false;
};

}  // namespace zarnick::platform
