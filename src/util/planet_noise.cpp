/*
 * Turns a position into terrain height through layers of pure functions. The lattice hash feeds a
 * smooth value noise, octaves of that make fbm, and fbm bends its own input for the warped
 * variant. Craters draw their place, size and depth from the same hash, and the moon sums two
 * crater fields over a slightly bent direction.
 */
#include "src/util/planet_noise.h"

#include <cmath>
#include <cstdint>

namespace vx::planet_noise {

namespace {

// floor without the library call (the default x86-64 target has no rounding instruction),
// exact for every float: from 2^23 up a float has no fraction left.
inline float ffloor(float x) {
  // Written as a negated test so that NaN and infinity also return here, before an int32
  // conversion that could not hold them.
  if (!(std::fabs(x) < 8388608.0f)) return x;
  // The cast truncates toward zero: -1.25 gives -1, which lies above x, so the next line steps
  // down to -2.
  const float t = float(int32_t(x));
  return t > x ? t - 1.0f : t;
}
inline Vec3 vfloor(Vec3 v) { return Vec3(ffloor(v.x), ffloor(v.y), ffloor(v.z)); }
inline Vec3 fract(Vec3 v) { return v - vfloor(v); }

}  // namespace

float hash(Vec3 p) {
  p = fract(p * HASH_SCALE);
  const float s = p.x * (p.z + HASH_ADD) + p.y * (p.y + HASH_ADD) + p.z * (p.x + HASH_ADD);
  p += Vec3(s);
  const float h = (p.x + p.y) * p.z;
  return h - ffloor(h);
}

Vec3 hash3(Vec3 g) { return Vec3(hash(g), hash(g + HASH3_G), hash(g + HASH3_B)); }

float value(Vec3 x) {
  const Vec3 i = vfloor(x);
  const Vec3 f = x - i;
  const Vec3 u = f * f * (Vec3(3.0f) - 2.0f * f);
  auto h = [&](float dx, float dy, float dz) { return hash(i + Vec3(dx, dy, dz)); };
  const float x00 = lerpf(h(0, 0, 0), h(1, 0, 0), u.x);
  const float x10 = lerpf(h(0, 1, 0), h(1, 1, 0), u.x);
  const float x01 = lerpf(h(0, 0, 1), h(1, 0, 1), u.x);
  const float x11 = lerpf(h(0, 1, 1), h(1, 1, 1), u.x);
  return lerpf(lerpf(x00, x10, u.y), lerpf(x01, x11, u.y), u.z);
}

float fbm(Vec3 p) {
  float sum = 0.0f, norm = 0.0f, amp = FBM_AMP;
  for (int o = 0; o < FBM_OCTAVES; ++o) {
    sum += amp * value(p);
    norm += amp;
    // The shift keeps the octaves from sharing a lattice corner at the origin.
    p = p * FBM_LACUNARITY + FBM_SHIFT;
    amp *= FBM_GAIN;
  }
  return sum / norm;
}

float warped(Vec3 p) {
  const Vec3 q(fbm(p), fbm(p + WARP_Q1), fbm(p + WARP_Q2));
  return fbm(p + WARP_STRENGTH * q);
}

float crater_profile(float x) {
  const float b = std::fmin(x * x, 1.0f);
  const float bowl = std::fmax(b - 1.0f, CRATER_BOWL_FLOOR);
  const float rim = CRATER_RIM * std::exp(-CRATER_RIM_SHARP * (x - 1.0f) * (x - 1.0f));
  const float peak = CRATER_PEAK * std::exp(-CRATER_PEAK_SHARP * x * x);
  return (bowl + rim + peak) * (1.0f - smoothstep(CRATER_FADE_FROM, CRATER_FADE_TO, x));
}

float craters(Vec3 p) {
  // Stepping back half a cell picks the nearest cell centres: 3.2 gives base 2, so cells 2 and 3,
  // centred on 2.5 and 3.5.
  const Vec3 base = vfloor(p - Vec3(0.5f));
  float sum = 0.0f;
  for (int i = 0; i < 8; ++i) {
    const Vec3 g = base + Vec3(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1));
    const Vec3 r = hash3(g);
    if (r.z > CRATER_KEEP) continue;
    const Vec3 c = g + Vec3(0.5f) + (r - Vec3(0.5f)) * CRATER_JITTER;
    const float radius = CRATER_R_MIN + std::pow(r.y, CRATER_R_POW) * CRATER_R_SPAN;
    const float u = glm::length(p - c) / radius;
    if (u > CRATER_REACH) continue;
    sum += crater_profile(u) * radius * (CRATER_DEPTH_MIN + CRATER_DEPTH_SPAN * r.x);
  }
  return sum;
}

Vec3 moon_warp(Vec3 dir, float scale) {
  const Vec3 p = dir * (MOON_WARP_FREQ * scale);
  const Vec3 w(fbm(p), fbm(p + MOON_WARP_Q1), fbm(p + MOON_WARP_Q2));
  // Centred on zero, the push is at most 0.0175 per axis; the result is not normalised again.
  return dir + (w - Vec3(0.5f)) * MOON_WARP_AMOUNT;
}

float moon(Vec3 dir, float scale) {
  const Vec3 wd = moon_warp(dir, scale);
  return craters(wd * (MOON_FIELD_1 * scale)) * MOON_FIELD_1_GAIN +
         craters(wd * (MOON_FIELD_2 * scale) + MOON_FIELD_2_SHIFT) * MOON_FIELD_2_GAIN;
}

}  // namespace vx::planet_noise
