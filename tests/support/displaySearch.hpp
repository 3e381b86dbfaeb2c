// Finding what the display graph shows, for tests: every object of a type under a group (depth first,
// in drawing order, hidden ones too), and whether a shown text contains a phrase.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/display.hpp"

namespace zarnick::testkit {

template <class T>
void collect(const platform::Group& group, std::vector<const T*>& found) {
  for (const auto& child : group.children()) {
    if (const auto* wanted = dynamic_cast<const T*>(child.get())) {
      found.push_back(wanted);
    }
    if (const auto* inner = dynamic_cast<const platform::Group*>(child.get())) {
      collect(*inner, found);
    }
  }
}

inline bool showsText(const platform::Group& group, const std::string& phrase) {
  std::vector<const platform::Text*> texts;
  collect(group, texts);
  return std::any_of(texts.begin(), texts.end(), [&](const platform::Text* shown) {
    return shown->text().find(phrase) != std::string::npos;
  });
}

}  // namespace zarnick::testkit
