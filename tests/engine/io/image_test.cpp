/*
 * Checks that PNG and JPEG bytes decode to four-byte pixels, that broken or oversized input is
 * refused with a reason, and that images load from and save to disk. Typical inputs are built in
 * memory: gradient makes the pixels, encode_png or make_jpeg turns them into bytes, and
 * decode_image reads those back. PNG results are compared exactly, JPEG results within a tolerance
 * because the format is lossy. Only the crafted cases read stored fixtures, so they depend on the
 * environment or the working directory.
 */
#include "engine/io/image.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdlib>
#include <cstring>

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
      // Red runs from 0 to 255 across the width and green down the height; for w = 7, x = 1 gives
      // 255 / 6 = 42. The guard for a side of 1 avoids dividing by zero.
      p[0] = uint8_t(x * 255 / (w > 1 ? w - 1 : 1)), p[1] = uint8_t(y * 255 / (h > 1 ? h - 1 : 1));
      // Alpha differs from column to column, so a PNG round trip that dropped or forced it would
      // show. It wraps past x = 255.
      p[2] = 200, p[3] = uint8_t(255 - x);
    }
  return img;
}

// A JPEG made here rather than committed: libjpeg's writer, quality 90. `cmyk` writes four
// inks per pixel from the RGBA bytes as they are.
std::vector<uint8_t> make_jpeg(const Image& img, bool cmyk = false) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // The standard handler exits the process on a fatal error, so this helper has no failure path to
  // check.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // Starting from null makes libjpeg allocate the buffer and grow it; the caller then owns it,
  // hence the free below.
  unsigned char* mem = nullptr;
  unsigned long mem_size = 0;
  jpeg_mem_dest(&c, &mem, &mem_size);
  c.image_width = JDIMENSION(img.width);
  c.image_height = JDIMENSION(img.height);
  c.input_components = cmyk ? 4 : 3;
  c.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  // The defaults depend on in_color_space, so that is set first. They also set a quality, so ours
  // has to follow.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(img.width) * 4);
  while (c.next_scanline < c.image_height) {
    const uint8_t* src = img.at(0, int(c.next_scanline));
    // Packs the four-byte source pixels to the component count: for RGB, pixel 2 moves from offset
    // 8 to offset 6 and its alpha is dropped.
    for (int x = 0; x < img.width; ++x)
      std::memcpy(&row[size_t(x) * c.input_components], src + x * 4, size_t(c.input_components));
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // The pointer and size are final only after jpeg_finish_compress, as the buffer may have been
  // reallocated on the way.
  std::vector<uint8_t> out(mem, mem + mem_size);
  std::free(mem);
  return out;
}
std::vector<uint8_t> make_jpeg(int w, int h) { return make_jpeg(gradient(w, h)); }

std::vector<uint8_t> fixture(const std::string& name) {
  const char* root = std::getenv("VOXMERION_DATA");
  auto bytes = read_file_bytes(std::string(root ? root : ".") + "/tests/fixtures/decoders/images/" + name);
  // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
  EXPECT_TRUE(bytes.ok) << bytes.error;
  return bytes.value;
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
  // 33 x 17 isn't a multiple of the 8-pixel JPEG block, so this also shows that the block padding
  // is cropped away.
  ASSERT_EQ(r.image.pixels.size(), 33u * 17 * 4);
  // Lossy, but near the source, and opaque.
  const uint8_t* corner = r.image.at(32, 16);
  EXPECT_NEAR(corner[0], 255, 24);
  EXPECT_NEAR(corner[1], 255, 24);
  // The source alpha here was 255 - 32 = 223. JPEG stores none, so the decoder has to supply 255.
  EXPECT_EQ(corner[3], 255);
}

TEST(Image, TruncatedAndForeignBytesAreRefused) {
  std::vector<uint8_t> png = encode_png(gradient(16, 16));
  std::vector<uint8_t> jpeg = make_jpeg(16, 16);
  // The cuts fall at different depths: the PNG ones leave half the file or just its 8-byte
  // signature, the JPEG ones a third or just the first three bytes. The last entry has a JPEG
  // start with nonsense after it.
  std::vector<std::vector<uint8_t>> bad = {
      {png.begin(), png.begin() + png.size() / 2},
      {png.begin(), png.begin() + 8},
      {jpeg.begin(), jpeg.begin() + jpeg.size() / 3},
      {jpeg.begin(), jpeg.begin() + 3},
      {0xFF, 0xD8, 0xFF, 0x00, 0x01},
  };
  std::vector<uint8_t> noise(300);
  // A fixed formula keeps the noise the same on each run. It begins 13, 110, 207, which matches
  // neither signature.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 97 + 13);
  bad.push_back(noise);
  for (size_t i = 0; i < bad.size(); ++i) {
    ImageResult r = decode_image(bad[i]);
    EXPECT_FALSE(r.ok) << "case " << i;
    EXPECT_FALSE(r.error.empty()) << "case " << i;
  }
  EXPECT_FALSE(decode_image(nullptr, 0).ok);
}

TEST(Image, CmykJpegBecomesRgb) {
  Image inks;
  inks.resize(16, 8);
  // The inks are stored inverted, 255 meaning no ink, so a colour is ink * black / 255. With black
  // at 255, 200 * 255 / 255 stays 200, and the first three bytes should come back as RGB.
  for (size_t i = 0; i < inks.pixels.size(); i += 4)
    inks.pixels[i] = 200, inks.pixels[i + 1] = 100, inks.pixels[i + 2] = 50, inks.pixels[i + 3] = 255;
  ImageResult r = decode_image(make_jpeg(inks, true));
  ASSERT_TRUE(r.ok) << r.error;
  const uint8_t* p = r.image.at(5, 5);
  EXPECT_NEAR(p[0], 200, 6);
  EXPECT_NEAR(p[1], 100, 6);
  EXPECT_NEAR(p[2], 50, 6);
  EXPECT_EQ(p[3], 255);
}

// Crafted files that once reached memory faults or asked for gigabytes: each is refused with
// its reason before any pixel memory is taken.
TEST(Image, CraftedFilesAreRefusedWithTheirReason) {
  struct Case {
    const char* file;
    const char* reason;
  };
  const Case cases[] = {
      {"jpeg_huffman_counts_overflow.jpg", "could not decode JPEG"},
      {"jpeg_tables_missing.jpg", "could not decode JPEG"},
      {"jpeg_8209x32777.jpg", "JPEG refused: 8209 x 32777 pixels is over the cap"},
      {"png_16384x32768.png", "PNG refused: 16384 x 32768 pixels is over the cap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ImageResult r = decode_image(fixture(c.file));
    EXPECT_FALSE(r.ok);
    // Matching the reason, not just the failure, shows that the file was stopped by the intended
    // check.
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
    EXPECT_TRUE(r.image.pixels.empty());
  }
}

TEST(Image, SizeCapsAtTheEdges) {
  EXPECT_EQ(check_image_size(MAX_IMAGE_SIDE, 1), "");
  EXPECT_EQ(check_image_size(8192, 8192), "") << "exactly the pixel cap";
  // 8192 x 8192 is 67108864 pixels. One more row breaks the pixel cap while both sides stay within
  // the side cap.
  EXPECT_NE(check_image_size(8192, 8193), "");
  EXPECT_NE(check_image_size(MAX_IMAGE_SIDE + 1, 1), "");
  // The shift is done in 64 bits, since 1 << 40 would overflow an int.
  EXPECT_NE(check_image_size(1, uint64_t(1) << 40), "");
  EXPECT_NE(check_image_size(0, 5), "");
  // A real file at the side cap decodes; one past it is refused from its header.
  Image wide;
  wide.resize(MAX_IMAGE_SIDE, 1);
  ImageResult ok = decode_image(encode_png(wide));
  ASSERT_TRUE(ok.ok) << ok.error;
  EXPECT_EQ(ok.image.width, MAX_IMAGE_SIDE);
  wide.resize(MAX_IMAGE_SIDE + 1, 1);
  EXPECT_FALSE(decode_image(encode_png(wide)).ok);
  EXPECT_FALSE(decode_image(make_jpeg(wide)).ok);
}

TEST(Image, PackedFilesAndSavedPng) {
  TempDir tmp;
  // The lambda keeps one vector alive, so that begin and end belong to the same buffer.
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
  // save_png doesn't create folders, as the return of 2 further down shows, so this has to come
  // first.
  ASSERT_TRUE(make_dirs(tmp.file("captures/dev")).ok);
  ASSERT_EQ(save_png(img, tmp.file("captures/dev/shot.png")), 0);
  auto bytes = read_file_bytes(tmp.file("captures/dev/shot.png"));
  ASSERT_TRUE(bytes.ok);
  ImageResult back = decode_image(bytes.value);
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_EQ(back.image.pixels, img.pixels);
  // An empty image returns 1 and leaves no file behind; a missing folder returns 2.
  EXPECT_EQ(save_png(Image{}, tmp.file("captures/dev/empty.png")), 1);
  EXPECT_EQ(save_png(img, tmp.file("nonexistent-folder/x.png")), 2);
  EXPECT_FALSE(path_exists(tmp.file("captures/dev/empty.png")));
}

}  // namespace
}  // namespace vx
