#pragma once
// HitFx: the lasting mark of a hit on a ship's hull: a glowing scorch mark that cools, a few
// molten blobs stuck to the hull, and a short spray of molten droplets and sparks with a flash.
// Never instanced. The ship calls it for hull hits while rich effects are on, after setting
// `scorch_scale` for the size of that hit.
//
// Everything hangs under the part it is given and goes with it. The burst holder frees itself
// after BURST_TIME; the blobs stay, cold, with the part; the mark is the caller's to fade and
// free (the ship keeps a capped list of them).
#include <memory>

#include "engine/core/world_node.h"
#include "engine/math/math.h"

namespace vx {

class GlslMaterial;
class Mesh;

class HitFx {
 public:
  HitFx() = delete;

  static constexpr double BURST_TIME = 2.0;            // seconds the burst holder lives
  static constexpr float DECAL_EMISSION = 13.0f;       // fading to 0 over DECAL_FADE
  static constexpr double DECAL_FADE = 3.2;
  static constexpr float QUAD_EMISSION = 7.0f;         // fading to 0 over QUAD_FADE
  static constexpr double QUAD_FADE = 2.8;

  // The size of the next hit; the caller sets it before each call (the ship: clamp(sqrt(max(
  // hull damage, 0) / 14) x 2, 0.5, 8)).
  static inline float scorch_scale = 1.0f;

  // Makes the mark, the blobs and the burst at world point pos with outward normal `normal`,
  // all children of part, and returns the mark: a Decal on the full renderer, a flat quad
  // MeshNode with a SurfaceMaterial of its own when Fx::low_end. Null without a part.
  static WorldNode* laser_hit(Node* part, const Vec3& pos, const Vec3& normal);

  // What a hit of scale s asks for: blobs (at most 6 on touch, 12 elsewhere), and the amounts
  // asked of Fx::burst for droplets and sparks (before its own touch and low-end factor).
  struct Counts {
    int blobs, droplets, sparks;
  };
  static Counts counts(float s, bool touch);

  // The blob material (shared): shaders/fx/cooling_blob, per-instance `heat` 1 glowing to 0.
  static std::shared_ptr<GlslMaterial> blob_material();
  static std::shared_ptr<Mesh> blob_mesh();
};

}  // namespace vx
