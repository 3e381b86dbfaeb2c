// Where shipped data lives: the resources built next to the executable (atlases, sounds, generated
// data), then the resources folder of the source tree.
#pragma once

#include <filesystem>
#include <vector>

namespace zarnick::platform {

[[nodiscard]] std::vector<std::filesystem::path> defaultResourceRoots();
[[nodiscard]] std::filesystem::path executableFolder();

}  // namespace zarnick::platform
