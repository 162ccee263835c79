#pragma once
// TunnelWalls: the four procedural wall textures of the tunnel, made pixel by pixel at each
// set-up (no image files): panel (64-pixel tiles with seams, bevels and a rivet), plating
// (128-pixel plates with four bolts), rock (blocky value noise with cracks) and ribbed (ten
// ribs down the image, grooves every 64 pixels across).
//
// Every machine makes the same pixels: the arithmetic on x and y is on 64-bit integers and the
// "hash fraction" of a number is that number mod 1000 over 1000, no generator involved.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/math.h"

namespace vx {

class Texture;

class TunnelWalls {
 public:
  enum class Kind { PANEL, PLATING, ROCK, RIBBED };  // the order of the wall materials
  static constexpr int KINDS = 4;
  static constexpr int SIZE = 256;  // pixels on each side

  // The colour of pixel (x, y) before saturation (0 to 255 each; values may pass 1).
  static Vec3 pixel(Kind kind, int64_t x, int64_t y);
  // SIZE x SIZE RGBA8 pixels, rows from the top, each channel saturated at 1, alpha 255.
  static std::vector<uint8_t> bytes(Kind kind);
  // The texture of those bytes: sRGB colour, repeating, mipmapped.
  static std::shared_ptr<Texture> make(Kind kind);
};

}  // namespace vx
