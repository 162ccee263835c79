#pragma once
// Bytes as lower-case hex, two digits each: how the game writes digests.
#include <cstddef>
#include <string>

namespace vx {

inline std::string lower_hex(const unsigned char* bytes, size_t size) {
  static const char* const DIGITS = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out += DIGITS[bytes[i] >> 4];
    out += DIGITS[bytes[i] & 15];
  }
  return out;
}

}  // namespace vx
