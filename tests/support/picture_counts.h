#pragma once
// Counts over a captured picture for the screens' GL tests: how bright a pixel is, and how many
// pixels of a rectangle stand out from a dark screen (text, borders, a lit button). A picture
// test checks these where the widgets say something is drawn, so a black or empty frame fails.
#include <algorithm>
#include <cstdlib>

#include "engine/io/image.h"
#include "engine/math/math.h"

namespace vx::test_support {

// r + g + b, 0..765.
inline int luminance(const Image& img, int x, int y) {
  const uint8_t* px = img.at(x, y);
  return px[0] + px[1] + px[2];
}

// Pixels brighter than threshold inside the rectangle from..to (clipped to the picture).
inline int bright_in(const Image& img, Vec2 from, Vec2 to, int threshold = 360) {
  int n = 0;
  for (int y = std::max(0, int(from.y)); y < std::min(img.height, int(to.y)); ++y)
    for (int x = std::max(0, int(from.x)); x < std::min(img.width, int(to.x)); ++x)
      n += luminance(img, x, y) > threshold;
  return n;
}

// The mean difference of two pictures of one size over a square of half-side `half` around a
// point (clipped to the picture), per channel, 0..255.
inline double diff_around(const Image& a, const Image& b, const Vec2& at, int half) {
  long sum = 0;
  int n = 0;
  for (int y = int(at.y) - half; y <= int(at.y) + half; ++y)
    for (int x = int(at.x) - half; x <= int(at.x) + half; ++x) {
      if (x < 0 || y < 0 || x >= a.width || y >= a.height) continue;
      const uint8_t* p = a.at(x, y);
      const uint8_t* q = b.at(x, y);
      for (int c = 0; c < 3; ++c) sum += std::abs(int(p[c]) - int(q[c]));
      ++n;
    }
  return n ? double(sum) / (3.0 * n) : 0.0;
}

}  // namespace vx::test_support
