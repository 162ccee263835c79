// The end of the tunnel escape: the reactor on the spine and its barrier, the escape near the
// course's end and the finale outside the station.
//
// Every machine of a co-op mission builds, damages and destroys its own reactor from its own
// hits, and runs its own escape and finale when its own player gets out. The follow-up blasts,
// the chain of blasts and the clearing of the barrier's warning are one-shot tree timers bound
// to the tunnel, so that they spread over frames and never outlive it.
#include <algorithm>
#include <cmath>

#include "engine/audio/sound_sink.h"
#include "engine/core/scene_tree.h"
#include "engine/core/timer.h"
#include "engine/core/tween.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "src/core/event_bus.h"
#include "src/core/registry.h"
#include "src/mission/tunnel_run.h"
#include "src/ship/combat_ship.h"
#include "src/ship/ship_effects.h"

namespace vx {

namespace {

void play_blast(const Node* from, double pitch, double db) {
  SceneTree* t = from->tree();
  if (SoundSink* s = t ? t->svc<SoundSink>() : nullptr) s->play("explosion", pitch, db);
}

// The two axes across a direction: t1 = up x world up (world right when that is too short),
// t2 = up x t1.
void across(const Vec3& up, Vec3& t1, Vec3& t2) {
  t1 = glm::cross(up, UP);
  if (glm::length(t1) < 0.1f) t1 = glm::cross(up, RIGHT);
  t1 = normalized(t1);
  t2 = normalized(glm::cross(up, t1));
}

// A quarter turn about X: a mesh made along +Y laid along the course's axis.
const Mat3& along_course() {
  static const Mat3 m = basis_from_axis_angle(RIGHT, PI * 0.5f);
  return m;
}

}  // namespace

void TunnelRun::after(double seconds, std::function<void()> fn) {
  SceneTree* t = tree();
  if (!t) return;
  std::shared_ptr<TreeTimer> timer = t->create_timer(seconds, true, true);
  timer->timeout.connect(this, std::move(fn), CONNECT_ONE_SHOT);
}

// --- the reactor ---

float TunnelRun::TunnelReactor::pulse(double t) {
  return float(0.82 + 0.18 * std::sin(6.5 * t) + 0.06 * std::sin(17.0 * t));
}

bool TunnelRun::TunnelReactor::damage(float amount, const Vec3& point, const Vec3& direction) {
  if (_dead) return false;
  hp -= amount;
  ShipEffects* fx = ShipEffects::of(this);
  if (fx) {
    fx->hull_spark(point, direction);
    if (_orb.get()) fx->_on_explosion(point, 3.0f, Vec3(0.0f), Vec3(0.0f));
  }
  if (hp > 0.0f) return false;
  _dead = true;
  if (TunnelRun* t = tunnel.get()) {
    t->reactor_destroyed = true;
    t->_on_reactor_destroyed();
  }
  if (Registry* reg = svc<Registry>()) reg->remove_asteroid(this);
  free_later();
  return true;
}

void TunnelRun::TunnelReactor::on_frame(double dt) {
  MeshNode* orb = _orb.get();
  if (_dead || !orb) return;
  _t += dt;
  orb->set_scale(Vec3(pulse(_t)));
}

void TunnelRun::_build_reactor(WorldNode* seg) {
  const Transform f = frame_at(_reactor_off);
  auto* reactor = seg->make_child<TunnelReactor>();
  reactor->tunnel = this;
  reactor->hp = float(_reactor_hp);
  reactor->set_transform(f);

  auto* orb = reactor->make_child<MeshNode>("Orb", Mesh::from_arrays(make_sphere(9.0f, 18.0f, 20, 12), _reactor_mat));
  orb->set_cast_shadow(false);
  reactor->_orb = orb;
  auto* ring = reactor->make_child<MeshNode>("Ring", Mesh::from_arrays(make_torus(12.5f, 16.0f, 40, 10), _machine_mat));
  ring->set_cast_shadow(false);
  ring->set_basis(along_course());
  // Three struts from the ring out through the wall, each along its radial direction.
  const float r = float(radius_at(_reactor_off));
  for (int k = 0; k < 3; ++k) {
    const float a = float(k) / 3.0f * TAU;
    auto* strut = reactor->make_child<MeshNode>(
        "Strut" + std::to_string(k), Mesh::from_arrays(make_box(Vec3(1.4f, r - 15.0f, 1.4f)), _machine_mat));
    strut->set_cast_shadow(false);
    strut->set_transform(Transform(basis_from_axis_angle(-FORWARD, a - PI * 0.5f),
                                   Vec3(std::cos(a), std::sin(a), 0.0f) * ((r + 16.0f) * 0.5f)));
  }
  if (Registry* reg = svc<Registry>()) reg->add_asteroid(reactor);
  _reactor = reactor;

  CylinderShape disc;
  disc.top_radius = disc.bottom_radius = 0.99f * float(radius_at(_barrier_off));
  disc.height = 0.5f;
  disc.radial_segments = 16;
  auto* barrier = seg->make_child<MeshNode>("Barrier", Mesh::from_arrays(make_cylinder(disc), _barrier_mat));
  barrier->set_cast_shadow(false);
  const Transform b = frame_at(_barrier_off);
  barrier->set_transform(Transform(b.basis * along_course(), b.origin));
  _barrier = barrier;
}

void TunnelRun::_on_reactor_destroyed() {
  if (MeshNode* b = _barrier.get()) b->free_later();
  _barrier.reset();
  const Vec3 p = world_frame_at(_reactor_off).origin;
  if (EventBus* bus = svc<EventBus>()) bus->emit_explosion(p, REACTOR_BLAST, Vec3(0.0f));
  Rng& rng = tree()->rng();
  for (int k = 0; k < 6; ++k) {
    const Vec3 off(float(rng.range(-12.0, 12.0)), float(rng.range(-12.0, 12.0)), float(rng.range(-12.0, 12.0)));
    after(0.1 * k, [this, at = p + off] {
      Rng& r = tree()->rng();
      if (ShipEffects* fx = ShipEffects::of(this)) fx->_on_explosion(at, float(r.range(10.0, 22.0)), Vec3(0.0f), Vec3(0.0f));
      play_blast(this, r.range(0.7, 1.0), -3.0);
    });
  }
}

void TunnelRun::_barrier_hold(CombatShip* ship, const Transform& f, double poff) {
  if (!_reactor.get() || reactor_destroyed || std::fabs(poff - _barrier_off) >= BARRIER_REACH) return;
  const Vec3 fwd = normalized(f.forward());
  const float ahead = glm::dot(ship->world_position() - world_frame_at(_barrier_off).origin, fwd);
  if (ahead <= -5.0f || glm::dot(ship->velocity, fwd) <= 0.0f) return;
  const float speed = glm::length(ship->velocity);
  ship->set_world_position(ship->world_position() - fwd * (ahead + float(BARRIER_SET_BACK)));
  ship->velocity = -fwd * speed * 0.3f;
  if (_scrape_cd > 0.0) return;
  _scrape_cd = BARRIER_CD;
  EventBus* bus = svc<EventBus>();
  if (!bus) return;
  bus->hud_warn.emit(REACTOR_WARNING);
  after(BARRIER_WARN_FOR, [this] {
    if (reactor_destroyed) return;
    if (EventBus* b = svc<EventBus>()) b->hud_warn.emit("");
  });
  bus->emit_explosion(ship->world_position(), 2.5f, Vec3(0.0f));
}

// --- the escape and the finale ---

void TunnelRun::_check_escape(double poff) {
  if (escaped || poff < _total - ESCAPE_BEFORE_END) return;
  escaped = true;
  if (EventBus* bus = svc<EventBus>()) bus->hud_warn.emit("");
  _finale();
}

void TunnelRun::_finale() {
  const Transform mouth = world_frame_at(_total);
  const Vec3 out = normalized(mouth.forward());
  // The station's air thins out behind the player: the scene's last environment's fog.
  SceneEnvironment* env = nullptr;
  if (Node* scene = tree() ? tree()->current_scene() : nullptr)
    for (const auto& c : scene->children())
      if (auto* e = dynamic_cast<SceneEnvironment*>(c.get())) env = e;
  if (env && env->fog_enabled) {
    Weak<SceneEnvironment> w(env);
    tree()->make_tween(this)->value_from_current<float>(
        [w] { return w.get() ? w->fog_density : FINALE_FOG; },
        [w](const float& d) {
          if (SceneEnvironment* e = w.get()) e->fog_density = d;
        },
        FINALE_FOG, FINALE_FOG_TIME);
  }
  _build_exterior(mouth.origin, out);
  _chain_blasts(mouth.origin, out);
  if (EventBus* bus = svc<EventBus>()) bus->radio_message.emit(ESCAPE_SPEAKER, ESCAPE_LINE, rgb(0.5f, 1.0f, 0.6f));
}

WorldNode* TunnelRun::_build_exterior(const Vec3& mouth, const Vec3& out) {
  Vec3 t1, t2;
  across(out, t1, t2);
  auto* face = make_child<WorldNode>("StationFace");
  face->set_world_transform(Transform(orthonormalized(Mat3(t1, out, t2)), mouth - out * FACE_DEPTH));

  auto mat = SurfaceMaterial::make();
  mat->albedo_color = rgb(0.38f, 0.4f, 0.44f);
  mat->metallic = 0.3f;
  mat->roughness = 0.75f;
  // Its 800 m along the outward axis: the outer face lies 20 m behind the mouth.
  auto* slab = face->make_child<MeshNode>("Slab", Mesh::from_arrays(make_box(Vec3(SLAB_SIZE, SLAB_THICK, SLAB_SIZE)), mat));
  slab->set_cast_shadow(false);
  slab->set_extra_cull_margin(SLAB_SIZE);

  auto* blocks = slab->make_child<InstancedMesh>("Blocks", _greeble_mesh);
  blocks->set_material_override(mat);
  blocks->set_cast_shadow(false);
  blocks->set_extra_cull_margin(SLAB_SIZE);
  const int n = _low ? BLOCKS_LOW : BLOCKS;
  blocks->set_instance_count(n);
  // The same blocks on every run and machine; none in the way of the flight out.
  Rng rng(BLOCK_SEED);
  for (int k = 0; k < n; ++k) {
    double x = rng.range(-7000.0, 7000.0), z = rng.range(-7000.0, 7000.0);
    if (std::hypot(x, z) < 1200.0) x = x > 0.0 ? x + 1800.0 : x < 0.0 ? x - 1800.0 : 1800.0;
    const float w = float(rng.range(120.0, 900.0)), h = float(rng.range(120.0, 1400.0)),
                d = float(rng.range(120.0, 900.0));
    blocks->set_instance_transform(
        k, Transform(Mat3(Vec3(w, 0, 0), Vec3(0, h, 0), Vec3(0, 0, d)),
                     Vec3(float(x), SLAB_THICK * 0.5f + h * 0.5f, float(z))));
  }
  return face;
}

void TunnelRun::_chain_blasts(const Vec3& mouth, const Vec3& out) {
  Vec3 t1, t2;
  across(out, t1, t2);
  for (int k = 0; k < 9; ++k)
    after(0.6 + 0.55 * k, [this, mouth, out, t1, t2, k] {
      Rng& r = tree()->rng();
      const Vec3 at = mouth + t1 * float(r.range(-900.0, 900.0)) + t2 * float(r.range(-900.0, 900.0)) +
                      out * float(r.range(-50.0, 120.0));
      if (ShipEffects* fx = ShipEffects::of(this)) fx->_on_explosion(at, float(r.range(14.0, 30.0 + 4.0 * k)), Vec3(0.0f), Vec3(0.0f));
      play_blast(this, r.range(0.7, 1.0), -4.0);
    });
}

}  // namespace vx
