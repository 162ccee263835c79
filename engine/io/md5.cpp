#include "engine/io/md5.h"

#include <openssl/evp.h>

namespace vx {

std::string md5_hex(const void* data, size_t size) {
  static const char* const DIGITS = "0123456789abcdef";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  static const unsigned char NOTHING = 0;
  if (!data) {
    if (size > 0) return std::string();
    data = &NOTHING;  // EVP wants a pointer even for zero bytes
  }
  if (EVP_Digest(data, size, digest, &len, EVP_md5(), nullptr) != 1) return std::string();
  std::string out;
  out.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    out += DIGITS[digest[i] >> 4];
    out += DIGITS[digest[i] & 15];
  }
  return out;
}

}  // namespace vx
