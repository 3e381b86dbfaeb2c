/*
 * Wraps SDL_mixer behind one open flag, so callers need no checks of their own on a machine
 * without sound. open must succeed before load, play and the channel calls do anything. A loaded
 * Sound owns its chunk and frees it when the last shared pointer goes.
 */
#include "platform/audio.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace zarnick::platform {

Sound::~Sound() {
  if (chunk_) {
    Mix_FreeChunk(chunk_);
  }
}

Audio::Audio(const Log& log) : log_(log) {}

Audio::~Audio() {
  // A failed open has already undone its own steps, so there is something to shut down only after
  // a successful one.
  if (open_) {
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

bool Audio::open() {
  // A failed first attempt is remembered too: later calls return false without trying or logging
  // again.
  if (tried_) {
    return open_;
  }
  tried_ = true;
  // SDL's own SIGINT and SIGTERM handlers would turn the signals into a quit event that a headless
  // run never reads; the game handles them itself (app/gameDisplay.cpp).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log_.write(std::string("AUDIO: no audio device, sounds are off: ") + SDL_GetError());
    return false;
  }
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    log_.write(std::string("AUDIO: no audio device, sounds are off: ") + Mix_GetError());
    // Balances the SDL_InitSubSystem above, since the destructor skips its cleanup while open_ is
    // false.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  Mix_AllocateChannels(kChannels);
  open_ = true;
  return true;
}

std::shared_ptr<Sound> Audio::load(const std::filesystem::path& file) {
  if (!open_) {
    return nullptr;
  }
  Mix_Chunk* chunk = Mix_LoadWAV(file.c_str());
  if (!chunk) {
    log_.write("AUDIO: cannot load " + file.string() + ": " + Mix_GetError());
    return nullptr;
  }
  return std::make_shared<Sound>(chunk);
}

int Audio::findFreeChannel() const {
  if (!open_) {
    return -1;
  }
  for (int channel = 0; channel < kChannels; ++channel) {
    if (Mix_Playing(channel) == 0) {
      return channel;
    }
  }
  return -1;
}

void Audio::setVolume(int channel, double volume) {
  if (open_ && channel >= 0 && channel < kChannels) {
    // The 0 to 1 range maps onto the mixer's integer steps, so 0.5 of the maximum 128 becomes 64.
    Mix_Volume(channel, static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * MIX_MAX_VOLUME)));
  }
}

double Audio::volume(int channel) const {
  if (!open_ || channel < 0 || channel >= kChannels) {
    return 0;
  }
  // A volume of -1 asks for the current setting without changing it.
  return static_cast<double>(Mix_Volume(channel, -1)) / MIX_MAX_VOLUME;
}

int Audio::play(const Sound& sound, int channel) {
  if (!open_ || !sound.chunk()) {
    return -1;
  }
  if (channel >= kChannels) {
    return -1;
  }
  // Channel -1 passes through and lets the mixer choose a free one; the final 0 means no repeats.
  return Mix_PlayChannel(channel, sound.chunk(), 0);
}

}  // namespace zarnick::platform
