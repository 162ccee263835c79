// The tunnel's gates and fans, the player's collisions with the wall, gates and fans, the
// wrong-way warning, and the order in which the dangers run in the physics step.
//
// Gates slide on a clock shared by every gate (the time since the program started), so gates
// of one period move in step; fans turn from the moment their segment was built. Neither is
// synchronised between co-op machines: each tests its own player against its own.
#include <algorithm>
#include <cmath>

#include "engine/audio/sound_sink.h"
#include "engine/core/scene_tree.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "src/core/event_bus.h"
#include "src/core/net_game.h"
#include "src/core/registry.h"
#include "src/mission/tunnel_run.h"
#include "src/ship/combat_ship.h"
#include "src/ship/ship_effects.h"

namespace vx {

namespace {

double wrap_pi(double a) {
  a = std::fmod(a + PI, TAU);
  if (a < 0.0) a += TAU;
  return a - PI;
}

float ship_radius(const CombatShip& ship) { return ship.data ? ship.data->radius : 0.0f; }

void play_sound(const Node* from, Rng& rng, double lo, double hi, double db) {
  SceneTree* t = from->tree();
  if (SoundSink* s = t ? t->svc<SoundSink>() : nullptr) s->play("explosion", rng.range(lo, hi), db);
}

}  // namespace

Transform TunnelRun::world_frame_at(double offset) const { return world_transform() * frame_at(offset); }

double TunnelRun::carrier_angle(const WorldNode& carrier) {
  const Vec3 x = carrier.transform().basis[0];
  return std::atan2(double(x.y), double(x.x));
}

// --- gates ---

double TunnelRun::_gate_open(const GatePlan& g, double t) {
  double ph = std::fmod(t, g.period) / g.period;
  if (ph < 0.0) ph += 1.0;
  return std::clamp(1.6 * std::sin(TAU * ph) + 0.5, 0.0, 1.0);
}

double TunnelRun::gate_time() const {
  double s = 0.0;
  if (clock) s = clock->now();
  else if (const SceneTree* t = tree()) s = t->seconds_since_start();
  return std::floor(s * 1000.0) / 1000.0;  // a millisecond clock
}

void TunnelRun::_make_gate(GatePlan& g, WorldNode* seg) {
  const float r = float(radius_at(g.off));
  auto* holder = seg->make_child<WorldNode>("Gate");
  holder->set_transform(frame_at(g.off));
  for (float sign : {1.0f, -1.0f}) {
    auto* half = holder->make_child<MeshNode>(sign > 0 ? "Half+" : "Half-",
                                              Mesh::from_arrays(make_box(Vec3(2.3f * r, 1.15f * r, 6.0f)), _machine_mat));
    half->set_cast_shadow(false);
    half->set_position(Vec3(0.0f, sign * 0.58f * r, 0.0f));
    // The red lip along the half's inner edge.
    auto* lip = half->make_child<MeshNode>("Lip", Mesh::from_arrays(make_box(Vec3(2.3f * r, 0.6f, 6.4f)), _strip_mat_red));
    lip->set_cast_shadow(false);
    lip->set_position(Vec3(0.0f, -sign * 0.575f * r, 0.0f));
  }
  g.node = holder;
  g.holder = holder;
}

// --- fans ---

void TunnelRun::_make_fan(FanPlan& f, WorldNode* seg) {
  const float r = float(radius_at(f.off));
  auto* holder = seg->make_child<WorldNode>("Fan");
  holder->set_transform(frame_at(f.off));
  f.carriers.clear();
  auto blade = Mesh::from_arrays(make_box(Vec3(0.94f * r, 0.3f * r, 2.4f)), _machine_mat);
  for (int b = 0; b < f.blades; ++b) {
    auto* carrier = holder->make_child<WorldNode>("Blade" + std::to_string(b));
    carrier->set_basis(basis_from_axis_angle(-FORWARD, float(b) / float(f.blades) * TAU));
    auto* box = carrier->make_child<MeshNode>("BladeMesh", blade);
    box->set_cast_shadow(false);
    box->set_position(Vec3(0.5f * r, 0.0f, 0.0f));
    f.carriers.push_back(carrier);
  }
  CylinderShape hub;
  hub.top_radius = hub.bottom_radius = 0.1f * r;
  hub.height = 3.5f;
  auto* h = holder->make_child<MeshNode>("Hub", Mesh::from_arrays(make_cylinder(hub), _machine_mat));
  h->set_cast_shadow(false);
  h->set_basis(basis_from_axis_angle(RIGHT, PI * 0.5f));  // the cylinder's Y along the course
  f.node = holder;
}

void TunnelRun::_place_hazards(int, WorldNode* seg, double o0, double o1) {
  // A node that is on its way out (its segment freed this frame) counts as none.
  auto built = [](const Weak<WorldNode>& n) {
    const WorldNode* w = n.get();
    return w && !w->is_freeing();
  };
  for (GatePlan& g : _gates)
    if (g.off >= o0 && g.off < o1 && !built(g.node)) _make_gate(g, seg);
  for (FanPlan& f : _fans)
    if (f.off >= o0 && f.off < o1 && !built(f.node)) _make_fan(f, seg);
}

void TunnelRun::_tick_hazards(double dt) {
  const double t = gate_time();
  for (GatePlan& g : _gates) {
    WorldNode* holder = g.holder.get();
    if (!g.node.get() || !holder || holder->child_count() < 2) continue;
    const double open = _gate_open(g, t);
    const double r = radius_at(g.off);
    const float y = float(0.58 * r + (1.75 * r - 0.58 * r) * open);
    auto* up = dynamic_cast<WorldNode*>(holder->children()[0].get());
    auto* down = dynamic_cast<WorldNode*>(holder->children()[1].get());
    if (up) up->set_position(Vec3(0.0f, y, 0.0f));
    if (down) down->set_position(Vec3(0.0f, -y, 0.0f));
  }
  for (FanPlan& f : _fans)
    for (const Weak<WorldNode>& c : f.carriers)
      if (WorldNode* carrier = c.get())
        carrier->set_basis(basis_from_axis_angle(-FORWARD, float(f.speed * dt)) * carrier->transform().basis);
}

// --- the player's collisions ---

void TunnelRun::_collide_player(double dt, double poff) {
  auto* ship = dynamic_cast<CombatShip*>(_player.get());
  if (!ship || ship->is_dead || escaped) return;
  _scrape_cd -= dt;
  Rng& rng = tree()->rng();
  const Transform f = world_frame_at(poff);
  const Vec3 c = f.origin;
  const Vec3 z = normalized(f.basis[2]);
  const float ship_r = ship_radius(*ship);

  // 1. The wall: put back inside, the outward speed taken out, a hit when it was fast.
  {
    const Vec3 p = ship->world_position();
    const Vec3 rel = p - c;
    const Vec3 along = z * glm::dot(rel, z);
    const Vec3 rad = rel - along;
    const float limit = float(radius_at(poff)) - 0.85f * ship_r;
    const float len = glm::length(rad);
    if (len > limit && len > 1e-6f) {
      const Vec3 n = -rad / len;  // toward the axis
      const float vr = glm::dot(ship->velocity, -n);
      ship->set_world_position(c - n * limit + along);
      if (vr > 0.0f) ship->velocity += n * vr * 1.05f;  // 5 % of it returned inward
      if (vr > WALL_SAFE_SPEED && _scrape_cd <= 0.0) {
        _scrape_cd = WALL_CD;
        const Vec3 at = ship->world_position();
        ship->take_damage(0.0f, std::clamp(0.45f * vr, 4.0f, 60.0f), at, nullptr, 1.0f);
        if (ShipEffects* fx = ShipEffects::of(this)) fx->hull_spark(at - n * (0.5f * ship_r), -n);
        play_sound(this, rng, 1.3, 1.6, -14.0);
      }
    }
  }

  // 2. The reactor's barrier.
  _barrier_hold(ship, f, poff);

  // 3. Closed gates hold the ship back wherever it is in the cross-section.
  const double t = gate_time();
  const Vec3 fwd = normalized(f.forward());
  for (const GatePlan& g : _gates) {
    if (std::fabs(poff - g.off) >= GATE_REACH || _gate_open(g, t) >= GATE_BLOCKS_BELOW) continue;
    const Vec3 spine = world_frame_at(g.off).origin;
    const float ahead = glm::dot(ship->world_position() - spine, fwd);
    if (ahead <= -6.0f || glm::dot(ship->velocity, fwd) <= 0.0f) continue;
    const float speed = glm::length(ship->velocity);
    ship->set_world_position(ship->world_position() - fwd * (ahead + float(GATE_SET_BACK)));
    ship->velocity = -fwd * speed * 0.25f;
    if (_scrape_cd <= 0.0) {
      _scrape_cd = GATE_CD;
      const Vec3 at = ship->world_position();
      ship->take_damage(0.0f, std::clamp(0.5f * speed, 10.0f, 90.0f), at, nullptr, 1.0f);
      if (EventBus* bus = svc<EventBus>()) bus->emit_explosion(at, 3.0f, Vec3(0.0f));
    }
  }

  // 4. Fan blades hit and slow the ship but do not stop it; the hub's neighbourhood is safe.
  for (const FanPlan& fan : _fans) {
    if (std::fabs(poff - fan.off) >= FAN_REACH || fan.carriers.empty()) continue;
    const Transform g = world_frame_at(fan.off);
    const Vec3 rel = ship->world_position() - g.origin;
    const double px = glm::dot(rel, normalized(g.basis[0])), py = glm::dot(rel, normalized(g.basis[1]));
    if (std::hypot(px, py) <= FAN_HUB_SAFE * radius_at(fan.off)) continue;
    const double ang = std::atan2(py, px);
    for (const Weak<WorldNode>& cw : fan.carriers) {
      const WorldNode* carrier = cw.get();
      if (!carrier || _scrape_cd > 0.0) continue;
      if (std::fabs(wrap_pi(ang - carrier_angle(*carrier))) >= FAN_BLADE_HALF) continue;
      _scrape_cd = FAN_CD;
      const Vec3 at = ship->world_position();
      ship->take_damage(0.0f, FAN_DAMAGE, at, nullptr, 1.0f);
      ship->velocity *= 0.4f;
      if (ShipEffects* fx = ShipEffects::of(this)) fx->hull_spark(at, normalized(g.basis[2]));
      play_sound(this, rng, 1.1, 1.3, -10.0);
    }
  }
}

// --- the wrong-way warning ---

void TunnelRun::_check_wrong_way(double poff) {
  EventBus* bus = svc<EventBus>();
  auto* ship = dynamic_cast<CombatShip*>(_player.get());
  if (escaped || !ship || ship->is_dead) {
    if (_wrong_way) {
      _wrong_way = false;
      if (bus) bus->hud_warn.emit("");
    }
    return;
  }
  const double facing = glm::dot(ship->forward_dir(), normalized(world_frame_at(poff).forward()));
  const bool wanted = facing < WRONG_WAY_FACING;
  if (wanted == _wrong_way) return;
  _wrong_way = wanted;
  if (bus) bus->hud_warn.emit(wanted ? "WRONG WAY" : "");
}

// --- the dangers in the physics step ---

void TunnelRun::_hazard_steps(double dt, double poff, int cur) {
  const NetGame* net = svc<NetGame>();
  const bool sim = !net || net->simulates();
  if (sim)
    for (DronePack& p : _drone_packs)
      if (!p.spawned && p.at_seg - 2 <= cur) _spawn_drone_pack(p);
  _tick_hazards(dt);
  _tick_foes(dt, poff);
  if (dynamic_cast<CombatShip*>(_player.get())) _collide_player(dt, poff);
  _check_wrong_way(poff);
  _check_escape(poff);
}

void TunnelRun::_forget_segment_hazards(int segment) {
  // A standing reactor leaves the rock list with its segment; the next build makes a new one.
  if (segment == _reactor_seg && !reactor_destroyed) {
    if (TunnelReactor* r = _reactor.get())
      if (Registry* reg = svc<Registry>()) reg->remove_asteroid(r);
    _reactor.reset();
    _barrier.reset();
  }
  for (size_t k = _foes.size(); k-- > 0;)
    if (_foes[k].seg == segment && _foes[k].kind != FoeKind::DRONE) {
      _despawn_foe(_foes[k].ship.get());
      _foes.erase(_foes.begin() + std::ptrdiff_t(k));
    }
  // The segment's node goes at the end of the frame; its gates and fans are forgotten now so
  // that a rebuild before then makes them anew.
  const double o0 = segment * _seg_len, o1 = std::min(o0 + _seg_len, _total);
  auto gone = [&](const Weak<WorldNode>& n, double off) {
    const WorldNode* w = n.get();
    return !w || w->is_freeing() || (off >= o0 && off < o1);
  };
  for (GatePlan& g : _gates)
    if (gone(g.node, g.off)) g.node.reset(), g.holder.reset();
  for (FanPlan& f : _fans)
    if (gone(f.node, f.off)) f.node.reset(), f.carriers.clear();
}

}  // namespace vx
