#pragma once
// MD5 digests as lower-case hex (32 digits). Voice files are named after the digest of the
// line they speak, so the same text always finds the same file. Not for anything secret.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

// Empty only when the crypto library refuses MD5 (a FIPS-only system).
std::string md5_hex(const void* data, size_t size);
inline std::string md5_hex(std::string_view text) { return md5_hex(text.data(), text.size()); }
inline std::string md5_hex(const std::vector<uint8_t>& bytes) {
  return md5_hex(bytes.data(), bytes.size());
}

}  // namespace vx
