/*
 * Builds textures from bytes, floats, images, gradients and curves, and makes the targets that
 * offscreen views draw into. The from_ builders funnel into volume_bytes or volume_floats, where
 * size, format and texel count are checked before valid_ is set. A builder hands back an object
 * even when the check fails, so failure shows in valid_, not in a null pointer. Later changes
 * raise version_ for texels or target size, and options_version_ for options.
 */
#include "engine/render/texture.h"

#include <algorithm>
#include <cstdio>

#include "engine/io/image.h"
#include "engine/render/mesh.h"

namespace vx {

int texture_format_channels(TextureFormat f) {
  switch (f) {
    case TextureFormat::R8:
    case TextureFormat::R32F: return 1;
    case TextureFormat::RG8: return 2;
    case TextureFormat::RGBA8:
    case TextureFormat::RGBA16F:
    case TextureFormat::RGBA32F: return 4;
  }
  return 4;
}

bool texture_format_is_float(TextureFormat f) {
  return f == TextureFormat::R32F || f == TextureFormat::RGBA16F || f == TextureFormat::RGBA32F;
}

// Storage size of one texel on the GPU. RGBA16F counts 8 here, though floats_ holds its four
// channels as 32-bit floats, 16 bytes in all.
int texture_format_bytes(TextureFormat f) {
  switch (f) {
    case TextureFormat::R8: return 1;
    case TextureFormat::RG8: return 2;
    case TextureFormat::RGBA8: return 4;
    case TextureFormat::R32F: return 4;
    case TextureFormat::RGBA16F: return 8;
    case TextureFormat::RGBA32F: return 16;
  }
  return 4;
}

Color Gradient::sample(float t) const {
  if (stops.empty()) return Color(1.0f);
  // Small lists (a dozen stops): a sorted copy per call is cheaper than keeping one in sync.
  std::vector<GradientStop> s = stops;
  // The sort must be stable: stops that share an offset keep their list order and form a hard
  // edge. With red then blue both at 0.5, between outer stops, t = 0.5 still gives red and
  // anything just above starts from blue.
  std::stable_sort(s.begin(), s.end(),
                   [](const GradientStop& a, const GradientStop& b) { return a.offset < b.offset; });
  if (t <= s.front().offset) return s.front().color;
  if (t >= s.back().offset) return s.back().color;
  for (size_t i = 1; i < s.size(); ++i) {
    if (t <= s[i].offset) {
      // With stops at 0.25 and 0.75, t = 0.35 gives span 0.5 and f = 0.2, a fifth of the way to
      // the later colour.
      float span = s[i].offset - s[i - 1].offset;
      float f = span > 0 ? (t - s[i - 1].offset) / span : 1.0f;
      return glm::mix(s[i - 1].color, s[i].color, f);
    }
  }
  // A NaN t fails each comparison above and ends up here, on the last stop.
  return s.back().color;
}

// Same scheme as Gradient::sample: the end values hold outside the points, with no extrapolation.
// An empty curve gives 0, where an empty gradient gives white.
float Curve::sample(float x) const {
  if (points.empty()) return 0.0f;
  std::vector<Vec2> p = points;
  std::stable_sort(p.begin(), p.end(), [](const Vec2& a, const Vec2& b) { return a.x < b.x; });
  if (x <= p.front().x) return p.front().y;
  if (x >= p.back().x) return p.back().y;
  for (size_t i = 1; i < p.size(); ++i) {
    if (x <= p[i].x) {
      float span = p[i].x - p[i - 1].x;
      float f = span > 0 ? (x - p[i - 1].x) / span : 1.0f;
      return lerpf(p[i - 1].y, p[i].y, f);
    }
  }
  return p.back().y;
}

Texture::Texture() : rid_(next_resource_id()) {}

// Fills in the shape and options but leaves valid_ alone; the caller sets it once its own checks
// pass.
std::shared_ptr<Texture> Texture::make(Kind kind, int w, int h, int d, TextureFormat format,
                                       TextureOptions options) {
  auto t = std::make_shared<Texture>();
  t->kind_ = kind;
  t->width_ = w;
  t->height_ = h;
  t->depth_ = d;
  t->format_ = format;
  t->options_ = options;
  // sRGB decoding exists only for 8-bit colour.
  if (format != TextureFormat::RGBA8) t->options_.srgb = false;
  return t;
}

namespace {
// The caps also bound the texel product: 16384 x 16384 x 2048 x 4 channels is 2^41, which fits a
// 64-bit size_t.
bool sizes_ok(int w, int h, int d) {
  return w > 0 && h > 0 && d > 0 && w <= 16384 && h <= 16384 && d <= 2048;
}
}  // namespace

std::shared_ptr<Texture> Texture::volume_bytes(int width, int height, int depth,
                                               TextureFormat format, std::vector<uint8_t> bytes,
                                               TextureOptions options) {
  auto t = make(depth > 1 ? Kind::TEXTURE_3D : Kind::TEXTURE_2D, width, height, depth, format,
                options);
  // Widening the first factor makes the whole product size_t rather than int. A 4 x 2 RG8 picture
  // wants 4 x 2 x 1 x 2 = 16 bytes.
  size_t want = sizes_ok(width, height, depth)
                    ? size_t(width) * height * depth * texture_format_channels(format)
                    : 0;
  // want == 0 needs its own test, because an empty vector would otherwise match a rejected size
  // and pass.
  if (texture_format_is_float(format) || want == 0 || bytes.size() != want) {
    std::fprintf(stderr, "render: texture %dx%dx%d: expected %zu bytes of 8-bit texels, got %zu\n",
                 width, height, depth, want, bytes.size());
    return t;  // invalid: samples as the back end's plain white
  }
  t->bytes_ = std::move(bytes);
  t->valid_ = true;
  return t;
}

std::shared_ptr<Texture> Texture::volume_floats(int width, int height, int depth,
                                                TextureFormat format, std::vector<float> texels,
                                                TextureOptions options) {
  auto t = make(depth > 1 ? Kind::TEXTURE_3D : Kind::TEXTURE_2D, width, height, depth, format,
                options);
  // Counts floats, not bytes: a 4 x 2 RGBA16F texture wants 32 values.
  size_t want = sizes_ok(width, height, depth)
                    ? size_t(width) * height * depth * texture_format_channels(format)
                    : 0;
  if (!texture_format_is_float(format) || want == 0 || texels.size() != want) {
    std::fprintf(stderr, "render: texture %dx%dx%d: expected %zu float texels, got %zu\n", width,
                 height, depth, want, texels.size());
    return t;
  }
  t->floats_ = std::move(texels);
  t->valid_ = true;
  return t;
}

std::shared_ptr<Texture> Texture::from_bytes(int width, int height, TextureFormat format,
                                             std::vector<uint8_t> bytes, TextureOptions options) {
  return volume_bytes(width, height, 1, format, std::move(bytes), options);
}

std::shared_ptr<Texture> Texture::from_floats(int width, int height, TextureFormat format,
                                              std::vector<float> texels,
                                              TextureOptions options) {
  return volume_floats(width, height, 1, format, std::move(texels), options);
}

// Copies the pixels, so the image may change or go away afterwards. They must come to width x
// height x 4 bytes, or the result is invalid.
std::shared_ptr<Texture> Texture::from_image(const Image& image, TextureOptions options) {
  return from_bytes(image.width, image.height, TextureFormat::RGBA8, image.pixels, options);
}

std::shared_ptr<Texture> Texture::from_gradient(const Gradient& gradient, int width,
                                                TextureOptions options) {
  width = std::max(width, 1);
  std::vector<float> texels(size_t(width) * 4);
  for (int x = 0; x < width; ++x) {
    // Texel centres, so the first and last texels are the end colours exactly.
    Color c = gradient.sample(width > 1 ? float(x) / float(width - 1) : 0.0f);
    for (int k = 0; k < 4; ++k) texels[size_t(x) * 4 + k] = c[k];
  }
  return from_floats(width, 1, TextureFormat::RGBA16F, std::move(texels), options);
}

std::shared_ptr<Texture> Texture::from_curve(const Curve& curve, int width,
                                             TextureOptions options) {
  // A width of 0 or less becomes one texel sampled at 0, which also avoids dividing by width - 1 =
  // 0. A width of 5 samples at 0, 0.25, 0.5, 0.75 and 1.
  width = std::max(width, 1);
  std::vector<float> texels(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x)
    texels[x] = curve.sample(width > 1 ? float(x) / float(width - 1) : 0.0f);
  return from_floats(width, 1, TextureFormat::R32F, std::move(texels), options);
}

// Leaves version_ alone, so changed options are not counted as changed texels.
void Texture::set_options(const TextureOptions& options) {
  bool srgb = options_.srgb;
  options_ = options;
  options_.srgb = srgb;  // the storage format is fixed once made
  ++options_version_;
}

bool Texture::update_bytes(const std::vector<uint8_t>& bytes) {
  // The count must equal what is already stored, so an update cannot change the size or format. On
  // a mismatch nothing is altered and no version is raised.
  if (!valid_ || texture_format_is_float(format_) || bytes.size() != bytes_.size()) return false;
  bytes_ = bytes;
  ++version_;
  return true;
}

bool Texture::update_floats(const std::vector<float>& texels) {
  if (!valid_ || !texture_format_is_float(format_) || texels.size() != floats_.size())
    return false;
  floats_ = texels;
  ++version_;
  return true;
}

std::shared_ptr<Texture> Texture::render_target(int width, int height) {
  TextureOptions o = clamped();
  // Survives make, which clears srgb only for formats other than RGBA8.
  o.srgb = true;
  auto t = make(Kind::TEXTURE_2D, std::max(width, 1), std::max(height, 1), 1, TextureFormat::RGBA8, o);
  t->render_target_ = true;
  // No texels are stored for a target, so there is no count to check before marking it valid.
  t->valid_ = true;
  return t;
}

// Does nothing for textures made from texels, whose stored data would stop matching the new size.
// The object itself stays, so holders of the pointer see the new size.
void Texture::resize_target(int width, int height) {
  if (!render_target_) return;
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
  ++version_;
}

size_t Texture::gpu_bytes() const {
  if (!valid_) return 0;
  // A 256 x 256 RGBA8 texture is 262144 bytes, and 262144 + 87381 = 349525 with mipmaps.
  size_t base = size_t(width_) * height_ * depth_ * texture_format_bytes(format_);
  if (!options_.mipmaps) return base;
  // A full chain adds a third in 2D and a seventh in 3D.
  return kind_ == Kind::TEXTURE_3D ? base + base / 7 : base + base / 3;
}

}  // namespace vx
