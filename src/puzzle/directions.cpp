/*
 * Finds a direction by scanning the shared table for its letter; case matters.
 */
#include "puzzle/directions.hpp"

namespace zarnick::puzzle {

std::optional<Direction> directionFromLetter(char letter) {
  for (const Direction d : allDirections) {
    if (entry(d).letter == letter) {
      return d;
    }
  }
  return std::nullopt;
}

}  // namespace zarnick::puzzle
