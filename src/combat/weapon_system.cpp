/*
 * Setup turns loadout ids into weapon records and groups equal ids into banks, which hold the
 * cooldowns and rounds that firing uses. Each frame the cooldowns run down, beams advance, and a
 * held trigger fires the ready gun banks; secondaries leave only when a caller asks. Guns and
 * secondaries meet in spawn_shot, which aims the shot and passes it to Bullets. The ship is held
 * weakly and looked up again by the methods that need it.
 */
#include "src/combat/weapon_system.h"

#include "engine/audio/sound_sink.h"
#include "engine/core/clock.h"
#include "src/ship/hardpoints.h"

#include <algorithm>

#include "src/combat/projectile_pool.h"
#include "src/core/diag.h"
#include "src/core/event_bus.h"
#include "src/core/game_data.h"
#include "src/core/game_state.h"
#include "src/core/net.h"
#include "src/core/net_game.h"
#include "src/core/xr_mode.h"
#include "src/data/weapon_data.h"
#include "src/ship/combat_ship.h"
#include "src/ship/hardpoints.h"
#include "src/ship/ship_effects.h"
#include "src/ship/target_manager.h"

namespace vx {

namespace {

}  // namespace

CombatShip* WeaponSystem::ship() const { return ship_.get(); }

float WeaponSystem::ship_radius() const {
  const CombatShip* s = ship_.get();
  return s && s->data ? s->data->radius : 0.0f;
}

// The result refers to the weapon record or to a static string, never to a temporary, so fire_guns
// may keep its address for the volley.
const std::string& WeaponSystem::sound_key(const WeaponData* w) {
  static const std::string heavy = "fire_heavy", plain = "fire_primary";
  if (!w->fire_sound.empty()) return w->fire_sound;
  return w->damage_hull > 15.0f ? heavy : plain;
}

double WeaponSystem::interval(const WeaponData* w) {
  // A rate of 5 per second gives 0.2 s. The floor of 0.1 caps the wait at 10 s and keeps a zero
  // rate from dividing by zero.
  return 1.0 / std::max(double(w->fire_rate), 0.1);
}

void WeaponSystem::play(const std::string& key, double pitch, double volume_db) const {
  play_sound(this, key, pitch, volume_db);
}

void WeaponSystem::count_shots(int n) const {
  const CombatShip* s = ship_.get();
  if (!s || !s->is_player || n <= 0) return;
  if (GameState* gs = svc<GameState>()) gs->stats.shots_fired += n;
}

// --- set-up ---

void WeaponSystem::on_attach() {
  if (!ship_.get()) ship_ = dynamic_cast<CombatShip*>(parent());
  const CombatShip* s = ship_.get();
  // Defaults go in only when both lists are empty, so a loadout set up before the node entered the
  // tree, or kept from an earlier stay, is not overwritten.
  if (s && s->data && primaries.empty() && secondaries.empty())
    setup(s->data->default_primaries, s->data->default_secondaries);
}

void WeaponSystem::setup(const std::vector<std::string>& primary_ids,
                         const std::vector<std::string>& secondary_ids, const Dict& ammunition) {
  ammo_overrides_ = ammunition.is_object() ? ammunition : Dict::object();
  end_beams();  // a running shot's visual and hum go with its bank
  primaries.clear();
  primary_slot_of.clear();
  secondaries.clear();
  primary_banks.clear();
  banks.clear();
  const GameData* gd = svc<GameData>();
  auto weapon = [gd](const std::string& id) -> const WeaponData* {
    return gd && !id.empty() ? gd->get_weapon(id) : nullptr;
  };
  for (size_t i = 0; i < primary_ids.size(); ++i) {
    const WeaponData* w = weapon(primary_ids[i]);
    if (!w) continue;  // the slot keeps its index, so later guns keep their hardpoints
    primaries.push_back(w);
    // Ids {"a", "", "b"} give primaries {a, b} and slots {0, 2}: the two lists stay parallel while
    // b still fires from hardpoint 2.
    primary_slot_of.push_back(int(i));
  }
  for (const std::string& id : secondary_ids)
    if (const WeaponData* w = weapon(id)) secondaries.push_back(w);

  for (size_t i = 0; i < primaries.size(); ++i) {
    auto it = std::find_if(primary_banks.begin(), primary_banks.end(),
                           [&](const PrimaryBank& b) { return b.weapon->id == primaries[i]->id; });
    if (it == primary_banks.end()) {
      PrimaryBank bank;
      bank.weapon = primaries[i];
      primary_banks.push_back(std::move(bank));
      // push_back may reallocate and invalidate the iterator, so it is taken afresh before use.
      it = primary_banks.end() - 1;
    }
    it->slots.push_back(primary_slot_of[i]);
  }
  active_primary_bank = 0;

  for (const WeaponData* w : secondaries) {
    auto it = std::find_if(banks.begin(), banks.end(),
                           [&](const SecondaryBank& b) { return b.weapon->id == w->id; });
    if (it == banks.end())
      banks.push_back(SecondaryBank{w, w->ammo, 0.0, 0});
    else
      it->ammo += w->ammo;
  }
  for (SecondaryBank& b : banks) {
    // Overrides come after the summing, so they replace the whole total, and before ammo_max is
    // stored, so rearm refills to the override.
    if (dict_has(ammo_overrides_, b.weapon->id))
      b.ammo = int(dict_int(ammo_overrides_, b.weapon->id, b.ammo));
    b.ammo_max = b.ammo;
  }
  active_bank = 0;
}

void WeaponSystem::rearm() {
  // Cooldowns are left running; only the rounds come back.
  for (SecondaryBank& b : banks) b.ammo = b.ammo_max;
}

// --- queries and selection ---

const WeaponData* WeaponSystem::active_primary() const {
  if (active_primary_bank < 0 || active_primary_bank >= int(primary_banks.size())) return nullptr;
  return primary_banks[size_t(active_primary_bank)].weapon;
}

const WeaponData* WeaponSystem::lead_primary() const {
  return primaries.empty() ? active_primary() : primaries.front();
}

const WeaponData* WeaponSystem::active_secondary() const {
  if (active_bank < 0 || active_bank >= int(banks.size())) return nullptr;
  return banks[size_t(active_bank)].weapon;
}

int WeaponSystem::active_secondary_ammo() const {
  if (active_bank < 0 || active_bank >= int(banks.size())) return 0;
  return banks[size_t(active_bank)].ammo;
}

int WeaponSystem::anti_capital_ammo() const {
  for (const SecondaryBank& b : banks)
    if (b.weapon->anti_capital) return b.ammo;
  return 0;
}

bool WeaponSystem::select_anti_capital() {
  for (size_t i = 0; i < banks.size(); ++i) {
    if (!banks[i].weapon->anti_capital) continue;
    active_bank = int(i);
    return true;
  }
  return false;
}

void WeaponSystem::select_primary(int idx) {
  if (idx < 0 || idx >= int(primary_banks.size()) || idx == active_primary_bank) return;
  active_primary_bank = idx;
  if (EventBus* bus = svc<EventBus>())
    bus->primary_changed.emit(idx, primary_banks[size_t(idx)].weapon);
}

void WeaponSystem::select_secondary(int idx) {
  if (idx < 0 || idx >= int(banks.size()) || idx == active_bank) return;
  active_bank = idx;
  if (EventBus* bus = svc<EventBus>()) bus->secondary_changed.emit(idx, banks[size_t(idx)].weapon);
}

void WeaponSystem::cycle_primary() {
  if (primary_banks.empty()) return;
  active_primary_bank = (active_primary_bank + 1) % int(primary_banks.size());
  if (EventBus* bus = svc<EventBus>())
    bus->primary_changed.emit(active_primary_bank,
                              primary_banks[size_t(active_primary_bank)].weapon);
}

void WeaponSystem::cycle_secondary() {
  if (banks.empty()) return;
  active_bank = (active_bank + 1) % int(banks.size());
  if (EventBus* bus = svc<EventBus>())
    bus->secondary_changed.emit(active_bank, banks[size_t(active_bank)].weapon);
}

// --- hardpoints ---

Vec3 WeaponSystem::hardpoint(int slot) const {
  const CombatShip* s = ship_.get();
  const float r = ship_radius();
  const int slots = s && s->data ? s->data->primary_slots : 0;
  // Taking the larger count keeps slot / (total - 1) within 0 to 1 for a ship with fewer guns than
  // slots, or more guns than its data declares.
  const int total = std::max(slots, int(primaries.size()));
  // The rig is the ship's mesh kind; its muzzle for this slot, else the spread.
  Vec3 muzzle;
  if (s && s->data && Hardpoints::muzzle_at(s->data->mesh_kind, r, slot, muzzle)) return muzzle;
  // With r = 10 and four slots, x runs -8.5, -2.83, 2.83, 8.5. A single gun sits in the centre,
  // which also avoids dividing by zero.
  const float x = total <= 1 ? 0.0f : lerpf(-0.85f * r, 0.85f * r, float(slot) / float(total - 1));
  return Vec3(x, 0.0f, -0.5f * r);
}

// --- the frame step ---

void WeaponSystem::on_frame(double dt) {
  if (Diag::off.weapons) return;  // 1. the cost probe turns the whole step off
  Diag* diag = Diag::PROFILING ? svc<Diag>() : nullptr;
  const double t0 = diag ? steady_ms() : 0.0;
  step(dt);
  if (diag) diag->prof("wpn", steady_ms() - t0);
}

void WeaponSystem::step(double dt) {
  const CombatShip* s = ship_.get();
  // A dead ship's cooldowns stop here too, since the return precedes the countdown.
  if (!s || s->is_dead) {  // 2.
    end_beams();
    return;
  }
  // Counting down before firing lets a bank whose wait ends this frame fire in the same frame.
  for (PrimaryBank& b : primary_banks)  // 3. may end slightly below 0
    if (b.cd > 0.0) b.cd -= dt;
  for (SecondaryBank& b : banks)
    if (b.cd > 0.0) b.cd -= dt;
  // Beams advance whether or not the trigger is held, and ahead of the guns, so they come first in
  // the step.
  advance_beams(dt);                // 4.
  if (firing_primary) fire_guns();  // 5.
}

void WeaponSystem::fire_guns() {
  CombatShip* s = ship_.get();
  int shots = 0;
  keys_.clear();  // scratch kept between volleys, so firing allocates nothing
  for (PrimaryBank& b : primary_banks) {
    if (b.cd > 0.0 || b.weapon->is_beam) continue;
    // A bank of two guns fires both or neither: the whole cost or nothing, and a refused bank
    // keeps its cooldown unstarted so it tries again next frame.
    const float cost = b.weapon->energy_cost * float(b.slots.size());
    // A refusal skips only this bank. Earlier banks have first call on the energy, yet a cheaper
    // one further down may still fire.
    if (!s->spend_weapon_energy(cost)) continue;
    b.cd = interval(b.weapon);  // set, not added: at most one volley per frame
    for (int slot : b.slots) {
      spawn_shot(b.weapon, hardpoint(slot), nullptr, Vec2(0.0f), nullptr);
      ++shots;
    }
    const std::string* key = &sound_key(b.weapon);
    // Keys are compared by text, not address, so two banks with equal sound names play it once per
    // volley.
    if (std::none_of(keys_.begin(), keys_.end(), [&](const std::string* k) { return *k == *key; }))
      keys_.push_back(key);
  }
  if (shots == 0) return;
  if (!CombatShip::switches.no_visual)
    for (const std::string* key : keys_) play(*key, 1.0, -12.0);
  count_shots(shots);
}

void WeaponSystem::spawn_shot(const WeaponData* w, const Vec3& offset, CombatShip* homing,
                              const Vec2& jitter, ShipPart* part) {
  CombatShip* s = ship_.get();
  const Transform g = s->world_transform();
  const Vec3 origin = g.origin + g.basis * offset;
  const Vec3 aim = normalized(g.basis * s->gun_aim_local);
  const Vec3 meet = g.origin + aim * CONVERGE;
  // Guns off the centre line are turned inward to cross the aim line at CONVERGE. One 4 m to the
  // side turns by about 0.76 degrees.
  Vec3 dir = normalized(meet - origin);
  const Vec3 right = normalized(g.basis[0]);
  const Vec3 up = normalized(g.basis[1]);
  if (jitter != Vec2(0.0f)) {
    // Both turns use the ship's axes rather than the shot's, and pitch comes before yaw; swapping
    // them would change the direction slightly.
    dir = basis_from_axis_angle(right, jitter.x) * dir;
    dir = basis_from_axis_angle(up, jitter.y) * dir;
  }
  const Transform frame(facing(dir, up), origin);
  if (Bullets* bullets = svc<Bullets>()) bullets->spawn(w, s, frame, s->velocity, homing, part);
  // The flash is shown for the player's ship alone and does not depend on whether the Bullets
  // service exists.
  if (s->is_player)
    if (ShipEffects* fx = ShipEffects::of(this)) fx->muzzle(origin, w->color);
}

// --- secondaries ---

const WeaponData* WeaponSystem::consume_active_secondary() {
  if (active_bank < 0 || active_bank >= int(banks.size())) return nullptr;
  SecondaryBank& b = banks[size_t(active_bank)];
  if (b.ammo <= 0 || b.cd > 0.0) return nullptr;
  --b.ammo;
  b.cd = interval(b.weapon);
  // The selection has not changed; the signal goes out after the round is taken, so listeners that
  // read the bank see the new count.
  if (EventBus* bus = svc<EventBus>()) bus->secondary_changed.emit(active_bank, b.weapon);
  // The piloted missile is a shot like any other: without it accuracy could pass 100 %.
  count_shots(1);
  return b.weapon;
}

std::string WeaponSystem::fire_secondary(CombatShip* lock_target, bool force) {
  // to 3.
  if (active_bank < 0 || active_bank >= int(banks.size())) return "no_ammo";
  SecondaryBank& b = banks[size_t(active_bank)];
  // Ammunition is tested before the cooldown, so an empty bank that is still cooling answers
  // "no_ammo".
  if (b.ammo <= 0) return "no_ammo";
  if (b.cd > 0.0) return "cooldown";
  CombatShip* s = ship_.get();
  if (!s) return "no_ammo";  // nothing to launch from
  const WeaponData* w = b.weapon;

  // The caller decides what counts as a lock; a weapon without a lock type never homes.
  CombatShip* homing = nullptr;
  if (w->lock_type != WeaponData::LockType::NONE) {
    // A dead target is treated like no target. When force or VR lets the launch through, homing
    // stays null and the shot flies unguided.
    if (lock_target && !lock_target->is_dead) {
      homing = lock_target;
    } else {
      const XRMode* xr = svc<XRMode>();
      const bool vr = s->is_player && xr && xr->active;
      if (!force && !vr) {
        play("warn", 1.0, -10.0);
        return "no_lock";
      }
    }
  }

  // A refused lock above spends nothing; from here the shot leaves.
  --b.ammo;
  b.cd = interval(w);

  // On a capital, steer for the subsystem the shooter has chosen.
  ShipPart* part = nullptr;
  if (homing && !w->anti_capital && homing->is_capital()) {
    if (const TargetManager* tm = s->find<TargetManager>("TargetManager")) {
      ShipPart* sub = tm->subtarget.get();
      // The chosen subsystem may belong to another ship than the lock, or be destroyed already;
      // then part stays null and the shot homes on the ship as a whole.
      if (sub && sub->ship.get() == homing && sub->alive) part = sub;
    }
  }

  // One launch point under the nose for every secondary.
  const Vec3 offset(0.0f, -0.6f, -0.5f * ship_radius());
  // A salvo costs one round however many projectiles it has: with projectiles_per_shot at 4, ammo
  // drops by 1 and the player's shots_fired rises by 4. Values below 1 still launch one.
  const int count = std::max(w->projectiles_per_shot, 1);
  const float spread = glm::radians(w->spread_deg);
  for (int i = 0; i < count; ++i) {
    Vec2 jitter(0.0f);
    // Each projectile draws its own pitch and yaw; 2 degrees of spread gives up to 0.035 rad
    // either way on each axis. Outside a tree there is no generator, so the salvo flies without
    // scatter.
    if (w->spread_deg > 0.0f && tree()) {
      Rng& rng = tree()->rng();
      jitter.x = float(rng.range(-spread, spread));
      jitter.y = float(rng.range(-spread, spread));
    }
    spawn_shot(w, offset, homing, jitter, part);
  }

  // Every ship's launch is heard; no_visual only silences guns.
  play("fire_missile", 1.0, -8.0);
  if (EventBus* bus = svc<EventBus>()) bus->secondary_changed.emit(active_bank, w);

  // A replica's launch was itself replayed from a peer: it reports nothing back.
  if (const Net* net = svc<Net>(); net && net->is_online() && !s->net_ghost)
    if (NetGame* ng = svc<NetGame>()) ng->on_missile_fired(s, homing);

  // Every projectile of the salvo is a shot fired, as each of its hits counts in shots_hit.
  count_shots(count);
  return "fired";
}

}  // namespace vx
