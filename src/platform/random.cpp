#include "platform/random.hpp"

#include <cmath>

#include "base/unbiasedRange.hpp"

namespace zarnick::platform {
namespace {

// splitmix64 spreads a seed of any shape over the generator's state.
std::uint64_t splitmix(std::uint64_t& x) {
  x += 0x9e3779b97f4a7c15ULL;
  std::uint64_t z = x;
  z = (z ^ (z >> 30U)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27U)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31U);
}

std::uint64_t rotl(std::uint64_t x, int k) {
  return (x << static_cast<unsigned>(k)) | (x >> static_cast<unsigned>(64 - k));
}

}  // namespace

Random Random::fromClock(const Clock& clock) {
  const auto epochMicros = static_cast<std::uint64_t>(clock.epochSeconds() * 1e6);
  const auto monoMicros = static_cast<std::uint64_t>(clock.nowMs() * 1e3);
  return Random(epochMicros ^ (monoMicros << 20U));
}

void Random::reseed(std::uint64_t seed) {
  std::uint64_t x = seed;
  for (auto& word : s_) {
    word = splitmix(x);
  }
}

// xoshiro256**: fast, small, and its output is fully defined, so seeded draws repeat everywhere.
std::uint64_t Random::next() {
  const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17U;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

double Random::fraction() {
  return static_cast<double>(next() >> 11U) * 0x1.0p-53;
}

int Random::range(int m, int n) {
  // The high half of each draw: xoshiro's upper bits are its strongest.
  return base::unbiasedRange(m, n, [this] { return static_cast<std::uint32_t>(next() >> 32U); });
}

bool Random::chance(double p) {
  if (!(p > 0)) {
    return false;
  }
  return p >= 1 || fraction() < p;
}

}  // namespace zarnick::platform
