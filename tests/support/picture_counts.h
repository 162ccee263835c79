#pragma once
// Counts over a captured picture for the screens' GL tests: how bright a pixel is, and how many
// pixels of a rectangle stand out from a dark screen (text, borders, a lit button). A picture
// test checks these where the widgets say something is drawn, so a black or empty frame fails.
#include <algorithm>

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

}  // namespace vx::test_support
