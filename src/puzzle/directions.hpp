// The four grid directions that every piece of puzzle code shares: the unit step of each, its reverse,
// the sprite rotation that turns a right-facing piece towards it, and its clockwise successor.
// The order of the enumeration (r, d, l, u) is also the fixed order in which ties between edges of one
// point are broken; changing it changes which edge a repair removes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace zarnick::puzzle {

enum class Direction : std::uint8_t { right, down, left, up };

struct DirectionEntry {
  char letter;
  int x;
  int y;
  Direction opposite;
  int rotation;  // degrees, clockwise on the screen
  Direction next;
};

inline constexpr std::array<DirectionEntry, 4> directions = {{
    {'r', 1, 0, Direction::left, 0, Direction::down},
    {'d', 0, 1, Direction::up, 90, Direction::left},
    {'l', -1, 0, Direction::right, 180, Direction::up},
    {'u', 0, -1, Direction::down, 270, Direction::right},
}};

// Every direction in the tie-breaking order.
inline constexpr std::array<Direction, 4> allDirections = {Direction::right, Direction::down, Direction::left,
                                                           Direction::up};

[[nodiscard]] constexpr int index(Direction d) {
  return static_cast<int>(d);
}
[[nodiscard]] constexpr std::uint8_t bit(Direction d) {
  return static_cast<std::uint8_t>(1U << index(d));
}
[[nodiscard]] constexpr const DirectionEntry& entry(Direction d) {
  return directions[index(d)];
}
[[nodiscard]] constexpr char letter(Direction d) {
  return entry(d).letter;
}
[[nodiscard]] constexpr Direction opposite(Direction d) {
  return entry(d).opposite;
}
[[nodiscard]] constexpr bool isVertical(Direction d) {
  return d == Direction::down || d == Direction::up;
}

// The direction of a letter "r", "d", "l" or "u"; none for any other character.
[[nodiscard]] std::optional<Direction> directionFromLetter(char letter);

}  // namespace zarnick::puzzle
