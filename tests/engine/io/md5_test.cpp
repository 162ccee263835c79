/*
 * Compares md5_hex with known digests for text, for empty input and for a vector holding each of
 * the 256 byte values once. A null pointer with a length above zero must give an empty string
 * instead of a digest.
 */
#include "engine/io/md5.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(Md5, KnownDigests) {
  struct Row {
    std::string text;
    const char* hex;
  };
  const Row rows[] = {
      {"hello", "5d41402abc4b2a76b9719d911017c592"},
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
      {"Держать строй!", "bc0262d74cea63514235c3e353fdfaf4"},  // the UTF-8 bytes
  };
  for (const Row& r : rows) EXPECT_EQ(md5_hex(r.text), r.hex) << r.text;

  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = uint8_t(i);
  EXPECT_EQ(md5_hex(all), "e2c865db4162bed963bfaa9ef6ac18f0");
  EXPECT_EQ(md5_hex(std::vector<uint8_t>{}), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5_hex(nullptr, 4), "");
}

}  // namespace
}  // namespace vx
