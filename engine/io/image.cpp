#include "engine/io/image.h"

#include "engine/io/files.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace vx {

void Image::resize(int w, int h) {
  width = w > 0 ? w : 0;
  height = h > 0 ? h : 0;
  pixels.assign(size_t(width) * height * 4, 0);
}

std::string check_image_size(uint64_t width, uint64_t height) {
  char buf[160];
  if (width == 0 || height == 0) {
    std::snprintf(buf, sizeof buf, "%llu x %llu pixels: an image without area",
                  (unsigned long long)width, (unsigned long long)height);
    return buf;
  }
  if (width > uint64_t(MAX_IMAGE_SIDE) || height > uint64_t(MAX_IMAGE_SIDE) ||
      width * height > MAX_IMAGE_PIXELS) {
    std::snprintf(buf, sizeof buf,
                  "%llu x %llu pixels is over the cap of %d per side and %zu M pixels",
                  (unsigned long long)width, (unsigned long long)height, MAX_IMAGE_SIDE,
                  MAX_IMAGE_PIXELS >> 20);
    return buf;
  }
  return {};
}

namespace {

// ---- PNG: libpng's simplified reader reads the header on its own first, so the size check
// sits between the two calls.

bool decode_png(const uint8_t* data, size_t size, ImageResult& r) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data, size)) {
    r.error = std::string("could not decode PNG: ") + png.message;
    png_image_free(&png);
    return false;
  }
  if (std::string why = check_image_size(png.width, png.height); !why.empty()) {
    r.error = "PNG refused: " + why;
    png_image_free(&png);
    return false;
  }
  png.format = PNG_FORMAT_RGBA;
  r.image.resize(int(png.width), int(png.height));
  if (!png_image_finish_read(&png, nullptr, r.image.pixels.data(), int(png.width) * 4, nullptr)) {
    r.error = std::string("could not decode PNG: ") + png.message;
    png_image_free(&png);
    r.image = Image{};
    return false;
  }
  png_image_free(&png);
  return true;
}

// ---- JPEG: libjpeg reports errors through a callback that must not return, so it jumps back
// to decode_jpeg_into. Nothing between the setjmp and a jump owns memory of its own (the
// Image belongs to the caller's frame), so no destructor is skipped.

// A progressive JPEG may hold any number of scans, and each one re-reads the whole image:
// a small file with thousands of empty scans keeps the decoder busy for minutes. Real
// encoders write about ten.
constexpr int MAX_JPEG_SCANS = 500;
// The decoder's own buffers (the coefficients of a progressive image at the pixel cap, at most
// 4 components of 2 bytes per pixel) on top of the pixels.
constexpr long MAX_JPEG_WORKING_MEMORY = long(MAX_IMAGE_PIXELS) * 4 * 2 + (long(64) << 20);

struct JpegErrors {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX + 64];
};

struct JpegProgress {
  jpeg_progress_mgr mgr;
  JpegErrors* errors;
};

[[noreturn]] void jpeg_fail(j_common_ptr c) {
  auto* e = reinterpret_cast<JpegErrors*>(c->err);
  if (e->message[0] == '\0') (*c->err->format_message)(c, e->message);
  std::longjmp(e->jump, 1);
}

// Warnings (level -1) are corrupt or missing data that libjpeg would paper over with grey;
// they stop the decode. Trace messages (level >= 0) are ignored.
void jpeg_message(j_common_ptr c, int level) {
  if (level < 0) jpeg_fail(c);
}

void jpeg_progress(j_common_ptr c) {
  if (!c->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(c);
  if (d->input_scan_number > MAX_JPEG_SCANS) {
    auto* p = reinterpret_cast<JpegProgress*>(c->progress);
    std::snprintf(p->errors->message, sizeof p->errors->message, "more than %d scans",
                  MAX_JPEG_SCANS);
    std::longjmp(p->errors->jump, 1);
  }
}

// Adobe's CMYK JPEGs store the inks inverted; the four bytes become RGBA in place.
void cmyk_row_to_rgba(uint8_t* row, size_t width) {
  for (size_t x = 0; x < width; ++x) {
    uint8_t* p = row + x * 4;
    unsigned k = p[3];
    p[0] = uint8_t(p[0] * k / 255), p[1] = uint8_t(p[1] * k / 255), p[2] = uint8_t(p[2] * k / 255);
    p[3] = 255;
  }
}

bool decode_jpeg_into(const uint8_t* data, size_t size, Image& out, char* error, size_t error_size) {
  jpeg_decompress_struct cinfo;
  JpegErrors errors;
  JpegProgress progress;
  std::memset(&cinfo, 0, sizeof cinfo);
  std::memset(&errors, 0, sizeof errors);
  cinfo.err = jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = jpeg_fail;
  errors.mgr.emit_message = jpeg_message;
  progress.mgr.progress_monitor = jpeg_progress;
  progress.errors = &errors;
  if (setjmp(errors.jump)) {
    std::snprintf(error, error_size, "could not decode JPEG: %s", errors.message);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.progress = &progress.mgr;
  cinfo.mem->max_memory_to_use = MAX_JPEG_WORKING_MEMORY;
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  if (std::string why = check_image_size(cinfo.image_width, cinfo.image_height); !why.empty()) {
    std::snprintf(error, error_size, "JPEG refused: %s", why.c_str());
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_components != 4 || cinfo.output_width != cinfo.image_width ||
      cinfo.output_height != cinfo.image_height) {
    std::snprintf(error, error_size, "could not decode JPEG: unexpected output layout");
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  out.resize(int(cinfo.output_width), int(cinfo.output_height));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.pixels.data() + size_t(cinfo.output_scanline) * out.width * 4;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
      std::snprintf(error, error_size, "could not decode JPEG: data ends early");
      jpeg_destroy_decompress(&cinfo);
      return false;
    }
    if (cmyk) cmyk_row_to_rgba(row, size_t(out.width));
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

bool decode_jpeg(const uint8_t* data, size_t size, ImageResult& r) {
  char error[JMSG_LENGTH_MAX + 128] = {0};
  if (!decode_jpeg_into(data, size, r.image, error, sizeof error)) {
    r.image = Image{};
    r.error = error;
    return false;
  }
  return true;
}

}  // namespace

ImageResult decode_image(const uint8_t* data, size_t size) {
  ImageResult r;
  if (!data || size == 0) {
    r.error = "no image bytes";
    return r;
  }
  bool png = size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0;
  bool jpeg = size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
  if (!png && !jpeg) {
    r.error = "not a PNG or JPEG image";
    return r;
  }
  r.ok = png ? decode_png(data, size, r) : decode_jpeg(data, size, r);
  return r;
}

std::vector<uint8_t> encode_png(const Image& image) {
  std::vector<uint8_t> out;
  if (image.is_empty() || image.pixels.size() < size_t(image.width) * image.height * 4) return out;
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(image.width);
  png.height = png_uint_32(image.height);
  png.format = PNG_FORMAT_RGBA;
  // First pass sizes the output, the second writes it.
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), image.width * 4,
                                 nullptr)) {
    png_image_free(&png);
    return out;
  }
  out.resize(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), image.width * 4,
                                 nullptr))
    out.clear();
  else
    out.resize(size);
  png_image_free(&png);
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
