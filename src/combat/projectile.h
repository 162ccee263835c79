#pragma once
// Projectile: a pooled missile, rocket or torpedo, launched by Bullets.spawn.
//
// The shell carries the fields that ships, capital parts and the guided-missile pilot read and
// write; flight, homing, hits and trails come with the projectile service.
#include <string>

#include "engine/core/world_node.h"

namespace vx {

class CombatShip;
class GuidedMissilePilot;
struct WeaponData;

class Projectile : public WorldNode {
 public:
  explicit Projectile(std::string name = "Projectile") : WorldNode(std::move(name)) {}

  const WeaponData* weapon = nullptr;
  Weak<CombatShip> shooter;
  // While true the projectile does no homing of its own (the player flies it); both this and
  // pilot_ctrl are cleared at each launch.
  bool player_piloted = false;
  Weak<GuidedMissilePilot> pilot_ctrl;
  bool active = false;  // in flight
  float life = 0.0f;    // seconds left
  Vec3 velocity{0.0f};  // m/s, world space

  void set_body_visible(bool visible) { body_visible_ = visible; }
  bool is_body_visible() const { return body_visible_; }

 private:
  bool body_visible_ = true;
};

}  // namespace vx
