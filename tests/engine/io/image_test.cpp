#include "engine/io/image.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(Image, PngRoundTripKeepsPixels) {
  Image img;
  img.resize(7, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      uint8_t* p = img.at(x, y);
      p[0] = uint8_t(x * 36), p[1] = uint8_t(y * 60), p[2] = 200, p[3] = uint8_t(255 - x);
    }
  std::vector<uint8_t> png = encode_png(img);
  ASSERT_FALSE(png.empty());
  ImageResult back = decode_image(png);
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_EQ(back.image.width, 7);
  EXPECT_EQ(back.image.height, 5);
  EXPECT_EQ(back.image.pixels, img.pixels);
}

TEST(Image, TruncatedAndForeignBytesAreRefused) {
  Image img;
  img.resize(16, 16);
  std::vector<uint8_t> png = encode_png(img);
  std::vector<uint8_t> cut(png.begin(), png.begin() + png.size() / 2);
  std::vector<uint8_t> noise(300);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 97 + 13);
  std::vector<uint8_t> fake_jpeg = {0xFF, 0xD8, 0xFF, 0x00, 0x01};
  for (const auto* bytes : {&cut, &noise, &fake_jpeg}) {
    ImageResult r = decode_image(*bytes);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
  }
  EXPECT_FALSE(decode_image(nullptr, 0).ok);
  EXPECT_NE(save_png(Image{}, "/tmp/never.png"), 0);
  EXPECT_NE(save_png(img, "/nonexistent-folder/x.png"), 0);
}

}  // namespace
}  // namespace vx
