#pragma once
// The random directions the effects service scatters its pieces along, drawn from the call's
// own generator (effects.h: each call seeds a fresh one).
#include "engine/core/rng.h"
#include "engine/math/math.h"

namespace vx::fx_random {

inline float uf(Rng& rng, float lo, float hi) { return float(rng.range(lo, hi)); }

// Three independent standard normal numbers.
inline Vec3 normal3(Rng& rng) {
  return Vec3(float(rng.normal()), float(rng.normal()), float(rng.normal()));
}

// A uniform direction (straight up in the rare case of a near-zero draw).
inline Vec3 gaussian_dir(Rng& rng) {
  Vec3 r = normal3(rng);
  float l = glm::length(r);
  return l < 0.01f ? UP : r / l;
}

// A uniform direction leaning along bias when the bias is longer than 0.01; only its
// direction counts.
inline Vec3 scatter(Rng& rng, const Vec3& bias) {
  Vec3 r = normal3(rng);
  float bl = glm::length(bias);
  if (bl > 0.01f) return normalized(1.7f * (bias / bl) + 0.7f * r);
  float l = glm::length(r);
  return l < 0.01f ? UP : r / l;
}

// Euler angles of U(0, 2 pi) about the named axes, zero about the others.
inline Vec3 spin(Rng& rng, bool x, bool y, bool z) {
  constexpr float TAU = 6.2831853f;
  return Vec3(x ? uf(rng, 0.0f, TAU) : 0.0f, y ? uf(rng, 0.0f, TAU) : 0.0f,
              z ? uf(rng, 0.0f, TAU) : 0.0f);
}

}  // namespace vx::fx_random
