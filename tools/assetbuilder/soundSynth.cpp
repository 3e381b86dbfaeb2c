/*
 * Renders six short effects as float sample buffers and stores buffers as 16-bit WAV files. Each
 * recipe starts from a silent buffer whose length fixes the effect's duration. Struck tones and
 * pitch glides are added onto that buffer, so they may overlap and sum past 1.0. synthesiseEffects
 * passes each result through finish, so the levels inside a recipe matter only relative to each
 * other. writeWav does no levelling of its own and clamps what it is given.
 */
#include "soundSynth.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <stdexcept>

namespace zarnick::assets {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

std::vector<float> silence(double seconds) {
  return std::vector<float>(static_cast<size_t>(seconds * kSampleRate), 0.0F);
}

// A struck tone: partials (frequency ratio, level, decay time) over a fundamental, with a short attack
// so the onset does not click.
struct Partial {
  double ratio;
  double level;
  double decay;
};

// The strike has no length: it rings to the end of the buffer. Keep frequency * ratio below 22050
// Hz, half the sample rate, or the partial folds back to a wrong pitch; the highest here is 3136 *
// 3.9, about 12230 Hz.
void addStrike(std::vector<float>& out, double start, double frequency, double level,
               const std::vector<Partial>& partials, double attack = 0.003) {
  const auto first = static_cast<size_t>(start * kSampleRate);
  for (size_t i = first; i < out.size(); ++i) {
    const double t = static_cast<double>(i - first) / kSampleRate;
    const double onset = std::min(1.0, t / attack);
    double v = 0.0;
    for (const auto& p : partials) {
      // Each partial falls to about 37% of its level after `decay` seconds.
      v += p.level * std::exp(-t / p.decay) * std::sin(kTwoPi * frequency * p.ratio * t);
    }
    out[i] += static_cast<float>(level * onset * v);
  }
}

// A tone whose pitch glides exponentially from f0 to f1 over `glide` seconds: the body of pops and
// bubbles. The phase is integrated so the glide has no steps.
void addGlide(std::vector<float>& out, double start, double length, double f0, double f1, double glide,
              double level, double decay) {
  const auto first = static_cast<size_t>(start * kSampleRate);
  const auto count = static_cast<size_t>(length * kSampleRate);
  double phase = 0.0;
  // The second condition crops a glide that would run past the buffer.
  for (size_t k = 0; k < count && first + k < out.size(); ++k) {
    const double t = static_cast<double>(k) / kSampleRate;
    // Equal times give equal pitch ratios: halfway through the glide from 280 to 920 Hz the pitch
    // is about 508 Hz, not 600. f0 must not be zero.
    const double f = f0 * std::pow(f1 / f0, std::min(1.0, t / glide));
    phase += kTwoPi * f / kSampleRate;
    const double onset = std::min(1.0, t / 0.002);
    const double release = std::min(1.0, (length - t) / 0.004);
    out[first + k] += static_cast<float>(level * onset * release * std::exp(-t / decay) * std::sin(phase));
  }
}

// Deterministic white noise, so every build writes the same files.
class Noise {
 public:
  double next() {
    state_ ^= state_ << 13U;
    state_ ^= state_ >> 7U;
    state_ ^= state_ << 17U;
    // The top 53 bits fill a double exactly, giving a value from -1 up to but not including 1.
    return static_cast<double>(state_ >> 11U) / static_cast<double>(1ULL << 53U) * 2.0 - 1.0;
  }

 private:
  // Must not be zero: the shifts and xors would then return zero for ever.
  uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

void finish(std::vector<float>& s) {
  float peak = 0.0F;
  for (float v : s) {
    peak = std::max(peak, std::abs(v));
  }
  // A silent buffer has no peak to divide by and stays as it is.
  if (peak > 0.0F) {
    for (float& v : s) {
      v *= 0.8F / peak;
    }
  }
  // A short fade at the end so that no effect stops on a non-zero sample.
  const size_t fade = std::min<size_t>(s.size(), kSampleRate / 100);
  // Runs backwards over the last 441 samples: k = 0 multiplies the final sample by 0. An empty
  // buffer skips the loop.
  for (size_t k = 0; k < fade; ++k) {
    s[s.size() - 1 - k] *= static_cast<float>(k) / static_cast<float>(fade);
  }
}

std::vector<float> click() {
  auto s = silence(0.03);
  Noise noise;
  double low = 0.0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    low += 0.35 * (noise.next() - low);  // softened noise: a tap, not a hiss
    s[i] = static_cast<float>(0.5 * low * std::exp(-t / 0.0025) +
                              std::exp(-t / 0.005) * std::sin(kTwoPi * 1800.0 * t));
  }
  return s;
}

std::vector<float> pop() {
  auto s = silence(0.09);
  addGlide(s, 0.0, 0.09, 280.0, 920.0, 0.035, 1.0, 0.03);
  return s;
}

std::vector<float> bubble() {
  auto s = silence(0.2);
  addGlide(s, 0.0, 0.08, 420.0, 1150.0, 0.06, 1.0, 0.05);
  // Starts 5 ms after the first bubble ends and stops at 0.185 s, inside the 0.2 s buffer.
  addGlide(s, 0.085, 0.1, 560.0, 1500.0, 0.07, 0.8, 0.05);
  return s;
}

const std::vector<Partial> kBell = {{1.0, 1.0, 0.5}, {2.76, 0.35, 0.18}, {5.4, 0.12, 0.08}};
const std::vector<Partial> kMetal = {{1.0, 1.0, 0.16}, {2.4, 0.4, 0.08}, {3.9, 0.2, 0.05}};

std::vector<float> ding() {
  auto s = silence(0.9);
  // After 0.9 s the fundamental still has about 17% of its level, so the fade in finish is what
  // brings it to zero.
  addStrike(s, 0.0, 1318.5, 1.0, kBell);
  return s;
}

std::vector<float> coins() {
  auto s = silence(0.6);
  addStrike(s, 0.0, 1975.5, 1.0, kMetal);
  addStrike(s, 0.08, 2637.0, 0.9, kMetal);
  addStrike(s, 0.16, 2349.3, 0.6, kMetal);
  addStrike(s, 0.24, 3136.0, 0.5, kMetal);
  return s;
}

std::vector<float> chime() {
  auto s = silence(1.0);
  addStrike(s, 0.0, 1046.5, 1.0, kBell);
  addStrike(s, 0.11, 1318.5, 0.85, kBell);
  addStrike(s, 0.22, 1568.0, 0.75, kBell);
  return s;
}

// Low byte first, as WAV requires, whatever the byte order of the machine.
void put16(std::ofstream& out, uint16_t v) {
  const char b[2] = {static_cast<char>(v & 0xFFU), static_cast<char>(v >> 8U)};
  out.write(b, 2);
}

void put32(std::ofstream& out, uint32_t v) {
  put16(out, static_cast<uint16_t>(v & 0xFFFFU));
  put16(out, static_cast<uint16_t>(v >> 16U));
}

}  // namespace

std::vector<Effect> synthesiseEffects() {
  std::vector<Effect> effects = {{"click", click()}, {"pop", pop()},     {"bubble", bubble()},
                                 {"ding", ding()},   {"coins", coins()}, {"chime", chime()}};
  for (auto& e : effects) {
    finish(e.samples);
  }
  return effects;
}

void writeWav(const std::filesystem::path& file, const std::vector<float>& samples) {
  std::ofstream out(file, std::ios::binary);
  const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  // The bytes after this field: 4 for "WAVE", 24 for the format chunk and 8 for the data header,
  // then the samples.
  put32(out, 36 + dataBytes);
  out.write("WAVEfmt ", 8);
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 1);  // mono
  put32(out, kSampleRate);
  put32(out, kSampleRate * 2);
  put16(out, 2);
  put16(out, 16);
  out.write("data", 4);
  put32(out, dataBytes);
  for (float v : samples) {
    // Scaling by 32767 keeps 1.0 inside int16_t; a peak of 0.8 is stored as 26214.
    const auto q = static_cast<int16_t>(std::lround(std::clamp(v, -1.0F, 1.0F) * 32767.0F));
    put16(out, static_cast<uint16_t>(q));
  }
  if (!out) {
    throw std::runtime_error("cannot write " + file.string());
  }
}

}  // namespace zarnick::assets
