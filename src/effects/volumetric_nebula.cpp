/*
 * Drives a ray-marched gas material in one of two modes that share the same carrier sphere, and
 * keeps that sphere centred on the camera. setup or setup_atmo has to run before anything is
 * drawn, since both create the material through make_carrier and on_frame returns without it.
 * After setup the parameters stay as written; after setup_atmo, update_atmo follows
 * SpaceScene::zone and rewrites region, sun and colours.
 */
#include "src/effects/volumetric_nebula.h"

#include <cmath>

#include "engine/noise/noise.h"
#include "engine/noise/noise_texture.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/primitives.h"
#include "engine/render/texture.h"
#include "src/effects/effect_camera.h"
#include "src/util/space_scene.h"

namespace vx {

namespace {

Color col_at(const Dict& block, std::string_view key, const Color& fallback) {
  const Dict* v = dict_find(block, key);
  const Color c = v ? SpaceScene::_col(*v, fallback) : fallback;
  return Color(c.r, c.g, c.b, 1.0f);  // read as r, g, b
}

// The first three elements must all be numbers or the whole fallback is taken: [1, 2] gives the
// fallback, while a fourth element is ignored.
Vec3 vec3_at(const Dict& block, std::string_view key, const Vec3& fallback) {
  const Dict* v = dict_find(block, key);
  if (!v || !v->is_array() || v->size() < 3) return fallback;
  for (int i = 0; i < 3; ++i)
    if (!(*v)[i].is_number()) return fallback;
  return Vec3((*v)[0].get<float>(), (*v)[1].get<float>(), (*v)[2].get<float>());
}

}  // namespace

VolumetricNebula::VolumetricNebula(std::string name) : MeshNode(std::move(name)) {
  set_physics_enabled(false);
  set_frame_priority(FRAME_PRIORITY);
}

std::shared_ptr<Texture> VolumetricNebula::noise_texture() {
  // Made once per run: 262144 samples of the smooth kind are worth not repeating per build.
  static const std::shared_ptr<Texture> tex = [] {
    NoiseSettings s;
    s.type = NoiseType::OPEN_SIMPLEX_2S;
    s.fractal = FractalType::FBM;
    s.octaves = 4;
    s.frequency = 0.045;
    const NoiseTile tile = seamless_noise_3d(Noise(s), NOISE_SIZE, NOISE_SIZE, NOISE_SIZE);
    TextureOptions o;
    // Repeating shows no seam because the tile above was generated as a seamless one.
    o.repeat = true;
    o.mipmaps = false;
    return Texture::volume_bytes(NOISE_SIZE, NOISE_SIZE, NOISE_SIZE, TextureFormat::R8,
                                 tile_to_bytes(tile), o);
  }();
  return tex;
}

void VolumetricNebula::make_carrier() {
  // A second setup call keeps the existing mesh and material and just overwrites parameters.
  if (material_) return;
  material_ = GlslMaterial::load(SHADER);
  set_mesh(Mesh::from_arrays(
      make_sphere(CARRIER_RADIUS, 2.0f * CARRIER_RADIUS, 16, 8), material_));
  set_extra_cull_margin(CULL_MARGIN);
  set_cast_shadow(false);
  set_sorting_offset(SORTING_OFFSET);
  material_->set_param("noise_tex", noise_texture());
}

void VolumetricNebula::on_attach() {
  // Only the high-end renderer marches volumes; elsewhere the node leaves at once.
  if (!SpaceScene::is_high_end(this)) {
    // Freeing is deferred, so the node is hidden and its frame step switched off to have no effect
    // until then.
    hide();
    set_frame_enabled(false);
    free_later();
  }
}

void VolumetricNebula::setup(const Vec3& sun_dir, const Dict& space) {
  if (is_freeing()) return;
  make_carrier();
  GlslMaterial& m = *material_;
  m.set_param("sun_dir", normalized(sun_dir));
  m.set_param("color_a", col_at(space, "nebula_a", rgb(0.3f, 0.1f, 0.55f)));
  m.set_param("color_b", col_at(space, "nebula_b", rgb(0.05f, 0.35f, 0.55f)));
  m.set_param("color_core", col_at(space, "nebula_core", rgb(1.0f, 0.62f, 0.42f)));
  m.set_param("region_center", vec3_at(space, "nebula_center", Vec3(0.0f)));
  m.set_param("region_radius", float(dict_number(space, "nebula_radius", 2600.0)));
  m.set_param("shell_inner", 0.0f);
  m.set_param("feature_size", float(dict_number(space, "nebula_feature", 1100.0)));
  m.set_param("density", float(dict_number(space, "nebula_density", 1.3)));
  m.set_param("coverage", float(dict_number(space, "nebula_coverage", 0.58)));
  m.set_param("flow_speed", float(dict_number(space, "nebula_flow", 0.05)));
  m.set_param("swirl", float(dict_number(space, "nebula_swirl", 0.12)));
  const bool touch = touch_mode_for(this);
  m.set_param("steps", int(dict_int(space, "nebula_steps", touch ? 14 : 20)));
  m.set_param("light_steps", int(dict_int(space, "nebula_light", 0)));
}

void VolumetricNebula::setup_atmo(const Vec3& sun_dir) {
  if (is_freeing()) return;
  make_carrier();
  // update_atmo returns at once without this flag, which keeps zones from moving or hiding a
  // mission nebula.
  atmo_ = true;
  const bool touch = touch_mode_for(this);
  GlslMaterial& m = *material_;
  m.set_param("sun_dir", normalized(sun_dir));
  m.set_param("feature_size", 240.0f);
  m.set_param("density", 2.4f);
  m.set_param("coverage", 0.5f);
  m.set_param("flow_speed", 1.4f);
  m.set_param("swirl", 1.0f);
  m.set_param("steps", touch ? 18 : 24);
  m.set_param("light_steps", touch ? 2 : 3);
  hide();
}

void VolumetricNebula::update_atmo() {
  if (!atmo_ || !material_) return;
  // The style is a float, so it is matched with a tolerance: 0.995 counts as a gas giant, 1.02
  // does not.
  const bool gas_giant = SpaceScene::zone.active && std::fabs(SpaceScene::zone.style - 1.0f) < 0.01f;
  if (!gas_giant) {
    if (is_visible()) hide();
    return;
  }
  if (!is_visible()) show();
  const Color sc = SpaceScene::zone.sky_color;
  GlslMaterial& m = *material_;
  m.set_param("region_center", SpaceScene::zone.center);
  m.set_param("region_radius", SpaceScene::zone.top);
  m.set_param("shell_inner", SpaceScene::zone.surface);
  m.set_param("sun_dir", SpaceScene::scene.active_sun);
  // The three colours derive from the sky colour, with color_b taking its channels in the order
  // blue, red, green. A sky of (0.5, 0.4, 0.2) gives color_a (0.85, 0.6, 0.34), color_b (0.34,
  // 0.6, 0.52) and color_core (2.0, 1.06, 0.46).
  m.set_param("color_a", rgb(1.7f * sc.r, 1.5f * sc.g, 1.7f * sc.b));
  m.set_param("color_b", rgb(1.7f * sc.b, 1.2f * sc.r, 1.3f * sc.g));
  m.set_param("color_core", rgb(2.0f, 1.4f * sc.g + 0.5f, 0.8f * sc.b + 0.3f));
  m.set_param("ambient", rgb(0.6f * sc.r, 0.55f * sc.g, 0.62f * sc.b));
}

void VolumetricNebula::on_frame(double) {
  if (!material_) return;
  // Without a camera the sphere stays where it was, but the zone step below still runs.
  if (Camera* cam = effect_camera(this)) set_world_position(cam->world_position());
  update_atmo();
}

}  // namespace vx
