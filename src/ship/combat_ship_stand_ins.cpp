// CombatShip: the pieces of its step and creation that later work fills in, each kept to the
// least that lets the rest of the ship run, and each noting its calls in `stand_in` for the
// tests. They move into their own files as they land:
//   ship visuals     engine glows and ribbons, shield bubble, ripples, collapse flash, scorch
//                    marks, warp grid, damage smoke, engine trails;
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

namespace {
// The notes are for tests: a long mission must not grow them without end.
constexpr size_t MAX_NOTED = 64;
template <class T>
void note(std::vector<T>& list, T entry) {
  if (list.size() < MAX_NOTED) list.push_back(std::move(entry));
}
}  // namespace

// --- ship visuals ---

void CombatShip::_build_engine_fx() { ++stand_in.engine_fx_builds; }

void CombatShip::_build_shield_bubble() { ++stand_in.shield_bubble_builds; }

void CombatShip::_register_shield_hit(const Vec3& world_pos, float strength) {
  note(stand_in.shield_hits, {world_pos, clampf(strength, 0.12f, 1.0f)});
}

void CombatShip::_shield_collapse_fx(const Vec3& world_pos) {
  note(stand_in.collapses, world_pos);
}

void CombatShip::_add_scorch(const Vec3& point, const Vec3& normal, float hull_damage) {
  note(stand_in.scorches, {point, normal, hull_damage});
}

void CombatShip::_update_energy_fx(float) { ++stand_in.fx_steps; }

void CombatShip::_update_trails(float) { ++stand_in.trail_steps; }

void CombatShip::_update_warp_grid() { ++stand_in.warp_grid_steps; }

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
