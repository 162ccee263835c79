#pragma once
// FireChunk: one burning piece of hull thrown out of an explosion, a dark metal box glowing
// orange that flies on with drag, tumbles, trails sparks and fades out. Its maker adds it to
// the scene and then calls setup; it moves itself in the fixed step and frees itself. It is
// never pooled: a ship's death throws only three or four.
//
// Life: flying (trail on) until 0.8 of its life, then fading (trail off, shrinking from 0.85),
// then dead at 1: the box is gone but the node waits TRAIL_LIFETIME + 0.1 s more so that the
// sparks already out finish where they were left, and is then freed.
#include <memory>

#include "engine/math/math.h"
#include "engine/render/mesh_node.h"

namespace vx {

class ParticleEmitter;
class SurfaceMaterial;

class FireChunk : public MeshNode {
 public:
  static constexpr float DRAG = 0.35f;          // share of velocity lost per second
  static constexpr float HOT_ENERGY = 3.5f;     // emission at setup
  static constexpr float COLD_ENERGY = 0.15f;   // emission at the end of life
  static constexpr float TRAIL_STOP = 0.8f;     // share of life
  static constexpr float SHRINK_START = 0.85f;  // share of life
  static constexpr double TRAIL_LIFETIME = 0.55;
  static constexpr double FREE_DELAY = TRAIL_LIFETIME + 0.1;
  static constexpr int TRAIL_AMOUNT = 26;
  static constexpr int SMALL_TRAIL_AMOUNT = 12;

  FireChunk();
  ~FireChunk() override;

  // Once, right after the chunk was added to the scene: start point and velocity (world),
  // the box's three side lengths (metres), life (seconds), and low_gpu for the small trail.
  void setup(const Vec3& pos, const Vec3& vel, const Vec3& size, float life, bool low_gpu);

  void on_physics_step(double dt) override;

  Vec3 velocity{0.0f};
  Vec3 spin{0.0f};  // radians per second about each axis
  float life = 2.2f;
  double age = 0.0;

  bool is_dead() const { return dead_; }
  // Whether the box still draws (false once dead).
  bool box_visible() const { return mesh() != nullptr; }
  float emission_energy() const;
  const std::shared_ptr<SurfaceMaterial>& chunk_material() const { return material_; }
  ParticleEmitter* trail() const { return trail_.get(); }

 private:
  std::shared_ptr<SurfaceMaterial> material_;
  Weak<ParticleEmitter> trail_;
  Vec3 rotation_{0.0f};  // Euler angles, radians
  float scale_ = 1.0f;
  double dead_for_ = 0.0;
  bool dead_ = false;
};

}  // namespace vx
