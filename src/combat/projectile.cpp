// Projectile: construction, looks, launch and flight. Hits, impacts and the end are in
// projectile_hits.cpp.
#include "src/combat/projectile.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/core/clock.h"
#include "engine/core/scene_tree.h"
#include "engine/core/timer.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/particles.h"
#include "engine/render/primitives.h"
#include "src/combat/projectile_pool.h"
#include "src/core/diag.h"
#include "src/core/event_bus.h"
#include "src/core/registry.h"
#include "src/core/touch.h"
#include "src/data/weapon_data.h"
#include "src/effects/effects.h"
#include "src/effects/fx/fx.h"
#include "src/effects/fx/rocket_trail.h"
#include "src/ship/combat_ship.h"
#include "src/ship/ship_part.h"
#include "src/util/proc_mesh.h"
#include "src/util/space_scene.h"

namespace vx {

namespace {

constexpr float BOLT_RADIUS = 0.3f;  // the capsule as built; launches scale it
constexpr float BOLT_LENGTH = 2.4f;
constexpr float BODY_RADIUS = 0.18f;
constexpr float BODY_LENGTH = 1.3f;
constexpr float NOSE_LENGTH = 0.5f;
// The cone is centred here so that its base meets the front of the tube: half of BODY_LENGTH plus
// half of NOSE_LENGTH is 0.65 + 0.25 = 0.9. Change either length and this must follow.
constexpr float NOSE_AHEAD = 0.9f;
constexpr float FINS_BEHIND = 0.6f;
// The tube ends 0.65 behind the centre, so the flame sits 0.2 clear of its rear face.
constexpr float GLOW_BEHIND = 0.85f;
constexpr float TORPEDO_GLOW_BASE = 3.0f;

const Color TORPEDO_TINT = rgb(0.6f, 0.45f, 1.0f);
const Color MISSILE_TINT = rgb(0.55f, 0.78f, 1.0f);

// Turns unit a toward unit b by the share t of the angle between them.
Vec3 slerp_dir(const Vec3& a, const Vec3& b, float t) {
  // Rounding can put the dot product of two unit vectors a hair past 1, for which acos gives NaN;
  // that would then spread into the velocity.
  const float c = std::clamp<float>(glm::dot(a, b), -1.0f, 1.0f);
  const float angle = std::acos(c);
  // Nearly parallel vectors have no usable cross product, and b is the answer to within rounding
  // anyway.
  if (angle < 1e-5f) return b;
  Vec3 axis = glm::cross(a, b);
  if (glm::length(axis) < 1e-6f) {  // opposite: any perpendicular will do
    axis = glm::cross(a, std::fabs(a.y) < 0.9f ? UP : RIGHT);
  }
  // Renormalized so that callers can multiply by the old speed without it drifting over many
  // steps.
  return normalized(basis_from_axis_angle(normalized(axis), angle * t) * a);
}

// Rotates v by angle in radians, keeping its length. After normalizing, a usable axis has length
// 1, so a length under 0.5 means the axis had no direction and v comes back unchanged.
Vec3 turn_about(const Vec3& v, const Vec3& axis, float angle) {
  const Vec3 a = normalized(axis);
  if (glm::length(a) < 0.5f || angle == 0.0f) return v;
  return basis_from_axis_angle(a, angle) * v;
}

// Draws come from the scene tree's generator while the node is in one, and from the effects
// generator otherwise, so launches also work on a node outside a tree.
Rng& rng_of(const Node* n) { return n->tree() ? n->tree()->rng() : Fx::rng(); }
float randf(const Node* n, float lo, float hi) { return float(rng_of(n).range(lo, hi)); }

bool touch_device(const Node* n) {
  const Touch* t = n->tree() ? n->tree()->svc<Touch>() : nullptr;
  return t && t->active;
}

std::shared_ptr<Texture> soft_disc(const Node* n) {
  Effects* fx = n->tree() ? n->tree()->svc<Effects>() : nullptr;
  return fx ? fx->soft_disc() : Fx::soft_dot();
}

// The exhaust particles: camera-facing additive squares of the soft disc, coloured by ramp.
std::shared_ptr<SurfaceMaterial> particle_mat(const Node* n) {
  // One material serves the jets and smoke of all projectiles. Its texture is picked through the
  // node of the first call; later calls ignore n. Changing it for one emitter changes it for all.
  static std::shared_ptr<SurfaceMaterial> mat;
  if (!mat) {
    mat = SurfaceMaterial::make();
    mat->unshaded = true;
    mat->state.blend = BlendMode::ADD;
    mat->state.depth_write = false;
    mat->vertex_color_as_albedo = true;
    mat->billboard = BillboardMode::PARTICLE;
    mat->billboard_keep_scale = true;
    mat->albedo_texture = soft_disc(n);
  }
  return mat;
}

std::shared_ptr<Mesh> unit_quad() {
  static std::shared_ptr<Mesh> quad = Mesh::from_arrays(make_quad(Vec2(1.0f)));
  return quad;
}

}  // namespace

// --- the ribbon and puff callbacks ---

Projectile::TrailMaker Projectile::default_trail_maker() {
  return [](Node* scene, Projectile* source, const TrailStyle& style) -> WorldNode* {
    if (!scene) return nullptr;
    // A ribbon the effects service kept from an earlier missile, else a new one it will keep.
    SceneTree* tree = scene->tree();
    Effects* fx = tree ? tree->svc<Effects>() : nullptr;
    RocketTrail* t = fx ? fx->reuse_trail(scene) : nullptr;
    // Owns a new ribbon until add_child takes it over; it stays empty for a reused one, and that
    // is how the end of the function tells the two cases apart.
    std::unique_ptr<RocketTrail> made;
    if (!t) {
      made = std::make_unique<RocketTrail>();
      made->keeper = Weak<Node>(fx);
      t = made.get();
    }
    // Set for new and reused ribbons alike, since a reused one still carries the figures of an
    // earlier missile.
    t->source = Weak<WorldNode>(source);
    t->emit_offset = style.emit_offset;
    t->width = style.width;
    t->life = style.life;
    t->min_dist = style.min_dist;
    t->max_points = style.max_points;
    t->render_prio = style.render_prio;
    if (!style.trail_shader.empty()) {
      t->trail_shader = ShaderLibrary::shared().load(style.trail_shader);
    }
    // A new ribbon has to enter the scene, while a reused one is only restarted, after its source
    // and style are in place.
    if (made) return scene->add_child(std::move(made));
    t->restart();
    return t;
  };
}

Projectile::TrailRelease Projectile::default_trail_release() {
  return [](WorldNode* trail) {
    // Clearing the source detaches the ribbon from the projectile without removing it from the
    // scene. The cast lets through nodes of other types, which a replaced trail_maker may return.
    if (auto* t = dynamic_cast<RocketTrail*>(trail)) t->source.reset();
  };
}

Projectile::PuffMaker Projectile::default_puff_maker() {
  // The service is looked up at each puff rather than captured, so the callback holds no pointer
  // to a tree that may be gone; without a tree or service no puff is made.
  return [](const Vec3& pos) {
    SceneTree* t = SceneTree::active();
    if (Effects* fx = t ? t->svc<Effects>() : nullptr) fx->blue_puff(pos);
  };
}

// These hooks are shared by all projectiles, so replacing one affects every later launch. An empty
// trail_maker is allowed: fit_box_and_looks checks it and then lays no ribbons.
Projectile::TrailMaker Projectile::trail_maker = Projectile::default_trail_maker();
Projectile::TrailRelease Projectile::trail_release = Projectile::default_trail_release();
Projectile::PuffMaker Projectile::puff_maker = Projectile::default_puff_maker();

// --- construction ---

Projectile::Projectile(std::string name) : TriggerVolume(std::move(name)) {
  // A new node is idle: hidden, without physics steps and detecting nothing. launch() switches
  // these on, so a node can be built ahead of time and launched repeatedly.
  set_layer(LAYER_PROJECTILE);
  set_mask(MASK_PROJECTILE_PROBE);
  set_detectable(false);  // it finds capital parts; nothing looks for it
  set_detects_others(false);  // only while in flight
  set_shape(Shape::box(box_));
  // Forward is -Z, so shifting the box by half its length along +Z puts its front face at the
  // node's origin and the rest behind it.
  set_shape_transform(Transform::at(Vec3(0.0f, 0.0f, box_.z * 0.5f)));
  static std::shared_ptr<Mesh> capsule_mesh =
      Mesh::from_arrays(make_capsule(BOLT_RADIUS, BOLT_LENGTH, 6, 2));
  auto cap = std::make_unique<MeshNode>("Bolt", capsule_mesh);
  cap->set_cast_shadow(false);
  cap->hide();
  capsule_ = add_child(std::move(cap));
  // Connected once for the node's lifetime, not per launch; connecting again on a relaunch would
  // handle each contact twice.
  volume_entered.connect(this, [this](TriggerVolume* v) { on_volume_entered(v); });
  body_entered.connect(this, [this](PhysicsBody* b) { on_body_entered(b); });
  hide();
  set_physics_enabled(false);
}

Projectile::~Projectile() {
  // A node destroyed while lingering must not leave its timer pending.
  if (linger_) linger_->cancel();
}

MeshNode* Projectile::capsule() const { return capsule_.get(); }
// The body, glow, jet and smoke are null until the first missile launch builds them, so a node
// that has flown only bolts has none. Callers must check.
WorldNode* Projectile::body() const { return body_.get(); }
MeshNode* Projectile::flame_glow() const { return glow_.get(); }
ParticleEmitter* Projectile::jet() const { return jet_.get(); }
ParticleEmitter* Projectile::smoke() const { return smoke_.get(); }
MeshNode* Projectile::debug_box() const { return debug_box_.get(); }

// The floor of 0.4 also covers a projectile without a weapon, so small shots keep a usable margin.
float Projectile::hit_margin() const {
  return std::max(weapon ? weapon->projectile_size : 0.0f, 0.4f);
}

// Below a speed of 0.1 the velocity's direction means little, so the nose is used, and FORWARD if
// even that is degenerate. The result is thus a usable unit vector also at rest.
Vec3 Projectile::flight_dir() const {
  if (glm::length(velocity) >= 0.1f) return normalized(velocity);
  const Vec3 nose = normalized(world_transform().forward());
  return glm::length(nose) > 0.5f ? nose : FORWARD;
}

// Glow materials are cached by tint and shared between projectiles. The reference points into the
// map, so filling m stores the entry. The tint goes into the emission, while the albedo stays near
// white. Size flicker is therefore done on each node's basis, not on the material.
std::shared_ptr<SurfaceMaterial> Projectile::_glow_mat(const Color& tint) {
  static std::unordered_map<uint32_t, std::shared_ptr<SurfaceMaterial>> cache;
  std::shared_ptr<SurfaceMaterial>& m = cache[Effects::color_key(tint)];
  if (!m) {
    m = SurfaceMaterial::make();
    m->unshaded = true;
    m->state.blend = BlendMode::ADD;
    m->state.depth_write = false;
    m->billboard = BillboardMode::ENABLED;
    m->billboard_keep_scale = true;
    m->albedo_color = rgb(1.0f, 1.0f, 1.0f, 0.95f);
    SceneTree* t = SceneTree::active();
    Effects* fx = t ? t->svc<Effects>() : nullptr;
    std::shared_ptr<Texture> disc = fx ? fx->soft_disc() : Fx::soft_dot();
    m->albedo_texture = disc;
    m->emission_enabled = true;
    m->emission_texture = disc;
    m->emission_color = rgb(tint.r, tint.g, tint.b);
    m->emission_energy = 6.0f;
  }
  return m;
}

// Shared by all bolts with the same weapon id; the colour is read when the entry is first made, so
// a later change to the weapon's colour has no effect. Without a weapon the bolt is orange.
std::shared_ptr<SurfaceMaterial> Projectile::bolt_mat(const WeaponData* w) {
  static std::unordered_map<std::string, std::shared_ptr<SurfaceMaterial>> cache;
  const std::string key = w ? w->id : std::string();
  std::shared_ptr<SurfaceMaterial>& m = cache[key];
  if (!m) m = ProcMesh::material(w ? w->color : rgb(1.0f, 0.6f, 0.2f), 4.0f);
  return m;
}

// The missile body and exhaust, on the first missile launch of this node; kept after.
void Projectile::build_missile_look() {
  if (body_.is_alive()) return;
  static std::shared_ptr<SurfaceMaterial> hull_mat, fin_mat;
  static std::shared_ptr<Mesh> tube, cone, fin;
  // hull_mat stands for the whole set: the two materials and three meshes are made together on the
  // first missile and shared by all later ones.
  if (!hull_mat) {
    hull_mat = ProcMesh::material(rgb(0.78f, 0.8f, 0.83f), 0.05f);
    fin_mat = ProcMesh::material(rgb(0.68f, 0.7f, 0.74f), 0.05f);
    tube = Mesh::from_arrays(make_cylinder({.top_radius = BODY_RADIUS,
                                            .bottom_radius = BODY_RADIUS,
                                            .height = BODY_LENGTH,
                                            .radial_segments = 8}));
    cone = Mesh::from_arrays(make_cylinder({.top_radius = 0.0f,
                                            .bottom_radius = BODY_RADIUS,
                                            .height = NOSE_LENGTH,
                                            .radial_segments = 8,
                                            .cap_top = false}));
    fin = Mesh::from_arrays(make_box(Vec3(0.5f, 0.06f, 0.4f)));
  }
  // Round meshes stand along +Y; the body's nose is its -Z.
  const Mat3 y_to_nose = basis_from_axis_angle(RIGHT, -PI * 0.5f);
  auto body = std::make_unique<WorldNode>("Body");
  auto add = [&](const char* name, const std::shared_ptr<Mesh>& mesh,
                 const std::shared_ptr<SurfaceMaterial>& mat, const Transform& at) {
    auto m = std::make_unique<MeshNode>(name, mesh);
    m->set_material_override(mat);
    m->set_cast_shadow(false);
    m->set_transform(at);
    body->add_child(std::move(m));
  };
  add("Tube", tube, hull_mat, Transform(y_to_nose, Vec3(0.0f)));
  add("Nose", cone, hull_mat, Transform(y_to_nose, Vec3(0.0f, 0.0f, -NOSE_AHEAD)));
  // Each fin box spans the axis: at 0.5 wide it sticks out 0.25 - 0.18 = 0.07 past the tube on
  // both sides. Four boxes at 0, 45, 90 and 135 degrees therefore show as eight evenly spaced
  // fins.
  for (int k = 0; k < 4; ++k)
    add("Fin", fin, fin_mat,
        Transform(basis_from_axis_angle(Vec3(0, 0, 1), float(k) * PI * 0.25f),
                  Vec3(0.0f, 0.0f, FINS_BEHIND)));
  body_ = add_child(std::move(body));

  // Touch devices get roughly half the particles. This is decided once, when the node first builds
  // its missile look, and is not looked at again on later launches.
  const bool touch = touch_device(this);
  auto jet = std::make_unique<ParticleEmitter>("Jet", unit_quad());
  jet->amount = touch ? 28 : 52;
  jet->lifetime = 0.18;
  jet->direction = Vec3(0.0f, 0.0f, 1.0f);  // backward
  jet->spread = 6.0f;
  jet->velocity_min = 30.0f;
  jet->velocity_max = 55.0f;
  jet->gravity = Vec3(0.0f);
  jet->scale_min = 0.5f;
  jet->scale_max = 0.8f;
  jet->scale_curve = Curve{{{0.0f, 1.0f}, {1.0f, 0.2f}}};
  jet->color_ramp = Gradient{{{0.0f, rgb(1.0f, 0.97f, 0.9f, 1.0f)},
                              {0.35f, rgb(0.7f, 0.85f, 1.0f, 0.85f)},
                              {1.0f, rgb(0.2f, 0.35f, 1.0f, 0.0f)}}};
  // The emitters stay off through the drop; ignite() starts them.
  jet->set_emitting(false);
  jet->set_cast_shadow(false);
  jet->set_material_override(particle_mat(this));
  jet->set_position(Vec3(0.0f, 0.0f, GLOW_BEHIND));
  jet_ = add_child(std::move(jet));

  auto smoke = std::make_unique<ParticleEmitter>("Smoke", unit_quad());
  smoke->amount = touch ? 50 : 90;
  smoke->lifetime = SMOKE_LIFE;
  smoke->direction = Vec3(0.0f, 0.0f, 1.0f);
  smoke->spread = 8.0f;
  smoke->velocity_min = 1.5f;
  smoke->velocity_max = 4.0f;
  smoke->gravity = Vec3(0.0f);
  smoke->scale_min = 3.2f;
  smoke->scale_max = 4.4f;
  smoke->scale_curve = Curve{{{0.0f, 1.0f}, {1.0f, 1.8f}}};
  smoke->color_ramp = Gradient{{{0.0f, rgb(0.72f, 0.78f, 0.88f, 0.32f)},
                                {0.4f, rgb(0.62f, 0.67f, 0.76f, 0.18f)},
                                {1.0f, rgb(0.5f, 0.54f, 0.62f, 0.0f)}}};
  smoke->set_emitting(false);
  smoke->set_cast_shadow(false);
  smoke->set_material_override(particle_mat(this));
  smoke->set_position(Vec3(0.0f, 0.0f, GLOW_BEHIND));
  smoke_ = add_child(std::move(smoke));

  auto glow = std::make_unique<MeshNode>("FlameGlow", Mesh::from_arrays(make_quad(Vec2(2.0f))));
  glow->set_cast_shadow(false);
  glow->set_position(Vec3(0.0f, 0.0f, GLOW_BEHIND));
  glow->hide();
  glow_ = add_child(std::move(glow));
}

void Projectile::set_body_visible(bool visible) {
  // The wish is stored even for a bolt, but the body is shown only on a missile. The next missile
  // launch sets it back to visible.
  body_visible_ = visible;
  if (WorldNode* b = body_.get()) b->set_visible(visible && is_missile());
}

// --- launch ---

void Projectile::launch(const WeaponData* w, CombatShip* from, const Transform& frame,
                        const Vec3& inherited_vel) {
  // A node still lingering is not idle; a direct relaunch takes it over.
  if (linger_) linger_->cancel();
  lingering_ = false;
  weapon = w;
  shooter = from;
  shooter_faction = from ? int(from->faction) : -1;
  // Scale or skew in the muzzle's frame is removed, so that it can't distort the collision box,
  // the looks or the directions taken from this basis.
  const Transform placed(orthonormalized(frame.basis), frame.origin);
  set_world_transform(placed);
  launch_pos_ = placed.origin;
  life = w ? w->projectile_life : 0.0f;
  // Homing and piloting are cleared here because nodes are reused. Whoever wants a homing or
  // piloted shot must set these fields after launch(); values set before it are lost.
  homing_target.reset();
  homing_part.reset();
  homing_rate = 0.0f;
  player_piloted = false;
  pilot_ctrl.reset();
  pilot_dir = Vec3(0.0f);
  // The order of the tests decides where several fit: a primary weapon gives bolts whatever its
  // other fields say, and an anti-capital weapon firing four per shot gives torpedoes, not a
  // swarm.
  if (!w) flavour_ = Flavour::BOLT;
  else if (w->kind == WeaponData::Kind::PRIMARY) flavour_ = Flavour::BOLT;
  else if (w->anti_capital) flavour_ = Flavour::TORPEDO;
  else if (w->projectiles_per_shot > 1) flavour_ = Flavour::SWARM;
  else if (w->lock_type == WeaponData::LockType::NONE) flavour_ = Flavour::DUMBFIRE;
  else flavour_ = Flavour::GUIDED;
  glow_base_ = 1.0f;
  ignition_ = 0.0f;
  lit_ = false;
  smoke_running_ = false;
  swarm_t_ = 0.0f;
  trails_.clear();

  const float speed = w ? w->projectile_speed : 0.0f;
  const Vec3 nose = normalized(placed.forward());
  if (is_missile()) {
    // Missiles leave the rail slow and build to full speed.
    top_speed_ = speed;
    // Acceleration is scaled to the weapon, so from rest any missile reaches its full speed in
    // ACCEL_TIME.
    accel_ = speed / ACCEL_TIME;
    if (flavour_ == Flavour::DUMBFIRE) {
      // The exception: an unguided missile has no drop and starts at full speed along the nose.
      velocity = nose * speed + inherited_vel;
    } else {
      const float side = randf(this, DROP_SIDE_MIN, DROP_SIDE_MAX);
      const float sign = rng_of(this).chance(0.5) ? 1.0f : -1.0f;
      // The drop goes down and to a random side relative to the launch frame, on top of the
      // shooter's velocity, so missiles fired together spread apart.
      velocity = inherited_vel - normalized(placed.up()) * DROP_DOWN +
                 normalized(placed.right()) * (side * sign);
      ignition_ = IGNITION_DELAY;
      if (flavour_ == Flavour::SWARM) {
        // A random delay for each swarm missile keeps a salvo from lighting all at once.
        ignition_ = randf(this, 0.22f, 0.42f);
        Vec3 axis(randf(this, -1, 1), randf(this, -1, 1), randf(this, -1, 1));
        curl_axis_ = glm::length(axis) > 1e-4f ? normalized(axis) : nose;
        curl_rate_ = randf(this, 1.6f, 2.6f);
      }
    }
  } else {
    // Bolts fly at full speed from the muzzle, carrying the shooter's own speed.
    top_speed_ = speed;
    accel_ = 0.0f;
    velocity = nose * speed + inherited_vel;
  }
  fit_box_and_looks();

  // Only now, with speed and owner set, may the shot touch anything.
  active = true;
  show();
  set_detects_others(true);
  // Must come after fit_box_and_looks(), which builds the jet and glow but also switches them off;
  // igniting earlier would be undone. The homing target is still empty here, so the missile keeps
  // its nose direction.
  if (flavour_ == Flavour::DUMBFIRE) ignite();
  set_physics_enabled(true);
}

// Steps 4-6 of the launch: the collision box, then the missile's or the bolt's look.
Vec3 Projectile::box_for(const WeaponData* w) {
  const float size = w ? w->projectile_size : 0.4f;
  const float speed = w ? w->projectile_speed : 0.0f;
  // Small shots get a cross-section of at least 1.2 and the length grows with speed, between 6 and
  // 32. Size 0.4 at speed 800 gives 1.2 x 1.2 x 20.
  const float side = std::max(size, 0.6f) * 2.0f;
  return Vec3(side, side, std::clamp<float>(speed / 40.0f, 6.0f, 32.0f));
}

void Projectile::fit_box_and_looks() {
  const WeaponData* w = weapon;
  const float size = w ? w->projectile_size : 0.4f;
  const float speed = w ? w->projectile_speed : 0.0f;
  const Vec3 want = box_for(w);
  const float length = want.z;
  // A new shape is new collision data in the space: only when the size changed.
  if (want != box_ || shape().kind() != ShapeKind::BOX) {
    // An exact comparison is enough, since the same weapon figures give the same box again;
    // relaunching with the same weapon costs no new shape.
    box_ = want;
    set_shape(Shape::box(box_));
    set_shape_transform(Transform::at(Vec3(0.0f, 0.0f, length * 0.5f)));  // trails the nose
    if (MeshNode* dbg = debug_box_.get()) {
      dbg->set_transform(Transform(Mat3(1.0f), Vec3(0.0f, 0.0f, length * 0.5f)));
      dbg->set_mesh(Mesh::from_arrays(make_box(box_)));
    }
  }

  MeshNode* cap = capsule_.get();
  if (is_missile()) {
    build_missile_look();
    if (cap) cap->hide();
    // The body is modelled for size 0.7. Sizes below 0.35 or above 1.54 hit the limits and don't
    // change the drawn size further.
    const float s = std::clamp<float>(size / 0.7f, 0.5f, 2.2f);
    body_visible_ = true;
    if (WorldNode* b = body_.get()) {
      b->set_basis(Mat3(1.0f) * s);
      b->show();
    }
    const bool torpedo = flavour_ == Flavour::TORPEDO;
    if (torpedo) {
      if (Bullets* bullets = svc<Bullets>()) {
        auto& list = bullets->torpedoes;
        // The list is what bolts test against to shoot torpedoes down. A relaunched node may still
        // be in it, and a second entry would have it tested twice.
        if (std::find(list.begin(), list.end(), Weak<Projectile>(this)) == list.end())
          list.push_back(this);
      }
    }
    Effects* fx = svc<Effects>();
    Node* scene = tree() ? tree()->current_scene() : nullptr;
    if (fx && fx->_use_cinematic_fx() && scene && trail_maker) {
      const float wd = std::max(size, 0.5f);
      const Vec3 offset(0.0f, 0.0f, 1.1f * std::max(size, 0.4f));
      // This node's two styles, made once: a new style per launch would copy the shader path.
      TrailStyle& smoke = trail_styles_[0];
      // The fire ribbon runs inside the smoke: half as wide, shorter lived and with the higher
      // render priority. Both start at the same offset behind the origin.
      TrailStyle& fire = trail_styles_[1];
      smoke.emit_offset = fire.emit_offset = offset;
      smoke.width = (torpedo ? 1.4f : 0.9f) * wd;
      smoke.life = torpedo ? 2.6f : 1.8f;
      smoke.min_dist = 0.28f;
      smoke.max_points = 110;
      if (smoke.trail_shader.empty()) smoke.trail_shader = "shaders/fx/rocket_smoke";
      smoke.render_prio = 0;
      fire.width = (torpedo ? 0.7f : 0.45f) * wd;
      fire.life = torpedo ? 1.4f : 1.0f;
      fire.min_dist = 0.12f;
      fire.max_points = 80;
      fire.trail_shader.clear();
      fire.render_prio = 1;
      for (const TrailStyle* style : {&smoke, &fire})
        if (WorldNode* t = trail_maker(scene, this, *style)) trails_.emplace_back(t);
    }
    tint_ = torpedo ? TORPEDO_TINT : MISSILE_TINT;
    glow_base_ = torpedo ? TORPEDO_GLOW_BASE : 1.0f;
    if (MeshNode* g = glow_.get()) {
      g->set_material_override(_glow_mat(tint_));
      // Flicker in steer() leaves the glow at whatever scale it last had, so a reused node needs
      // it reset.
      g->set_basis(Mat3(1.0f) * glow_base_);
      g->hide();
    }
    for (ParticleEmitter* e : {jet_.get(), smoke_.get()})
      if (e) {
        e->set_emitting(false);
        // Shown again because a bolt flown by this node in between hides the emitters.
        e->show();
      }
  } else {
    if (cap) {
      const float r = std::max(size * 0.6f, 0.18f);
      // Faster bolts are drawn longer: size 0.5 at speed 700 gives radius 0.3 and length 0.5 * 10
      // = 5. The lower limit of 2.2 radii keeps the capsule slightly longer than its two round
      // ends.
      const float len = std::max(size * std::clamp<float>(speed / 70.0f, 6.0f, 14.0f), r * 2.2f);
      // The capsule stands along +Y as built; lay it along the flight axis (-Z).
      const Mat3 lay = basis_from_axis_angle(RIGHT, -PI * 0.5f);
      Mat3 scale(1.0f);
      scale[0][0] = r / BOLT_RADIUS;
      scale[1][1] = len / BOLT_LENGTH;
      scale[2][2] = r / BOLT_RADIUS;
      // The scale applies first, along the capsule's own +Y, and the rotation then lays it down.
      // Swapped, the stretch would thicken the bolt instead of lengthening it.
      cap->set_basis(lay * scale);
      cap->set_material_override(bolt_mat(w));
      cap->show();
    }
    if (WorldNode* b = body_.get()) b->hide();
    if (MeshNode* g = glow_.get()) g->hide();
    for (ParticleEmitter* e : {jet_.get(), smoke_.get()})
      if (e) {
        e->set_emitting(false);
        e->hide();
      }
  }
}

// --- flight ---

CombatShip* Projectile::live_target() const {
  // Null both when the ship's node is gone and when it is still there but dead, so flight code
  // needs just one check.
  CombatShip* t = homing_target.get();
  return t && !t->is_dead ? t : nullptr;
}

// A targeted part is aimed at while it lives; once destroyed, the aim falls back to the ship's own
// position. With neither, the result is the projectile's position, which gives no direction.
Vec3 Projectile::home_position(CombatShip* target) const {
  const ShipPart* part = homing_part.get();
  if (part && part->alive) return part->world_position();
  return target ? target->world_position() : world_position();
}

void Projectile::face(const Vec3& dir) {
  // At rest there is no direction to face, so the current orientation stays.
  if (glm::length(dir) < 1e-6f) return;
  Transform g = world_transform();
  g.basis = facing(normalized(dir), UP);
  set_world_transform(g);
}

void Projectile::ignite() {
  lit_ = true;
  ignition_ = 0.0f;
  if (ParticleEmitter* j = jet_.get()) {
    j->restart();
    j->set_emitting(true);
  }
  // Swarm missiles fly without smoke particles, and smoke_running_ stays false for them.
  if (flavour_ != Flavour::SWARM)
    if (ParticleEmitter* s = smoke_.get()) {
      s->restart();
      s->set_emitting(true);
      smoke_running_ = true;
    }
  if (MeshNode* g = glow_.get()) g->show();

  // The drop is damped, so a minimum speed gets the missile moving. The direction is replaced
  // outright by the line to the target, or by the nose without one, which discards the sideways
  // drift.
  float speed = std::max(glm::length(velocity), MIN_IGNITION_SPEED);
  CombatShip* target = live_target();
  Vec3 dir = normalized(world_transform().forward());
  if (target) {
    const Vec3 to = home_position(target) - world_position();
    if (glm::length(to) > 1e-4f) dir = normalized(to);
  }
  if (flavour_ == Flavour::SWARM) {
    curl_axis_ = dir;
    // A direction close to vertical has almost no cross product with UP, so RIGHT is used there.
    Vec3 perp = std::fabs(glm::dot(dir, UP)) >= 0.9f ? glm::cross(dir, RIGHT)
                                                     : glm::cross(dir, UP);
    perp = turn_about(normalized(perp), dir, randf(this, 0.0f, TAU));
    // perp is a unit vector at right angles to dir, so the missile leaves about 71 degrees off the
    // target line (tangent 1 / 0.35), at a random roll. This is what fans a swarm out.
    dir = normalized(0.35f * dir + perp);
    speed = std::max(speed, MIN_SWARM_SPEED);
  }
  velocity = dir * speed;
  face(dir);
}

bool Projectile::decoyed_by_flare() {
  Registry* reg = svc<Registry>();
  if (!reg) return false;
  const float radius = flavour_ == Flavour::SWARM ? SWARM_DECOY_R : DECOY_R;
  const Vec3 pos = world_position();
  for (Flare* f : reg->flares()) {
    if (int(f->faction) == shooter_faction) continue;
    if (glm::length(f->world_position() - pos) >= radius) continue;
    // The loss lasts for the rest of the flight, as nothing in steer() picks a target again. A
    // flare of the shooter's own faction is passed over above.
    homing_target.reset();
    if (shooter_faction != int(Faction::FRIENDLY))
      if (EventBus* bus = svc<EventBus>()) bus->lock_lost.emit();
    return true;
  }
  return false;
}

void Projectile::lead_pursuit(float dt, const Vec3& home, CombatShip* target) {
  const Vec3 pos = world_position();
  const float cur = glm::length(velocity);
  // The floor keeps the time to target finite when the missile is almost at rest; the real speed
  // cur is what the velocity keeps.
  const float speed = std::max(cur, 1.0f);
  const float lead = std::min(glm::length(home - pos) / speed, MAX_LEAD_T);
  const Vec3 aim = home + target->velocity * lead;
  const Vec3 aim_dir = normalized(aim - pos);
  const Vec3 dir = normalized(velocity);
  if (glm::length(aim_dir) > 0.5f && glm::length(dir) > 0.5f) {
    // homing_rate * dt is a share of the remaining angle, not an angle. At rate 3 and a 0.02 s
    // step it is 6%, so 50 degrees off closes by 3. The turn eases off as the aim improves, and
    // the clamp prevents overshooting.
    velocity = slerp_dir(dir, aim_dir, std::clamp<float>(homing_rate * dt, 0.0f, 1.0f)) * cur;
  }
  face(velocity);
}

void Projectile::swarm_flight(float dt, CombatShip* target) {
  if (!target) {
    // Without a target, or after a flare took it, a swarm missile keeps curling until it hits
    // something or runs out.
    velocity = turn_about(velocity, curl_axis_, curl_rate_ * dt);
    face(velocity);
    return;
  }
  const float t = swarm_t_;
  const Vec3 home = home_position(target);
  const Vec3 pos = world_position();
  if (t < SWARM_BLOSSOM_T) {
    velocity = turn_about(velocity, curl_axis_, curl_rate_ * 0.4f * dt);
  } else if (t < SWARM_SWIRL_T) {
    // Runs from 0 to 1 across the swirl phase. The spin rises from 2 to 6.5 rad/s while the pull
    // toward the target grows from nothing, so the change to pursuit isn't abrupt.
    const float ramp = (t - SWARM_BLOSSOM_T) / (SWARM_SWIRL_T - SWARM_BLOSSOM_T);
    velocity = turn_about(velocity, curl_axis_, (2.0f + 4.5f * ramp) * dt);
    const float cur = glm::length(velocity);
    const Vec3 to = normalized(home - pos);
    if (cur > 1e-4f && glm::length(to) > 0.5f)
      velocity = slerp_dir(velocity / cur, to, std::clamp<float>(0.7f * ramp * dt, 0.0f, 1.0f)) * cur;
  } else {
    lead_pursuit(dt, home, target);
    const float d = glm::length(home - pos);
    const float lead = std::min(d / std::max(glm::length(velocity), 1.0f), MAX_LEAD_T);
    const Vec3 aim_dir = normalized(home + target->velocity * lead - pos);
    // Turning about the aim line makes a corkscrew without changing the angle to the aim. It fades
    // with distance: 5.5 rad/s from 138 out, 2.75 at 78 and none within 18, where pursuit alone
    // finishes the approach.
    velocity = turn_about(velocity, aim_dir, 5.5f * std::clamp<float>((d - 18.0f) / 120.0f, 0.0f, 1.0f) * dt);
  }
  face(velocity);
}

void Projectile::steer(float dt) {
  // The motor waits: the drop slows toward rest, nothing steers.
  if (is_missile() && ignition_ > 0.0f) {
    ignition_ -= dt;
    // The clamp keeps the factor between 0 and 1, so a long step can stop the missile but not
    // reverse it.
    velocity *= 1.0f - std::clamp<float>(DROP_DAMP * dt, 0.0f, 1.0f);
    if (ignition_ <= 1e-5f) ignite();  // a hair of slack for the float sum of steps
    return;
  }
  // 1 flicker
  MeshNode* g = glow_.get();
  if (g && g->is_visible()) {
    const float r = randf(this, 0.0f, 1.0f);
    float s;
    if (flavour_ == Flavour::TORPEDO) {
      // Cutting off the negative half of the sine gives one flash per period, about 1.05 s; the
      // sixth power alone would give two. At its peak the glow is 3.2 times its usual size.
      const float strobe = std::pow(std::max(std::sin(6.0f * life), 0.0f), 6.0f);
      s = glow_base_ * (0.85f + r * 0.25f) * (1.0f + 2.2f * strobe);
    } else {
      s = glow_base_ * (0.85f + r * 0.45f);
    }
    g->set_basis(Mat3(1.0f) * s);
  }
  // 2
  if (flavour_ == Flavour::SWARM) swarm_t_ += dt;
  // 3
  if (homing_target.get()) decoyed_by_flare();
  // 4
  if (!player_piloted) {
    // Read after the flare test, so a decoyed missile loses its target in the same step. A guided
    // one then flies straight on.
    CombatShip* target = live_target();
    if (flavour_ == Flavour::SWARM) swarm_flight(dt, target);
    else if (target) lead_pursuit(dt, home_position(target), target);
  }
  // 5
  if (is_missile()) {
    // Thrust acts along the velocity and stops at top_speed_, but a missile already faster, say
    // from the shooter's velocity, isn't slowed. At rest there is no direction to scale, so the
    // nose gives it.
    const float cur = glm::length(velocity);
    if (cur < top_speed_ && cur > 1e-6f)
      velocity *= std::min(top_speed_, cur + accel_ * dt) / cur;
    else if (cur <= 1e-6f && top_speed_ > 0.0f)
      velocity = normalized(world_transform().forward()) * std::min(top_speed_, accel_ * dt);
  }
}

void Projectile::on_physics_step(double step) {
  // The diagnostic switch freezes bolts as well as missiles: they neither move nor lose life while
  // it is on.
  if (!active || Diag::off.missiles) return;
  const bool profiling = Diag::PROFILING;
  const double t0 = profiling ? steady_ms() : 0.0;
  const float dt = float(step);
  // Steering comes first, so the path tested for hits is the one flown with this step's velocity.
  steer(dt);
  // Hits, movement, range and life.
  const Vec3 start = world_position();
  const Vec3 move = velocity * dt;
  // The tests get the start and the whole move, since at speed 600 and 60 steps a second a shot
  // covers 10 per step. Each may end the flight, hence the check of active before every later
  // stage.
  test_fighters(start, move, dt);
  if (active) test_asteroids(start, move);
  if (active && !is_missile()) {
    Bullets* bullets = svc<Bullets>();
    if (bullets && !bullets->torpedoes.empty()) test_torpedoes(start, move, dt);
  }
  if (active) {
    // The corotate offset is added to the position alone; it enters neither the velocity nor the
    // move used for the hit tests.
    const Vec3 next = start + move + SpaceScene::corotate(start, dt);
    Transform g = world_transform();
    g.origin = next;
    set_world_transform(g);
    // Range is the straight distance from the launch point, not the path flown, so a curling
    // missile can fly further than max_range. Zero means no limit.
    if (weapon && weapon->max_range > 0.0f && glm::length(next - launch_pos_) >= weapon->max_range) {
      impact(next);
    } else {
      // Skipped when range ended the flight, so a shot can't end twice in one step. When life runs
      // out a missile detonates, while a bolt just ends.
      life -= dt;
      if (life <= 0.0f) {
        if (is_missile()) impact(next);
        else end_flight();
      }
    }
  }
  update_debug_box();
  if (profiling)
    if (Diag* diag = svc<Diag>()) diag->prof("miss", steady_ms() - t0);
}

}  // namespace vx
