// ShipPart: set-up, looks, hits and destruction, and the turret brains.
#include "src/ship/ship_part.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/sound_player_3d.h"
#include "engine/core/scene_tree.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "src/ai/ai_pilot.h"
#include "src/combat/bullets.h"
#include "src/combat/projectile.h"
#include "src/core/audio.h"
#include "src/core/event_bus.h"
#include "src/core/game_data.h"
#include "src/core/registry.h"
#include "src/effects/laser_beam.h"
#include "src/ship/combat_ship.h"
#include "src/ship/ship_effects.h"
#include "src/util/lead_calc.h"
#include "src/util/proc_mesh.h"

namespace vx {

namespace {

// Fills the normal passed to the ship when a hit comes without one.
constexpr float INF = std::numeric_limits<float>::infinity();

// Takes the array whole or not at all: a missing key, fewer than three entries or one non-number
// among the first three gives def. Entries past the third are ignored, so [1, 2, 3, 4] reads as
// (1, 2, 3).
Vec3 dict_vec3(const Dict& d, const char* key, const Vec3& def) {
  const Dict* v = dict_find(d, key);
  if (!v || !v->is_array() || v->size() < 3) return def;
  Vec3 out;
  for (int i = 0; i < 3; ++i) {
    if (!(*v)[i].is_number()) return def;
    out[i] = (*v)[i].get<float>();
  }
  return out;
}

MeshNode* add_mesh(WorldNode* under, const char* name, MeshArrays arrays, const Color& color,
                   float emit, const Vec3& at = Vec3(0.0f)) {
  auto* m = under->make_child<MeshNode>(name, Mesh::from_arrays(std::move(arrays)));
  m->set_material_override(ProcMesh::material(color, emit));
  m->set_position(at);
  return m;
}

MeshArrays cylinder(float top, float bottom, float height) {
  CylinderShape c;
  c.top_radius = top;
  c.bottom_radius = bottom;
  c.height = height;
  return make_cylinder(c);
}

// The range limit is inclusive here, while nearest_enemy_capital wants a distance strictly below
// it: a ship at exactly 1200 is not picked, but a beam already on it carries on.
bool valid_target(const CombatShip* t, const Vec3& from, float range) {
  return t && !t->is_dead && t->in_tree() &&
         glm::length(t->world_position() - from) <= range;
}

}  // namespace

ShipPart::ShipPart(std::string name) : TriggerVolume(std::move(name)) {
  set_layer(LAYER_CAPITAL_PART);
  set_mask(0);
  set_detects_others(false);
}

LaserBeam* ShipPart::beam() const { return beam_.get(); }

// --- set-up ---

void ShipPart::setup(const Dict& d, CombatShip* owner, bool armor) {
  // The owner, type and turret flag must be stored before build_look runs, since it reads them
  // from the members and not from its arguments.
  ship = Weak<CombatShip>(owner);
  is_armor = armor;
  sub_id = dict_string(d, "id", "part");
  sub_type = armor ? "armor" : dict_string(d, "type", "subsystem");
  // Catches a table entry whose type is present but empty; the default above covers only a missing
  // one.
  if (sub_type.empty()) sub_type = "subsystem";
  hp = hp_max = float(dict_number(d, "hp", 300.0));
  is_turret = dict_bool(d, "is_turret", false);
  set_position(dict_vec3(d, "offset", Vec3(0.0f)));
  set_layer(LAYER_CAPITAL_PART);
  set_mask(0);
  set_detectable(true);
  set_detects_others(false);
  if (armor) {
    // Armour gets a collision shape but no meshes of its own. set_hull_shape may replace this box
    // later.
    set_shape(Shape::box(dict_vec3(d, "box", DEFAULT_BOX)));
  } else {
    hit_radius = float(dict_number(d, "radius", DEFAULT_RADIUS));
    set_shape(Shape::sphere(hit_radius));
    build_look(d);
  }
  // Without an owner or the GameData service turret_weapon stays null, and gun_step then does
  // nothing.
  if (is_turret && owner) {
    if (const GameData* gd = svc<GameData>()) {
      const std::string& id = owner->turret_weapon_id.empty() ? std::string("turret_pulse")
                                                               : owner->turret_weapon_id;
      turret_weapon = gd->get_weapon(id);
    }
  }
}

void ShipPart::set_hull_shape(std::optional<Shape> shape) {
  if (shape) set_shape(std::move(*shape));
}

int ShipPart::part_faction() const {
  const CombatShip* s = ship.get();
  return s ? int(s->faction) : -1;
}

void ShipPart::build_look(const Dict& d) {
  CombatShip* owner = ship.get();
  // The owner's data radius sets the turret's size, with 50 standing in when there is no owner or
  // no data.
  if (is_turret) return build_turret_look(owner && owner->data ? owner->data->radius : 50.0f);
  if (sub_type == "engine") {
    add_mesh(this, "Housing", make_box(Vec3(4.6f, 4.6f, 4.2f)), rgb(0.16f, 0.18f, 0.22f), 0.05f);
    MeshNode* disc = add_mesh(this, "Glow", cylinder(1.9f, 1.9f, 0.5f), rgb(1.0f, 0.55f, 0.2f),
                              3.2f, Vec3(0, 0, 2.1f));
    disc->set_basis(basis_from_axis_angle(RIGHT, PI / 2));  // the disc faces +Z
    add_mesh(this, "Stripe", make_box(Vec3(4.0f, 0.5f, 0.3f)), rgb(0.6f, 0.85f, 1.0f), 4.0f,
             Vec3(0, 0, 2.35f));
  } else if (sub_type == "reactor" || sub_type == "power") {
    const Color core = sub_type == "reactor" ? rgb(1.0f, 0.45f, 0.2f) : rgb(0.4f, 0.85f, 1.0f);
    add_mesh(this, "Core", make_sphere(2.0f, 4.0f, 12, 7), core, 2.6f);
    add_mesh(this, "Ring", make_torus(2.3f, 2.7f, 16, 8), rgb(0.7f, 0.8f, 0.9f), 0.2f);
  } else if (sub_type == "sensor") {
    add_mesh(this, "Mast", cylinder(0.35f, 0.35f, 2.4f), rgb(0.5f, 0.55f, 0.6f), 0.1f);
    MeshNode* dish = add_mesh(this, "Dish", cylinder(2.2f, 0.4f, 0.9f), rgb(0.55f, 0.9f, 1.0f),
                              0.7f, Vec3(0, 1.6f, -0.6f));
    // The quarter turn about the x axis takes the cylinder's +Y end to -Z, so the wide 2.2 end of
    // the dish faces that way.
    dish->set_basis(basis_from_axis_angle(RIGHT, -PI / 2));
  } else {
    // Types without a branch above, such as "shield_gen", end up with this plain box.
    add_mesh(this, "Box", make_box(Vec3(4.0f)), rgb(0.7f, 0.9f, 1.0f), 0.7f);
  }
}

void ShipPart::build_turret_look(float ship_radius) {
  const bool beam = is_beam_turret;
  // Radius 50 gives 8 for a gun and 10 for a beam. A radius of 30 would give a gun 4.8, raised to
  // 7, and a radius of 300 would give a beam 60, cut to 44.
  const float len = std::clamp(ship_radius * (beam ? 0.2f : 0.16f), 7.0f, 44.0f);
  // The muzzle node is the pivot that aim_muzzle turns. Whatever must follow the target hangs
  // under it; the fallback base hangs under the part and keeps still.
  auto* muzzle = make_child<WorldNode>("Muzzle");
  muzzle_ = Weak<WorldNode>(muzzle);
  if (std::unique_ptr<WorldNode> model =
          ProcMesh::build_turret_lod(beam ? "turret_laser" : "turret_gun", len)) {
    WorldNode* m = muzzle->add_child(std::move(model));
    ProcMesh::fit_model(m, len);
    // The half turn about the up axis swaps the model's front and back along z. The early return
    // then skips the primitive turret, so the muzzle stays at the part's origin instead of being
    // raised by 0.9.
    m->rotate_local(UP, PI);
    return;
  }
  add_mesh(this, "Base", cylinder(beam ? 1.7f : 1.2f, beam ? 2.1f : 1.6f, 1.0f),
           rgb(0.45f, 0.48f, 0.55f), 0.25f);
  muzzle->set_position(Vec3(0, 0.9f, 0));
  const Color body = beam ? rgb(0.85f, 0.4f, 1.0f) : rgb(1.0f, 0.7f, 0.3f);
  add_mesh(muzzle, "Head", make_box(beam ? Vec3(2.6f, 2.1f, 3.2f) : Vec3(1.8f, 1.5f, 2.2f)), body,
           beam ? 0.8f : 0.6f);
  // Moves each channel 35 percent of the way to white: the gun's blue of 0.3 becomes 0.3 + 0.7 *
  // 0.35 = 0.545.
  const Color barrel_col = rgb(body.r + (1.0f - body.r) * 0.35f, body.g + (1.0f - body.g) * 0.35f,
                               body.b + (1.0f - body.b) * 0.35f);
  MeshNode* barrel = add_mesh(muzzle, "Barrel",
                              beam ? cylinder(0.5f, 0.62f, 5.2f) : cylinder(0.28f, 0.34f, 3.0f),
                              barrel_col, beam ? 1.4f : 0.7f, Vec3(0, 0, beam ? -2.6f : -1.7f));
  barrel->set_basis(basis_from_axis_angle(RIGHT, PI / 2));  // lying along z
}

// --- hits ---

void ShipPart::on_projectile_hit(Projectile* proj, const Vec3* at, const Vec3* nrm) {
  CombatShip* s = ship.get();
  // A hit is dropped when the owning ship is gone or the projectile has no weapon to take damage
  // values from.
  if (!s || !proj || !proj->weapon) return;
  const WeaponData* w = proj->weapon;
  s->_part_hit(this, w->damage_shield, w->damage_hull, proj->shooter.get(), w->anti_capital,
               at ? *at : proj->world_position(), nrm ? *nrm : Vec3(INF));
}

void ShipPart::apply_damage(float dh) {
  // This guard lets destroy run once: it clears alive first, so damage arriving during its
  // callbacks ends here.
  if (!alive) return;
  hp = std::max(hp - dh, 0.0f);
  if (hp <= 0.0f) destroy();
}

// The divisor is at least 1, so a part set up with zero hit points yields 0 and not a division by
// zero.
float ShipPart::hp_fraction() const { return std::clamp(hp / std::max(hp_max, 1.0f), 0.0f, 1.0f); }

void ShipPart::destroy() {
  alive = false;
  hp = 0.0f;
  // Projectiles may be reading the overlap lists this step: stop being found after it.
  if (SceneTree* t = tree()) {
    // The call runs later, when the part may already be freed, so it goes through a weak handle.
    Weak<ShipPart> self(this);
    t->call_later(this, [self] {
      if (ShipPart* p = self.get()) p->set_detectable(false);
    });
  } else {
    set_detectable(false);
  }
  hide();
  abort_beam();
  if (EventBus* bus = svc<EventBus>()) bus->emit_explosion(world_position(), 4.0f, Vec3(0.0f));
  // The ship is told last, when the part is already marked dead, hidden and has its beam stopped.
  if (CombatShip* s = ship.get()) s->_on_part_destroyed(this);
}

// --- turret brains ---

void ShipPart::on_physics_step(double step) {
  if (!is_turret) return;
  const float dt = float(step);
  CombatShip* s = ship.get();
  // One of these conditions is enough to silence the turret. The cooldown is not counted down
  // meanwhile, so a gun disarmed halfway through it resumes with the same time left.
  if (!alive || !s || s->is_dead || s->disarmed || s->warping_in || !AIPilot::all.combat_active) {
    if (beam_state_ != BeamState::IDLE || beam_target_.get()) abort_beam();
    return;
  }
  cooldown_ = std::max(cooldown_ - dt, 0.0f);
  if (is_beam_turret) return beam_step(dt);
  gun_step();
}

void ShipPart::aim_muzzle(const Vec3& p) {
  WorldNode* m = muzzle_.get();
  if (!m) return;
  const Vec3 from = m->world_position();
  const Vec3 d = p - from;
  // With the point almost on the muzzle there is no usable direction, so the last orientation is
  // kept.
  if (glm::length(d) < 0.01f) return;
  // Within about 2.6 degrees of vertical, UP is nearly parallel to the aim and cannot fix the
  // roll, so the z axis takes its place.
  const Vec3 up = std::fabs(glm::dot(normalized(d), UP)) > 0.999f ? Vec3(0, 0, 1) : UP;
  // The new world transform replaces the old one whole, so the scale is read first and multiplied
  // back into the axes; without that the head would lose its size.
  const Vec3 sc = m->world_transform().scale();
  Mat3 b = facing(d, up);
  b[0] *= sc.x;
  b[1] *= sc.y;
  b[2] *= sc.z;
  m->set_world_transform(Transform(b, from));
}

void ShipPart::gun_step() {
  CombatShip* s = ship.get();
  Registry* reg = svc<Registry>();
  if (!reg || !turret_weapon) return;
  const Vec3 pos = world_position();
  struct Cand {
    CombatShip* ship;
    float d;
  };
  std::vector<Cand> cands;
  for (CombatShip* e : reg->hostiles_of(s)) {
    if (e->is_dead) continue;
    const float d = glm::length(e->world_position() - pos);
    if (d <= TURRET_RANGE) cands.push_back({e, d});
  }
  if (cands.empty()) return;
  // Stable, so enemies at equal distance keep the registry's order and a turret does not swap
  // between them from step to step.
  std::stable_sort(cands.begin(), cands.end(), [](const Cand& a, const Cand& b) { return a.d < b.d; });
  // The index wraps round the list: with three enemies in range, turret 4 takes entry 1, the
  // second nearest. With a single enemy all guns share it.
  CombatShip* t = cands[size_t(turret_index) % cands.size()].ship;
  const Vec3 aim = LeadCalc::intercept_point(pos, t->world_position(), t->velocity,
                                             turret_weapon->projectile_speed);
  aim_muzzle(aim);
  // Tested after aiming, so the barrel keeps tracking its target between shots.
  if (cooldown_ > 0.0f) return;
  const Vec3 dir = aim - pos;
  const Vec3 up = std::fabs(glm::dot(normalized(dir), UP)) > 0.999f ? Vec3(0, 0, 1) : UP;
  const Transform launch(facing(dir, up), pos);
  if (shot_sink) {
    shot_sink(turret_weapon, s, launch);
  } else if (Bullets* b = svc<Bullets>()) {
    b->spawn(turret_weapon, s, launch, Vec3(0.0f));
  }
  // A fire rate of 4 gives 0.25 s between shots. The floor of 0.1 limits the wait to 10 s and
  // keeps a zero rate from dividing by zero.
  cooldown_ = 1.0f / std::max(turret_weapon->fire_rate, 0.1f);
}

CombatShip* ShipPart::nearest_enemy_capital() const {
  Registry* reg = svc<Registry>();
  if (!reg) return nullptr;
  const Vec3 pos = world_position();
  CombatShip* best = nullptr;
  // Starting at the range limit makes one comparison do both jobs: it rejects ships too far away
  // and finds the nearest.
  float best_d = BEAM_RANGE;
  for (CombatShip* e : reg->hostiles_of(ship.get())) {
    if (e->is_dead || !e->is_capital()) continue;
    const float d = glm::length(e->world_position() - pos);
    if (d < best_d) {
      best = e;
      best_d = d;
    }
  }
  return best;
}

Color ShipPart::beam_color(int faction) {
  return faction == int(Faction::FRIENDLY) ? rgb(0.2f, 0.5f, 1.0f) : rgb(1.0f, 0.22f, 0.12f);
}

// The point depends only on the target and the time, and stays within 0.5, 0.4 and 0.75 of the
// half size around hit_center. For a half size of (10, 5, 40) at time 0 the offset is about (4.2,
// 1.8, 0). The three rates differ, so the path weaves over the hull instead of following one line.
Vec3 ShipPart::sweep_point(const CombatShip* t, float time, const Vec3& fallback) {
  if (!t) return fallback;
  const Vec3 h = t->size_half;
  const Vec3 local = t->hit_center + Vec3(std::sin(1.7f * time + 1.0f) * 0.5f * h.x,
                                          std::sin(1.3f * time + 2.0f) * 0.4f * h.y,
                                          std::sin(0.9f * time) * 0.75f * h.z);
  return t->world_transform().xform(local);
}

void ShipPart::beam_step(float dt) {
  CombatShip* near = nearest_enemy_capital();
  if (!near) {
    // Losing the last capital in range ends whichever phase is running, cooldown included. The
    // test avoids repeating the abort on idle steps.
    if (beam_state_ != BeamState::IDLE || beam_target_.get()) abort_beam();
    return;
  }
  phase_t_ += dt;
  aim_muzzle(near->world_position());
  CombatShip* s = ship.get();
  const Vec3 pos = world_position();
  const Color color = beam_color(part_faction());
  Rng* rng = tree() ? &tree()->rng() : nullptr;
  // Without a tree there is no generator, and each phase takes the low end of its range.
  auto draw = [&](double a, double b) { return rng ? float(rng->range(a, b)) : float(a); };
  ShipEffects* fx = ShipEffects::of(this);
  switch (beam_state_) {
    case BeamState::IDLE: {
      // The target is fixed here for the whole charge and burst; a capital that comes nearer later
      // does not take over the beam.
      beam_target_ = Weak<CombatShip>(near);
      phase_len_ = draw(4.0, 6.0);
      phase_t_ = 0.0f;
      if (fx) {
        if (WorldNode* c = fx->beam_charge(muzzle_.get() ? muzzle_.get() : this, color, phase_len_))
          charge_fx_ = Weak<Node>(c);
      }
      beam_state_ = BeamState::CHARGE;
      break;
    }
    case BeamState::CHARGE: {
      if (!valid_target(beam_target_.get(), pos, BEAM_RANGE)) return abort_beam();
      if (phase_t_ < phase_len_) break;
      if (Node* c = charge_fx_.get()) c->free_later();
      charge_fx_.reset();
      // The beam goes under the scene, not the part, and is aimed with world positions. If there
      // is no current scene, the FIRE phase still runs and deals damage without a visible beam.
      if (SceneTree* t = tree(); t && t->current_scene()) {
        auto beam = std::make_unique<LaserBeam>();
        beam->setup(color, BEAM_WIDTH, false);
        beam_ = Weak<LaserBeam>(t->current_scene()->add_child(std::move(beam)));
      }
      start_hum();
      phase_len_ = draw(5.0, 10.0);
      phase_t_ = 0.0f;
      // Zero makes the first damage tick fall on the first FIRE step.
      tick_t_ = 0.0f;
      beam_state_ = BeamState::FIRE;
      break;
    }
    case BeamState::FIRE: {
      CombatShip* t = beam_target_.get();
      if (!valid_target(t, pos, BEAM_RANGE)) return abort_beam();
      const Vec3 sp = sweep_point(t, phase_t_, pos);
      if (LaserBeam* b = beam_.get()) b->aim(pos, sp);
      tick_t_ -= dt;
      if (tick_t_ <= 0.0f) {
        // Adding the interval instead of assigning it carries the overshoot on: 0.01 left and a
        // step of 0.04 give -0.03, so the next tick comes after 0.27 s and the average rate holds.
        tick_t_ += BEAM_TICK;
        HullPoint hp_ = t->hull_impact(pos, sp, 0.0f);
        // The sweep point lies around the hit centre, and the line to it may miss the hull; the
        // surface near the point is then tried. If that fails too, the damage lands at the sweep
        // point without a normal.
        if (!hp_) hp_ = t->hull_surface_near(sp, normalized(sp - pos));
        // The rates are per second, so one tick carries 70 * 0.3 = 21 shield and 95 * 0.3 = 28.5
        // hull damage.
        if (hp_)
          t->beam_damage(BEAM_DPS_SHIELD * BEAM_TICK, BEAM_DPS_HULL * BEAM_TICK, s, hp_.pos,
                         hp_.normal);
        else
          t->beam_damage(BEAM_DPS_SHIELD * BEAM_TICK, BEAM_DPS_HULL * BEAM_TICK, s, sp);
        if (fx) fx->beam_scorch(hp_ ? hp_.pos : sp, color, 1.0f);
      }
      // Checked after the tick, so damage due on the last step of the burst is still dealt.
      if (phase_t_ >= phase_len_) {
        if (LaserBeam* b = beam_.get()) b->stop();
        beam_.reset();
        stop_hum();
        phase_len_ = draw(1.5, 3.5);
        phase_t_ = 0.0f;
        beam_state_ = BeamState::COOLDOWN;
      }
      break;
    }
    case BeamState::COOLDOWN:
      if (phase_t_ >= phase_len_) {
        phase_t_ = 0.0f;
        beam_state_ = BeamState::IDLE;
      }
      break;
  }
}

// Can be called in any state, even with nothing running, because each handle is tested first. It
// goes straight to IDLE without a cooldown, so the next step that finds a capital starts a new
// charge.
void ShipPart::abort_beam() {
  if (Node* c = charge_fx_.get()) c->free_later();
  charge_fx_.reset();
  if (LaserBeam* b = beam_.get()) b->stop();
  beam_.reset();
  stop_hum();
  beam_target_.reset();
  beam_state_ = BeamState::IDLE;
  phase_t_ = 0.0f;
}

void ShipPart::start_hum() {
  SoundPlayer3D* hum = hum_.get();
  // The player is made on the first burst and reused for later ones. If the stream is not
  // available none is made, and the next burst tries again.
  if (!hum) {
    const Audio* audio = tree() ? tree()->svc<Audio>() : nullptr;
    std::shared_ptr<SoundStream> stream = audio ? audio->loop_stream("beam_hum") : nullptr;
    if (!stream) return;
    hum = make_child<SoundPlayer3D>("BeamHum");
    hum->set_stream(std::move(stream));
    hum->set_near_distance(60.0f);
    hum->set_far_distance(2500.0f);
    hum->set_volume_db(-6.0f);
    hum_ = Weak<SoundPlayer3D>(hum);
  }
  hum->play();
}

void ShipPart::stop_hum() {
  if (SoundPlayer3D* hum = hum_.get()) hum->stop();
}

}  // namespace vx
