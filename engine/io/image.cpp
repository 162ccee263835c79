#include "engine/io/image.h"

#include "engine/io/files.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <climits>
#include <cstring>

namespace vx {

void Image::resize(int w, int h) {
  width = w > 0 ? w : 0;
  height = h > 0 ? h : 0;
  pixels.assign(size_t(width) * height * 4, 0);
}

ImageResult decode_image(const uint8_t* data, size_t size) {
  ImageResult r;
  if (!data || size == 0) {
    r.error = "no image bytes";
    return r;
  }
  if (size > size_t(INT_MAX)) {
    r.error = "image too large";
    return r;
  }
  bool png = size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0;
  bool jpeg = size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
  if (!png && !jpeg) {
    r.error = "not a PNG or JPEG image";
    return r;
  }
  int w = 0, h = 0, channels = 0;
  stbi_uc* px = stbi_load_from_memory(data, int(size), &w, &h, &channels, 4);
  if (!px) {
    const char* why = stbi_failure_reason();
    r.error = std::string("could not decode image: ") + (why ? why : "unknown reason");
    return r;
  }
  r.image.width = w;
  r.image.height = h;
  r.image.pixels.assign(px, px + size_t(w) * h * 4);
  stbi_image_free(px);
  r.ok = true;
  return r;
}

namespace {
void append_bytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  auto* bytes = static_cast<uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}
}  // namespace

std::vector<uint8_t> encode_png(const Image& image) {
  std::vector<uint8_t> out;
  if (image.is_empty() || image.pixels.size() < size_t(image.width) * image.height * 4) return out;
  if (!stbi_write_png_to_func(append_bytes, &out, image.width, image.height, 4,
                              image.pixels.data(), image.width * 4))
    out.clear();
  return out;
}

int save_png(const Image& image, const std::string& path) {
  if (image.is_empty() || image.pixels.size() < size_t(image.width) * image.height * 4) return 1;
  std::vector<uint8_t> png = encode_png(image);
  if (png.empty()) return 2;
  return write_file_atomic(path, png) ? 0 : 2;
}

ImageResult load_image(const PackedFiles& files, std::string_view path) {
  auto bytes = files.read_bytes(path);
  if (!bytes) {
    ImageResult r;
    r.error = bytes.error;
    return r;
  }
  ImageResult r = decode_image(bytes.value);
  if (!r.ok) r.error = std::string(path) + ": " + r.error;
  return r;
}

}  // namespace vx
