#pragma once
// Image: RGBA8 pixels in rows from the top. PNG (libpng) and JPEG (libjpeg-turbo) decode, PNG
// encode.
//
// Decoding never throws. The size is read from the file's header first and an image over the
// caps below is refused before any pixel memory is taken, so a few crafted bytes cannot ask for
// gigabytes. Pixels are decoded straight into the Image (one copy at the peak). Truncated or
// corrupt data is refused with a message, never decoded half-way: a JPEG warning (premature
// end, corrupt entropy data) counts as an error too.
// What it does not do: colour management beyond libpng's sRGB output, 16-bit or HDR pixels,
// animated PNG frames past the first.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

class PackedFiles;

// Far above any texture or comic panel of ours.
constexpr int MAX_IMAGE_SIDE = 16384;                     // pixels, each of width and height
constexpr size_t MAX_IMAGE_PIXELS = size_t(64) << 20;     // width * height (256 MB of RGBA)

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4 bytes, RGBA

  bool is_empty() const { return width <= 0 || height <= 0; }
  void resize(int w, int h);  // zeroed
  uint8_t* at(int x, int y) { return pixels.data() + (size_t(y) * width + x) * 4; }
  const uint8_t* at(int x, int y) const { return pixels.data() + (size_t(y) * width + x) * 4; }
};

struct ImageResult {
  Image image;
  bool ok = false;
  std::string error;
};

// Empty when width x height is within the caps, else why not ("8209 x 32777 pixels is over the
// cap of ...").
std::string check_image_size(uint64_t width, uint64_t height);

// PNG or JPEG (told apart by their bytes).
ImageResult decode_image(const uint8_t* data, size_t size);
inline ImageResult decode_image(const std::vector<uint8_t>& bytes) {
  return decode_image(bytes.data(), bytes.size());
}

// A PNG or JPEG from the packed data ("intro/comic/01.jpg"); errors name the file.
ImageResult load_image(const PackedFiles& files, std::string_view path);

// Writes a PNG; 0 on success, a non-zero code on failure (1: empty image, 2: could not
// write). The write is atomic (files.h), so a failure never leaves half an image over an old
// one. The folder must exist; make it with make_dirs first.
int save_png(const Image& image, const std::string& path);
// PNG bytes in memory; empty on failure.
std::vector<uint8_t> encode_png(const Image& image);

}  // namespace vx
