/*
 * Plays a ship's explosion from one up-front plan: the entry reads the fields, draws the random
 * choices, starts the immediate effects and queues the later fireballs. After that each frame only
 * advances one clock, age_, and sets every scale, shader progress and light energy from it. Child
 * nodes are built hidden at the first entry and handed out by kind, so a replay reuses them. At
 * the end of its time the explosion is offered to its keeper or freed; a kept one needs reset(),
 * new fields, then start().
 */
#include "src/effects/fx/ship_explosion.h"

#include <cmath>

#include "engine/core/easing.h"
#include "engine/core/scene_tree.h"
#include "engine/render/light.h"
#include "engine/render/mesh_node.h"
#include "engine/render/particles.h"
#include "engine/render/primitives.h"
#include "engine/render/shader.h"

namespace vx {

namespace {

// Moves each channel the share k of the way to 1: at k 0.4 a channel of 0.35 becomes 0.61, and an
// overbright 1.5 comes down to 1.3. Alpha is set to 1 whatever the input had.
Color toward_white(const Color& c, float k) {
  return Color(Vec3(c) + (Vec3(1.0f) - Vec3(c)) * k, 1.0f);
}

// Each element gets a material of its own because progress, seed and tint are set per element;
// fireballs sharing one would all burn in step.
std::shared_ptr<GlslMaterial> own_material(std::shared_ptr<const Shader> shader) {
  auto m = std::make_shared<GlslMaterial>();
  m->set_shader(std::move(shader));
  m->set_param("progress", 0.0f);
  return m;
}

std::shared_ptr<GlslMaterial> plain_shader(const char* path) {
  return own_material(ShaderLibrary::shared().load(path));
}

// A kept emitter's particles all gone and none coming.
void stop(ParticleEmitter* e) {
  if (e) e->clear();
}

// Every layer of a kept jet stopped.
void stop_layers(WorldNode* holder) {
  for (const auto& c : holder->children()) stop(dynamic_cast<ParticleEmitter*>(c.get()));
}

// The kit's constant curves and ramps, made once.
const std::shared_ptr<Curve>& droplet_scale_curve() {
  static const std::shared_ptr<Curve> curve = Fx::curve_tex({Vec2(0.0f, 1.4f), Vec2(1.0f, 0.3f)});
  return curve;
}

const std::shared_ptr<Gradient>& ash_color_ramp() {
  static const std::shared_ptr<Gradient> ramp =
      Fx::ramp({0.0f, 0.3f, 1.0f}, {rgb(0.09f, 0.075f, 0.06f, 0), rgb(0.07f, 0.06f, 0.05f, 0.65f),
                                    rgb(0.04f, 0.035f, 0.03f, 0)});
  return ramp;
}

// The particle amounts of the layers at intensity I, before count().
double droplets_x(float I) { return 40 + I * 22; }
double sparks_x(float I) { return 28 + I * 16; }
double fire_x(float I) { return 8 + I * 6; }
double embers_x(float I) { return 50 + I * 38; }
double ash_x(float I) { return 18 + I * 14; }

// Shader files of the elements; the fireball and smoke have a touch twin.
const char* shader_path(int kind) {
  // Indexed by the value of Kind, so the order here must follow that enum. The first entry is null
  // because the glare copies the kit's material and never asks for a path.
  static const char* const PATHS[] = {nullptr,
                                      "shaders/fx/god_rays",
                                      "shaders/fx/heat_distortion",
                                      "shaders/fx/fireball",
                                      "shaders/fx/shockwave",
                                      "shaders/fx/blast_smoke"};
  return PATHS[kind];
}

}  // namespace

FxPalette ShipExplosion::palette_for(double r) {
  if (r < 0.62)
    return {rgb(1.0f, 0.45f, 0.06f), rgb(1.0f, 0.55f, 0.2f), rgb(1.0f, 0.55f, 0.22f)};
  if (r < 0.87)
    return {rgb(0.35f, 0.6f, 1.5f), rgb(0.45f, 0.65f, 1.0f), rgb(0.5f, 0.75f, 1.35f)};
  return {rgb(0.45f, 1.35f, 0.65f), rgb(0.5f, 1.0f, 0.65f), rgb(0.55f, 1.25f, 0.8f)};
}

FxPalette ShipExplosion::pick_palette() { return palette_for(Fx::rng().uniform()); }

std::shared_ptr<Mesh> ShipExplosion::fireball_mesh() {
  static std::shared_ptr<Mesh> mesh = Mesh::from_arrays(make_sphere(1.0f, 2.0f, 48, 32));
  return mesh;
}

// At detail 0.5 and intensity 1 the sparks' 44 becomes 22. The floor of 1 means that even detail 0
// leaves a layer one particle.
int ShipExplosion::count(double x) const {
  int n = round_half_away(x * detail);
  return n < 1 ? 1 : n;
}

// Hands out the first idle element of the kind and makes another only when all are busy or their
// nodes are gone. The reference points into elements_, which a later make_element() may move, so
// callers finish with one element before asking for the next.
ShipExplosion::Element& ShipExplosion::element(Kind kind, const char* name,
                                               const std::shared_ptr<Mesh>& mesh) {
  for (Element& e : elements_) {
    MeshNode* n = e.node.get();
    if (e.kind != kind || e.live || !n) continue;
    // A touch twin picked when it was made follows the mode of now.
    if ((kind == Kind::FIREBALL || kind == Kind::SMOKE) && e.touch != Fx::mobile()) {
      e.touch = !e.touch;
      static_cast<GlslMaterial*>(e.material.get())
          ->set_shader(Fx::tier_shader(shader_path(int(kind))));
    }
    // The last use left progress at its end value; without this a reused element would begin as a
    // finished one.
    if (auto* m = dynamic_cast<GlslMaterial*>(e.material.get())) m->set_param("progress", 0.0f);
    n->set_transform(Transform());
    n->show();
    e.live = true;
    return e;
  }
  Element& e = make_element(kind, name, mesh);
  e.node.get()->show();
  e.live = true;
  return e;
}

// Adds an element that is hidden and not live, which is what lets provision() stock the pool
// without showing anything. The node is a child held weakly, while the record shares ownership of
// the material.
ShipExplosion::Element& ShipExplosion::make_element(Kind kind, const char* name,
                                                    const std::shared_ptr<Mesh>& mesh) {
  Element e;
  e.kind = kind;
  auto* n = make_child<MeshNode>(name, mesh);
  n->set_cast_shadow(false);
  if (kind == Kind::GLARE) {
    e.material = Fx::glare_mat()->duplicate();
  } else if (kind == Kind::FIREBALL || kind == Kind::SMOKE) {
    e.touch = Fx::mobile();
    e.material = own_material(Fx::tier_shader(shader_path(int(kind))));
  } else {
    e.material = plain_shader(shader_path(int(kind)));
  }
  // The parameters its uses set, present from the start (each use sets them before drawing).
  if (auto* m = dynamic_cast<GlslMaterial*>(e.material.get())) {
    if (kind == Kind::RAYS || kind == Kind::FIREBALL || kind == Kind::SMOKE) m->set_param("seed", 0.0f);
    if (kind == Kind::RAYS || kind == Kind::RING) m->set_param("tint", Vec4(0.0f));
    if (kind == Kind::FIREBALL) {
      m->set_param("energy", 0.0f);
      m->set_param("flame_tint", Vec4(0.0f));
    }
  }
  n->set_material_override(e.material);
  n->hide();
  e.node = Weak<MeshNode>(n);
  elements_.push_back(std::move(e));
  return elements_.back();
}

// The jet is stored before it is filled in, and the returned reference lasts only until jets_ next
// grows beyond its reserved room.
ShipExplosion::Jet& ShipExplosion::make_jet() {
  jets_.push_back(Jet{});
  Jet& jet = jets_.back();
  auto* h = make_child<WorldNode>("Jet");
  h->hide();
  Fx::provision_molten_jet(h, BUDGET_JET_POWER);
  jet.holder = Weak<WorldNode>(h);
  return jet;
}

void ShipExplosion::provision() {
  provisioned_ = true;
  // The 4 are the kinds that appear once per blast: glare, rays, heat wave and ring. With 4 puffs
  // and 20 fireballs that makes 28.
  elements_.reserve(size_t(4 + MAX_SMOKE_PUFFS + MAX_FIREBALLS));
  pending_.reserve(size_t(MAX_FIREBALLS));
  jets_.reserve(size_t(MAX_JETS));
  make_element(Kind::GLARE, "Glare", Fx::glare_quad());
  make_element(Kind::RAYS, "GodRays", Fx::glare_quad());
  make_element(Kind::WAVE, "HeatWave", fireball_mesh());
  for (int i = 0; i < MAX_FIREBALLS; ++i) make_element(Kind::FIREBALL, "Fireball", fireball_mesh());
  make_element(Kind::RING, "ShockRing", Fx::glare_quad());
  for (int i = 0; i < MAX_SMOKE_PUFFS; ++i) make_element(Kind::SMOKE, "Smoke", Fx::glare_quad());
  // The layers with the curve and ramp each use assigns, and room for the budget's amounts.
  const float I = BUDGET_INTENSITY;
  const auto budget = [](double x) { return round_half_away(x); };
  BurstOptions o;
  o.mesh = Fx::droplet_mesh();
  o.scale_curve = droplet_scale_curve();
  o.color_ramp = Fx::droplet_ramp();
  droplets_ = Weak<ParticleEmitter>(Fx::provision_burst(this, "Droplets", budget(droplets_x(I)), o));
  o = BurstOptions{};
  o.mesh = Fx::spark_mesh();
  o.color_ramp = Fx::spark_ramp();
  sparks_ = Weak<ParticleEmitter>(Fx::provision_burst(this, "Sparks", budget(sparks_x(I)), o));
  o = BurstOptions{};
  o.color_ramp = Fx::tinted_ember_ramp(rgb(1.0f, 0.5f, 0.12f));
  fire_ = Weak<ParticleEmitter>(Fx::provision_burst(this, "FireElements", FIRE_ELEMENTS_MAX, o));
  embers_ = Weak<ParticleEmitter>(Fx::provision_burst(this, "Embers", budget(embers_x(I)), o));
  o.color_ramp = ash_color_ramp();
  ash_ = Weak<ParticleEmitter>(Fx::provision_burst(this, "Ash", budget(ash_x(I)), o));
  for (int i = 0; i < MAX_JETS; ++i) make_jet();
}

// Records the growth for step_records() and applies the first scale at once, so the element does
// not keep the unit scale that element() gave it. The start is the current age_, so an element
// begun late still runs its full time.
void ShipExplosion::grow(Element& e, float from, float to, double seconds, Trans trans) {
  e.start = age_;
  e.seconds = seconds;
  e.from = from;
  e.to = to;
  e.trans = trans;
  e.grows = true;
  if (MeshNode* n = e.node.get()) n->set_scale(Vec3(from));
}

PointLight* ShipExplosion::light(Weak<PointLight>& slot, const char* name) {
  PointLight* l = slot.get();
  if (!l) {
    l = make_child<PointLight>(name);
    slot = Weak<PointLight>(l);
  }
  l->show();
  return l;
}

// An existing emitter gets its new settings before restart(), so the burst begins with them; only
// an empty slot builds an emitter.
ParticleEmitter* ShipExplosion::layer(Weak<ParticleEmitter>& slot, const char* name, int amount,
                                      double lifetime, float vmin, float vmax,
                                      const BurstOptions& o) {
  if (ParticleEmitter* e = slot.get()) {
    Fx::rearm_burst(e, amount, lifetime, vmin, vmax, o);
    e->restart();
    e->show();
    return e;
  }
  auto made = Fx::burst(amount, lifetime, vmin, vmax, o);
  made->set_name(name);
  ParticleEmitter* e = add_child(std::move(made));
  slot = Weak<ParticleEmitter>(e);
  return e;
}

void ShipExplosion::start_jet(const Vec3& dir, float power) {
  Jet* jet = nullptr;
  for (Jet& j : jets_)
    if (!j.live && j.holder.is_alive()) {
      jet = &j;
      break;
    }
  // Reached when every kept jet is live or has lost its holder.
  if (!jet) jet = &make_jet();
  WorldNode* h = jet->holder.get();
  h->set_transform(Transform());
  h->show();
  PointLight* l = Fx::molten_jet_layers(h, dir, power);
  jet->light = Weak<PointLight>(l);
  // Remembers the starting energy, since step_records() overwrites the light's own value on every
  // frame of the fade.
  jet->light_from = l ? l->energy : 0.0f;
  jet->live = true;
}

// A life of zero or less asks for a random 1.7 to 2.6; either way D_ stretches it. The scale is
// set once and grows stays false, so only the shader's progress animates the ball.
void ShipExplosion::fireball(const Vec3& offset, float size, float energy, float life) {
  Element& fb = element(Kind::FIREBALL, "Fireball", fireball_mesh());
  auto* mat = static_cast<GlslMaterial*>(fb.material.get());
  mat->set_param("seed", Fx::randf(0.0f, 30.0f));
  mat->set_param("energy", energy);
  mat->set_param("flame_tint", Vec4(palette->tint));
  MeshNode* n = fb.node.get();
  n->set_position(offset);
  n->set_scale(Vec3(size));
  if (life <= 0.0f) life = Fx::randf(1.7f, 2.6f);
  fb.start = age_;
  fb.seconds = double(life) * D_;
  fb.trans = Trans::SINE;
  fb.grows = false;
}

// k scales the number of puffs and f their final size. At intensity and detail 1, k 1 gives 2.3,
// so 2 puffs, and k 1.5 gives 3.45, so 3. The upper limit of 4 matches the puffs made by
// provision().
void ShipExplosion::smoke_cloud(float k, float f) {
  const float S = blast_scale, I = intensity;
  int n = std::clamp(count((1.0 + I * 1.3) * k), 1, 4);
  plan_.smoke_puffs = n;
  for (int i = 0; i < n; ++i) {
    Element& puff = element(Kind::SMOKE, "Smoke", Fx::glare_quad());
    static_cast<GlslMaterial*>(puff.material.get())->set_param("seed", Fx::randf(0.0f, 20.0f));
    puff.node.get()->set_position(Fx::rand_dir() * Fx::randf(0.0f, 1.5f) * S);
    grow(puff, 2.0f * S, Fx::randf(7.0f, 10.0f) * f * S * P_, 2.6 * D_, Trans::SINE);
  }
}

// Clears the state of one run but keeps elements_, jets_, the emitters and provisioned_, so the
// next start() finds its children ready. The fields go back to their defaults here, so a caller
// sets them afterwards.
void ShipExplosion::reset() {
  base_velocity = Vec3(0.0f);
  palette.reset();
  intensity = 1.0f;
  ring_normal = Vec3(0.0f);
  blast_scale = 1.0f;
  detail = 1.0f;
  P_ = D_ = 1.0f;
  plan_ = Plan{};
  entered_ = retired_ = false;
  age_ = 0.0;
  set_transform(Transform());
  show();
  for (Element& e : elements_) {
    e.live = false;
    if (MeshNode* n = e.node.get()) n->hide();
  }
  for (Fade& f : fades_) f = Fade{};
  for (Weak<PointLight>* slot : {&flash_, &glow_})
    if (PointLight* l = slot->get()) {
      l->energy = 0.0f;
      l->hide();
    }
  pending_.clear();
  for (Jet& j : jets_) {
    j.live = false;
    if (WorldNode* h = j.holder.get()) {
      h->hide();
      stop_layers(h);
    }
  }
  for (Weak<ParticleEmitter>* slot : {&droplets_, &sparks_, &fire_, &embers_, &ash_})
    if (ParticleEmitter* e = slot->get()) {
      stop(e);
      e->hide();
    }
}

void ShipExplosion::on_attach() { start(); }

void ShipExplosion::start() {
  // Entering twice would replay the blast, so a second call does nothing until reset(). A call
  // without a tree leaves entered_ false and can be repeated later.
  if (entered_ || !tree()) return;
  if (!provisioned_) provision();
  entered_ = true;
  age_ = 0.0;
  if (!palette) palette = pick_palette();
  // This must come before P_ and every count, which all read the reduced value: detail 1 becomes
  // 0.65, and particles are drawn about 1.24 times as large to make up for the missing ones.
  if (Fx::mobile()) detail *= 0.65f;
  // Detail 0.25 gives 2. The lower clamp avoids a division by zero and holds the factor to about
  // 4.5.
  P_ = 1.0f / std::sqrt(std::clamp<float>(detail, 0.05f, 1.0f));
  // Size 1 gives 1 and size 0.5 about 0.31. The clamps take hold below a size of roughly 0.34 and
  // above roughly 1.59.
  D_ = std::clamp<float>(std::pow(blast_scale, 1.7f), 0.16f, 2.2f);
  const float S = blast_scale, I = intensity, P = P_, D = D_;
  plan_ = Plan{};

  // Flash and the longer ember glow.
  PointLight* flash = light(flash_, "Flash");
  flash->color = toward_white(palette->light, 0.4f);
  flash->energy = 30.0f;
  flash->range = 45.0f * S;
  // The fade keeps its own copy of the starting energy, because the light's value is overwritten
  // as it dims.
  fades_[0] = Fade{flash_, flash->energy, 0.5 * D, Trans::CUBIC};
  PointLight* glow = light(glow_, "EmberLight");
  glow->color = palette->light;
  glow->energy = 9.0f;
  glow->range = 28.0f * S;
  fades_[1] = Fade{glow_, glow->energy, 3.4 * D, Trans::SINE};

  // Glare: its own copy of the kit's glare, fading as it swells.
  {
    Element& glare = element(Kind::GLARE, "Glare", Fx::glare_quad());
    // The new colour also brings alpha back to 1; step_records() faded it to 0 in the previous
    // use.
    static_cast<SurfaceMaterial*>(glare.material.get())->albedo_color =
        toward_white(palette->light, 0.5f);
    grow(glare, 7.0f * S, 16.0f * S, 0.45 * D, Trans::QUINT);
  }
  {
    Element& rays = element(Kind::RAYS, "GodRays", Fx::glare_quad());
    auto* mat = static_cast<GlslMaterial*>(rays.material.get());
    mat->set_param("seed", Fx::randf(0.0f, 20.0f));
    mat->set_param("tint", Vec4(palette->light));
    grow(rays, 16.0f * S, 26.0f * S, 0.7 * D, Trans::QUINT);
  }
  if (detail >= 0.6f && !Fx::low_end && S >= 0.9f) {
    plan_.heat_wave = true;
    Element& wave = element(Kind::WAVE, "HeatWave", fireball_mesh());
    grow(wave, 3.5f * S, 11.0f * S, 1.2 * D, Trans::QUART);
  }

  // Fireballs: one at once, the rest staggered around it.
  int n = std::clamp(count(1.0 + S * 2.2 + I * 1.2 + Fx::randf(0.0f, 1.0f)), 1, 16);
  // With size, intensity and detail at 1 the sum lies between 4.4 and 5.4, so 4 or 5 balls. The
  // limit of 16 is the share of MAX_FIREBALLS left beside the 4 plasma balls.
  plan_.fireballs = n;
  float spread = Fx::randf(0.9f, 1.6f) * S;
  fireball(Vec3(0.0f), Fx::randf(2.4f, 4.0f) * S * P, 3.0f, 0.0f);
  for (int i = 1; i < n; ++i) {
    Pending p;
    // Delays stretch with D like the lifetimes, so the last ball starts by 1.5 D and is gone by
    // about 4.1 D, well before the end at 11 D.
    p.at = Fx::randf(0.05f, 1.5f) * D;
    p.offset = Fx::rand_dir() * Fx::randf(0.8f, 2.6f) * spread;
    p.size = Fx::randf(1.3f, 2.9f) * S * P;
    pending_.push_back(p);
  }

  // Shock ring in the given plane, else at random.
  {
    Element& ring = element(Kind::RING, "ShockRing", Fx::glare_quad());
    static_cast<GlslMaterial*>(ring.material.get())->set_param("tint", Vec4(palette->wave));
    // A zero vector gives no plane. The test is on the squared length, so a normal shorter than
    // about 0.03 counts as unset.
    ring.node.get()->set_basis(glm::dot(ring_normal, ring_normal) > 0.001f
                                   ? Fx::basis_with_z(ring_normal)
                                   : Fx::basis_with_y(Fx::rand_dir()));
    grow(ring, 2.0f, 30.0f * S, 1.15 * D, Trans::QUART);
  }

  const std::shared_ptr<Curve>& droplet_curve = droplet_scale_curve();
  const std::shared_ptr<Gradient>& ash_ramp = ash_color_ramp();

  // Particle size stops shrinking below a blast scale of 0.6, so a small blast's sparks, embers
  // and ash do not dwindle with it.
  const float M = std::max(S, 0.6f) * P;
  {
    BurstOptions o;
    o.mesh = Fx::droplet_mesh();
    o.material = Fx::droplet_mat();
    o.color_ramp = Fx::droplet_ramp();
    o.damping = 1.0f;
    o.emission_radius = 0.8f * S;
    o.scale_curve = droplet_curve;
    o.scale_min = std::max(S, 0.5f) * P;
    o.scale_max = std::max(S, 0.5f) * 1.6f * P;
    plan_.droplets = count(droplets_x(I));
    layer(droplets_, "Droplets", plan_.droplets, 1.5 * D, 6 * S, 20 * I * S, o);
  }
  {
    BurstOptions o;
    o.mesh = Fx::spark_mesh();
    o.material = Fx::spark_mat();
    o.color_ramp = Fx::spark_ramp();
    o.align_y = true;
    o.scale_min = 0.8f * M;
    o.scale_max = 1.6f * M;
    plan_.sparks = count(sparks_x(I));
    layer(sparks_, "Sparks", plan_.sparks, 0.7 * D, 12 * S, 28 * I * S, o);
  }

  if (S >= 0.7f) {
    double r = Fx::rng().uniform();
    // The draw splits into 15 % no cloud, 25 % thin smoke, 22 % medium, 16 % heavy and 22 % fire.
    if (r < 0.15) {
    } else if (r < 0.78) {
      plan_.cloud = Plan::Cloud::SMOKE;
      if (r < 0.4)
        smoke_cloud(0.45f, 0.7f);
      else if (r < 0.62)
        smoke_cloud(1.0f, 1.0f);
      else
        smoke_cloud(1.5f, 1.35f);
    } else {
      plan_.cloud = Plan::Cloud::FIRE;
      BurstOptions o;
      o.mesh = Fx::flame_quad();
      o.material = Fx::flame_mat();
      o.emission_radius = 1.1f * S;
      o.damping = 1.6f;
      o.explosiveness = 0.85f;
      o.lifetime_randomness = 0.5f;
      o.scale_min = 3.0f * S * P;
      o.scale_max = 6.5f * S * P;
      o.color_ramp = Fx::tinted_ember_ramp(palette->tint);
      // At detail 1, intensity 1 gives 14 and intensity 3 would give 26, cut to 22, the amount
      // provision() made room for. Thin detail still leaves 4.
      plan_.fire_elements = std::clamp(count(fire_x(I)), 4, FIRE_ELEMENTS_MAX);
      layer(fire_, "FireElements", plan_.fire_elements, 1.5 * D, 0.6f * S, 3.5f * S, o);
    }
  }

  if (S >= 0.55f) {
    BurstOptions o;
    o.mesh = Fx::flame_quad();
    o.material = Fx::ember_mat();
    o.emission_radius = 0.9f * S;
    o.damping = 3.0f;
    o.explosiveness = 0.9f;
    o.lifetime_randomness = 0.6f;
    o.scale_min = 0.8f * M;
    o.scale_max = 1.6f * M;
    o.color_ramp = Fx::tinted_ember_ramp(palette->tint);
    plan_.embers = count(embers_x(I));
    layer(embers_, "Embers", plan_.embers, 3.2 * D, 3 * S, 13 * I * S, o);
  }

  if (S >= 0.9f) {
    // At detail 1, intensity 1 gives 2 and intensity 2.5 reaches the limit of 4, the plasma share
    // of MAX_FIREBALLS.
    int balls = std::clamp(count(I * 1.6), 1, 4);
    plan_.plasma = balls;
    for (int i = 0; i < balls; ++i) {
      // Only the moment is fixed here; place and size keep their defaults, which step_records()
      // ignores for a plasma ball.
      Pending p;
      p.at = Fx::randf(0.0f, 0.5f) * D;
      p.plasma = true;
      pending_.push_back(p);
    }

    BurstOptions o;
    o.mesh = Fx::flame_quad();
    o.material = Fx::smoke_mat();
    o.emission_radius = 1.0f * S;
    o.damping = 0.8f;
    o.explosiveness = 0.8f;
    o.lifetime_randomness = 0.5f;
    o.scale_min = 0.35f * M;
    o.scale_max = 0.8f * M;
    o.color_ramp = ash_ramp;
    plan_.ash = count(ash_x(I));
    layer(ash_, "Ash", plan_.ash, 5.0 * D, 1.5f * S, 4.5f * I * S, o);

    if (detail >= 0.5f) {
      double r = Fx::rng().uniform();
      // The chances are 25 % for none, 30 % for one, 27 % for two and 18 % for three.
      int jets = r < 0.25 ? 0 : r < 0.55 ? 1 : r < 0.82 ? 2 : 3;
      // Intensity caps the draw: 0.4 allows one jet, while 1 and above allow all three.
      jets = std::min(jets, round_half_away(I * 2.5));
      plan_.jets = jets;
      for (int i = 0; i < jets; ++i) {
        start_jet(Fx::rand_dir(), Fx::randf(1.0f, 1.7f) * I * S);
      }
    }
  }
}

// Due fireballs are lit before the elements are stepped, so a new one gets its first step, at
// progress 0, in the same frame.
void ShipExplosion::step_records() {
  // Due fireballs, in the order they were planned; one may make an element, so by index.
  size_t kept = 0;
  for (size_t i = 0; i < pending_.size(); ++i) {
    Pending p = pending_[i];
    if (p.at > age_) {
      // Entries still waiting are packed to the front in place. kept never passes i, and p is a
      // copy, so nothing unread is overwritten.
      pending_[kept++] = p;
      continue;
    }
    if (p.plasma) {
      const float s = blast_scale;
      Vec3 at = Fx::rand_dir() * Fx::randf(0.0f, 1.5f) * s;
      float size = Fx::randf(4.0f, 6.5f) * s * P_;
      fireball(at, size, 1.6f, Fx::randf(1.8f, 2.6f));
    } else {
      fireball(p.offset, p.size, 3.0f, 0.0f);
    }
  }
  pending_.resize(kept);

  for (Element& e : elements_) {
    if (!e.live) continue;
    MeshNode* n = e.node.get();
    // The floor on the duration keeps a zero one from dividing by zero; the element then ends once
    // age_ passes its start.
    const double t = std::clamp((age_ - e.start) / std::max(e.seconds, 1e-6), 0.0, 1.0);
    const float k = float(ease(e.trans, Ease::OUT, t));
    if (e.grows && n) n->set_scale(Vec3(e.from + (e.to - e.from) * k));
    // The casts rely on make_element(): the glare alone has a surface material, the other kinds a
    // shader one.
    if (e.kind == Kind::GLARE)
      static_cast<SurfaceMaterial*>(e.material.get())->albedo_color.a = float(1.0 - t);
    else
      // The fireball's progress eases out; the other shaders' runs straight.
      static_cast<GlslMaterial*>(e.material.get())
          ->set_param("progress", e.kind == Kind::FIREBALL ? k : float(t));
    if (t >= 1.0) {
      // Clearing live is what returns the element to the pool that element() searches.
      e.live = false;
      if (n) n->hide();
    }
  }

  for (Fade& f : fades_) {
    PointLight* l = f.light.get();
    if (!l) continue;
    // Both lights begin at entry, so age_ itself is the time elapsed. At D 1 the flash has dropped
    // from 30 to 3.75 after 0.25 seconds, halfway through its cubic ease.
    const double t = std::clamp(age_ / std::max(f.seconds, 1e-6), 0.0, 1.0);
    l->energy = f.from * (1.0f - float(ease(f.trans, Ease::OUT, t)));
    // Only the fade lets go of the light; flash_ and glow_ still refer to it, so the next run
    // lights it again.
    if (t >= 1.0) f.light = Weak<PointLight>();
  }

  // A jet's light fades in half a second; the jet is over after four.
  for (Jet& j : jets_) {
    if (!j.live) continue;
    // Jets start only from start(), at age 0, so they too are timed by age_. These times do not
    // stretch with D, but jets need a blast scale of at least 0.9, where the explosion lasts over
    // nine seconds and so outlives them.
    if (PointLight* l = j.light.get()) l->energy = j.light_from * float(1.0 - std::min(age_ / 0.5, 1.0));
    if (age_ >= 4.0) {
      j.live = false;
      if (WorldNode* h = j.holder.get()) {
        h->hide();
        stop_layers(h);
      }
    }
  }
}

void ShipExplosion::end() {
  // The cast gives null for an absent keeper and for a node that is no FxKeeper, and both cases
  // fall through to freeing.
  auto* k = dynamic_cast<FxKeeper*>(keeper.get());
  if (k && k->take_back(this)) {
    retired_ = true;
    // Particles would otherwise outlast the run in a kept explosion, whose emitters are not
    // destroyed with it.
    for (Weak<ParticleEmitter>* slot : {&droplets_, &sparks_, &fire_, &embers_, &ash_})
      stop(slot->get());
    for (Jet& j : jets_)
      if (WorldNode* h = j.holder.get())
        stop_layers(h);
    return;
  }
  free_later();
}

void ShipExplosion::on_frame(double dt) {
  // A kept explosion may stay in the tree, so this check stops it from drifting, ageing and ending
  // a second time.
  if (retired_ || !entered_) return;
  translate(base_velocity * float(dt) * 0.4f);
  age_ += dt;
  step_records();
  // At blast scale 1 this is 11 seconds; the clamps on D_ hold it between 1.76 and 24.2.
  if (age_ >= 11.0 * D_) end();
}

}  // namespace vx
