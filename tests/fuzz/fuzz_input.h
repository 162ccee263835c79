#pragma once
// Reads a fuzz input as a stream of choices, for targets that drive a sequence of calls rather
// than hand the bytes to one decoder. Past the end every read gives zero or empty, so each input
// is a whole run. (The same idea as libFuzzer's own data provider, which the replay builds
// compiled with g++ do not have.)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vx::fuzz {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool empty() const { return pos_ >= size_; }
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // A choice from 0 to n - 1 (n > 0).
  size_t pick(size_t n) { return byte() % n; }
  // A length (one byte, two for a `max` over 255), then that many bytes (fewer at the end).
  std::string bytes(size_t max) {
    size_t len = byte();
    if (max > 255) len |= size_t(byte()) << 8;
    const size_t n = std::min(len % (max + 1), size_ - std::min(pos_, size_));
    std::string out(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return out;
  }
  // Whatever is left.
  std::string rest() {
    std::string out(reinterpret_cast<const char*>(data_ + std::min(pos_, size_)),
                    size_ - std::min(pos_, size_));
    pos_ = size_;
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace vx::fuzz
