#pragma once
// Flare: a decoy countermeasure, a small glowing ball that drifts for LIFE seconds. The ship
// that drops it (CombatShip::launch_countermeasure) sets its side and velocity and places it.
// While it is in the scene it stands in the registry's flare list, where pooled missiles and
// the missile field look for decoys; it leaves the list in the step its ttl runs out and
// frees itself then. A flare freed early with its scene stays in the list as a dead handle,
// which every reader skips.
// Main thread only, in the physics step.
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
  static inline const Color COLOR{1.0f, 0.8f, 0.4f, 1.0f};

  explicit Flare(std::string name = "Flare") : WorldNode(std::move(name)) {}

  // The dropping ship's side; Faction(-1) (no side) until set. Missiles of the same side
  // ignore the flare.
  Faction faction = static_cast<Faction>(-1);
  Vec3 vel{0.0f};     // m/s, world space
  float ttl = LIFE;   // seconds left

  MeshNode* mesh() const;

  void on_attach() override;
  void on_physics_step(double dt) override;

 private:
  Weak<MeshNode> mesh_;
  std::shared_ptr<SurfaceMaterial> material_;  // its own: the flicker changes its energy
};

}  // namespace vx
