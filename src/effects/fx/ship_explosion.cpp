#include "src/effects/fx/ship_explosion.h"

#include <cmath>

#include "engine/core/scene_tree.h"
#include "engine/render/light.h"
#include "engine/render/mesh_node.h"
#include "engine/render/particles.h"
#include "engine/render/primitives.h"
#include "engine/render/shader.h"

namespace vx {

namespace {

Color toward_white(const Color& c, float k) {
  return Color(Vec3(c) + (Vec3(1.0f) - Vec3(c)) * k, 1.0f);
}

std::shared_ptr<GlslMaterial> own_material(std::shared_ptr<const Shader> shader) {
  auto m = std::make_shared<GlslMaterial>();
  m->set_shader(std::move(shader));
  m->set_param("progress", 0.0f);
  return m;
}

std::shared_ptr<GlslMaterial> plain_shader(const char* path) {
  return own_material(ShaderLibrary::shared().load(path));
}

void fade_light(SceneTree* tree, PointLight* light, double seconds, Trans trans) {
  Weak<PointLight> w(light);
  tree->make_tween(light)
      ->value<float>([w](const float& e) { if (PointLight* l = w.get()) l->energy = e; },
                     light->energy, 0.0f, seconds)
      .with(trans, Ease::OUT);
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

int ShipExplosion::count(double x) const {
  int n = round_half_away(x * detail);
  return n < 1 ? 1 : n;
}

void ShipExplosion::grow(WorldNode* node, float from, float to, double seconds, Trans trans,
                         const std::shared_ptr<GlslMaterial>& progress_of) {
  Weak<WorldNode> w(node);
  node->set_scale(Vec3(from));
  auto tw = tree()->make_tween(node);
  tw->value<float>([w](const float& s) { if (WorldNode* n = w.get()) n->set_scale(Vec3(s)); },
                   from, to, seconds)
      .with(trans, Ease::OUT);
  if (progress_of) {
    std::shared_ptr<GlslMaterial> m = progress_of;
    tw->along().value<float>([m](const float& p) { m->set_param("progress", p); }, 0.0f, 1.0f,
                             seconds);
  }
  tw->call([w] { if (WorldNode* n = w.get()) n->free_later(); });
}

void ShipExplosion::fireball(const Vec3& offset, float size, float energy, float life) {
  auto* fb = make_child<MeshNode>("Fireball", fireball_mesh());
  auto mat = own_material(Fx::tier_shader("shaders/fx/fireball"));
  mat->set_param("seed", Fx::randf(0.0f, 30.0f));
  mat->set_param("energy", energy);
  mat->set_param("flame_tint", Vec4(palette->tint));
  fb->set_material_override(mat);
  fb->set_cast_shadow(false);
  fb->set_position(offset);
  fb->set_scale(Vec3(size));
  if (life <= 0.0f) life = Fx::randf(1.7f, 2.6f);
  Weak<MeshNode> w(fb);
  auto tw = tree()->make_tween(fb);
  tw->value<float>([mat](const float& p) { mat->set_param("progress", p); }, 0.0f, 1.0f,
                   double(life) * D_)
      .with(Trans::SINE, Ease::OUT);
  tw->call([w] { if (MeshNode* n = w.get()) n->free_later(); });
}

void ShipExplosion::smoke_cloud(float k, float f) {
  const float S = blast_scale, I = intensity;
  int n = std::clamp(count((1.0 + I * 1.3) * k), 1, 4);
  plan_.smoke_puffs = n;
  for (int i = 0; i < n; ++i) {
    auto* puff = make_child<MeshNode>("Smoke", Fx::glare_quad());
    auto mat = own_material(Fx::tier_shader("shaders/fx/blast_smoke"));
    mat->set_param("seed", Fx::randf(0.0f, 20.0f));
    puff->set_material_override(mat);
    puff->set_cast_shadow(false);
    puff->set_position(Fx::rand_dir() * Fx::randf(0.0f, 1.5f) * S);
    grow(puff, 2.0f * S, Fx::randf(7.0f, 10.0f) * f * S * P_, 2.6 * D_, Trans::SINE, mat);
  }
}

void ShipExplosion::on_attach() {
  if (entered_ || !tree()) return;
  entered_ = true;
  SceneTree* t = tree();
  if (!palette) palette = pick_palette();
  if (Fx::mobile()) detail *= 0.65f;
  P_ = 1.0f / std::sqrt(std::clamp<float>(detail, 0.05f, 1.0f));
  D_ = std::clamp<float>(std::pow(blast_scale, 1.7f), 0.16f, 2.2f);
  const float S = blast_scale, I = intensity, P = P_, D = D_;
  plan_ = Plan{};

  // Flash and the longer ember glow.
  auto* flash = make_child<PointLight>("Flash");
  flash->color = toward_white(palette->light, 0.4f);
  flash->energy = 30.0f;
  flash->range = 45.0f * S;
  fade_light(t, flash, 0.5 * D, Trans::CUBIC);
  auto* glow = make_child<PointLight>("EmberLight");
  glow->color = palette->light;
  glow->energy = 9.0f;
  glow->range = 28.0f * S;
  fade_light(t, glow, 3.4 * D, Trans::SINE);

  // Glare: its own copy of the kit's glare, fading as it swells.
  {
    auto* glare = make_child<MeshNode>("Glare", Fx::glare_quad());
    auto mat = Fx::glare_mat()->duplicate();
    mat->albedo_color = toward_white(palette->light, 0.5f);
    glare->set_material_override(mat);
    glare->set_cast_shadow(false);
    grow(glare, 7.0f * S, 16.0f * S, 0.45 * D, Trans::QUINT, nullptr);
    t->make_tween(glare)->value<float>([mat](const float& a) { mat->albedo_color.a = a; },
                                         1.0f, 0.0f, 0.45 * D);
  }
  {
    auto* rays = make_child<MeshNode>("GodRays", Fx::glare_quad());
    auto mat = plain_shader("shaders/fx/god_rays");
    mat->set_param("seed", Fx::randf(0.0f, 20.0f));
    mat->set_param("tint", Vec4(palette->light));
    rays->set_material_override(mat);
    rays->set_cast_shadow(false);
    grow(rays, 16.0f * S, 26.0f * S, 0.7 * D, Trans::QUINT, mat);
  }
  if (detail >= 0.6f && !Fx::low_end && S >= 0.9f) {
    plan_.heat_wave = true;
    auto* wave = make_child<MeshNode>("HeatWave", fireball_mesh());
    auto mat = plain_shader("shaders/fx/heat_distortion");
    wave->set_material_override(mat);
    wave->set_cast_shadow(false);
    grow(wave, 3.5f * S, 11.0f * S, 1.2 * D, Trans::QUART, mat);
  }

  // Fireballs: one at once, the rest staggered around it.
  int n = std::clamp(count(1.0 + S * 2.2 + I * 1.2 + Fx::randf(0.0f, 1.0f)), 1, 16);
  plan_.fireballs = n;
  float spread = Fx::randf(0.9f, 1.6f) * S;
  fireball(Vec3(0.0f), Fx::randf(2.4f, 4.0f) * S * P, 3.0f, 0.0f);
  for (int i = 1; i < n; ++i) {
    double delay = Fx::randf(0.05f, 1.5f) * D;
    Vec3 at = Fx::rand_dir() * Fx::randf(0.8f, 2.6f) * spread;
    float size = Fx::randf(1.3f, 2.9f) * S * P;
    t->create_timer(delay)->timeout.connect(this, [this, at, size] { fireball(at, size, 3.0f, 0.0f); });
  }

  // Shock ring in the given plane, else at random.
  {
    auto* ring = make_child<MeshNode>("ShockRing", Fx::glare_quad());
    auto mat = plain_shader("shaders/fx/shockwave");
    mat->set_param("tint", Vec4(palette->wave));
    ring->set_material_override(mat);
    ring->set_cast_shadow(false);
    ring->set_basis(glm::dot(ring_normal, ring_normal) > 0.001f ? Fx::basis_with_z(ring_normal)
                                                               : Fx::basis_with_y(Fx::rand_dir()));
    grow(ring, 2.0f, 30.0f * S, 1.15 * D, Trans::QUART, mat);
  }

  const float M = std::max(S, 0.6f) * P;
  auto add_layer = [this](const char* name, std::unique_ptr<ParticleEmitter> e) {
    e->set_name(name);
    add_child(std::move(e));
  };
  {
    BurstOptions o;
    o.mesh = Fx::droplet_mesh();
    o.material = Fx::droplet_mat();
    o.color_ramp = Fx::droplet_ramp();
    o.damping = 1.0f;
    o.emission_radius = 0.8f * S;
    o.scale_curve = Fx::curve_tex({Vec2(0.0f, 1.4f), Vec2(1.0f, 0.3f)});
    o.scale_min = std::max(S, 0.5f) * P;
    o.scale_max = std::max(S, 0.5f) * 1.6f * P;
    plan_.droplets = count(40 + I * 22);
    add_layer("Droplets", Fx::burst(plan_.droplets, 1.5 * D, 6 * S, 20 * I * S, o));
  }
  {
    BurstOptions o;
    o.mesh = Fx::spark_mesh();
    o.material = Fx::spark_mat();
    o.color_ramp = Fx::spark_ramp();
    o.align_y = true;
    o.scale_min = 0.8f * M;
    o.scale_max = 1.6f * M;
    plan_.sparks = count(28 + I * 16);
    add_layer("Sparks", Fx::burst(plan_.sparks, 0.7 * D, 12 * S, 28 * I * S, o));
  }

  if (S >= 0.7f) {
    double r = Fx::rng().uniform();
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
      plan_.fire_elements = std::clamp(count(8 + I * 6), 4, 22);
      add_layer("FireElements", Fx::burst(plan_.fire_elements, 1.5 * D, 0.6f * S, 3.5f * S, o));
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
    plan_.embers = count(50 + I * 38);
    add_layer("Embers", Fx::burst(plan_.embers, 3.2 * D, 3 * S, 13 * I * S, o));
  }

  if (S >= 0.9f) {
    int balls = std::clamp(count(I * 1.6), 1, 4);
    plan_.plasma = balls;
    for (int i = 0; i < balls; ++i) {
      double delay = Fx::randf(0.0f, 0.5f) * D;
      t->create_timer(delay)->timeout.connect(this, [this] {
        const float s = blast_scale;
        Vec3 at = Fx::rand_dir() * Fx::randf(0.0f, 1.5f) * s;
        float size = Fx::randf(4.0f, 6.5f) * s * P_;
        fireball(at, size, 1.6f, Fx::randf(1.8f, 2.6f));
      });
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
    o.color_ramp = Fx::ramp({0.0f, 0.3f, 1.0f}, {rgb(0.09f, 0.075f, 0.06f, 0),
                                                 rgb(0.07f, 0.06f, 0.05f, 0.65f),
                                                 rgb(0.04f, 0.035f, 0.03f, 0)});
    plan_.ash = count(18 + I * 14);
    add_layer("Ash", Fx::burst(plan_.ash, 5.0 * D, 1.5f * S, 4.5f * I * S, o));

    if (detail >= 0.5f) {
      double r = Fx::rng().uniform();
      int jets = r < 0.25 ? 0 : r < 0.55 ? 1 : r < 0.82 ? 2 : 3;
      jets = std::min(jets, round_half_away(I * 2.5));
      plan_.jets = jets;
      for (int i = 0; i < jets; ++i) {
        auto jet = Fx::molten_jet(Fx::rand_dir(), Fx::randf(1.0f, 1.7f) * I * S);
        jet->set_name("Jet");
        add_child(std::move(jet));
      }
    }
  }

  t->create_timer(11.0 * D)->timeout.connect(this, [this] { free_later(); });
}

void ShipExplosion::on_frame(double dt) { translate(base_velocity * float(dt) * 0.4f); }

}  // namespace vx
