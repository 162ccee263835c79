/*
 * Builds wall patterns from integer hashes of the pixel coordinates and packs them into a texture.
 * The texture maker asks for the byte image, which is filled row by row from a per-pixel colour
 * chosen by wall kind. Rock returns its own tint, while the other patterns return one brightness
 * used as grey. No state is kept between calls, so a pixel depends on nothing but its kind and
 * coordinates.
 */
#include "src/mission/tunnel_run_textures.h"

#include <cmath>

#include "engine/render/texture.h"

namespace vx {

namespace {

// The remainder takes the sign of n, so the result is 0 to 0.999 only for n of at least 0, which
// pixel coordinates from 0 up give. 12345 gives 0.345.
double hash_fraction(int64_t n) { return double(n % 1000) / 1000.0; }

double panel(int64_t x, int64_t y) {
  double v = 0.92;
  const double h1 = hash_fraction(((x >> 5) * 73856093) ^ ((y >> 5) * 19349663) ^ 12345);
  const double h2 = hash_fraction(((x >> 3) * 83492791) ^ ((y >> 3) * 2654435761LL) ^ 12345);
  v *= 0.82 + 0.18 * h1 + 0.08 * h2;
  const int64_t mx = x % 64, my = y % 64;
  if (mx < 3 || my < 3)
    v *= 0.45;  // seam
  else if (mx < 6 || my < 6)
    v *= 1.18;  // bevel
  // Squared distance below 9 covers exactly the 5 by 5 pixels from 8 to 12: the corner offset (2,
  // 2) gives 8, while (3, 0) gives 9.
  if ((mx - 10) * (mx - 10) + (my - 10) * (my - 10) < 9) v *= 1.35;  // rivet
  return v;
}

double plating(int64_t x, int64_t y) {
  double v = 0.7;
  const int64_t pid = (((x >> 7) * 26699) ^ ((y >> 7) * 14753)) % 1000;
  v *= 0.78 + 0.3 * double(pid) / 1000.0;
  const int64_t mx = x % 128, my = y % 128;
  if (mx < 4 || my < 4)
    v *= 0.4;
  else if (mx < 8 || my < 8)
    v *= 1.15;
  for (int64_t bx : {22, 106})
    for (int64_t by : {22, 106}) {
      const int64_t d2 = (mx - bx) * (mx - bx) + (my - by) * (my - by);
      if (d2 < 20) v *= d2 > 8 ? 1.4 : 0.7;  // a lit rim round a dark head
    }
  return v;
}

Vec3 rock(int64_t x, int64_t y) {
  double n = 0.0, amplitude = 0.5;
  int64_t frequency = 4;
  for (int64_t o = 0; o < 4; ++o) {
    // Cells are 64 pixels wide at frequency 4, then 32, 16 and 8. The amplitudes sum to 0.9375,
    // which keeps v below 0.97.
    const int64_t gx = (x * frequency) >> 8, gy = (y * frequency) >> 8;
    n += amplitude * hash_fraction(((gx + 1) * 49297) ^ ((gy + 1) * 233280) ^ (o * 9301));
    amplitude *= 0.5;
    frequency *= 2;
  }
  double v = 0.45 + 0.55 * n;
  if (hash_fraction(((x >> 2) * 19349663) ^ ((y >> 2) * 83492791)) > 0.93) v *= 0.5;  // crack
  return Vec3(float(v), float(0.97 * v), float(0.92 * v));
}

double ribbed(int64_t x, int64_t y) {
  const double rib = 0.5 + 0.5 * std::sin(double(y) / 256.0 * 2.0 * 3.141592653589793 * 10.0);
  double v = 0.55 + 0.4 * std::pow(rib, 1.5);
  v *= 0.85 + 0.18 * hash_fraction(((x >> 4) * 73856093) ^ ((y >> 4) * 19349663));
  if (x % 64 < 3) v *= 0.55;
  return v;
}

// Clamping comes first because bevels and rivets can exceed 1, and a value past 255 would wrap in
// the byte. 0.5 becomes 127.5 and rounds to 128.
uint8_t to_byte(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

Vec3 TunnelWalls::pixel(Kind kind, int64_t x, int64_t y) {
  switch (kind) {
    case Kind::PANEL: return Vec3(float(panel(x, y)));
    case Kind::PLATING: return Vec3(float(plating(x, y)));
    case Kind::ROCK: return rock(x, y);
    case Kind::RIBBED: return Vec3(float(ribbed(x, y)));
  }
  return Vec3(0.0f);
}

std::vector<uint8_t> TunnelWalls::bytes(Kind kind) {
  std::vector<uint8_t> out(size_t(SIZE) * SIZE * 4);
  size_t at = 0;
  for (int64_t y = 0; y < SIZE; ++y)
    for (int64_t x = 0; x < SIZE; ++x) {
      const Vec3 c = pixel(kind, x, y);
      out[at++] = to_byte(c.r);
      out[at++] = to_byte(c.g);
      out[at++] = to_byte(c.b);
      out[at++] = 255;
    }
  return out;
}

std::shared_ptr<Texture> TunnelWalls::make(Kind kind) {
  return Texture::from_bytes(SIZE, SIZE, TextureFormat::RGBA8, bytes(kind), Texture::srgb());
}

}  // namespace vx
