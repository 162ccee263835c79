/*
 * Surrounds the camera with a fixed set of soft billboard puffs that pass for an endless cloud
 * layer. make_puffs builds them once, hidden, into parallel arrays indexed by puff; on_frame then
 * hands the camera position to update_for. That adds the shared drift to each base position, folds
 * the result into a box around the camera and works out the opacity from haze, distance and ground
 * height.
 */
#include "src/effects/atmo_clouds.h"

#include <cmath>

#include "engine/core/rng.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/primitives.h"
#include "engine/render/texture.h"
#include "src/effects/effect_camera.h"
#include "src/util/planet_noise.h"
#include "src/util/space_scene.h"

namespace vx {

namespace {

using planet_noise::smoothstep;

struct Lobe {
  Vec2 center;
  float radius;
};
const Lobe LOBES[6] = {{{0.0f, 0.05f}, 0.55f},   {{0.34f, 0.12f}, 0.4f},
                       {{-0.3f, 0.16f}, 0.42f},  {{0.12f, -0.3f}, 0.38f},
                       {{-0.18f, -0.24f}, 0.36f}, {{0.4f, -0.12f}, 0.3f}};

// x mod m into [0, m).
float wrap_pos(float x, float m) {
  // fmod keeps the sign of x: -3 with m = 10 gives -3, which the next line lifts to 7.
  const float r = std::fmod(x, m);
  return r < 0.0f ? r + m : r;
}
// x into [-h, h).
float wrap_centered(float x, float h) { return wrap_pos(x + h, 2.0f * h) - h; }

}  // namespace

AtmoClouds::AtmoClouds(std::string name) : WorldNode(std::move(name)) {
  set_physics_enabled(false);
  set_frame_priority(FRAME_PRIORITY);
}

// The strongest lobe wins instead of the sum, so overlaps do not pile up; the centre comes to
// about 0.9. The last factor reaches zero at length 1, which keeps the quad's square corners
// invisible.
float AtmoClouds::cloud_alpha(Vec2 uv) {
  float a = 0.0f;
  for (const Lobe& l : LOBES)
    a = std::max(a, std::pow(std::max(1.0f - glm::length(uv - l.center) / l.radius, 0.0f), 1.15f));
  return a * std::pow(std::max(1.0f - glm::length(uv), 0.0f), 0.45f);
}

std::shared_ptr<Texture> AtmoClouds::make_texture() {
  constexpr int N = 128;
  std::vector<uint8_t> px(size_t(N) * N * 4);
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      // Samples pixel centres, so uv runs evenly from -0.992 to 0.992.
      const Vec2 uv((x + 0.5f) / N * 2.0f - 1.0f, (y + 0.5f) / N * 2.0f - 1.0f);
      uint8_t* p = &px[(size_t(y) * N + x) * 4];
      // White even where alpha is zero, so the colour comes from the material's tint and filtering
      // brings in no dark rim.
      p[0] = p[1] = p[2] = 255;
      p[3] = uint8_t(std::lround(std::clamp<float>(cloud_alpha(uv), 0.0f, 1.0f) * 255.0f));
    }
  return Texture::from_bytes(N, N, TextureFormat::RGBA8, std::move(px), Texture::clamped());
}

// With half-size h, an offset of 1.2h comes back as -0.8h: a puff left behind reappears ahead.
Vec3 AtmoClouds::wrap_offset(Vec3 off) {
  const float h = BOX * 0.5f;
  return Vec3(wrap_centered(off.x, h), wrap_centered(off.y, Y_FRACTION * BOX), wrap_centered(off.z, h));
}

float AtmoClouds::distance_fade(float d) {
  const float h = BOX * 0.5f;
  // The far fade hits zero at h, so a puff crossing a side face in x or z is already invisible
  // when it jumps. The near fade clears puffs within 16 of the camera.
  return smoothstep(16.0f, 75.0f, d) * (1.0f - smoothstep(0.68f * h, h, d));
}

void AtmoClouds::make_puffs() {
  // Both on_start and update_for call this; the check makes the later calls harmless.
  if (!nodes_.empty()) return;
  const int n = touch_mode_for(this) ? TOUCH_PUFFS : PUFFS;
  auto quad = make_quad({2.0f, 2.0f});
  auto tex = make_texture();
  Rng rng(0xC10D5);
  for (int i = 0; i < n; ++i) {
    // One material per puff, since update_for writes a different alpha into each; mesh data and
    // texture are shared.
    auto mat = SurfaceMaterial::make();
    mat->unshaded = true;
    mat->state.blend = BlendMode::ALPHA;
    mat->state.cull = CullMode::NONE;
    mat->state.depth_write = false;
    mat->billboard = BillboardMode::ENABLED;
    mat->billboard_keep_scale = true;
    mat->no_received_shadows = true;
    mat->no_fog = true;
    mat->proximity_fade = true;
    mat->proximity_fade_distance = FADE_DISTANCE;
    mat->albedo_texture = tex;
    auto* node = make_child<MeshNode>("Puff", Mesh::from_arrays(quad, mat));
    node->set_extra_cull_margin(BOX);
    node->set_cast_shadow(false);
    node->hide();
    const Vec3 base(float(rng.range(0.0, BOX)), float(rng.range(0.0, BOX)), float(rng.range(0.0, BOX)));
    const float u = float(rng.uniform());
    nodes_.push_back(node);
    mats_.push_back(mat);
    base_.push_back(base);
    // The same u sets size and opacity, so big puffs are also denser: u = 0 gives 60 and 0.3, u =
    // 1 gives 300 and 0.8. The exponent favours small ones.
    scale_.push_back(60.0f + 240.0f * std::pow(u, 1.5f));
    alpha_.push_back(0.3f + 0.5f * u);
    shown_.push_back(0.0f);
  }
}

void AtmoClouds::on_start() { make_puffs(); }

void AtmoClouds::update_for(const Vec3& cp, float dt) {
  make_puffs();
  const float haze = SpaceScene::atmo_haze_at(cp);
  if (haze < HAZE_MIN) {
    for (size_t i = 0; i < nodes_.size(); ++i) {
      if (MeshNode* n = nodes_[i].get(); n && n->is_visible()) n->hide();
      shown_[i] = 0.0f;
    }
    return;
  }
  const Color tint = glm::mix(Color(1.0f), SpaceScene::zone.sky_color, 0.3f);
  drift_ += WIND * dt;
  // Keeps the sum small so floats stay precise. Removing whole multiples of BOX shows no jump,
  // because wrap_offset repeats at that distance in x and z.
  drift_.x = wrap_pos(drift_.x, BOX);
  drift_.z = wrap_pos(drift_.z, BOX);
  for (size_t i = 0; i < nodes_.size(); ++i) {
    MeshNode* n = nodes_[i].get();
    if (!n) continue;
    const Vec3 off = wrap_offset(base_[i] + drift_ - cp);
    const Vec3 pos = cp + off;
    const float s = scale_[i];
    n->set_world_position(pos);
    n->set_scale(Vec3(s));
    float ground = 1.0f;
    if (SpaceScene::zone.active) {
      const float dc = glm::length(pos - SpaceScene::zone.center);
      // Looks up the ground radius only for puffs near the surface. With s = 100 a puff is clear
      // at 50 above the ground and full at 130, which keeps large quads from cutting into terrain.
      if (dc < SpaceScene::zone.surface + 1.5f * s)
        ground = smoothstep(0.5f * s, 1.3f * s, dc - SpaceScene::ground_radius(pos));
    }
    const float a = haze * alpha_[i] * distance_fade(glm::length(off)) * ground;
    mats_[i]->albedo_color = Color(tint.r, tint.g, tint.b, a);
    shown_[i] = a > 0.01f ? a : 0.0f;
    n->set_visible(a > 0.01f);
  }
}

void AtmoClouds::on_frame(double dt) {
  // Without a camera the puffs and the drift stay as they were.
  if (Camera* cam = effect_camera(this)) update_for(cam->world_position(), float(dt));
}

}  // namespace vx
