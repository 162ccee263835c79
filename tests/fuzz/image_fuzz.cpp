// PNG and JPEG decoding (comic panels, textures, images inside models, the pairing QR code).
#include <cstdint>
#include <cstdlib>

#include "engine/io/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vx::ImageResult r = vx::decode_image(data, size);
  if (r.ok) {
    if (r.image.is_empty() || r.image.pixels.size() != size_t(r.image.width) * r.image.height * 4) std::abort();
    if (!vx::check_image_size(uint64_t(r.image.width), uint64_t(r.image.height)).empty()) std::abort();
  } else if (r.error.empty() || !r.image.pixels.empty()) {
    std::abort();
  }
  return 0;
}
