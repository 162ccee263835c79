#pragma once
// SHA-256 digests as lower-case hex (64 digits), for checking a downloaded file against the
// digest its publisher announced. Sha256 takes the bytes in pieces, so a large file is read
// in blocks rather than whole.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vx {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  // False once the crypto library has refused anything; the digest is then empty.
  bool update(const void* data, size_t size);
  // The digest of everything given so far; the object is spent afterwards.
  std::string finish_hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
  bool ok_ = false;
};

std::string sha256_hex(std::string_view bytes);
// The digest of a whole file, read in blocks; empty when it cannot be read.
std::string sha256_file_hex(const std::string& path);
// Whether text is 64 hex digits (either case), the form a published digest takes.
bool is_sha256_hex(std::string_view text);

}  // namespace vx
