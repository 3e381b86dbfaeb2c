/*
 * Compresses a repeated text block by block, so the full uncompressed body is never held in
 * memory.
 */
#include "support/gzip.hpp"

#include <zlib.h>

#include <algorithm>

namespace zarnick::testkit {

std::string gzipOf(const std::string& text, std::size_t bytes) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip wrapper.
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  std::string block;
  // The block holds whole copies of text, so restarting it each round continues the repetition
  // without a seam; text must not be empty.
  while (block.size() < (1U << 16U)) {
    block += text;
  }
  std::string out;
  char buffer[1 << 16];
  std::size_t left = bytes;
  int flush = Z_NO_FLUSH;
  do {
    const std::size_t n = std::min(left, block.size());
    left -= n;
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = reinterpret_cast<Bytef*>(block.data());
    z.avail_in = static_cast<uInt>(n);
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      deflate(&z, flush);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&z);
  return out;
}

}  // namespace zarnick::testkit
