#pragma once
// TargetManager: one ship's current target and, on a capital target, the subsystem aimed at.
// Every ship carries one as its child "TargetManager"; the owner is the parent ship.
//
// Who works with it. The player's keys, the touch target button and the AI pilot call the
// operations; the HUD, lock-on, weapons, bolts and capital hit routing read `target` and
// `subtarget` each time they need them (no signal announces a change). The player's
// subsystem aim and the objective autopilot also write `subtarget` directly, so a reader
// checks that the subtarget belongs to its target.
//
// A ship is a valid target while it exists, is not dead and is not warping in. The frame step
// only lets go of a target that is gone or dead; `validate` (called every frame by the
// player's controls) also drops one that is warping in.
//
// Cycling sorts the candidates by distance from the owner, nearest first; a target not in
// the list gives the nearest, otherwise the list steps by dir with wrap-around at both ends.
// Main thread only.
#include <vector>

#include "engine/core/node.h"
#include "src/ship/combat_ship.h"
#include "src/ship/ship_part.h"

namespace vx {

class Camera;

class TargetManager : public Node {
 public:
  // A ship must lie within this cosine of the camera's forward to be picked by the reticle.
  static constexpr float RETICLE_COS = 0.93f;
  static constexpr float RETICLE_MIN_DIST = 0.1f;  // metres from the camera

  TargetManager() : Node("TargetManager") {}

  Weak<CombatShip> target;
  Weak<ShipPart> subtarget;

  // The owner: the parent ship, or null.
  CombatShip* ship() const;

  static bool is_valid(const CombatShip* s) { return s && !s->is_dead && !s->warping_in; }
  // On a capital: its first live engine, else its first live subsystem; otherwise null.
  static ShipPart* default_subtarget(const CombatShip* s);

  // Nothing when t is already the target; else t becomes the target with its default
  // subtarget.
  void set_target(CombatShip* t);
  void clear() { set_target(nullptr); }
  // Drops a target that is no longer valid.
  void validate();
  // The registry's nearest hostile; with none the target is cleared.
  void target_nearest_enemy();
  // The registry's attacker of the owner; with none the target stays.
  void target_attacker();
  void target_friendly() { cycle_friendly(1); }
  // Every valid registered ship but the owner.
  void cycle(int dir);
  // Valid ships of the HOSTILE side only.
  void cycle_enemy(int dir = 1);
  // Valid ships of the owner's side (arriving ones are not listed there) but the owner.
  void cycle_friendly(int dir = 1);
  // The i-th nearest valid ship but the owner, i wrapped into range (-1 is the farthest);
  // with none the target is cleared.
  void target_by_distance(int i);
  // The valid ship (not the owner) more than 0.1 m from the camera whose direction has the
  // largest cosine with the camera's forward, above 0.93; null without a camera or a ship.
  CombatShip* reticle_target(const Camera* camera) const;
  void target_in_reticle(const Camera* camera);
  // The entry after the subtarget in the target's subsystem list (the first when the
  // subtarget is not listed), wrapping; nothing without a target or subsystems.
  void cycle_subsystem();

  void on_frame(double dt) override;

 private:
  // Candidates sorted nearest first from the owner.
  void sort_by_distance(std::vector<CombatShip*>& list) const;
  void cycle_list(std::vector<CombatShip*>& list, int dir);
  std::vector<CombatShip*> valid_others() const;
};

}  // namespace vx
