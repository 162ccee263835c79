#pragma once
// Three floats in a packed array (x, y, z per item), as the batch passes read and write them.
// Plain functions on purpose: the native library and the game's own fallback compile the same
// arithmetic, so both ways give the same bits.
#include <cmath>

namespace vx::packed {

struct V3 {
  float x, y, z;
};
inline V3 load3(const float* a, int i) { return {a[3 * i], a[3 * i + 1], a[3 * i + 2]}; }
inline void store3(float* a, int i, V3 v) {
  a[3 * i] = v.x;
  a[3 * i + 1] = v.y;
  a[3 * i + 2] = v.z;
}
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(V3 a, V3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float len(V3 a) { return std::sqrt(dot(a, a)); }

}  // namespace vx::packed
