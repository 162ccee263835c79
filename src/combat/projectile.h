#pragma once
// Projectile: a pooled missile, rocket or torpedo (or a gun shot given a homing target),
// launched by Bullets::spawn and handed back to its free list when it ends.
//
// The shell carries the fields that ships, capital parts, the projectile service and the
// guided-missile pilot read and write, a straight-line launch and the end that returns the
// node to the pool; flight, homing, hits and trails are filled in behind the same names.
// A projectile is never freed by its own doing: it lives under the scene's "Projectiles"
// node and goes with its scene.
// Main thread only.
#include <string>

#include "engine/core/world_node.h"

namespace vx {

class CombatShip;
class GuidedMissilePilot;
class ShipPart;
struct WeaponData;

class Projectile : public WorldNode {
 public:
  explicit Projectile(std::string name = "Projectile") : WorldNode(std::move(name)) {}

  const WeaponData* weapon = nullptr;
  Weak<CombatShip> shooter;
  // The shooter's side at launch (Faction's value), -1 without a shooter: hits, decoys and
  // diversions compare against it, so a shooter that dies mid-flight changes nothing.
  int shooter_faction = -1;
  Vec3 velocity{0.0f};  // m/s, world space
  float life = 0.0f;    // seconds of flight left
  bool active = false;  // in flight; false while idle or ending

  // Set by Bullets::spawn after launch; cleared by a decoy, by divert_incoming and at the end.
  Weak<CombatShip> homing_target;
  float homing_rate = 0.0f;  // share of the turn toward the aim made per second
  Weak<ShipPart> homing_part;

  // While true the projectile does no homing of its own (the player flies it). launch clears
  // all three pilot fields, so a reused projectile never carries an old pilot.
  bool player_piloted = false;
  Weak<GuidedMissilePilot> pilot_ctrl;
  Vec3 pilot_dir{0.0f};  // recorded by the pilot; flight does not read it

  // Takes the weapon and shooter, places the node at frame (flying along its -Z), clears the
  // homing and pilot fields and starts the flight: active, shown, physics step on. A torpedo
  // (anti-capital weapon) joins the service's torpedo list.
  void launch(const WeaponData* weapon, CombatShip* shooter, const Transform& frame,
              const Vec3& inherited_vel);

  // The end of a flight: inactive, physics step off, no target, off the torpedo list, hidden,
  // and back on the service's free list (recycle keeps one entry if it is called twice).
  void end_flight();
  // Shot down or burnt out: the flight ends with a small puff instead of a blast.
  void fizzle();

  Vec3 launch_position() const { return launch_pos_; }

  void set_body_visible(bool visible) { body_visible_ = visible; }
  bool is_body_visible() const { return body_visible_; }

 private:
  Vec3 launch_pos_{0.0f};
  bool body_visible_ = true;
};

}  // namespace vx
