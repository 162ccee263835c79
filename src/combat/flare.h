#pragma once
// Flare: a decoy countermeasure. The ship that drops it sets its side and velocity and places
// it; the flare then drifts, lists itself with the registry while it is in the scene (homing
// missiles look there for decoys) and frees itself when its life runs out.
#include <string>

#include "engine/core/world_node.h"
#include "src/core/faction.h"

namespace vx {

class Flare : public WorldNode {
 public:
  static constexpr double LIFE = 4.0;  // seconds

  explicit Flare(std::string name = "Flare") : WorldNode(std::move(name)) {}

  Faction faction = Faction::NEUTRAL;
  Vec3 vel{0.0f};  // m/s, world space

  double life_left() const { return life_; }

  void on_attach() override;
  void on_detach() override;
  void on_physics_step(double dt) override;

 private:
  double life_ = LIFE;
};

}  // namespace vx
