#include "engine/io/md5.h"

#include "engine/io/hex.h"

#include <openssl/evp.h>

namespace vx {

std::string md5_hex(const void* data, size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  static const unsigned char NOTHING = 0;
  if (!data) {
    if (size > 0) return std::string();
    data = &NOTHING;  // EVP wants a pointer even for zero bytes
  }
  if (EVP_Digest(data, size, digest, &len, EVP_md5(), nullptr) != 1) return std::string();
  return lower_hex(digest, len);
}

}  // namespace vx
