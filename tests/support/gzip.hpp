// Compressed bodies for the test server (a gzip bomb is a few kilobytes of compressed zeros).
#pragma once

#include <cstddef>
#include <string>

namespace zarnick::testkit {

// The text repeated to `bytes` bytes, gzip-compressed.
[[nodiscard]] std::string gzipOf(const std::string& text, std::size_t bytes);

}  // namespace zarnick::testkit
