// Builds a message from texts and whole numbers by appending, so that message code does not depend on
// operator+ chains (g++ 12 reports false -Wrestrict errors on those at -O3).
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

namespace zarnick::puzzle {

template <typename... Parts>
std::string joinText(const Parts&... parts) {
  std::string out;
  const auto add = [&out](const auto& part) {
    if constexpr (std::is_arithmetic_v<std::decay_t<decltype(part)>>) {
      out.append(std::to_string(part));
    } else {
      out.append(std::string_view(part));
    }
  };
  (add(parts), ...);
  return out;
}

}  // namespace zarnick::puzzle
