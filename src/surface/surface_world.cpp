/*
 * Builds a flat planet surface around the camera: the constructor fixes the preset and the terrain
 * generator from the config, and enter(), run on attach, makes the sky, light, ground, water and
 * clouds from them. After that, on_frame() only moves the water and the cloud cube along with the
 * camera. The attached world is published in shared.current and opens a flat zone in SpaceScene;
 * both are class-wide, so just one world may be attached at a time, and on_detach() gives them
 * back.
 */
#include "src/surface/surface_world.h"

#include <cassert>
#include <cmath>

#include "engine/core/scene_tree.h"
#include "engine/noise/noise.h"
#include "engine/noise/noise_texture.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "engine/render/texture.h"
#include "src/core/touch.h"
#include "src/effects/fx/fx.h"
#include "src/surface/terrain_gen.h"
#include "src/surface/terrain_streamer.h"
#include "src/util/space_scene.h"

namespace vx {

namespace {

Vec4 c3(float r, float g, float b) { return Vec4(r, g, b, 1.0f); }
Vec3 rgb3(const Color& c) { return Vec3(c); }

// A 30 km square at y = 0 facing up: the water shader makes its waves per pixel, so two
// triangles carry it.
std::shared_ptr<Mesh> water_mesh(float size) {
  // The corners are ordered so that both triangles' edge cross products point to +y, matching the
  // normals; reversing the indices would turn the faces downwards.
  MeshArrays a;
  const float h = size * 0.5f;
  a.positions = {Vec3(-h, 0, -h), Vec3(-h, 0, h), Vec3(h, 0, h), Vec3(h, 0, -h)};
  a.normals.assign(4, Vec3(0, 1, 0));
  a.uvs = {Vec2(0, 0), Vec2(0, 1), Vec2(1, 1), Vec2(1, 0)};
  a.indices = {0, 1, 2, 0, 2, 3};
  return Mesh::from_arrays(std::move(a));
}

}  // namespace

// A field that a look does not set keeps SurfaceLook's default: earth names no ground colours
// here, ice no rock colours, and mars all five. The transparent comparator lets look_of() search
// with a string_view without building a string.
const std::map<std::string, SurfaceLook, std::less<>> SurfaceWorld::PRESETS = [] {
  std::map<std::string, SurfaceLook, std::less<>> m;
  SurfaceLook earth;
  earth.sky_top = c3(0.16f, 0.36f, 0.72f);
  earth.sky_horizon = c3(0.6f, 0.72f, 0.86f);
  earth.fog = c3(0.62f, 0.72f, 0.85f);
  earth.sky_color = c3(0.45f, 0.65f, 1.0f);
  earth.cloud = c3(1.0f, 1.0f, 1.0f);
  earth.cloud_shade = c3(0.58f, 0.64f, 0.75f);
  earth.sun = c3(1.0f, 0.97f, 0.9f);
  earth.sun_energy = 1.25f;
  earth.ambient = 0.9f;
  m["earth"] = earth;

  SurfaceLook mars;
  mars.sky_top = c3(0.45f, 0.3f, 0.2f);
  mars.sky_horizon = c3(0.78f, 0.55f, 0.36f);
  mars.fog = c3(0.74f, 0.52f, 0.34f);
  mars.sky_color = c3(0.85f, 0.55f, 0.35f);
  mars.cloud = c3(0.92f, 0.78f, 0.62f);
  mars.cloud_shade = c3(0.62f, 0.45f, 0.32f);
  mars.sun = c3(1.0f, 0.88f, 0.75f);
  mars.sun_energy = 1.05f;
  mars.ambient = 0.7f;
  mars.grass_a = c3(0.42f, 0.26f, 0.14f);
  mars.grass_b = c3(0.55f, 0.34f, 0.18f);
  mars.rock_a = c3(0.38f, 0.22f, 0.13f);
  mars.rock_b = c3(0.58f, 0.38f, 0.24f);
  mars.sand = c3(0.66f, 0.42f, 0.24f);
  mars.coverage = 0.3f;
  m["mars"] = mars;

  SurfaceLook ice;
  ice.sky_top = c3(0.3f, 0.44f, 0.62f);
  ice.sky_horizon = c3(0.72f, 0.8f, 0.88f);
  ice.fog = c3(0.74f, 0.8f, 0.88f);
  ice.sky_color = c3(0.6f, 0.75f, 0.95f);
  ice.cloud = c3(0.98f, 0.99f, 1.0f);
  ice.cloud_shade = c3(0.66f, 0.72f, 0.82f);
  ice.sun = c3(0.95f, 0.97f, 1.0f);
  ice.sun_energy = 1.0f;
  ice.ambient = 0.85f;
  ice.grass_a = c3(0.62f, 0.7f, 0.74f);
  ice.grass_b = c3(0.78f, 0.84f, 0.88f);
  ice.sand = c3(0.7f, 0.76f, 0.82f);
  ice.coverage = 0.65f;
  m["ice"] = ice;
  return m;
}();

// An unknown preset gets the earth look. That second search is dereferenced unchecked, so "earth"
// has to stay in the table. The reference points into a constant static map and can be kept.
const SurfaceLook& SurfaceWorld::look_of(std::string_view preset) {
  auto it = PRESETS.find(preset);
  return it != PRESETS.end() ? it->second : PRESETS.find("earth")->second;
}

// Takes an array of exactly three finite numbers and returns it at unit length: [0, 2, 0] gives
// (0, 1, 0). One bad element rejects the whole array, so the result is never a mix of config and
// fallback; [1, 2] and [0, 0, 0] both give the fallback.
Vec3 SurfaceWorld::sun_dir_of(const Dict& cfg) {
  const Vec3 fallback = glm::normalize(SUN_DIR);
  const Dict* v = dict_find(cfg, "sun_dir");
  if (!v || !v->is_array() || v->size() != 3) return fallback;
  Vec3 d(0.0f);
  for (int i = 0; i < 3; ++i) {
    const Dict& e = (*v)[size_t(i)];
    if (!e.is_number()) return fallback;
    const double x = e.get<double>();
    if (!std::isfinite(x)) return fallback;
    d[i] = float(x);
  }
  const float len = glm::length(d);
  // The elements can be finite and the length still not be: 1e30 fits a float, but its square
  // overflows to infinity. The lower limit rejects vectors too short to carry a direction.
  return len > 1e-6f && std::isfinite(len) ? d / len : fallback;
}

// dir points towards the sun, so the light faces along -dir. Within about 18 degrees of the
// vertical (cosine 0.95) the up hint changes to the x axis, because a hint almost parallel to the
// facing direction leaves the sideways axis undefined. A dir of (0.6, 0.8, 0) still uses y.
Mat3 SurfaceWorld::sun_basis(const Vec3& dir) {
  const Vec3 up = std::fabs(dir.y) >= 0.95f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
  return facing(-dir, up);
}

SurfaceWorld* SurfaceWorld::build(Node* root, const Dict& cfg) {
  if (!root) return nullptr;
  return root->make_child<SurfaceWorld>(cfg);
}

// A config that is not an object becomes an empty one, so the later look-ups yield their defaults,
// such as preset "earth" and seed 1. The preset is read first because the generator takes it. The
// generator is const and shared, as the zone and the streamer hold it too.
SurfaceWorld::SurfaceWorld(const Dict& cfg)
    : WorldNode("SurfaceWorld"), cfg_(cfg.is_object() ? cfg : Dict::object()) {
  preset = dict_string(cfg_, "preset", "earth");
  gen = std::make_shared<const TerrainGen>(int64_t(dict_int(cfg_, "seed", 1)), preset);
}

SurfaceWorld::~SurfaceWorld() {
  // The comparison keeps a dying world from wiping the entry of another one that has since become
  // current.
  if (shared.current == this) shared.current = nullptr;
}

float SurfaceWorld::ground_at(float x, float z) const { return gen->ground_height(x, z); }

void SurfaceWorld::on_attach() {
  if (!entered_) enter();
}

void SurfaceWorld::on_detach() {
  SpaceScene::end_flat_surface();
  if (shared.current == this) shared.current = nullptr;
  entered_ = false;
}

// The order of the steps matters: the cloud top sets the zone's atmosphere height, the sun
// direction is needed by the light and the clouds, and the noise textures must exist before the
// ground, water and cloud materials take them.
void SurfaceWorld::enter() {
  // The zone, the sun and the fog are class-wide: two worlds would overwrite each other's.
  assert(!shared.current || shared.current == this);
  shared.current = this;
  entered_ = true;

  // 1. The look and the device.
  const SurfaceLook& p = look_of(preset);
  const Touch* t = svc<Touch>();
  // False when there is no touch service. On touch devices the volume noise and the fog density
  // take their own values and the sun casts no shadows.
  touch_ = t && t->active;

  // 2. The cloud slab.
  cloud_h = dict_number(cfg_, "cloud_h", CLOUD_H);
  cloud_thickness = dict_number(cfg_, "cloud_thickness", CLOUD_THICKNESS);
  cloud_top = cloud_h + cloud_thickness;

  // 3. The zone: the flat world as a huge planet, its atmosphere well above the clouds.
  Dict zone = Dict::object();
  zone["sky_color"] = Dict::array({p.sky_color.r, p.sky_color.g, p.sky_color.b});
  // Scaled from the cloud top, so a config that raises or thickens the slab raises the atmosphere
  // with it.
  zone["atmo_height"] = ATMO_FACTOR * cloud_top;
  zone["slow_depth"] = dict_number(cfg_, "slow_depth", SLOW_DEPTH);
  SpaceScene::begin_flat_surface(gen, zone);

  // 4. The sun.
  sun_dir_ = sun_dir_of(cfg_);
  // The same vector goes to the zone here, to the light in step 7 and to the cloud shader in step
  // 10, so that their lighting agrees.
  SpaceScene::scene.active_sun = sun_dir_;

  // 5. Noise tiles, both seamless, so the shaders can repeat them without seams.
  {
    NoiseSettings s;
    s.type = NoiseType::OPEN_SIMPLEX_2;
    // Seeded from the world seed, so a world gets the same tile every time it is built.
    s.seed = TerrainGen::layer_seed(gen->world_seed, 1, 0);
    s.fractal = FractalType::FBM;
    s.octaves = 4;
    s.frequency = 0.012;
    const NoiseTile tile = seamless_noise_2d(Noise(s), NOISE_2D, NOISE_2D);
    noise2_ = Texture::from_bytes(NOISE_2D, NOISE_2D, TextureFormat::R8, tile_to_bytes(tile));
  }
  {
    NoiseSettings s;
    s.type = NoiseType::OPEN_SIMPLEX_2;
    s.seed = TerrainGen::layer_seed(gen->world_seed, 3, 5);
    s.fractal = FractalType::FBM;
    s.octaves = 4;
    s.gain = 0.55;
    s.frequency = 0.05;
    // The number of texels grows with the cube of n: an edge of 64 makes 262,144 and an edge of 32
    // only 32,768, so a change of size weighs far more here than for the flat tile.
    const int n = touch_ ? NOISE_3D_TOUCH : NOISE_3D;
    const NoiseTile tile = seamless_noise_3d(Noise(s), n, n, n);
    noise3_ = Texture::volume_bytes(n, n, n, TextureFormat::R8, tile_to_bytes(tile));
  }

  // 6. The environment: the sky behind everything and the light it gives.
  sky_mat_ = GlslMaterial::load(SKY_SHADER);
  sky_mat_->set_param("top_col", p.sky_top);
  sky_mat_->set_param("horizon_col", p.sky_horizon);
  // Below the horizon the sky takes the fog colour at half brightness: earth's (0.62, 0.72, 0.85)
  // becomes (0.31, 0.36, 0.425).
  sky_mat_->set_param("ground_col", Color(rgb3(p.fog) * 0.5f, 1.0f));
  sky_mat_->set_param("sun_col", p.sun);
  auto* env = make_child<SceneEnvironment>("Environment");
  env->sky_material = sky_mat_;
  env->background_color = p.fog;
  env->ambient_from_sky = true;
  // The midpoint of the two sky colours; for earth (0.38, 0.54, 0.79).
  env->ambient_color = Color(glm::mix(rgb3(p.sky_top), rgb3(p.sky_horizon), 0.5f), 1.0f);
  env->ambient_energy = p.ambient;
  env->tonemapper = ToneMapper::AGX;
  env->exposure = 1.05f;
  env->white = 8.0f;
  env->adjustment_enabled = true;
  env->contrast = 1.04f;
  env->saturation = 1.08f;
  env->glow_enabled = true;
  env->glow_intensity = 0.8f;
  env->glow_strength = 1.1f;
  env->glow_hdr_threshold = 0.95f;
  env->fog_enabled = true;
  env->fog_light_color = p.fog;
  env->fog_light_energy = 1.0f;
  env->fog_density = touch_ ? FOG_DENSITY_TOUCH : FOG_DENSITY;
  env->fog_sky_affect = FOG_SKY_AFFECT;
  env_ = env;

  // 7. The sun light.
  auto* sun = make_child<SunLight>("Sun");
  sun->color = p.sun;
  sun->energy = p.sun_energy;
  sun->shadows = !touch_;
  sun->shadow_max_distance = SHADOW_DISTANCE;
  sun->set_basis(sun_basis(sun_dir_));
  sun_ = sun;

  // 8. The ground.
  terrain_mat_ = GlslMaterial::load(TERRAIN_SHADER);
  terrain_mat_->set_param("noise_tex", noise2_);
  terrain_mat_->set_param("sea_level", gen->has_water ? gen->sea_level : DRY_SEA_LEVEL);
  terrain_mat_->set_param("snow_line", gen->snow_line);
  // A colour without a value is not passed on, which leaves the shader's own in force.
  if (p.grass_a) terrain_mat_->set_param("grass_a", *p.grass_a);
  if (p.grass_b) terrain_mat_->set_param("grass_b", *p.grass_b);
  if (p.rock_a) terrain_mat_->set_param("rock_a", *p.rock_a);
  if (p.rock_b) terrain_mat_->set_param("rock_b", *p.rock_b);
  if (p.sand) terrain_mat_->set_param("sand_col", *p.sand);
  auto ts = std::make_unique<TerrainStreamer>();
  ts->set_name("TerrainStreamer");
  // The generator and the material are set before add_child(), so the streamer has both from the
  // moment it is attached. The call also takes over ownership, leaving ts empty.
  ts->gen = gen;
  ts->material = terrain_mat_;
  streamer = add_child(std::move(ts));

  // 9. Water, on worlds that have it.
  if (gen->has_water) {
    water_mat_ = GlslMaterial::load(WATER_SHADER);
    water_mat_->set_param("noise_tex", noise2_);
    auto* w = make_child<MeshNode>("Water", water_mesh(WATER_SIZE));
    w->set_material_override(water_mat_);
    w->set_cast_shadow(false);
    w->set_extra_cull_margin(WATER_CULL_MARGIN);
    w->set_position(Vec3(0.0f, gen->sea_level, 0.0f));
    water_ = w;
  }

  // 10. The cloud slab, drawn by a cube the camera always sits inside.
  cloud_mat_ = std::make_shared<GlslMaterial>();
  cloud_mat_->set_shader(Fx::tier_shader(CLOUD_SHADER));
  cloud_mat_->set_param("noise3d", noise3_);
  cloud_mat_->set_param("slab_bottom", float(cloud_h));
  cloud_mat_->set_param("slab_top", float(cloud_top));
  // Mars passes 0.3 and ice 0.65; a look with no coverage takes the default.
  cloud_mat_->set_param("coverage", p.coverage.value_or(DEFAULT_COVERAGE));
  cloud_mat_->set_param("density", CLOUD_DENSITY);
  cloud_mat_->set_param("sun_dir", sun_dir_);
  cloud_mat_->set_param("sun_col", p.sun);
  cloud_mat_->set_param("tint", p.cloud);
  cloud_mat_->set_param("shade_col", p.cloud_shade);
  auto* c = make_child<MeshNode>("Clouds", Mesh::from_arrays(make_box(Vec3(CLOUD_CUBE))));
  c->set_material_override(cloud_mat_);
  c->set_cast_shadow(false);
  c->set_extra_cull_margin(CLOUD_CULL_MARGIN);
  clouds_ = c;

  // Places the water and the clouds at once instead of leaving them at their starting positions
  // until the first on_frame(). Without a current camera they wait for a frame that has one.
  if (SceneTree* tree = this->tree())
    if (Camera* cam = Camera::current_in(tree)) follow(cam->world_position());
}

// The water follows in x and z only, since its height must stay at sea level; the cloud cube
// follows in y too, so that a climbing camera cannot leave it. With the camera at (5000, 800,
// -200) and the sea at 0, the water goes to (5000, 0, -200) and the cube to the camera. On a dry
// world water_ is null and is skipped.
void SurfaceWorld::follow(const Vec3& c) {
  if (MeshNode* w = water_.get()) w->set_world_position(Vec3(c.x, gen->sea_level, c.z));
  if (MeshNode* cl = clouds_.get()) cl->set_world_position(c);
}

void SurfaceWorld::on_frame(double) {
  // The current camera is looked up each frame, so a switch of cameras is followed without any
  // notice to this class.
  if (Camera* cam = Camera::current_in(tree())) follow(cam->world_position());
}

}  // namespace vx
