#pragma once
// Volumes are set in dB everywhere in the game; the mixer works in linear gain.
// 0 dB leaves a sound as it is, -6 dB about half, -inf (or NaN) silence.
#include <cmath>
#include <limits>

namespace vx {

inline float db_to_gain(float db) {
  if (!(db > -std::numeric_limits<float>::infinity())) return 0.0f;  // -inf and NaN
  return std::pow(10.0f, db / 20.0f);
}

inline float gain_to_db(float gain) {
  return gain > 0.0f ? 20.0f * std::log10(gain) : -std::numeric_limits<float>::infinity();
}

}  // namespace vx
