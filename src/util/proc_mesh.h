#pragma once
// ProcMesh: procedural ship and effect meshes, model fitting and the shared lit material.
//
// Only the material is here so far; the ship-visual item adds the bodies, fitting, hulls and
// the bumped form behind the same names.
#include <atomic>
#include <memory>

#include "engine/math/math.h"
#include "engine/render/material.h"

namespace vx {

class ProcMesh {
 public:
  // A new lit material: albedo and emission `color`, emission on at energy `emit`, metallic
  // 0.3, roughness 0.5. Each call makes a fresh material (callers tint their own copy).
  static std::shared_ptr<SurfaceMaterial> material(const Color& color, float emit = 0.5f,
                                                   bool bump = false);

  // Materials made by material() since start (read by the benchmarks).
  static int material_count() { return material_count_.load(std::memory_order_relaxed); }

 private:
  static std::atomic<int> material_count_;
};

}  // namespace vx
