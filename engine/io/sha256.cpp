/*
 * Hashes bytes through OpenSSL's EVP interface. The one-shot functions drive the same Sha256
 * object: updates in order, then one finish. The flag ok_ holds its state: it drops on the first
 * failure and again on finishing, so an error part way ends as an empty digest.
 */
#include "engine/io/sha256.h"

#include <openssl/evp.h>

#include "engine/io/hex.h"

#include <cstdio>
#include <vector>

namespace vx {

struct Sha256::State {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  ok_ = state_->ctx && EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr) == 1;
}

Sha256::~Sha256() = default;

bool Sha256::update(const void* data, size_t size) {
  if (!ok_) return false;
  // Tested before the pointer, because an empty string_view may hold null and that is no failure.
  if (size == 0) return true;
  if (!data || EVP_DigestUpdate(state_->ctx, data, size) != 1) ok_ = false;
  return ok_;
}

std::string Sha256::finish_hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!ok_ || EVP_DigestFinal_ex(state_->ctx, digest, &len) != 1) {
    ok_ = false;
    return std::string();
  }
  // A second finish now gives an empty string.
  ok_ = false;  // spent
  return lower_hex(digest, len);
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 h;
  h.update(bytes.data(), bytes.size());
  return h.finish_hex();
}

std::string sha256_file_hex(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::string();
  Sha256 h;
  std::vector<unsigned char> block(size_t(1) << 20);
  bool ok = true;
  for (;;) {
    size_t n = std::fread(block.data(), 1, block.size(), f);
    if (n > 0 && !h.update(block.data(), n)) ok = false;
    // A short read is the end or an error; ferror below tells which.
    if (n < block.size()) break;
  }
  if (std::ferror(f)) ok = false;
  std::fclose(f);
  return ok ? h.finish_hex() : std::string();
}

bool is_sha256_hex(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    const bool digit = c >= '0' && c <= '9';
    const bool hex = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!digit && !hex) return false;
  }
  return true;
}

}  // namespace vx
