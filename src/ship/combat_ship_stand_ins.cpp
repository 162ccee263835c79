// CombatShip: the pieces of its step and creation that later work fills in, each kept to the
// least that lets the rest of the ship run, and each noting its calls in `stand_in` for the
// tests. They move into their own files as they land:
//   capital ships    sections and subsystems, armour colliders, turrets, hit routing, part
//                    hits, manoeuvre modes, capital shield;
//   collisions       the step's contact pass;
//   death sequences  _die, the break-up, the cinematic death and the wreck;
//   co-op replica    the replica step.
#include "engine/core/scene_tree.h"
#include "src/core/event_bus.h"
#include "src/core/registry.h"
#include "src/ship/combat_ship.h"
#include "src/ship/ship_part.h"

namespace vx {

// --- capital ships ---

void CombatShip::_build_capital() { ++stand_in.capital_builds; }

void CombatShip::_fit_capital_colliders() {}

ShipPart* CombatShip::route_capital_hit(const Vec3&, CombatShip*) { return nullptr; }

void CombatShip::_part_hit(ShipPart*, float, float, CombatShip*, bool, const Vec3&,
                           const Vec3&) {}

std::vector<ShipPart*> CombatShip::get_subsystems() const {
  std::vector<ShipPart*> out;
  for (const Weak<ShipPart>& w : _parts)
    if (ShipPart* p = w.get(); p && !p->is_armor) out.push_back(p);
  return out;
}

void CombatShip::_capital_manoeuvre(float) { ++stand_in.manoeuvre_steps; }

void CombatShip::_regen_capital_shield(float) {}

// --- collisions ---

void CombatShip::_resolve_collisions(float) { ++stand_in.collision_steps; }

// --- death sequences ---

// Until the sequences land a ship only marks itself dead; a ship other than the player's
// also announces its end, credits its killer and leaves the registry, so missions can count.
void CombatShip::_die(CombatShip* killer) {
  if (is_dead || _cap_dying) return;
  is_dead = true;
  in_afterburner = false;
  if (is_player) return;
  const Weak<CombatShip> self(this), by(killer);
  if (EventBus* bus = svc<EventBus>()) bus->ship_destroyed.emit(self, by);
  died.emit(by);
  if (killer && !killer->is_dead) killer->on_kill(this);
  if (Registry* reg = svc<Registry>()) reg->unregister(this);
}

void CombatShip::_breakup_step(float) { ++stand_in.breakup_steps; }

void CombatShip::_death_step(float) { ++stand_in.death_steps; }

// --- co-op replica ---

void CombatShip::_replica_step(float) { ++stand_in.replica_steps; }

}  // namespace vx
