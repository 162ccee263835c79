// Effects: the generic explosion and its pooled blasts, sparks, streaks, chunks and pops.
#include <chrono>
#include <cmath>
#include <cstdio>

#include "engine/noise/noise.h"
#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "engine/render/texture.h"
#include "src/core/diag.h"
#include "src/effects/effects.h"
#include "src/effects/fx/fx.h"

namespace vx {

namespace {

// Flat outside e0..e1 and eased between them: smoothstepf(0, 0.32, 0.16) has t = 0.5 and returns
// 0.5. e0 and e1 must differ, since their difference is the divisor.
float smoothstepf(float e0, float e1, float x) {
  float t = std::clamp<float>((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

Vec3 mix3(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }

// The clamp comes before the cast, so 1.2 gives 255 instead of wrapping round. Halves round away
// from zero: 0.5 becomes 127.5 and then 128.
uint8_t to_byte(float v) { return uint8_t(std::lround(std::clamp<float>(v, 0.0f, 1.0f) * 255.0f)); }

Noise blast_noise(int seed, double frequency) {
  NoiseSettings ns;
  ns.type = NoiseType::OPEN_SIMPLEX_2;
  ns.seed = seed;
  ns.frequency = frequency;
  ns.fractal = FractalType::FBM;
  ns.octaves = 4;
  return Noise(ns);
}

// For the sprites that carry real colour. The ring passes the plain clamped options instead, as
// its texels are pure white and only their alpha varies.
TextureOptions sprite_options() {
  TextureOptions o = Texture::clamped();
  o.srgb = true;
  return o;
}

// The RGBA bytes of an n x n sprite: texel(r, x, y) gives colour and alpha, with r the texel's
// distance from the centre over half the side.
template <class Fn>
std::vector<uint8_t> sprite_pixels(int n, Fn&& texel) {
  // Centre in texel units. For n = 96 it is 47.5, so texels 0 and 95 land exactly on -1 and 1, and
  // a corner has r of about 1.41. n must be above 1, or the division by c fails.
  const float c = 0.5f * float(n - 1);
  std::vector<uint8_t> px(size_t(n) * size_t(n) * 4);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const float r = glm::length(Vec2((x - c) / c, (y - c) / c));
      const Vec4 v = texel(r, x, y);
      uint8_t* p = &px[(size_t(y) * size_t(n) + size_t(x)) * 4];
      for (int k = 0; k < 4; ++k) p[k] = to_byte(v[k]);
    }
  }
  return px;
}

// A fire sprite: a white-hot core through orange to a dark red rim, with brighter licks where
// the noise is high and a ragged edge where it is low.
std::shared_ptr<Texture> fire_texture(int seed) {
  constexpr int N = 96;
  const Noise noise = blast_noise(seed, 0.05);
  std::vector<uint8_t> px = sprite_pixels(N, [&](float r, int x, int y) {
    // Moves a noise sample from -1..1 to 0..1; both the licks and the ragged edge below read it.
    float f = noise.sample(double(x), double(y)) * 0.5f + 0.5f;
    Vec3 col = mix3(Vec3(1.0f, 0.96f, 0.84f), Vec3(1.0f, 0.6f, 0.24f), smoothstepf(0.0f, 0.32f, r));
    col = mix3(col, Vec3(0.82f, 0.2f, 0.07f), smoothstepf(0.32f, 0.95f, r));
    // Past the rim (r > 1, the corners) the lick would run backwards; it is clear there anyway.
    float lick = std::clamp<float>((f - 0.6f) * 0.7f, 0.0f, 0.3f) * std::max(1.0f - r, 0.0f);
    col = mix3(col, Vec3(1.0f, 1.0f, 0.92f), lick);
    // The noise decides where the sprite ends. With f = 1 the alpha reaches zero at r = 1, with f
    // = 0 already at about r = 0.62, so the rim wanders between the two and the corners of the
    // quad stay clear.
    float a = std::pow(std::clamp<float>((1.0f - r) * 1.3f - (1.0f - f) * 0.5f, 0.0f, 1.0f), 1.25f);
    return Vec4(col, a);
  });
  return Texture::from_bytes(N, N, TextureFormat::RGBA8, std::move(px), sprite_options());
}

std::shared_ptr<Texture> smoke_texture_make() {
  constexpr int N = 96;
  const Noise noise = blast_noise(271, 0.045);
  std::vector<uint8_t> px = sprite_pixels(N, [&](float r, int x, int y) {
    float f = noise.sample(double(x), double(y)) * 0.5f + 0.5f;
    Vec3 col = mix3(Vec3(0.16f, 0.13f, 0.12f), Vec3(0.05f, 0.04f, 0.04f), f);
    // The same ragged edge as the fire, cut deeper: where f = 0 the smoke ends at r = 0.56. The
    // last factor keeps even the densest texel at 0.9 alpha or less.
    float a = std::pow(std::clamp<float>((1.0f - r) * 1.25f - (1.0f - f) * 0.55f, 0.0f, 1.0f), 1.4f) * 0.9f;
    return Vec4(col, a);
  });
  return Texture::from_bytes(N, N, TextureFormat::RGBA8, std::move(px), sprite_options());
}

std::shared_ptr<Texture> ring_texture_make() {
  constexpr int N = 64;
  std::vector<uint8_t> px = sprite_pixels(N, [](float r, int, int) {
    // A soft band that peaks at r = 0.78 and falls to about 0.37 at r = 0.68 and 0.88. At r = 1 it
    // is below 0.01, so the quad's straight edges don't show.
    const float d = (r - 0.78f) / 0.1f;
    return Vec4(1.0f, 1.0f, 1.0f, std::exp(-d * d));
  });
  return Texture::from_bytes(N, N, TextureFormat::RGBA8, std::move(px), Texture::clamped());
}

// Camera-facing, alpha-blended and unshaded, keeping the node's scale: the cheap blast look.
std::shared_ptr<SurfaceMaterial> sprite_material(bool additive) {
  auto m = SurfaceMaterial::make();
  m->unshaded = true;
  m->state.blend = additive ? BlendMode::ADD : BlendMode::ALPHA;
  m->state.depth_write = false;
  m->state.cull = CullMode::NONE;
  m->billboard = BillboardMode::ENABLED;
  m->billboard_keep_scale = true;
  return m;
}

// Three normal values favour no axis, so scaling them to length 1 gives a uniform direction. A
// draw too short to divide by falls back to UP.
Vec3 gaussian_dir(Rng& rng) {
  Vec3 r(float(rng.normal()), float(rng.normal()), float(rng.normal()));
  float l = glm::length(r);
  return l < 0.01f ? UP : r / l;
}

float uf(Rng& rng, float lo, float hi) { return float(rng.range(lo, hi)); }

}  // namespace

const std::array<Effects::IntensityRange, 8> Effects::_EXPLO_INTENSITY = {{
    {"drone", 0.3f, 0.55f},
    {"transport", 0.35f, 0.6f},
    {"cargo", 0.3f, 0.55f},
    {"interceptor", 0.7f, 1.2f},
    {"assault", 0.8f, 1.3f},
    {"heavy", 1.0f, 1.5f},
    {"bomber", 1.1f, 1.7f},
    {"capital", 1.7f, 2.5f},
}};

// Exact match on the class name, first hit wins; a name that is not in the table gets
// EXPLO_INTENSITY_DEFAULT.
Effects::IntensityRange Effects::explo_intensity(std::string_view ship_class) {
  for (const IntensityRange& r : _EXPLO_INTENSITY)
    if (ship_class == r.ship_class) return r;
  return EXPLO_INTENSITY_DEFAULT;
}

void Effects::ensure_blast_textures() {
  // The fire list stands for all three sets: smoke and ring are made in the same call that fills
  // it, so a non-empty list means that they exist too.
  if (!fire_tex_.empty()) return;
  for (int seed : {11, 47, 93}) fire_tex_.push_back(fire_texture(seed));
  smoke_tex_ = smoke_texture_make();
  ring_tex_ = ring_texture_make();
}

// Gives the life and the start and end scale of a blast of size s. A fireball with s = 10 lives
// 1.7 and grows from 11 to 26. The cheap smoke and ring end smaller than their shader forms.
Effects::BlastShape Effects::blast_shape(BlastKind kind, bool cheap, float s) {
  switch (kind) {
    case BlastKind::FIREBALL:
      return {1.0f + 0.07f * s, 1.1f * s, 2.6f * s};
    case BlastKind::SMOKE:
      return cheap ? BlastShape{1.8f + 0.08f * s, 0.7f * s, 2.2f * s}
                   : BlastShape{1.8f + 0.08f * s, 0.9f * s, 2.6f * s};
    case BlastKind::RING:
      return cheap ? BlastShape{0.5f + 0.02f * s, 0.4f * s, 5.0f * s}
                   : BlastShape{0.45f + 0.02f * s, 0.4f * s, 5.5f * s};
  }
  return {1.0f, s, s};
}

// Each node gets a material of its own, because step_blasts writes age, alpha and glow per blast;
// a shared material would make all blasts fade together. Only the values that start_blast leaves
// alone, such as blend mode, smoke texture and shader, are final here.
std::unique_ptr<MeshNode> Effects::make_blast(BlastKind kind, bool cheap) {
  build_shared();
  auto node = std::make_unique<MeshNode>(pool_name("Blast"), blast_quad_);
  node->set_cast_shadow(false);
  node->set_extra_cull_margin(BLAST_CULL_MARGIN);
  std::shared_ptr<Material> mat;
  if (cheap) {
    ensure_blast_textures();
    std::shared_ptr<SurfaceMaterial> m;
    switch (kind) {
      case BlastKind::FIREBALL: {
        m = sprite_material(true);
        std::shared_ptr<Texture> tex = fire_tex_.empty() ? soft_disc() : fire_tex_[0];
        m->albedo_color = rgb(1.0f, 1.0f, 1.0f, 0.96f);
        m->albedo_texture = tex;
        m->emission_enabled = true;
        m->emission_color = rgb(1.0f, 1.0f, 1.0f);
        m->emission_energy = 6.5f;
        m->emission_texture = tex;
        break;
      }
      case BlastKind::SMOKE:
        m = sprite_material(false);
        // Starts fully clear; step_blasts fades the smoke in.
        m->albedo_color = rgb(1.0f, 1.0f, 1.0f, 0.0f);
        m->albedo_texture = smoke_tex_;
        break;
      case BlastKind::RING:
        m = sprite_material(true);
        m->albedo_color = rgb(1.0f, 0.8f, 0.45f, 0.9f);
        m->albedo_texture = ring_tex_;
        m->emission_enabled = true;
        m->emission_color = rgb(1.0f, 0.7f, 0.3f);
        m->emission_energy = 3.0f;
        m->emission_texture = ring_tex_;
        break;
    }
    mat = m;
  } else {
    auto g = std::make_shared<GlslMaterial>();
    switch (kind) {
      case BlastKind::FIREBALL:
        g->set_shader(Fx::tier_shader("shaders/fireball"));
        break;
      case BlastKind::SMOKE:
        g->set_shader(Fx::tier_shader("shaders/blast_smoke"));
        break;
      case BlastKind::RING:
        g->set_shader(shockwave_shader_);
        break;
    }
    g->set_param("age", 0.0f);
    g->set_param("seed", 0.0f);
    mat = g;
  }
  node->set_material_override(std::move(mat));
  return node;
}

MeshNode* Effects::take_blast(BlastKind kind, Node* scene, bool* cheap) {
  // There is one free list per kind, so a reused node already has the right sort of material and
  // start_blast only has to reset its values.
  MeshNode* node = pop_live<MeshNode>(blast_free_[size_t(kind)]);
  if (!node) {
    node = scene->add_child(make_blast(kind, _cheap_blasts()));
  } else if (node->parent() != scene) {
    // A kept node may still hang in an earlier scene; it has to move to the current one to be seen
    // there.
    node->move_to(scene);
  }
  // The form was fixed when the node was made: a surface material is the cheap one.
  *cheap = node->material_override() &&
           node->material_override()->kind() == Material::Kind::SURFACE;
  return node;
}

// Starts one blast on a new or reused node and records it for step_blasts. A reused node still
// holds the faded values of its last run, so whatever step_blasts changes has to be set again
// here. Without a scene nothing starts.
void Effects::start_blast(BlastKind kind, const Vec3& pos, float s, const Vec3& vel, Rng& rng) {
  Node* sc = scene();
  if (!sc) return;
  bool cheap = false;
  MeshNode* node = take_blast(kind, sc, &cheap);
  const std::shared_ptr<Material>& mat = node->material_override();
  const BlastShape shape = blast_shape(kind, cheap, s);
  if (cheap) {
    auto* m = static_cast<SurfaceMaterial*>(mat.get());
    switch (kind) {
      case BlastKind::FIREBALL: {
        // Drawn anew at each start, so a reused node doesn't repeat the same flame. The albedo and
        // emission textures must change together, or the glow would not match the shape.
        const std::shared_ptr<Texture>& tex =
            fire_tex_.empty() ? soft_disc()
                              : fire_tex_[size_t(rng.range_int(0, int64_t(fire_tex_.size()) - 1))];
        m->albedo_texture = tex;
        m->emission_texture = tex;
        m->emission_energy = 6.5f;
        m->albedo_color = rgb(1.0f, 1.0f, 1.0f, 0.96f);
        break;
      }
      case BlastKind::SMOKE:
        m->albedo_color.a = 0.0f;
        break;
      case BlastKind::RING:
        m->albedo_color = rgb(1.0f, 0.92f, 0.72f, 0.95f);
        m->emission_energy = 5.0f;
        break;
    }
  } else if (auto* g = static_cast<GlslMaterial*>(mat.get())) {
    g->set_param("age", 0.0f);
    // A new seed per run, for the same reason as the random fire texture of the cheap form.
    g->set_param("seed", uf(rng, 0.0f, 40.0f));
  }
  // Placed and scaled before it is shown, so a reused node never appears at the spot and size
  // where its last blast ended.
  node->set_transform(Transform(Mat3(shape.s0), pos));
  node->show();
  Blast rec;
  rec.node = node;
  rec.material = mat;
  rec.kind = kind;
  rec.cheap = cheap;
  rec.life = shape.life;
  rec.from = pos;
  // step_blasts moves evenly from `from` to `to` over the life, so this end point makes the blast
  // drift at exactly vel.
  rec.to = pos + vel * shape.life;
  rec.s0 = shape.s0;
  rec.s1 = shape.s1;
  blasts_.push_back(std::move(rec));
}

// Advances the running blasts and returns finished nodes to their free list. It walks from the
// back because removal puts the last record into slot i: that record has already been stepped in
// this call, so none is skipped or stepped twice.
void Effects::step_blasts(double dt) {
  for (size_t i = blasts_.size(); i-- > 0;) {
    Blast& b = blasts_[i];
    MeshNode* n = b.node.get();
    // The node is gone, for instance with its scene. The record is dropped and nothing goes back
    // to the pool.
    if (!n) {
      blasts_[i] = std::move(blasts_.back());
      blasts_.pop_back();
      continue;
    }
    b.t += dt;
    float u = std::clamp<float>(float(b.t / std::max(b.life, 1e-4f)), 0.0f, 1.0f);
    // Fast at first, then slowing: at u = 0.5, e is 0.75, so a fireball growing from 11 to 26 is
    // already at 22.25. Smoke uses plain u and swells evenly.
    float e = 1.0f - (1.0f - u) * (1.0f - u);
    float scale = b.kind == BlastKind::SMOKE ? lerpf(b.s0, b.s1, u) : lerpf(b.s0, b.s1, e);
    n->set_transform(Transform(Mat3(scale), b.from + (b.to - b.from) * u));
    if (!b.cheap) {
      static_cast<GlslMaterial*>(b.material.get())->set_param("age", u);
    } else {
      auto* m = static_cast<SurfaceMaterial*>(b.material.get());
      float v = 1.0f - u;
      switch (b.kind) {
        case BlastKind::FIREBALL:
          // The glow dies before the shape does: it goes from 8.8 at the start to about 2.5 at
          // half life, when alpha is still 0.72. Both reach zero at the end.
          m->emission_energy = 7.5f * v * v + 1.3f * v;
          m->albedo_color.a = 0.96f * (1.0f - u * u);
          break;
        case BlastKind::SMOKE:
          // Two curves multiplied: a fade-in over the first 30% of the life, and a fade-out that
          // ends at zero. Smoke therefore comes up behind the fireball instead of popping in.
          m->albedo_color.a = 0.85f * (1.0f - u * u) * smoothstepf(0.0f, 0.3f, u);
          break;
        case BlastKind::RING:
          m->albedo_color.a = 0.95f * v;
          m->emission_energy = 5.0f * v;
          break;
      }
    }
    if (u >= 1.0f) {
      n->hide();
      // This must come before the next line, which overwrites the slot that b refers to.
      blast_free_[size_t(b.kind)].push_back(b.node);
      blasts_[i] = std::move(blasts_.back());
      blasts_.pop_back();
    }
  }
}

// Counts down the delayed small blasts that _on_explosion queued and fires those that are due.
// With no scene the whole queue is dropped, so a pop can't go off in a later one.
void Effects::step_pops(double dt, Node* scene) {
  if (!scene) {
    pops_.clear();
    return;
  }
  for (size_t i = pops_.size(); i-- > 0;) {
    Pop& p = pops_[i];
    p.t -= dt;
    if (p.t > 0.0) continue;
    // A copy, since p refers to the slot that the next line overwrites.
    const Pop fired = p;
    pops_[i] = pops_.back();
    pops_.pop_back();
    Rng rng = fresh_rng();
    start_blast(BlastKind::FIREBALL, fired.pos, fired.scale, fired.vel, rng);
    // Zero bias: a pop throws its sparks evenly to all sides, whatever direction the main
    // explosion had.
    spark_spray(rng, fired.pos, 0.7f * fired.scale, Vec3(0.0f));
  }
}

namespace {

// The scatter of sparks, streaks and chunks: a uniform direction, leaning along the bias when
// there is one.
Vec3 scatter(Rng& rng, const Vec3& bias) {
  Vec3 r(float(rng.normal()), float(rng.normal()), float(rng.normal()));
  float bl = glm::length(bias);
  // Only the direction of the bias counts, not its length: (0, 5, 0) leans as much as (0, 1, 0). A
  // bias no longer than 0.01 is treated as none.
  if (bl > 0.01f) return normalized(1.7f * (bias / bl) + 0.7f * r);
  float l = glm::length(r);
  return l < 0.01f ? UP : r / l;
}

}  // namespace

void Effects::spark_spray(Rng& rng, const Vec3& pos, float s, const Vec3& bias) {
  // Held between 4 and 14: s = 2 gives 4, s = 6 gives 9, s = 10 gives 14.
  const int sparks = std::clamp(int(1.5 * double(s)), 4, 14);
  for (int i = 0; i < sparks; ++i) {
    // The size grows with the blast only above s = 5; below that the factor stays at 1, so small
    // blasts still have visible sparks.
    float side = uf(rng, 0.2f, 0.5f) * std::max(0.2f * s, 1.0f);
    Vec3 to = pos + scatter(rng, bias) * (s * uf(rng, 2.5f, 6.0f));
    emit_shard(spark_mat_, pos, to, Vec3(side), uf(rng, 0.4f, 0.9f));
  }
  // Fewer on touch devices: s = 10 gives 8 there and 12 elsewhere. Streaks fly further than sparks
  // and live shorter, which makes them the faster of the two.
  const int streaks = std::clamp(int(double(s) * (touch_device() ? 0.8 : 1.2)), 3, 12);
  for (int i = 0; i < streaks; ++i) {
    float w = uf(rng, 0.08f, 0.16f) * std::max(0.12f * s, 1.0f);
    float len = uf(rng, 0.8f, 2.2f) * std::max(0.18f * s, 1.0f);
    Vec3 to = pos + scatter(rng, bias) * (s * uf(rng, 4.0f, 9.0f));
    emit_shard(streak_mat_, pos, to, Vec3(w, w, len), uf(rng, 0.3f, 0.65f), Vec3(0.0f), 0.3f,
               true);
  }
}

void Effects::debris_chunks(Rng& rng, const Vec3& pos, float s, const Vec3& bias) {
  const int count = std::clamp(int(double(s) * (touch_device() ? 1.0 : 1.5)), 4, 18);
  // Common chunk size, held at 0.6 for s up to about 3.3 and at 4 from about 22 on.
  const float c = std::clamp<float>(0.18f * s, 0.6f, 4.0f);
  for (int i = 0; i < count; ++i) {
    Vec3 size = Vec3(uf(rng, 0.4f, 1.0f), uf(rng, 0.3f, 0.8f), uf(rng, 0.5f, 1.4f)) * c;
    // Alternates glowing and dark chunks, so either count is half of the total, give or take one.
    // The hot ones live at most 0.9 and the dark ones at least 1.2, so the dark debris outlasts
    // the glow.
    const bool hot = i % 2 == 0;
    float life = hot ? uf(rng, 0.5f, 0.9f) : uf(rng, 1.2f, 2.0f);
    Vec3 to = pos + scatter(rng, bias) * (s * uf(rng, 2.0f, 5.0f));
    Vec3 spin(uf(rng, 0.0f, TAU), uf(rng, 0.0f, TAU), uf(rng, 0.0f, TAU));
    emit_shard(hot ? hot_debris_mat_ : debris_mat_, pos, to, size, life, spin, 0.5f);
  }
}

// dir only steers the sparks and chunks; vel carries the three blasts and the pops. The blasts
// start at once, while the pops wait in pops_ for step_pops.
void Effects::_on_explosion(const Vec3& pos, float scale, const Vec3& dir, const Vec3& vel) {
  Diag* diag = svc<Diag>();
  if (diag) diag->mark("explosion");
  if (!scene()) return;
  auto t0 = std::chrono::steady_clock::now();
  Rng rng = fresh_rng();
  start_blast(BlastKind::FIREBALL, pos, scale, vel, rng);
  start_blast(BlastKind::SMOKE, pos, scale, vel, rng);
  start_blast(BlastKind::RING, pos, scale, vel, rng);
  spark_spray(rng, pos, scale, dir);
  debris_chunks(rng, pos, scale, dir);
  if (scale >= POP_MIN_SCALE) {
    for (int i = 0; i < 3; ++i) {
      Pop p;
      Vec3 offset = gaussian_dir(rng) * (scale * uf(rng, 0.45f, 1.0f));
      // The pop goes off 0.1 to 0.55 later, by which time the wreck has moved on. A fixed lead of
      // 0.3 along vel puts it near the wreck without working out each delay.
      p.pos = pos + offset + vel * 0.3f;
      p.t = rng.range(0.1, 0.55);
      p.scale = scale * uf(rng, 0.3f, 0.5f);
      p.vel = vel;
      pops_.push_back(p);
    }
  }
  double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  // Measures only the work done in this call; the pops are paid for later, in step_pops. snprintf
  // cuts the line to the buffer if it should ever be too long.
  if (ms > SLOW_EXPLOSION_MS && diag) {
    char line[64];
    std::snprintf(line, sizeof line, "EXPLO %.0fms s=%.0f", ms, double(scale));
    diag->event(line);
  }
}

}  // namespace vx
