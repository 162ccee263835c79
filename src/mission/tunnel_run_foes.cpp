// The tunnel's foes: wall guns and mines made with their segment, drone packs launched once as
// the player nears them. All are inert "drone_kamikaze" ships (no AI pilot): the tunnel alone
// moves and fires them, in one pass over the list per physics step. They exist only where
// NetGame simulates; a co-op client sees the host's as replicas.
#include <algorithm>
#include <cmath>

#include "engine/audio/sound_sink.h"
#include "engine/core/scene_tree.h"
#include "src/combat/projectile_pool.h"
#include "src/core/event_bus.h"
#include "src/core/game_data.h"
#include "src/core/registry.h"
#include "src/data/weapon_data.h"
#include "src/game/ship_spawner.h"
#include "src/mission/tunnel_run.h"
#include "src/ship/combat_ship.h"

namespace vx {

namespace {

const char* foe_name(TunnelRun::FoeKind k) {
  switch (k) {
    case TunnelRun::FoeKind::TURRET: return "Wall Gun";
    case TunnelRun::FoeKind::MINE: return "Mine";
    case TunnelRun::FoeKind::DRONE: return "Drone";
  }
  return "Drone";
}

// The point at an angle round the course and a distance from its axis, in a frame's plane.
Vec3 polar(double angle, double dist) {
  return Vec3(float(std::cos(angle) * dist), float(std::sin(angle) * dist), 0.0f);
}

}  // namespace

Node* TunnelRun::foe_root() const {
  const SceneTree* t = tree();
  Node* scene = t ? t->current_scene() : nullptr;
  return scene ? scene : (t ? t->root() : nullptr);
}

// --- making them ---

namespace {

// One foe ship at a world position, its death reported to the tunnel; null (the spawner
// warns) when the ship table has no foe ship.
CombatShip* spawn_foe(TunnelRun* tunnel, Node* root, TunnelRun::FoeKind kind, const Vec3& at) {
  // A tree without a ship table at all (a capture scene, a bare test) has no foes to make.
  if (!root || !tunnel->svc<GameData>()) return nullptr;
  const Dict opts{{"name", foe_name(kind)}, {"inert", true}, {"hull_scale", 0.1}};
  CombatShip* ship = Spawner::spawn(root, TunnelRun::FOE_SHIP, Faction::HOSTILE, at, opts);
  if (ship)
    ship->died.connect(tunnel, [tunnel](Weak<CombatShip> killer) { tunnel->_on_foe_died(killer); });
  return ship;
}

}  // namespace

void TunnelRun::_place_wall_foes(int segment, double o0, double) { _spawn_seg_foes(segment, o0); }

void TunnelRun::_spawn_seg_foes(int segment, double o0) {
  // A generator of the segment's own: a rebuilt segment gets its foes at the same places.
  Rng rng(mix_hash(uint64_t(int64_t(segment) * 31)) ^ uint64_t(_block.seed));
  Node* root = foe_root();
  const Transform to_world = world_transform();
  const int from = _block.turret_from, every = _block.turret_every;
  if (segment >= from && segment < _segs - 2 && (segment - from) % every == 0) {
    const double off = o0 + rng.range(50.0, _seg_len - 50.0);
    const double ang = rng.uniform() * TAU;
    const Vec3 local = frame_at(off).xform(polar(ang, radius_at(off) - 3.0));
    if (CombatShip* s = spawn_foe(this, root, FoeKind::TURRET, to_world.xform(local))) {
      Foe f;
      f.ship = s, f.kind = FoeKind::TURRET, f.seg = segment, f.off = off;
      _foes.push_back(f);
    }
  }
  for (const TunnelCountRecord& m : _block.mines) {
    if (m.at_seg != segment) continue;
    for (int n = 0; n < m.count; ++n) {
      const double off = o0 + rng.range(25.0, _seg_len - 25.0);
      const double ang = rng.uniform() * TAU;
      const double dist = radius_at(off) * rng.range(0.15, 0.6);
      const Vec3 local = frame_at(off).xform(polar(ang, dist));
      if (CombatShip* s = spawn_foe(this, root, FoeKind::MINE, to_world.xform(local))) {
        Foe f;
        f.ship = s, f.kind = FoeKind::MINE, f.seg = segment, f.off = off;
        _foes.push_back(f);
      }
    }
  }
}

void TunnelRun::_spawn_drone_pack(DronePack& pack) {
  pack.spawned = true;
  Rng& rng = tree()->rng();
  Node* root = foe_root();
  for (int k = 0; k < pack.count; ++k) {
    Foe f;
    f.kind = FoeKind::DRONE;
    f.path_off = std::min((pack.at_seg + 0.5) * _seg_len + 30.0 * k, _total - 50.0);
    f.orbit_ang = rng.uniform() * TAU;
    f.orbit_r = radius_at(f.path_off) * rng.range(0.2, 0.55);
    f.cd = rng.range(1.0, 2.0);
    const Vec3 local =
        frame_at(f.path_off).xform(polar(f.orbit_ang, f.orbit_r));
    CombatShip* s = spawn_foe(this, root, FoeKind::DRONE, world_transform().xform(local));
    if (!s) continue;
    f.ship = s;
    _foes.push_back(f);
  }
}

// --- their deaths and removal ---

void TunnelRun::_on_foe_died(const Weak<CombatShip>& killer) {
  // A death with nobody behind it (a collision, a mine going off) is no kill.
  if (killer.get()) ++foes_killed;
}

void TunnelRun::_despawn_foe(CombatShip* ship) {
  if (!ship || ship->is_freeing()) return;
  if (Registry* reg = svc<Registry>()) reg->unregister(ship);
  ship->free_later();
}

// --- running them ---

void TunnelRun::_tick_foes(double dt, double poff) {
  auto* player = dynamic_cast<CombatShip*>(_player.get());
  const bool alive = player && !player->is_dead;
  const Vec3 ppos = _player.get() ? _player->world_position() : Vec3(0.0f);
  Rng& rng = tree()->rng();
  for (size_t k = _foes.size(); k-- > 0;) {
    Foe& f = _foes[k];
    CombatShip* s = f.ship.get();
    if (!s || s->is_dead || s->is_freeing()) {
      _foes.erase(_foes.begin() + std::ptrdiff_t(k));
      continue;
    }
    const double d = glm::length(ppos - s->world_position());
    switch (f.kind) {
      case FoeKind::TURRET:
        if (!alive) break;
        if (d < TURRET_RANGE) {
          if (!f.awake) f.awake = true, f.cd = TURRET_WAKE;
          f.cd -= dt;
          if (f.cd <= 0.0) {
            f.cd = rng.range(1.0, 1.6);
            _foe_fire(s, d);
          }
        } else {
          f.awake = false;
        }
        break;
      case FoeKind::MINE:
        if (!alive || d >= MINE_RADIUS) break;
        if (EventBus* bus = svc<EventBus>()) bus->emit_explosion(s->world_position(), MINE_BLAST, Vec3(0.0f));
        if (SoundSink* snd = tree()->svc<SoundSink>()) snd->play("explosion", rng.range(0.8, 1.0), -4.0);
        player->take_damage(MINE_SHIELD_DAMAGE, MINE_HULL_DAMAGE, player->world_position(), nullptr, 1.0f);
        _despawn_foe(s);
        _foes.erase(_foes.begin() + std::ptrdiff_t(k));
        break;
      case FoeKind::DRONE: {
        // Hangs 60 to 140 m ahead, drawing away as the player comes on.
        const double gap = f.path_off - poff;
        f.path_off += (gap > 140.0 ? -60.0 : gap < 60.0 ? 40.0 : -10.0) * dt;
        f.path_off = std::clamp(f.path_off, 10.0, std::max(_total - 10.0, 10.0));
        f.orbit_ang += 0.9 * dt;
        const Transform fr = world_frame_at(f.path_off);
        const double r = std::min(f.orbit_r, 0.6 * radius_at(f.path_off));
        const Vec3 target = fr.xform(polar(f.orbit_ang, r));
        Vec3 v = (target - s->world_position()) * 2.2f;
        const float speed = glm::length(v);
        if (speed > DRONE_MAX_SPEED) v *= float(DRONE_MAX_SPEED) / speed;
        s->velocity = v;
        if (alive) {
          const Vec3 to = ppos - s->world_position();
          if (glm::length(to) > 1.0f)
            s->set_world_transform(Transform(facing(normalized(to), normalized(fr.up())), s->world_position()));
          f.cd -= dt;
          if (f.cd <= 0.0 && d < DRONE_RANGE) {
            f.cd = rng.range(1.2, 2.2);
            _foe_fire(s, d);
          }
        }
        if (f.path_off < poff - DRONE_RANGE) {
          _despawn_foe(s);
          _foes.erase(_foes.begin() + std::ptrdiff_t(k));
        }
        break;
      }
    }
  }
}

void TunnelRun::_foe_fire(CombatShip* foe, double d) {
  auto* player = dynamic_cast<CombatShip*>(_player.get());
  const GameData* data = svc<GameData>();
  const WeaponData* w = data ? data->get_weapon(FOE_WEAPON) : nullptr;
  Bullets* bullets = svc<Bullets>();
  if (!foe || !player || !w || !bullets) return;
  // A lead of 0.85 of the flight time: shots that fall a little short of a perfect lead.
  const float flight = float(d / std::max(double(w->projectile_speed), 1.0));
  const Vec3 aim = player->world_position() + player->velocity * flight * float(FIRE_LEAD);
  const Vec3 from = foe->world_position();
  const Vec3 to = aim - from;
  if (glm::length(to) < 1e-4f) return;
  const Vec3 dir = normalized(to);
  const Vec3 up = std::fabs(glm::dot(dir, UP)) >= 0.95f ? RIGHT : UP;
  bullets->spawn(w, foe, Transform(facing(dir, up), from + dir * 6.0f), Vec3(0.0f));
}

}  // namespace vx
