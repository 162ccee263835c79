#pragma once
// Flare: a decoy countermeasure, a small glowing ball that drifts for LIFE seconds. The ship
// that drops it (CombatShip::launch_countermeasure, through drop()) sets its side and velocity
// and places it. While it is in the scene it stands in the registry's flare list, where pooled
// missiles and the missile field look for decoys; it leaves the list in the step its ttl runs
// out. A flare freed early with its scene stays in the list as a dead handle, which every
// reader skips.
//
// One made directly frees itself at its end, and like any node freed later it goes only at the
// end of that frame: in the frame's further physics steps it still drifts and flickers, drawing
// from the tree's random source. One dropped through drop() is kept by the registry instead: it
// takes those same steps, and once its frame is over it is retired (hidden, doing nothing) and
// comes back as the next one dropped: taken off its place and added again at the end of the
// scene, as a new one would be, so the steps run, and draw from the tree's random source, in
// the same order as with new flares.
// Main thread only, in the physics step.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/world_node.h"
#include "src/core/faction.h"

namespace vx {

class MeshNode;
class SurfaceMaterial;

class Flare : public WorldNode {
 public:
  static constexpr float LIFE = 4.0f;     // seconds
  static constexpr float DAMPING = 0.8f;  // share of the drift lost per second
  static constexpr float RADIUS = 0.6f;
  static constexpr float GLOW_ENERGY = 3.0f;  // the glow's emission before its first flicker
  static inline const Color COLOR{1.0f, 0.8f, 0.4f, 1.0f};

  explicit Flare(std::string name = "Flare") : WorldNode(std::move(name)) {}

  // The dropping ship's side; Faction(-1) (no side) until set. Missiles of the same side
  // ignore the flare.
  Faction faction = static_cast<Faction>(-1);
  Vec3 vel{0.0f};     // m/s, world space
  float ttl = LIFE;   // seconds left

  MeshNode* mesh() const;
  // A flare of that side and drift added to scene (a retired one when the scene's registry
  // holds one, else a new one); the caller places it. Null without a scene.
  static Flare* drop(Node* scene, Faction side, const Vec3& drift);
  // Ended, kept by the registry and past the frame it ended in: it does nothing until dropped
  // again.
  bool is_retired() const;

  void on_attach() override;
  void on_physics_step(double dt) override;

 private:
  Weak<MeshNode> mesh_;
  std::shared_ptr<SurfaceMaterial> material_;  // its own: the flicker changes its energy
  bool pooled_ = false;       // dropped through drop(): kept at its end
  int64_t ended_in_ = -1;     // the tree's frame count when its ttl ran out, once kept
  int64_t dropped_at_ = -1;   // the physics step a retired flare came back in
};

}  // namespace vx
