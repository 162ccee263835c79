#include "engine/io/image.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include "engine/io/files.h"
#include "tests/engine/io/io_test_helpers.h"

namespace vx {
namespace {

using test::TempDir;

Image gradient(int w, int h) {
  Image img;
  img.resize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = img.at(x, y);
      p[0] = uint8_t(x * 255 / (w > 1 ? w - 1 : 1)), p[1] = uint8_t(y * 255 / (h > 1 ? h - 1 : 1));
      p[2] = 200, p[3] = uint8_t(255 - x);
    }
  return img;
}

// A JPEG made here rather than committed: stb's writer, RGB, quality 90.
std::vector<uint8_t> make_jpeg(int w, int h) {
  Image img = gradient(w, h);
  std::vector<uint8_t> rgb;
  for (size_t i = 0; i < img.pixels.size(); i += 4)
    rgb.insert(rgb.end(), img.pixels.begin() + i, img.pixels.begin() + i + 3);
  std::vector<uint8_t> out;
  auto append = [](void* ctx, void* data, int size) {
    auto* v = static_cast<std::vector<uint8_t>*>(ctx);
    v->insert(v->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  };
  stbi_write_jpg_to_func(append, &out, w, h, 3, rgb.data(), 90);
  return out;
}

TEST(Image, PngRoundTripKeepsPixels) {
  Image img = gradient(7, 5);
  std::vector<uint8_t> png = encode_png(img);
  ASSERT_FALSE(png.empty());
  ImageResult back = decode_image(png);
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_EQ(back.image.width, 7);
  EXPECT_EQ(back.image.height, 5);
  EXPECT_EQ(back.image.pixels, img.pixels);
}

TEST(Image, JpegDecodesToItsSize) {
  std::vector<uint8_t> jpeg = make_jpeg(33, 17);
  ASSERT_GT(jpeg.size(), 100u);
  ImageResult r = decode_image(jpeg);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.image.width, 33);
  EXPECT_EQ(r.image.height, 17);
  ASSERT_EQ(r.image.pixels.size(), 33u * 17 * 4);
  // Lossy, but near the source, and opaque.
  const uint8_t* corner = r.image.at(32, 16);
  EXPECT_NEAR(corner[0], 255, 24);
  EXPECT_NEAR(corner[1], 255, 24);
  EXPECT_EQ(corner[3], 255);
}

TEST(Image, TruncatedAndForeignBytesAreRefused) {
  std::vector<uint8_t> png = encode_png(gradient(16, 16));
  std::vector<uint8_t> jpeg = make_jpeg(16, 16);
  std::vector<std::vector<uint8_t>> bad = {
      {png.begin(), png.begin() + png.size() / 2},
      {png.begin(), png.begin() + 8},
      {jpeg.begin(), jpeg.begin() + jpeg.size() / 3},
      {jpeg.begin(), jpeg.begin() + 3},
      {0xFF, 0xD8, 0xFF, 0x00, 0x01},
  };
  std::vector<uint8_t> noise(300);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 97 + 13);
  bad.push_back(noise);
  for (size_t i = 0; i < bad.size(); ++i) {
    ImageResult r = decode_image(bad[i]);
    EXPECT_FALSE(r.ok) << "case " << i;
    EXPECT_FALSE(r.error.empty()) << "case " << i;
  }
  EXPECT_FALSE(decode_image(nullptr, 0).ok);
}

TEST(Image, PackedFilesAndSavedPng) {
  TempDir tmp;
  tmp.put("intro/comic/01.jpg", [] {
    auto j = make_jpeg(20, 10);
    return std::string(j.begin(), j.end());
  }());
  tmp.put("intro/comic/02.jpg", "not an image");
  PackedFiles packed(tmp.path());
  ImageResult jpg = load_image(packed, "intro/comic/01.jpg");
  ASSERT_TRUE(jpg.ok) << jpg.error;
  EXPECT_EQ(jpg.image.width, 20);
  ImageResult bad = load_image(packed, "intro/comic/02.jpg");
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.error.find("02.jpg"), std::string::npos) << bad.error;
  EXPECT_FALSE(load_image(packed, "intro/comic/99.jpg").ok);
  EXPECT_FALSE(load_image(packed, "/etc/hostname").ok);

  // The screenshot path: the folder made with its parents, then 0 from the save.
  Image img = gradient(9, 4);
  ASSERT_TRUE(make_dirs(tmp.file("captures/dev")).ok);
  ASSERT_EQ(save_png(img, tmp.file("captures/dev/shot.png")), 0);
  auto bytes = read_file_bytes(tmp.file("captures/dev/shot.png"));
  ASSERT_TRUE(bytes.ok);
  ImageResult back = decode_image(bytes.value);
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_EQ(back.image.pixels, img.pixels);
  EXPECT_EQ(save_png(Image{}, tmp.file("captures/dev/empty.png")), 1);
  EXPECT_EQ(save_png(img, tmp.file("nonexistent-folder/x.png")), 2);
  EXPECT_FALSE(path_exists(tmp.file("captures/dev/empty.png")));
}

}  // namespace
}  // namespace vx
