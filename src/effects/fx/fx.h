#pragma once
// Fx: the shared kit of the cinematic effects. Never instanced: it hands out the meshes,
// materials, ramps and textures every effect shares (built once, kept for the run), builds
// particle bursts and the molten jet, picks the lower-detail shader twin on touch devices, and
// offers a few vector helpers.
//
// Ramps and curves are the engine's Gradient and Curve (what ParticleEmitter samples); a shader
// that wants one as a texture makes it with Texture::from_gradient / from_curve.
//
// Nothing in the cache is ever evicted, and a cached material keeps the shader tier that held
// when it was built (flame_mat built on a touch device keeps the mobile twin for the run).
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/rng.h"
#include "engine/core/world_node.h"
#include "engine/math/math.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/particles.h"
#include "engine/render/texture.h"

namespace vx {

class PointLight;

// The option dictionary of Fx::burst; every field has the kit's default.
struct BurstOptions {
  bool one_shot = true;
  float explosiveness = 0.95f;
  std::shared_ptr<Mesh> mesh;          // null: Fx::flame_quad()
  std::shared_ptr<Material> material;  // null: the mesh's own material
  Vec3 direction{0.0f, 1.0f, 0.0f};    // in the emitter's frame
  float spread = 180.0f;               // degrees
  Vec3 gravity{0.0f};
  float damping = 0.0f;  // lower bound d; the upper bound is 1.6 d
  float scale_min = 1.0f;
  float scale_max = 1.0f;
  float lifetime_randomness = 0.3f;
  std::shared_ptr<const Curve> scale_curve;    // null: none
  std::shared_ptr<const Gradient> color_ramp;  // null: none
  std::optional<float> emission_radius;        // none: emit from a point
  bool align_y = false;
};

// The colours of a blast or an explosion: flame tint, light colour and shock-ring tint.
// Effects take it as an optional: none means "pick one at entry".
struct FxPalette {
  Color tint{1.0f};
  Color light{1.0f};
  Color wave{1.0f};
};

// Takes back a pooled effect node when it ends, in place of its freeing itself: the node
// names its keeper (a Weak handle to a node that is one), and asks it at its end.
class FxKeeper {
 public:
  virtual ~FxKeeper() = default;
  // True: kept (hidden, to be handed out again); false: the node frees itself as before.
  virtual bool take_back(Node* node) = 0;
};

class Fx {
 public:
  Fx() = delete;

  // Set once by the effects service at its start: true on a renderer without a compute-capable
  // device. Tests set it directly.
  static inline bool low_end = false;

  // Touch mode now (the Touch service's `active`); false without a tree or a Touch service.
  static bool mobile();

  // The shader of path, or its `mobile` twin on a touch device when the twin exists. Cached per
  // path and touch mode. Null when the file is missing.
  static std::shared_ptr<const Shader> tier_shader(const std::string& path);

  // Textures (cached).
  static std::shared_ptr<Texture> soft_dot(int size = 64);
  static std::shared_ptr<Texture> scorch_albedo(int variant = 0);
  static std::shared_ptr<Texture> scorch_emission(int variant = 0);
  // Not cached.
  static std::shared_ptr<Gradient> ramp(const std::vector<float>& offsets,
                                        const std::vector<Color>& colors);
  static std::shared_ptr<Curve> curve_tex(const std::vector<Vec2>& points);

  // Shared meshes, materials and ramps (cached).
  static std::shared_ptr<Mesh> droplet_mesh();
  static std::shared_ptr<GlslMaterial> droplet_mat();
  static std::shared_ptr<const Gradient> droplet_ramp();
  static std::shared_ptr<Mesh> spark_mesh();
  static std::shared_ptr<SurfaceMaterial> spark_mat();
  static std::shared_ptr<const Gradient> spark_ramp();
  static std::shared_ptr<Mesh> flame_quad();
  static std::shared_ptr<GlslMaterial> flame_mat();
  static std::shared_ptr<GlslMaterial> ember_mat();
  static std::shared_ptr<GlslMaterial> smoke_mat();
  static std::shared_ptr<SurfaceMaterial> glare_mat();
  static std::shared_ptr<Mesh> glare_quad();
  static std::shared_ptr<const Gradient> tinted_ember_ramp(const Color& tint);

  // Vector helpers.
  static Mat3 basis_with_y(const Vec3& y);
  static Mat3 basis_with_z(const Vec3& z);
  // A normalised cube sample (not uniform over the sphere); never zero. The first form draws
  // from the kit's source, the second from the given one.
  static Vec3 rand_dir();
  static Vec3 rand_dir(Rng& r);
  // The kit's random source: one of its own, apart from the game's (SceneTree::rng), so how
  // much an effect draws never shifts the battle. The effects service seeds it from the run's
  // seed; until then it holds a fixed seed.
  static Rng& rng();
  static void reseed(uint64_t seed) { rng().seed_with(seed); }
  static float randf(float lo, float hi) { return float(rng().range(lo, hi)); }

  // The particle count burst gives for amount: max(1, amount x factor rounded half away from
  // zero), factor 0.3 on touch, else 0.45 when low_end, else 1.
  static int burst_count(int amount);
  // A new, unparented emitter; the caller puts it under a node that outlives or frees it.
  static std::unique_ptr<ParticleEmitter> burst(int amount, double lifetime, float vmin,
                                                float vmax, const BurstOptions& opts = {});
  // An emitter made by burst set up again as burst(amount, lifetime, vmin, vmax, opts) would
  // make it (a new seed drawn the same way); the caller restarts it.
  static void rearm_burst(ParticleEmitter* e, int amount, double lifetime, float vmin, float vmax,
                          const BurstOptions& opts = {});
  // rearm_burst without the seed: every option of the burst set on e.
  static void shape_burst(ParticleEmitter* e, int amount, double lifetime, float vmin, float vmax,
                          const BurstOptions& opts = {});
  // A hidden, idle child of parent named `name`, shaped as a burst of `amount` with opts
  // (its mesh, curve and ramp) and room for that many particles: a kept layer waiting for its
  // first rearm_burst, which then needs no new storage. Draws no seed.
  static ParticleEmitter* provision_burst(WorldNode* parent, const char* name, int amount,
                                          const BurstOptions& opts);
  // A holder with droplets, embers and sparks along dir (and a light except on touch); it
  // frees itself 4 s after it enters the tree. The caller adds it and then places it.
  static std::unique_ptr<WorldNode> molten_jet(const Vec3& dir, float power = 1.0f);
  // The jet's layers on holder h, turned along dir: made the first time, set up again and
  // restarted on a holder that has them. Returns its light, or null on touch (a kept light is
  // then dark and hidden). Nothing frees the holder: that is its owner's part.
  static PointLight* molten_jet_layers(WorldNode* h, const Vec3& dir, float power);
  // The jet's layers and light made on an empty holder, hidden and idle, with room for a jet
  // of up to `power`, for molten_jet_layers to arm later. Draws no seed.
  static void provision_molten_jet(WorldNode* h, float power);

  // Objects in the cache (for tests of the per-mode entries).
  static size_t cache_size();
};

// x rounded to the nearest whole number, halves away from zero.
inline int round_half_away(double x) { return int(x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5)); }

}  // namespace vx
