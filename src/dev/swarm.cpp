/*
 * Sets up two fleets and, when a native extension is present, flies them in batches. build saves
 * the class-wide switches, changes them, chooses the extension and spawns the ships; on_detach
 * puts the saved values back. Each physics step then copies the ships into flat arrays, runs
 * brains, flight and collisions over them in that order, and writes the results back. Index i
 * means the same ship in ships_, weapons_ and every array, so a slot is never removed, even when
 * its ship is gone.
 */
#include "src/dev/swarm.h"

#include <cmath>

#include "engine/core/canvas_layer.h"
#include "engine/core/clock.h"
#include "engine/core/rng.h"
#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "native/native_math.h"
#include "native/swarm_laws.h"
#include "src/ai/ai_pilot.h"
#include "src/combat/projectile_pool.h"
#include "src/combat/weapon_system.h"
#include "src/core/diag.h"
#include "src/core/game_data.h"
#include "src/core/native_ext.h"
#include "src/ship/target_manager.h"
#include "src/dev/dev_setups.h"
#include "src/dev/swarm_overlay.h"
#include "src/effects/effects.h"
#include "src/ship/combat_ship.h"

namespace vx {

// The batch flight follows the ship's own law; a tuning change on one side must reach the other.
static_assert(swarm::SPEED_SCALE == CombatShip::SPEED_SCALE);
static_assert(swarm::TURN_SCALE == CombatShip::TURN_SCALE);
static_assert(swarm::ACCEL_SCALE == CombatShip::ACCEL_SCALE);
static_assert(swarm::ANGULAR_EASE == CombatShip::ANGULAR_EASE);
static_assert(swarm::AB_SPOOL_UP == CombatShip::AB_SPOOL_UP);
static_assert(swarm::AB_SPOOL_DOWN == CombatShip::AB_SPOOL_DOWN);
static_assert(swarm::AB_DRAIN == CombatShip::AB_DRAIN);
static_assert(swarm::OVERBURN_MULT == CombatShip::OVERBURN_MULT);

namespace {

void put3(std::vector<float>& a, const Vec3& v) { a.insert(a.end(), {v.x, v.y, v.z}); }
// i counts vectors, not floats: get3(o, 4) reads o[12] to o[14].
Vec3 get3(const float* a, int i) { return Vec3(a[3 * i], a[3 * i + 1], a[3 * i + 2]); }

}  // namespace

Swarm::Swarm() : DevScene("Swarm") {
  // After every ship's own step (energy, fuel, the push against rocks), so what the batch
  // writes is what the ships carry into the frame.
  set_physics_priority(1000);
}

Swarm::~Swarm() = default;

void Swarm::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<Swarm>(); });
}

// Null is a valid choice here, so the flag records that a choice was made. With the pointer alone,
// build could not tell "fly without" from "nobody asked" and would call make_native_math.
void Swarm::use_native(std::unique_ptr<NativeMathApi> native) {
  native_ = std::move(native);
  native_chosen_ = true;
}

// Null for an index out of range and for a slot whose ship is gone; callers have to check.
CombatShip* Swarm::ship(int i) const {
  return i >= 0 && i < int(ships_.size()) ? ships_[size_t(i)].get() : nullptr;
}

WeaponSystem* Swarm::weapons(int i) const {
  return i >= 0 && i < int(weapons_.size()) ? weapons_[size_t(i)].get() : nullptr;
}

void Swarm::build() {
  Bullets* bullets = svc<Bullets>();
  // Saved before the first switch changes, as on_detach can only restore what is recorded here.
  saved_.no_visual = CombatShip::switches.no_visual;
  saved_.all_invincible = CombatShip::switches.all_invincible;
  saved_.native_collision = CombatShip::switches.native_collision;
  saved_.native_flight = CombatShip::switches.native_flight;
  saved_.use_missile_field = bullets && bullets->use_missile_field;
  switched_ = true;

  CombatShip::switches.no_visual = true;
  CombatShip::switches.all_invincible = true;
  Diag::PROFILING = true;
  AIPilot::all.combat_active = true;

  const GameData* data = svc<GameData>();
  const ShipData* record = data ? data->get_ship(SHIP_ID) : nullptr;
  if (record) {
    turn_rate_ = record->turn_rate;
    max_speed_ = record->max_speed;
    accel_ = record->accel;
    ab_speed_ = record->afterburner_speed;
  }

  // Settled before any ship spawns: spawn_side looks at native_ to decide whether a ship gets its
  // own pilot.
  if (!native_chosen_) native_ = make_native_math();
  if (native_) {
    CombatShip::switches.native_collision = true;
    CombatShip::switches.native_flight = true;
    if (bullets) bullets->use_missile_field = true;
  }

  // The pools of the scene before belong to that scene.
  if (bullets) bullets->reset();
  if (Effects* fx = svc<Effects>()) fx->reset_fx();
  if (bullets) bullets->prewarm(PREWARM);

  Camera* cam = dev::add_camera(this, 60.0f, 8000.0f, Vec3(0.0f, 1500.0f, 0.01f), Vec3(0.0f));
  cam->set_render_mask(0);  // the 3D view shows nothing: only the simulation is measured
  cam->make_current();

  if (record) {
    // The centres lie 1040 m apart and spawn_side scatters ships up to 220 m along z, so the
    // nearest two opponents start at least 600 m apart. As all face -Z, the friendly side starts
    // nose-on to the hostile one, which faces away.
    spawn_side(*record, int(Faction::FRIENDLY), Vec3(0.0f, 0.0f, 520.0f));
    spawn_side(*record, int(Faction::HOSTILE), Vec3(0.0f, 0.0f, -520.0f));
  } else {
    std::fprintf(stderr, "Swarm: no ship record %s; nothing to fly\n", SHIP_ID);
  }

  auto* layer = make_child<CanvasLayer>("SwarmLayer", 1);
  layer->make_child<SwarmOverlay>()->fill_parent();
}

void Swarm::spawn_side(const ShipData& record, int faction, const Vec3& centre) {
  Rng& rng = tree()->rng();
  for (int k = 0; k < PER_SIDE; ++k) {
    std::unique_ptr<CombatShip> made = CombatShip::create(&record, Faction(faction), "Swarm");
    if (!made) return;
    made->ship_kind = SHIP_ID;
    CombatShip* s = add_child(std::move(made));
    const Vec3 offset(float(rng.range(-520.0, 520.0)), float(rng.range(-70.0, 70.0)),
                      float(rng.range(-220.0, 220.0)));
    s->set_world_transform(Transform(Mat3(1.0f), centre + offset));  // every ship faces -Z
    auto* ws = s->make_child<WeaponSystem>();  // arms itself from the record
    // Ships flown in batches get neither node: their orders come from the brain results through
    // apply_orders.
    if (!native_) {
      s->make_child<TargetManager>();
      auto pilot = std::make_unique<AIPilot>();
      pilot->skill = 0.5f;
      pilot->order = AIPilot::Order::ENGAGE;
      s->add_child(std::move(pilot));
    }
    // Both lists grow together, which keeps a ship and its weapons at the same index.
    ships_.emplace_back(s);
    weapons_.emplace_back(ws);
  }
}

void Swarm::on_detach() {
  // Without this guard, leaving before build has run would write the defaults of saved_ over
  // switches that were never changed.
  if (switched_) {
    CombatShip::switches.no_visual = saved_.no_visual;
    CombatShip::switches.all_invincible = saved_.all_invincible;
    CombatShip::switches.native_collision = saved_.native_collision;
    CombatShip::switches.native_flight = saved_.native_flight;
    if (Bullets* bullets = svc<Bullets>()) bullets->use_missile_field = saved_.use_missile_field;
    switched_ = false;
  }
  DevScene::on_detach();
}

void Swarm::on_physics_step(double dt) {
  DevScene::on_physics_step(dt);
  if (native_) native_step(float(dt));
}

// A block is nine floats: 0 to 2 turn, 3 to 5 control, 6 the missile flag, 7 the missile's target
// index, 8 the countermeasure flag. Float 5 serves twice, as the third control value and as the
// gun trigger. Flags count as set above 0.5.
void Swarm::apply_orders(int i, const float* block) {
  CombatShip* s = ship(i);
  WeaponSystem* ws = weapons(i);
  if (!s) return;
  if (ws) ws->firing_primary = block[5] > 0.5f;
  // The target arrives as a float, so 17.0 becomes ship 17. The finite test comes first because
  // lround gives no usable result for NaN or infinity, and the range is checked on the long,
  // before it is narrowed to int.
  if (ws && block[6] > 0.5f && std::isfinite(block[7])) {
    const long target = std::lround(block[7]);
    if (target >= 0 && target < long(ships_.size()))
      if (CombatShip* t = ship(int(target))) ws->fire_secondary(t);
  }
  if (block[8] > 0.5f) s->launch_countermeasure();
}

void Swarm::native_step(float dt) {
  const int n = int(ships_.size());
  if (n == 0) return;
  Diag* diag = svc<Diag>();
  // put3 appends, so an array left uncleared would put last step's ships at the front and this
  // step's out of reach.
  pos_.clear();
  vel_.clear();
  bx_.clear();
  by_.clear();
  bz_.clear();
  rad_.clear();
  ang_.clear();
  ab_.clear();
  fac_.clear();
  // A ship that is gone still fills its slot, at the origin with faction -1 and radius 6; skipping
  // it would shift every later ship onto another one's results.
  for (int i = 0; i < n; ++i) {
    const CombatShip* s = ship(i);
    const Transform t = s ? s->world_transform() : Transform();
    put3(pos_, t.origin);
    put3(vel_, s ? s->velocity : Vec3(0.0f));
    put3(bx_, t.basis[0]);
    put3(by_, t.basis[1]);
    put3(bz_, t.basis[2]);
    put3(ang_, s ? s->angular : Vec3(0.0f));
    // Afterburner level and fuel; the third float is only padding to keep three per ship.
    put3(ab_, s ? Vec3(s->_ab_level, s->ab_fuel, 0.0f) : Vec3(0.0f));
    fac_.push_back(s ? int(s->faction) : -1);
    rad_.push_back(s && s->data ? s->data->radius : 6.0f);
  }

  // Brains, and the weapon orders they give.
  double t0 = steady_ms();
  native_->ai_dogfight(pos_.data(), vel_.data(), bx_.data(), by_.data(), bz_.data(), fac_.data(),
                       n, BOLT_SPEED, ATTACK_RANGE, FIRE_CONE, dt, brain_);
  // A result that is too short ends the step before any order is given or ship moved. For 200
  // ships it must hold 1800 floats.
  if (brain_.size() < size_t(9 * n)) return;
  turn_.resize(size_t(3 * n));
  ctl_.resize(size_t(3 * n));
  for (int i = 0; i < n; ++i) {
    const float* b = brain_.data() + 9 * i;
    std::copy(b, b + 3, turn_.data() + 3 * i);
    std::copy(b + 3, b + 6, ctl_.data() + 3 * i);
    apply_orders(i, b);
  }
  double t1 = steady_ms();
  if (diag) diag->prof("nai", t1 - t0);

  // Flight.
  const float rate[3] = {turn_rate_.x, turn_rate_.y, turn_rate_.z};
  native_->integrate_flight(pos_.data(), vel_.data(), bx_.data(), by_.data(), bz_.data(),
                            ang_.data(), ab_.data(), turn_.data(), ctl_.data(), n, rate,
                            max_speed_, accel_, ab_speed_, dt, flight_);
  // 21 floats a ship, read as vectors: 0 position, 1 to 3 the basis, 4 velocity, 5 angular
  // velocity; then float 18 is the afterburner level and 19 the fuel.
  if (flight_.size() < size_t(21 * n)) return;
  for (int i = 0; i < n; ++i) {
    CombatShip* s = ship(i);
    const float* o = flight_.data() + 21 * i;
    const Vec3 p = get3(o, 0), v = get3(o, 4);
    // The input arrays take the new positions and velocities too, so that the collision call works
    // on where the ships are now and not on where they began the step.
    std::copy(o, o + 3, pos_.data() + 3 * i);
    std::copy(o + 12, o + 15, vel_.data() + 3 * i);
    if (!s) continue;
    s->set_world_transform(Transform(Mat3(get3(o, 1), get3(o, 2), get3(o, 3)), p));
    s->velocity = v;
    s->angular = get3(o, 5);
    s->_ab_level = o[18];
    s->ab_fuel = o[19];
  }
  // The two timers take turns: t1 ended the brains and began the flight, and t0 now ends the
  // flight and begins the collisions.
  t0 = steady_ms();
  if (diag) diag->prof("nflt", t0 - t1);

  // Collisions: only a contact moves a ship again.
  native_->resolve_collisions(pos_.data(), vel_.data(), rad_.data(), n, COLLISION_CELL,
                              contacts_);
  // Laid out differently from the other results: all n positions first, then all n velocities.
  // With 200 ships, ship 5 has its position at floats 15 to 17 and its velocity at 615 to 617.
  if (contacts_.size() >= size_t(6 * n)) {
    for (int i = 0; i < n; ++i) {
      CombatShip* s = ship(i);
      if (!s) continue;
      const Vec3 p = get3(contacts_.data(), i);
      // The exact comparison is enough, since a position handed back untouched is bit for bit the
      // one in pos_; only moved ships pay for a transform write.
      if (p != get3(pos_.data(), i)) s->set_world_position(p);
      s->velocity = get3(contacts_.data(), n + i);
    }
  }
  if (diag) diag->prof("ncol", steady_ms() - t0);
}

}  // namespace vx
