#pragma once
// SmokeShot, "scenes/dev/smoke_shot": the smoke trail of one heat-seeking missile, photographed
// at fixed moments of its flight. A hidden shooter fires one `missile_heat` from (-58, 0, 0)
// along +X at a target 500 m down the track; with "field=1" the batched missile field takes it
// (which moves its missiles only while the native math extension is loaded).
// Arguments: "out=" the picture prefix ("smoke" in the developer capture folder), "field=1".
// Window 1600 x 600. Pictures <prefix>_t12.png to <prefix>_t24.png (the mark in tenths), each
// with "SMOKE WROTE <path>", then "SMOKE DONE".
//
// The helpers below are shared with missile_compare, which flies the same missile twice.
#include <string>
#include <vector>

#include "src/core/faction.h"
#include "src/dev/dev_scene.h"

namespace vx {

class CombatShip;
class Projectile;

namespace dev {

inline constexpr const char* MISSILE_SHIP = "fighter_interceptor";
inline constexpr const char* MISSILE_WEAPON = "missile_heat";

// The missile studio: background (0.02, 0.03, 0.05), ambient energy 0.6, one directional light
// at its default energy turned (-45, 25, 0), and the camera (field of view 55, far 20000) at
// camera_at looking at the origin. The ambient colour (0.5, 0.55, 0.65) is named but not made
// the environment's ambient: the environment keeps its own, so that colour shows nothing.
void build_missile_studio(DevScene& scene, const Vec3& camera_at);
// A `fighter_interceptor` built directly (no weapon system, no pilot) under root at pos; null
// when the ship table lacks it.
CombatShip* missile_ship(Node* root, Faction faction, const std::string& name, const Vec3& pos);
// One `missile_heat` fired by shooter from `from` along +X with no inherited velocity, homing
// on target: the pooled projectile, or null when the batched field took it (or none flew).
Projectile* fire_missile(const Node& context, CombatShip* shooter, const Vec3& from, CombatShip* target);

}  // namespace dev

class SmokeShot : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/smoke_shot";
  static constexpr const char* DEFAULT_NAME = "smoke";
  static inline const std::vector<double> MARKS = {1.2, 1.5, 1.8, 2.1, 2.4};

  SmokeShot() : DevScene("SmokeShot") {}
  static void register_scene();

  void build() override;

  CombatShip* shooter() const { return shooter_.get(); }
  CombatShip* target() const { return target_.get(); }

 private:
  Weak<CombatShip> shooter_;
  Weak<CombatShip> target_;
};

}  // namespace vx
