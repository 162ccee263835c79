#pragma once
// Image: RGBA8 pixels in rows from the top. PNG and JPEG decode, PNG encode.
// Decoding never throws and refuses truncated or foreign bytes with a message.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

class PackedFiles;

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
