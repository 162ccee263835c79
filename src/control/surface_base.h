#pragma once
// SurfaceBase: the ground base of a mission with a "base" block, on the current atmosphere
// planet: its buildings and parked ships, registered with the surface mode (build).
//
// For now it is the contract's stand-in: build only keeps the block, and the base's up
// direction is a field a test may set (world up by default). The surface item fills both in
// behind the same names: the up direction will come from the sun.
#include "engine/core/dict.h"
#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/math/math.h"

namespace vx {

class SurfaceMode;

class SurfaceBase : public Node {
 public:
  SurfaceBase() : Node("SurfaceBase") {}

  // The unit up direction of the base on the current atmosphere planet.
  static Vec3 base_up() { return stand_in_up; }

  // Builds the base from the "base" block and registers it with the surface mode; nothing
  // without an atmosphere planet.
  void build(SurfaceMode* surface, const Dict& block) {
    stand_in_surface = surface;
    stand_in_block = block;
  }

  // --- the stand-in's own ---
  static inline Vec3 stand_in_up = UP;
  Weak<SurfaceMode> stand_in_surface;
  Dict stand_in_block = Dict::object();
};

}  // namespace vx
