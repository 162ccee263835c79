// Wave mode of the gallery: the stage machine, the attackers' rails, the big ships' entry
// paths and the sector re-roll.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/core/scene_tree.h"
#include "engine/render/light.h"
#include "src/core/game_data.h"
#include "src/core/loc.h"
#include "src/effects/sun_glare.h"
#include "src/effects/sun_glare_3d.h"
#include "src/game/ship_spawner.h"
#include "src/mission/arcade_run.h"
#include "src/mission/mission_runner.h"
#include "src/ship/camera_rig.h"
#include "src/ship/combat_ship.h"
#include "src/util/space_scene.h"

namespace vx {

namespace {

// Eases 0..1 with zero slope at both ends, so a ship moved by it starts and stops without a jerk.
// Input outside the range is clamped; 0.25 gives 0.0625 * 2.5 = 0.15625.
double smoothstep01(double x) {
  if (x <= 0.0) return 0.0;
  if (x >= 1.0) return 1.0;
  return x * x * (3.0 - 2.0 * x);
}

// The camera's axes now: forward, right, up.
struct ViewAxes {
  Vec3 f, r, u;
};
ViewAxes axes_of(const CameraRig& cam) {
  const Mat3& b = cam.world_transform().basis;
  return {cam.forward(), normalized(b[0]), normalized(b[1])};
}

}  // namespace

// --- the stage machine ---

const char* ArcadeRun::wave_kind(int wave, double r) {
  // One draw picks the kind. From wave 2 a draw under 0.3 is a heavy; in wave 1 the same draw
  // falls through to the assault fighter, so the assault share shrinks from 60% to 30% once
  // heavies appear.
  if (wave >= 2 && r < 0.3) return "fighter_heavy";
  return r < 0.6 ? "fighter_assault" : "fighter_interceptor";
}

// Foes are held weakly, so a ship already freed counts as dead. An empty list is not alive either,
// which lets a stage whose spawns all failed run out instead of hanging.
bool ArcadeRun::stage_alive() const {
  for (const StageFoe& sf : _stage_foes)
    if (const CombatShip* s = sf.ship.get(); s && !s->is_dead) return true;
  return false;
}

// Warm-up and re-roll end on time since the stage began (_stage_t); the fight stages end on time
// since the last foe died (_clear_t). The loop is warm-up, waves, pre-boss, boss, re-roll, then
// wave 1 again.
void ArcadeRun::stage_step(double dt) {
  _stage_t += dt;
  if (_stage == ST_WAVE) _bomber_torpedoes(dt);
  // A fight stage ends a while after its last ship is dead, however long the fight took: the
  // player sees the last kill before the next banner.
  const bool alive = stage_alive();
  // Holds at zero while a foe lives and counts up afterwards, so it measures the unbroken quiet
  // and not the length of the fight.
  _clear_t = alive ? 0.0 : _clear_t + dt;
  switch (_stage) {
    case ST_WARMUP:
      if (_stage_t > WARMUP_TIME) begin_stage(ST_WAVE, 1);
      break;
    case ST_WAVE:
      if (!alive && _clear_t > WAVE_MIN_TIME) {
        if (_wave_num < WAVES_BEFORE_BOSS) {
          begin_stage(ST_WAVE, _wave_num + 1);
        } else {
          begin_stage(ST_PREBOSS);
        }
      }
      break;
    case ST_PREBOSS:
      if (!alive && _clear_t > BIG_SHIP_MIN_TIME) begin_stage(ST_BOSS);
      break;
    case ST_BOSS:
      if (!alive && _clear_t > BIG_SHIP_MIN_TIME) begin_stage(ST_REROLL);
      break;
    case ST_REROLL:
      if (_stage_t > REROLL_TIME) {
        // The sector number must go up before begin_stage, which prints it in the wave banner.
        ++_sector;
        begin_stage(ST_WAVE, 1);
      }
      break;
    default:
      break;
  }
}

void ArcadeRun::banner(const std::string& text) {
  _banner_text = text;
  _show_banner(text);
}

// Both clocks and the foe list are reset before the switch, because the place_* calls below append
// to _stage_foes. Clearing later would drop the new ships from the stage and end it early.
void ArcadeRun::begin_stage(int stage, int wave) {
  _stage = stage;
  _stage_t = 0.0;
  _clear_t = 0.0;
  _stage_foes.clear();
  switch (stage) {
    case ST_WAVE: {
      _wave_num = wave;
      const std::string fmt = Loc::t("SECTOR %d — WAVE %d");
      char text[160];
      std::snprintf(text, sizeof text, fmt.c_str(), _sector, wave);
      banner(text);
      // Wave 1 brings three fighters, wave 2 four and wave 3 five; from wave 2 a bomber comes on
      // top of that.
      for (int i = 0; i < 2 + wave; ++i) place_attacker(wave_kind(wave, _rng.uniform()));
      if (wave >= 2) place_attacker("bomber");
      break;
    }
    case ST_PREBOSS:
      banner(Loc::t("HEAVY CONTACT INBOUND"));
      place_big_ship(PREBOSS_KIND, PREBOSS_HITS);
      break;
    case ST_BOSS:
      banner(Loc::t("★ CAPITAL BOSS ★"));
      place_big_ship(BOSS_KIND, BOSS_HITS);
      break;
    case ST_REROLL:
      banner(Loc::t("JUMPING TO A NEW SECTOR…"));
      reroll_sector();
      break;
    default:
      break;
  }
}

// --- attackers on rails ---

CombatShip* ArcadeRun::place_attacker(const std::string& kind) {
  // Placing needs the camera, the player and a root to spawn under; without any one of them
  // nothing is placed and null comes back.
  const CameraRig* cam = _cam.get();
  const CombatShip* player = _player.get();
  Node* root = foe_root();
  if (!cam || !player || !root) return nullptr;
  const ViewAxes a = axes_of(*cam);
  // The rail is laid across the view as it is now. Its centre and axes are stored in world space
  // and not updated, so it stays put when the camera turns later.
  const double depth = _rng.range(70.0, 130.0);
  const Vec3 centre = player->world_position() + a.f * float(depth);
  // Half the rail's length grows with distance, so near and far rails span a similar angle of
  // view: a depth of 100 gives 95 units to each side of the centre.
  const double half = 0.95 * depth;
  const double side = _rng.chance(0.5) ? 1.0 : -1.0;
  const Mat3 basis = facing(-a.r * float(side), a.u);
  const Dict opts{{"inert", true}, {"hull_scale", WAVE_HULL_SCALE}, {"basis", basis_option(basis)}};
  CombatShip* ship =
      Spawner::spawn(root, kind, Faction::HOSTILE, centre + a.r * float(side * half), opts);
  if (!ship) return nullptr;
  ship->flight_external = true;
  give_foe_shields(ship);
  Rail rail;
  rail.center = centre;
  rail.axis = a.r;
  rail.perp = a.u;
  rail.fwd = a.f;
  rail.half = half;
  // pos runs from -1 to 1 along the rail. The ship starts at one end, already facing inward, and
  // dir sends it to the other. speed is in half-lengths per second, so at 0.1 a full crossing
  // takes 20 seconds.
  rail.pos = side;
  rail.dir = -side;
  rail.speed = _rng.range(0.09, 0.15);
  rail.weave_amp = _rng.range(12.0, 30.0);
  rail.weave_freq = _rng.range(0.4, 0.8);
  rail.depth_amp = _rng.range(6.0, 14.0);
  rail.depth_freq = _rng.range(0.3, 0.6);
  rail.roll_rate = _rng.range(0.18, 0.45) * (_rng.chance(0.5) ? 1.0 : -1.0);
  rail.roll0 = _rng.range(0.0, double(TAU));
  // A random starting time gives each ship its own phase of weave, depth swing and roll, so a wave
  // does not move in step.
  rail.t = _rng.range(0.0, 10.0);
  rail.fire_cd = _rng.range(1.5, 3.5);
  _foes.push_back(ship);
  _stage_foes.push_back({ship, rail, std::nullopt});
  return ship;
}

void ArcadeRun::ride_rails(double dt) {
  const float fdt = float(dt);
  for (StageFoe& sf : _stage_foes) {
    CombatShip* ship = sf.ship.get();
    // Big ships have no rail and are passed over here. A doomed or freeing ship is no longer
    // moved, and its rail clock and gun timer stop as well.
    if (!ship || !sf.rail || ship->is_doomed() || ship->is_freeing()) continue;
    Rail& r = *sf.rail;
    r.t += dt;
    r.pos += r.dir * r.speed * dt;
    // Clamping to the end before turning round keeps a long frame from carrying the ship past the
    // rail.
    if (r.pos > 1.0) {
      r.pos = 1.0;
      r.dir = -1.0;
    } else if (r.pos < -1.0) {
      r.pos = -1.0;
      r.dir = 1.0;
    }
    Vec3 pos = r.center + r.axis * float(r.pos * r.half) +
               r.perp * float(std::sin(r.t * r.weave_freq) * r.weave_amp) +
               r.fwd * float(std::sin(r.t * r.depth_freq) * r.depth_amp);
    // This is the time derivative of the position above, term by term, so the nose and the
    // reported velocity match the real path. A change to one formula needs the same change in the
    // other.
    Vec3 vel = r.axis * float(r.dir * r.speed * r.half) +
               r.perp * float(std::cos(r.t * r.weave_freq) * r.weave_amp * r.weave_freq) +
               r.fwd * float(std::cos(r.t * r.depth_freq) * r.depth_amp * r.depth_freq);
    if (glm::length(vel) < 0.5f) vel = r.axis * float(r.dir);
    // The hit impulses gathered while the flight is external: shown, then eased away.
    Dict& meta = ship->meta();
    // The impulse is added to the position only, not to the velocity. Each step keeps 1 - 6 * dt
    // of it, 0.9 at 60 frames per second; the clamp stops a step longer than a sixth of a second
    // from reversing it.
    if (auto it = meta.find("flinch"); it != meta.end() && it->is_array() && it->size() == 3) {
      Vec3 flinch((*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>());
      if (glm::dot(flinch, flinch) > 0.0001f) {
        pos += flinch;
        flinch *= 1.0f - std::clamp(6.0f * fdt, 0.0f, 1.0f);
        *it = Dict::array({flinch.x, flinch.y, flinch.z});
      }
    }
    const Vec3 nose = normalized(vel);
    // The up vector must not be nearly parallel to the nose, or the facing basis degenerates; in a
    // steep weave the rail axis stands in.
    const Vec3 up = std::fabs(glm::dot(nose, r.perp)) >= 0.95f ? r.axis : r.perp;
    const Mat3 basis =
        basis_from_axis_angle(nose, float(r.roll0 + r.t * r.roll_rate)) * facing(nose, up);
    ship->set_world_transform(Transform(basis, pos));
    ship->velocity = vel;
    r.fire_cd -= dt;
    if (r.fire_cd <= 0.0) {
      _attacker_fire(ship);
      r.fire_cd = _rng.range(1.8, 3.6);
    }
  }
}

// --- big ships ---

CombatShip* ArcadeRun::place_big_ship(const std::string& kind, int hits) {
  const CameraRig* cam = _cam.get();
  const CombatShip* player = _player.get();
  Node* root = foe_root();
  if (!cam || !player || !root) return nullptr;
  const GameData* data = svc<GameData>();
  const ShipData* rec = data ? data->get_ship(kind) : nullptr;
  const float radius = rec ? rec->radius : DEFAULT_BIG_RADIUS;
  const ViewAxes a = axes_of(*cam);
  // Distance follows the hull's size within limits: radius 60 gives 192, while 30 gives 96 and is
  // raised to 180, and 100 gives 320 and is cut to 220.
  const float depth = std::clamp(radius * 3.2f, 180.0f, 220.0f);
  const Vec3 centre = player->world_position() + a.f * depth + a.u * (radius * 0.25f);
  const float side = _rng.chance(0.5) ? 1.0f : -1.0f;
  const Vec3 start = centre + a.r * (side * depth * 1.3f);
  // The hull is scaled from the wanted number of hits, so toughness is set by the stage and not by
  // the ship's own record.
  const Dict opts{{"hull_scale", hull_factor_for_hits(kind, hits)},
                  {"sub_hp_scale", 0.05},
                  {"basis", basis_option(facing(-a.r * side, a.u))}};
  CombatShip* ship = Spawner::spawn(root, kind, Faction::HOSTILE, start, opts);
  if (!ship) return nullptr;
  ship->flight_external = true;
  Entry e;
  e.start = start;
  e.center = centre;
  e.fwd = a.f;
  e.right = a.r;
  // The later drift toward the player stops after 0.3 of the depth: 60 units at depth 200, reached
  // in 20 seconds at 3 units per second.
  e.max_creep = 0.3 * depth;
  // Starting last at the spawn point keeps the first velocity from being measured from a default
  // position.
  e.last = start;
  _foes.push_back(ship);
  _stage_foes.push_back({ship, std::nullopt, e});
  return ship;
}

void ArcadeRun::ride_entries(double dt) {
  const CombatShip* player = _player.get();
  for (StageFoe& sf : _stage_foes) {
    CombatShip* ship = sf.ship.get();
    if (!ship || !sf.entry || ship->is_dead || ship->_cap_dying || ship->is_freeing()) continue;
    Entry& e = *sf.entry;
    e.t += dt;
    Vec3 pos;
    // Until e.enter the ship glides from its start to the centre; after that it creeps toward the
    // player's current position and sways up to 22 units sideways.
    if (e.t < e.enter) {
      pos = e.start + (e.center - e.start) * float(smoothstep01(e.t / e.enter));
    } else {
      const Vec3 toward = player ? normalized(player->world_position() - e.center) : e.fwd;
      const double creep = std::min((e.t - e.enter) * 3.0, e.max_creep);
      pos = e.center + toward * float(creep) + e.right * float(std::sin(0.25 * e.t) * 22.0);
    }
    // Velocity is measured from the last position, so it covers both phases without separate
    // formulas. The floor on dt avoids a division by zero.
    const Vec3 vel = (pos - e.last) / float(std::max(dt, 0.0001));
    // Below half a unit per second the direction of travel is unreliable, so the nose falls back
    // to the line of entry.
    const Vec3 nose = glm::length(vel) > 0.5f ? normalized(vel) : normalized(e.center - e.start);
    const Vec3 up = std::fabs(glm::dot(nose, UP)) >= 0.95f ? e.right : UP;
    ship->set_world_transform(Transform(facing(nose, up), pos));
    ship->velocity = vel;
    e.last = pos;
  }
}

// --- the sector re-roll ---

const char* ArcadeRun::reroll_preset(uint64_t draw) {
  // The draw names five looks; three of them under the planet builder's own preset names,
  // which would otherwise fall back to "earth" and make three sectors in five look alike.
  static constexpr const char* PRESETS[] = {"earth", "mars", "ice_world", "jupiter", "molten"};
  // The remainder keeps any draw inside the table: 7 picks index 2, "ice_world".
  return PRESETS[draw % 5];
}

Dict ArcadeRun::reroll_space(uint32_t seed) {
  Rng r(uint64_t(seed) * 2654435761ull);  // wraps, as the sun of a seed does
  auto rgb = [](double a, double b, double c) { return Dict::array({a, b, c}); };
  Dict space = Dict::object();
  space["tint"] = rgb(0.02, 0.03, 0.06);
  // The draws in this order: one seed must always give one sector.
  const double a0 = r.range(0.1, 0.7), a1 = r.range(0.1, 0.6), a2 = r.range(0.3, 0.95);
  space["nebula_a"] = rgb(a0, a1, a2);
  const double b0 = r.range(0.3, 0.95), b1 = r.range(0.1, 0.5), b2 = r.range(0.3, 0.95);
  space["nebula_b"] = rgb(b0, b1, b2);
  space["nebula_strength"] = r.range(1.0, 1.4);
  space["ambient"] = rgb(0.32, 0.38, 0.55);
  space["ambient_energy"] = 0.7;
  space["fog"] = rgb(0.18, 0.24, 0.44);
  space["fog_density"] = 0.00008;
  space["nebula_volume"] = true;
  space["nebula_center"] = Dict::array({0, 0, -400});
  space["nebula_radius"] = 3600;
  space["nebula_density"] = 0.7;
  space["nebula_coverage"] = 0.58;
  space["nebula_steps"] = 10;
  space["nebula_light"] = 0;
  const char* preset = reroll_preset(r.next_u64());
  const double px = r.range(-2200.0, 2200.0), py = r.range(-900.0, 300.0), pz = r.range(-2800.0, -1400.0);
  space["planet"] = Dict{{"preset", preset}, {"pos", Dict::array({px, py, pz})}};
  return space;
}

void ArcadeRun::reroll_sector() {
  Node* root = _runner.get();
  if (!root) return;
  // Out at once, before anything new is added: the new build takes the plain names.
  SpaceScene::remove_environment(root);
  // The removed nodes are kept alive until the tree runs the empty deferred call. They sit behind
  // a shared pointer so that the lambda stays copyable, which a vector of unique pointers would
  // prevent. With no tree they are freed on return.
  auto held = std::make_shared<std::vector<std::unique_ptr<Node>>>();
  // Walking backwards keeps the indices still to be visited valid while children are taken out.
  for (size_t i = root->child_count(); i-- > 0;)
    if (dynamic_cast<SceneEnvironment*>(root->child(i))) held->push_back(root->remove_child(root->child(i)));
  if (SceneTree* t = tree(); t && !held->empty()) t->call_later([held] {});

  const uint32_t seed = _rng.next_u32();
  // One seed drives both the sun and the space settings, so this number is enough to rebuild the
  // sector's look.
  _last_reroll_seed = seed;
  const Vec3 sun = SpaceScene::sun_for_seed(int64_t(seed));
  SpaceScene::build_environment(root, true, sun, reroll_space(seed));
  // The glare stays from the first build; it must point at the new sun.
  const Vec3 active = SpaceScene::scene.active_sun;
  if (auto* mr = dynamic_cast<MissionRunner*>(root)) mr->_sun_dir = active;
  if (auto* g3 = dynamic_cast<SunGlare3D*>(root->find_child("SunGlare"))) g3->sun_dir = active;
  if (Node* hud = root->find_child("HUDLayer"))
    if (auto* g2 = dynamic_cast<SunGlare*>(hud->find_child("SunGlare"))) g2->sun_dir = active;
}

}  // namespace vx
