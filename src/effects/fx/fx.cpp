/*
 * Supplies the meshes, textures, ramps and materials that effects share, and builds particle
 * bursts and molten jets from them. Shared objects are built on first request and then kept in one
 * keyed map by cached. A burst takes its settings from shape_burst whether it is new, reused or
 * provisioned ahead; a molten jet is three such bursts and a light under one node, found again by
 * child name. Particle counts, some shaders and the jet's light depend on whether mobile() holds
 * at the time of the call.
 */
#include "src/effects/fx/fx.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <map>

#include "engine/core/node.h"
#include "engine/core/scene_tree.h"
#include "engine/noise/noise.h"
#include "engine/render/light.h"
#include "engine/render/primitives.h"
#include "engine/render/shader.h"
#include "src/core/touch.h"

namespace vx {

namespace {

// One map for every shared object: the key says what it is, the value is its shared pointer.
// A key present with a null value is a cached miss (a missing shader file is asked once).
std::map<std::string, std::shared_ptr<void>, std::less<>>& cache() {
  static std::map<std::string, std::shared_ptr<void>, std::less<>> c;
  return c;
}

// The map stores untyped pointers and the cast back is unchecked, so a key must be used with one
// type only. The entry is written after build returns, which lets a build call cached for another
// key, as glare_mat does for its dot. Callers receive the same object, so a parameter changed on a
// cached material shows wherever that material is used.
template <class T, class Build>
std::shared_ptr<T> cached(std::string_view key, Build build) {
  auto& c = cache();
  // Looked up by view: a hit makes no string.
  if (auto it = c.find(key); it != c.end()) return std::static_pointer_cast<T>(it->second);
  std::shared_ptr<T> made = build();
  c[std::string(key)] = std::const_pointer_cast<std::remove_const_t<T>>(made);
  return made;
}

// The two edges must differ, as their difference is the divisor. Between 0.45 and 0.9, an x of
// 0.675 gives t = 0.5 and a result of 0.5.
float smoothstep(float e0, float e1, float x) {
  float t = std::clamp<float>((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// The added 0.5 rounds to the nearest byte, since the cast alone would cut down: 0.5 becomes 128.
// The clamp comes first because a value out of range would not fit the byte.
uint8_t to_byte(float v) { return uint8_t(std::clamp<float>(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

std::shared_ptr<GlslMaterial> shader_material(std::shared_ptr<const Shader> shader) {
  auto m = std::make_shared<GlslMaterial>();
  m->set_shader(std::move(shader));
  return m;
}

std::shared_ptr<SurfaceMaterial> additive_unshaded() {
  auto m = SurfaceMaterial::make();
  m->unshaded = true;
  m->state.blend = BlendMode::ADD;
  m->state.depth_write = false;
  m->no_fog = true;
  return m;
}

// The molten jet's holder: fades its light and frees itself once it is in the tree.
class MoltenJetHolder : public WorldNode {
 public:
  MoltenJetHolder() : WorldNode("MoltenJet") {}
  // Must be set before the holder enters the tree, as the fade is started there. It is empty when
  // the jet has no light, and the holder then only waits to free itself.
  Weak<PointLight> light;

  void on_attach() override {
    if (entered_ || !tree()) return;
    entered_ = true;
    if (PointLight* l = light.get()) {
      Weak<PointLight> wl(l);
      tree()->make_tween(l)->value<float>(
          [wl](const float& e) {
            if (PointLight* p = wl.get()) p->energy = e;
          },
          l->energy, 0.0f, 0.5);
    }
    // Four seconds outlast the longest layer, the embers at 1.9 s.
    tree()->create_timer(4.0)->timeout.connect(this, [this] { free_later(); });
  }

 private:
  bool entered_ = false;
};

}  // namespace

// Asked afresh at each call, so the answer can change while the program runs. With no active tree,
// root or touch service it is false, which selects the full tier.
bool Fx::mobile() {
  SceneTree* tree = SceneTree::active();
  if (!tree || !tree->root()) return false;
  Touch* touch = tree->svc<Touch>();
  return touch && touch->active;
}

std::shared_ptr<const Shader> Fx::tier_shader(const std::string& path) {
  bool m = mobile();
  // The tier is part of the key, so both forms of a shader can be held side by side and a change
  // of tier does not return the wrong one.
  return cached<const Shader>("tier:" + path + (m ? "|mobile" : "|full"), [&] {
    return ShaderLibrary::shared().load(path, m);
  });
}

std::shared_ptr<Texture> Fx::soft_dot(int size) {
  // A size below 1 would make half zero or negative, and it divides the distance below.
  size = size < 1 ? 1 : size;
  return cached<Texture>("soft_dot:" + std::to_string(size), [size] {
    std::vector<uint8_t> px(size_t(size) * size * 4);
    float half = size / 2.0f;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        float d = glm::length(Vec2(float(x), float(y)) - Vec2(half)) / half;
        float a = std::clamp<float>(1.0f - d, 0.0f, 1.0f);
        uint8_t* p = &px[(size_t(y) * size + x) * 4];
        // The colour is white throughout and only alpha falls off, by the square of the distance
        // left to the edge. At size 128, the pixel at (96, 64) is half way out, so a is 0.5 and
        // the alpha byte is 64.
        p[0] = p[1] = p[2] = 255;
        p[3] = to_byte(a * a);
      }
    }
    TextureOptions o = Texture::clamped();
    return Texture::from_bytes(size, size, TextureFormat::RGBA8, std::move(px), o);
  });
}

namespace {

// The scorch recipe: a noisy round burn, dark soot for albedo and a hot rim-less core for
// emission, both from the same noise so they line up.
std::shared_ptr<Texture> scorch(int variant, bool emission) {
  constexpr int N = 128;
  NoiseSettings ns;
  // Gives each variant its own noise: variants 0, 1 and 2 use seeds 1, 8 and 15. The seed does not
  // depend on emission, which is what lines up the two textures.
  ns.seed = variant * 7 + 1;
  ns.frequency = 0.06;
  ns.fractal = FractalType::FBM;
  Noise noise(ns);
  std::vector<uint8_t> px(size_t(N) * N * 4);
  for (int y = 0; y < N; ++y) {
    for (int x = 0; x < N; ++x) {
      float n = noise.sample(3.0 * x, 3.0 * y) * 0.5f + 0.5f;
      float nx = x / float(N) * 2.0f - 1.0f, ny = y / float(N) * 2.0f - 1.0f;
      // The distance from the centre, pushed in or out by the noise to make the edge ragged: n =
      // 0.5 leaves it alone, n = 0.7 adds 0.11.
      float v = std::sqrt(nx * nx + ny * ny) + (n - 0.5f) * 0.55f;
      uint8_t* p = &px[(size_t(y) * N + x) * 4];
      if (emission) {
        // The glow reaches zero at v = 0.45, just where the soot's alpha starts to fall, so the
        // hot core stays inside the fully opaque burn.
        float e = 1.0f - smoothstep(0.02f, 0.45f, v);
        p[0] = to_byte(e), p[1] = to_byte(0.45f * e), p[2] = to_byte(0.12f * e), p[3] = to_byte(e);
      } else {
        float s = 0.05f * (0.7f + 0.6f * n);
        p[0] = to_byte(s), p[1] = to_byte(0.9f * s), p[2] = to_byte(0.8f * s);
        p[3] = to_byte(1.0f - smoothstep(0.45f, 0.9f, v));
      }
    }
  }
  return Texture::from_bytes(N, N, TextureFormat::RGBA8, std::move(px), Texture::clamped());
}

}  // namespace

std::shared_ptr<Texture> Fx::scorch_albedo(int variant) {
  return cached<Texture>("scorch_albedo:" + std::to_string(variant),
                         [variant] { return scorch(variant, false); });
}

std::shared_ptr<Texture> Fx::scorch_emission(int variant) {
  return cached<Texture>("scorch_emission:" + std::to_string(variant),
                         [variant] { return scorch(variant, true); });
}

// Pairs offsets and colours by index and drops the surplus of the longer list. It makes a new
// gradient at each call; the named ramps below wrap it in cached.
std::shared_ptr<Gradient> Fx::ramp(const std::vector<float>& offsets,
                                   const std::vector<Color>& colors) {
  auto g = std::make_shared<Gradient>();
  size_t n = offsets.size() < colors.size() ? offsets.size() : colors.size();
  for (size_t i = 0; i < n; ++i) g->stops.push_back({offsets[i], colors[i]});
  return g;
}

// Not cached either, so a caller that needs the same curve often should hold on to it, as
// jet_layers does.
std::shared_ptr<Curve> Fx::curve_tex(const std::vector<Vec2>& points) {
  auto c = std::make_shared<Curve>();
  c->points = points;
  return c;
}

std::shared_ptr<Mesh> Fx::droplet_mesh() {
  return cached<Mesh>("droplet_mesh",
                      [] { return Mesh::from_arrays(make_sphere(0.035f, 0.07f, 8, 4)); });
}

std::shared_ptr<GlslMaterial> Fx::droplet_mat() {
  return cached<GlslMaterial>("droplet_mat", [] {
    return shader_material(ShaderLibrary::shared().load("shaders/fx/molten_droplet"));
  });
}

std::shared_ptr<const Gradient> Fx::droplet_ramp() {
  return cached<const Gradient>("droplet_ramp", [] {
    return ramp({0.0f, 0.25f, 0.7f, 1.0f}, {rgb(1, 1, 0.95f, 1), rgb(1, 0.6f, 0.15f, 1),
                                            rgb(0.8f, 0.15f, 0.02f, 0.8f),
                                            rgb(0.2f, 0.03f, 0.01f, 0)});
  });
}

std::shared_ptr<Mesh> Fx::spark_mesh() {
  // The long side lies along Y, and the spark bursts set align_y to go with it.
  return cached<Mesh>("spark_mesh",
                      [] { return Mesh::from_arrays(make_box(Vec3(0.025f, 0.42f, 0.025f))); });
}

std::shared_ptr<SurfaceMaterial> Fx::spark_mat() {
  return cached<SurfaceMaterial>("spark_mat", [] {
    auto m = additive_unshaded();
    m->vertex_color_as_albedo = true;
    m->emission_enabled = true;
    m->emission_color = rgb(1.0f, 0.6f, 0.2f);
    m->emission_energy = 2.5f;
    return m;
  });
}

std::shared_ptr<const Gradient> Fx::spark_ramp() {
  return cached<const Gradient>("spark_ramp", [] {
    return ramp({0.0f, 0.5f, 1.0f},
                {rgb(1, 1, 0.9f, 1), rgb(1, 0.65f, 0.25f, 0.9f), rgb(1, 0.3f, 0.05f, 0)});
  });
}

std::shared_ptr<Mesh> Fx::flame_quad() {
  return cached<Mesh>("flame_quad", [] { return Mesh::from_arrays(make_quad(Vec2(0.5f))); });
}

std::shared_ptr<GlslMaterial> Fx::flame_mat() {
  return cached<GlslMaterial>("flame_mat",
                              [] { return shader_material(tier_shader("shaders/fx/fire_particle")); });
}

std::shared_ptr<GlslMaterial> Fx::ember_mat() {
  return cached<GlslMaterial>("ember_mat", [] {
    return shader_material(ShaderLibrary::shared().load("shaders/fx/ember_particle"));
  });
}

std::shared_ptr<GlslMaterial> Fx::smoke_mat() {
  return cached<GlslMaterial>("smoke_mat",
                              [] { return shader_material(tier_shader("shaders/fx/smoke_particle")); });
}

std::shared_ptr<SurfaceMaterial> Fx::glare_mat() {
  return cached<SurfaceMaterial>("glare_mat", [] {
    auto m = additive_unshaded();
    m->billboard = BillboardMode::ENABLED;
    m->billboard_keep_scale = true;
    m->albedo_texture = soft_dot(128);
    return m;
  });
}

std::shared_ptr<Mesh> Fx::glare_quad() {
  return cached<Mesh>("glare_quad", [] { return Mesh::from_arrays(make_quad(Vec2(1.0f))); });
}

// Keyed by colour, so each distinct tint adds an entry that stays in the cache. The tint is
// captured by reference, which is fine because build runs before this call returns.
std::shared_ptr<const Gradient> Fx::tinted_ember_ramp(const Color& tint) {
  // The exact hexadecimal form of each channel, so HDR tints above 1 stay apart.
  char key[160];
  std::snprintf(key, sizeof key, "tinted_ember_ramp:%a,%a,%a,%a", tint.r, tint.g, tint.b, tint.a);
  return cached<const Gradient>(key, [&tint] {
    return ramp({0.0f, 0.2f, 0.6f, 1.0f},
                {rgb(1, 0.97f, 0.9f, 1), tint,
                 rgb(tint.r * 0.35f, tint.g * 0.35f, tint.b * 0.35f, 0.5f), rgb(0, 0, 0, 0)});
  });
}

// Builds a right-handed frame whose Y axis is y. When y is within about 2 degrees of vertical, the
// cross product with up is too short to normalize, so the X axis is used instead: y = (0, 1, 0)
// gives X = (0, 0, -1) and Z = (1, 0, 0).
Mat3 Fx::basis_with_y(const Vec3& y) {
  Vec3 Y = normalized(y);
  Vec3 X = glm::cross(Y, Vec3(0, 1, 0));
  if (glm::dot(X, X) < 0.001f) X = glm::cross(Y, Vec3(1, 0, 0));
  X = normalized(X);
  Vec3 Z = glm::cross(X, Y);
  return Mat3(X, Y, Z);
}

// The same construction for Z, with the cross products ordered so that z = (0, 0, 1) gives the
// identity.
Mat3 Fx::basis_with_z(const Vec3& z) {
  Vec3 Z = normalized(z);
  Vec3 X = glm::cross(Vec3(0, 1, 0), Z);
  if (glm::dot(X, X) < 0.001f) X = glm::cross(Vec3(1, 0, 0), Z);
  X = normalized(X);
  Vec3 Y = glm::cross(Z, X);
  return Mat3(X, Y, Z);
}

// One generator with a fixed seed serves the effects, so adding, dropping or reordering a draw
// changes the random values of those that follow.
Rng& Fx::rng() {
  static Rng own(0xF00D);
  return own;
}

Vec3 Fx::rand_dir() { return rand_dir(rng()); }

Vec3 Fx::rand_dir(Rng& r) {
  Vec3 v(float(r.range(-1, 1)), float(r.range(-1, 1)), float(r.range(-1, 1)));
  // A vector too short to normalize reliably becomes straight up, so the result has unit length in
  // either case.
  if (glm::dot(v, v) <= 0.001f) return Vec3(0, 1, 0);
  return glm::normalize(v);
}

// The mobile factor wins over low_end when both hold. An amount of 14 becomes 14, 6 on the low end
// or 4 on mobile, and even an amount of 0 yields one particle.
int Fx::burst_count(int amount) {
  double factor = mobile() ? 0.3 : (low_end ? 0.45 : 1.0);
  int n = round_half_away(amount * factor);
  return n < 1 ? 1 : n;
}

std::unique_ptr<ParticleEmitter> Fx::burst(int amount, double lifetime, float vmin, float vmax,
                                           const BurstOptions& opts) {
  auto e = std::make_unique<ParticleEmitter>("Burst", opts.mesh ? opts.mesh : flame_quad());
  rearm_burst(e.get(), amount, lifetime, vmin, vmax, opts);
  return e;
}

// Sets the emitter up and gives it a new seed but does not restart it; jet_layer does that itself
// afterwards.
void Fx::rearm_burst(ParticleEmitter* e, int amount, double lifetime, float vmin, float vmax,
                     const BurstOptions& opts) {
  shape_burst(e, amount, lifetime, vmin, vmax, opts);
  e->set_seed(rng().next_u64());
}

// Makes an emitter ahead of need, hidden and silent, under the name by which jet_layer later finds
// it. The lifetime and speeds given here are replaced at that point. No seed is drawn, so
// provisioning leaves the random sequence as it was.
ParticleEmitter* Fx::provision_burst(WorldNode* parent, const char* name, int amount,
                                     const BurstOptions& opts) {
  auto* e = parent->make_child<ParticleEmitter>(name, opts.mesh ? opts.mesh : flame_quad());
  shape_burst(e, amount, 1.0, 0.0f, 0.0f, opts);
  // Room is reserved up to the next power of two of the reduced count: 28 particles reserve 32,
  // and the max keeps the argument at least 1.
  e->reserve(int(std::bit_ceil(unsigned(std::max(e->amount, 1)))));
  // Has to follow shape_burst, which switches emission on.
  e->set_emitting(false);
  e->hide();
  return e;
}

// The one place where burst options reach an emitter. A reused emitter still holds its last
// settings, so optional ones are reset when absent; only a missing material leaves the present
// override in place.
void Fx::shape_burst(ParticleEmitter* e, int amount, double lifetime, float vmin, float vmax,
                     const BurstOptions& opts) {
  const std::shared_ptr<Mesh>& mesh = opts.mesh ? opts.mesh : flame_quad();
  if (e->mesh() != mesh) e->set_mesh(mesh);
  e->amount = burst_count(amount);
  e->lifetime = lifetime;
  e->local_coords = false;
  e->set_emitting(true);
  e->set_cast_shadow(false);
  if (opts.material) e->set_material_override(opts.material);
  e->one_shot = opts.one_shot;
  e->explosiveness = opts.explosiveness;
  e->direction = opts.direction;
  e->spread = opts.spread;
  e->gravity = opts.gravity;
  e->velocity_min = vmin;
  e->velocity_max = vmax;
  e->damping_min = opts.damping;
  // The upper bound follows the lower one: a damping of 0.5 gives a range of 0.5 to 0.8.
  e->damping_max = opts.damping * 1.6f;
  e->angle_min = -180.0f;
  e->angle_max = 180.0f;
  e->scale_min = opts.scale_min;
  e->scale_max = opts.scale_max;
  e->lifetime_randomness = opts.lifetime_randomness;
  // Assigned in place, so a reused emitter keeps its curve's and ramp's storage.
  if (opts.scale_curve)
    e->scale_curve = *opts.scale_curve;
  else
    e->scale_curve.reset();
  if (opts.color_ramp)
    e->color_ramp = *opts.color_ramp;
  else
    e->color_ramp.reset();
  if (opts.emission_radius) {
    e->emission_shape = EmissionShape::SPHERE;
    e->emission_sphere_radius = *opts.emission_radius;
  } else {
    e->emission_shape = EmissionShape::POINT;
  }
  e->align_y = opts.align_y;
}

std::unique_ptr<WorldNode> Fx::molten_jet(const Vec3& dir, float power) {
  auto h = std::make_unique<MoltenJetHolder>();
  // The light is handed over before the caller can put the holder in the tree, so on_attach finds
  // it. On mobile it is null.
  h->light = molten_jet_layers(h.get(), dir, power);
  return h;
}

namespace {

// The burst layer name of h set up as Fx::burst would make it: made the first time, set up
// again and restarted after.
void jet_layer(WorldNode* h, const char* name, int amount, double lifetime, float vmin,
               float vmax, const BurstOptions& o) {
  // A provisioned or earlier layer is set up again under its own name. Showing it matters because
  // provision_burst left it hidden.
  if (auto* e = dynamic_cast<ParticleEmitter*>(h->find_child(name))) {
    Fx::rearm_burst(e, amount, lifetime, vmin, vmax, o);
    e->restart();
    e->show();
    return;
  }
  auto e = Fx::burst(amount, lifetime, vmin, vmax, o);
  e->set_name(name);
  h->add_child(std::move(e));
}

// The three layers of a molten jet of the given power: name, amount, lifetime, speeds and look.
struct JetLayer {
  const char* name;
  int amount;
  double lifetime;
  float vmin, vmax;
  BurstOptions o;
};

// Scales counts and speeds by power but leaves lifetimes alone. Power 0.5 gives 14 droplets, 10
// embers and 6 sparks, the sparks at 10 to 18, before burst_count thins them. The options below
// are filled in by index, so they must keep the order of this array.
std::array<JetLayer, 3> jet_layers(double p) {
  static const std::shared_ptr<Curve> drop_curve =
      Fx::curve_tex({Vec2(0.0f, 1.3f), Vec2(1.0f, 0.3f)});
  std::array<JetLayer, 3> out{{{"Droplets", int(28 * p), 1.3, float(16 * p), float(30 * p), {}},
                               {"Embers", int(20 * p), 1.9, float(12 * p), float(24 * p), {}},
                               {"Sparks", int(12 * p), 0.7, float(20 * p), float(36 * p), {}}}};
  BurstOptions& d = out[0].o;
  d.mesh = Fx::droplet_mesh();
  d.material = Fx::droplet_mat();
  d.spread = 6.5f;
  d.damping = 0.5f;
  d.color_ramp = Fx::droplet_ramp();
  d.scale_curve = drop_curve;

  BurstOptions& em = out[1].o;
  em.mesh = Fx::flame_quad();
  em.material = Fx::ember_mat();
  em.spread = 9.0f;
  em.damping = 1.2f;
  em.lifetime_randomness = 0.5f;
  em.scale_min = 0.7f;
  em.scale_max = 1.4f;
  em.color_ramp = Fx::tinted_ember_ramp(rgb(1.0f, 0.5f, 0.12f));

  BurstOptions& sp = out[2].o;
  sp.mesh = Fx::spark_mesh();
  sp.material = Fx::spark_mat();
  sp.spread = 5.0f;
  sp.align_y = true;
  sp.color_ramp = Fx::spark_ramp();
  sp.scale_min = 0.9f;
  sp.scale_max = 1.8f;
  return out;
}

}  // namespace

// Creates the children under the names molten_jet_layers looks for, so that a later jet on h adds
// no nodes. Use the highest power expected, since the room reserved follows from it.
void Fx::provision_molten_jet(WorldNode* h, float power) {
  for (const JetLayer& j : jet_layers(power)) provision_burst(h, j.name, j.amount, j.o);
  h->make_child<PointLight>("Light")->hide();
}

// Fires a jet along dir from h, reusing the children it finds and making those it lacks. It
// returns the light so that the caller can fade it, as MoltenJetHolder does, or null on mobile.
PointLight* Fx::molten_jet_layers(WorldNode* h, const Vec3& dir, float power) {
  h->set_basis(basis_with_y(dir));
  const double p = power;
  for (const JetLayer& j : jet_layers(p)) jet_layer(h, j.name, j.amount, j.lifetime, j.vmin, j.vmax, j.o);

  auto* l = dynamic_cast<PointLight*>(h->find_child("Light"));
  if (mobile()) {
    // A light left from provisioning or an earlier jet is put out, since the caller gets no
    // pointer with which to fade it.
    if (l) {
      l->energy = 0.0f;
      l->hide();
    }
    return nullptr;
  }
  if (!l) l = h->make_child<PointLight>("Light");
  l->color = rgb(1.0f, 0.6f, 0.25f);
  // Strength and reach both follow power: 0.5 gives energy 3 and range 6.
  l->energy = float(6 * p);
  l->range = float(12 * p);
  l->show();
  return l;
}

// Counts keys, including those whose stored pointer is null.
size_t Fx::cache_size() { return cache().size(); }

}  // namespace vx
