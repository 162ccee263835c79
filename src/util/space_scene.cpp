/*
 * Builds the surroundings of a space scene and answers questions about the planet air that a
 * position lies in. Two class-wide records carry the state: scene holds the environment handle,
 * sun direction, base fog and planet list, while zone is a copy of the one planet, or flat ground,
 * now in force. build_environment empties the planet list, so planets must be registered after it.
 * update_nearest_planet then picks the zone for a position, the motion, daylight, haze and ground
 * queries read it, and update_atmo_fog turns it into fog and renderer globals. begin_flat_surface
 * takes the zone over until end_flat_surface.
 */
#include "src/util/space_scene.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/node.h"
#include "engine/core/rng.h"
#include "engine/core/scene_tree.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "engine/render/renderer.h"
#include "engine/render/view.h"
#include "src/core/registry.h"
#include "src/core/settings.h"
#include "src/core/xr_mode.h"
#include "src/effects/asteroid_manager.h"
#include "src/effects/motion_blur_effect.h"
#include "src/effects/skybox.h"
#include "src/effects/volumetric_nebula.h"
#include "src/surface/terrain_gen.h"
#include "src/util/planet_noise.h"

namespace vx {

namespace {

using planet_noise::smooth;
using planet_noise::smoothstep;

// The services of the tree a node is in; while a scene is put together before it joins a
// tree, those of the tree that runs.
template <class T>
T* service_for(const Node* node) {
  // A null node is allowed and falls back to the active tree; without one the result is null, so
  // callers must test it.
  SceneTree* tree = node && node->tree() ? node->tree() : SceneTree::active();
  return tree ? tree->svc<T>() : nullptr;
}

Color col_at(const Dict& block, std::string_view key, const Color& fallback) {
  const Dict* v = dict_find(block, key);
  return v ? SpaceScene::_col(*v, fallback) : fallback;
}

// The picture that shows root: its offscreen view, else the window's.
ViewSettings* view_for(Node* root) {
  if (OffscreenView* v = offscreen_view_of(root)) return &v->settings();
  Renderer* r = SpaceScene::renderer_for(root);
  return r ? &r->view() : nullptr;
}

// depth(d, inner) of the zone: 1 at `inner`, 0 at the top.
float zone_depth(float d, float inner) {
  // With top 2000 and inner 1000, a distance of 1500 gives 0.5. The floor of 1 on the divisor
  // prevents a division by zero when top and inner meet.
  return std::clamp<float>((SpaceScene::zone.top - d) / std::max(SpaceScene::zone.top - inner, 1.0f), 0.0f, 1.0f);
}

// A planet's node can move after registration, so its present position wins; the recorded centre
// serves once the node handle is empty.
Vec3 live_center(const SpaceScene::PlanetRecord& p) {
  WorldNode* n = p.node.get();
  return n ? n->world_position() : p.center;
}

// The build's steps that other work fills in, kept here in the build's order.

// The motion-blur compute pass on the environment's compositor: one MotionBlurEffect of
// `samples` taps.
void add_motion_blur_pass(SceneEnvironment& env, int samples) {
  auto pass = std::make_shared<MotionBlurEffect>();
  pass->samples = samples;
  // The compositor is made on first need, and an existing one keeps the passes it already has.
  if (!env.compositor) env.compositor = std::make_shared<Compositor>();
  env.compositor->add(std::move(pass));
}

// The mission's own nebula volume "VolumetricNebula" (only when the block asks for it).
void add_mission_nebula(Node* root, const Vec3& sun, const Dict& space) {
  root->make_child<VolumetricNebula>("VolumetricNebula")->setup(sun, space);
}

// The gas-giant plasma layer "GasGiantPlasma", always made on the high-end renderer.
void add_gas_giant_layer(Node* root, const Vec3& sun) {
  root->make_child<VolumetricNebula>("GasGiantPlasma")->setup_atmo(sun);
}

// The default planet "Planet" at (1700, -350, -2400), radius 720, from the block's "planet".
void add_default_planet(Node* root, const Dict& planet_cfg) {
  SpaceScene::add_planet(root, Vec3(1700.0f, -350.0f, -2400.0f), 720.0f,
                         planet_cfg.is_object() ? planet_cfg : Dict::object());
}

}  // namespace

// ---- Builder ----

Renderer* SpaceScene::renderer_for(const Node* node) { return service_for<Renderer>(node); }

// Each global is set only when absent, so building a scene again does not reset values that
// update_atmo_fog has written.
void SpaceScene::declare_globals(Renderer* renderer) {
  if (!renderer) return;
  if (!renderer->globals().has("atmo_haze")) renderer->set_global("atmo_haze", 0.0f);
  if (!renderer->globals().has("atmo_haze_color")) renderer->set_global("atmo_haze_color", Vec3(0.0f));
  if (!renderer->globals().has("atmo_sky_wash")) renderer->set_global("atmo_sky_wash", 0.0f);
}

bool SpaceScene::is_high_end(const Node* node) {
  const Renderer* r = renderer_for(node);
  return r && r->method() == METHOD_FORWARD_PLUS;
}

// Active XR wins over every setting and gives 0, which build_environment takes as no pass at all.
// Missing settings count as blur on at the lower quality, 4 taps.
int SpaceScene::motion_blur_samples(const Settings* settings, const XRMode* xr) {
  if (xr && xr->active) return 0;
  if (settings && !settings->motion_blur) return 0;
  return settings && settings->motion_blur_quality == "High" ? 8 : 4;
}

// Accepts an array of three or more numbers. [1, 0.5, 0] gets alpha 1, a fourth number becomes
// alpha, and later entries are ignored. One non-number among the first four rejects the whole
// colour, so a half-read mix is never returned.
Color SpaceScene::_col(const Dict& v, const Color& fallback) {
  if (!v.is_array() || v.size() < 3) return fallback;
  const size_t n = std::min<size_t>(v.size(), 4);
  for (size_t i = 0; i < n; ++i)
    if (!v[i].is_number()) return fallback;
  return Color(v[0].get<float>(), v[1].get<float>(), v[2].get<float>(),
               n == 4 ? v[3].get<float>() : 1.0f);
}

// The match is exact and case-sensitive; any other text, the empty string included, is neutral.
Faction SpaceScene::faction_id(std::string_view s) {
  if (s == "friendly") return Faction::FRIENDLY;
  if (s == "hostile") return Faction::HOSTILE;
  return Faction::NEUTRAL;
}

// The same seed gives the same sun. Azimuth is drawn before elevation, and swapping the two draws
// would move the sun of existing seeds. Both angles at 0 give (0, 0, 1); elevation runs from a
// little below the horizon to well above it.
Vec3 SpaceScene::sun_for_seed(int64_t seed_val) {
  Rng rng(uint64_t(seed_val) * 2654435761ull);  // wraps, as the seed contract says
  const double az = rng.range(-2.0, 2.0);
  const double el = rng.range(-0.2, 0.7);
  return normalized(Vec3(float(std::cos(el) * std::sin(az)), float(std::sin(el)),
                         float(std::cos(el) * std::cos(az))));
}

// Adds its nodes without looking for earlier ones, so a rebuild on the same root needs
// remove_environment first. The zone and planet list are cleared before anything is added, and the
// default planet comes last.
void SpaceScene::build_environment(Node* root, bool with_planet, Vec3 sun_dir, const Dict& space) {
  if (!root) return;
  declare_globals(renderer_for(root));
  // A clean zone; a zero direction would leave the sun pointing nowhere.
  scene.active_sun = normalized(sun_dir);
  if (scene.active_sun == Vec3(0.0f)) scene.active_sun = normalized(SUN_DIR);
  clear_planets();

  // The environment.
  auto made = std::make_unique<SceneEnvironment>(ENVIRONMENT_NAME);
  // The reference stays good after the unique_ptr is moved into the tree below, because the move
  // hands over ownership and leaves the object where it is.
  SceneEnvironment& env = *made;
  env.background_color = col_at(space, "tint", rgb(0.005f, 0.006f, 0.014f));
  env.ambient_color = col_at(space, "ambient", rgb(0.3f, 0.36f, 0.52f));
  env.ambient_energy = float(dict_number(space, "ambient_energy", 0.45));
  env.tonemapper = ToneMapper::AGX;
  env.exposure = 1.05f;
  env.white = 8.0f;
  env.adjustment_enabled = true;
  env.brightness = 1.0f;
  env.contrast = 1.04f;
  env.saturation = 1.08f;
  env.glow_enabled = true;
  env.glow_intensity = 0.8f;
  env.glow_strength = 1.1f;
  env.glow_bloom = 0.12f;
  env.glow_blend = GlowBlend::SCREEN;
  env.glow_hdr_threshold = 0.95f;
  env.fog_enabled = false;
  // The key's presence alone turns fog on: an unreadable colour still gives fog, in the fallback
  // colour.
  if (dict_has(space, "fog")) {
    env.fog_enabled = true;
    env.fog_light_color = col_at(space, "fog", rgb(0.2f, 0.12f, 0.08f));
    env.fog_light_energy = 1.0f;
    env.fog_density = float(dict_number(space, "fog_density", 0.0002));
    env.fog_sky_affect = 0.0f;
  }
  root->add_child(std::move(made));
  scene.env = &env;
  // The mission's own fog is remembered because update_atmo_fog overwrites the environment's
  // values and needs these to blend from and to come back to.
  scene.base_fog_on = env.fog_enabled;
  scene.base_fog_density = env.fog_enabled ? env.fog_density : 0.0f;
  scene.base_fog_color = env.fog_light_color;

  // The sun: its light travels along -scene.active_sun. Straight up or down, "up" no longer
  // says which way the light's frame turns, so the direction leans off the pole a little.
  auto* sun = root->make_child<SunLight>("Sun");
  Vec3 travel = -scene.active_sun;
  // A sun at (0, 1, 0) gives travel (0, -1, 0), which becomes (0.01, -1, 0.01). That is no longer
  // unit length, hence the normalizing before facing().
  if (std::fabs(glm::dot(travel, UP)) > 0.999f) travel += Vec3(0.01f, 0.0f, 0.01f);
  sun->set_position(Vec3(0.0f));
  sun->set_basis(facing(normalized(travel), UP));
  sun->energy = 1.3f;
  sun->color = rgb(1.0f, 0.95f, 0.85f);

  // The high-end renderer's quality.
  if (is_high_end(root)) {
    sun->shadows = true;
    sun->shadow_max_distance = 900.0f;
    sun->shadow_split_1 = 0.06f;
    sun->shadow_split_2 = 0.15f;
    sun->shadow_split_3 = 0.4f;
    sun->shadow_bias = 0.04f;
    sun->shadow_normal_bias = 1.3f;
    env.ssao_enabled = true;
    env.ssao_radius = 2.0f;
    env.ssao_intensity = 1.4f;
    env.ssao_power = 1.5f;
    env.ssao_detail = 0.5f;
    if (ViewSettings* view = view_for(root)) {
      view->msaa = 4;
      view->screen_space_aa = false;
      view->taa = true;
      view->debanding = true;
    }
    // Made only here: a later change of the switch or the quality waits for the next build;
    // the strength is read by the pass every frame.
    const Settings* settings = service_for<Settings>(root);
    const int samples = motion_blur_samples(settings, service_for<XRMode>(root));
    if (samples > 0) {
      add_motion_blur_pass(env, samples);
      MotionBlurEffect::set_strength(settings ? float(settings->motion_blur_strength) : 1.0f);
    }
  }

  // The sky.
  auto* sky = root->make_child<Skybox>();
  sky->setup(scene.active_sun, space);

  // , 7. The nebula volumes, 8. the default planet.
  if (is_high_end(root)) {
    if (dict_bool(space, "nebula_volume", false)) add_mission_nebula(root, scene.active_sun, space);
    add_gas_giant_layer(root, scene.active_sun);
  }
  if (with_planet) add_default_planet(root, dict_object(space, "planet"));
}

void SpaceScene::remove_environment(Node* root) {
  if (!root) return;
  // Taken out now, so the new build's nodes get their plain names; freed with the frame, as
  // free_later would, since code of this frame may still hold them on its stack.
  auto held = std::make_shared<std::vector<std::unique_ptr<Node>>>();
  Node* env = scene.env.get();
  // The remembered environment may belong to another root; then this root's own is looked up by
  // name and the remembered handle is left alone.
  if (!env || env->parent() != root) env = root->find_child(ENVIRONMENT_NAME);
  if (env) {
    if (env == scene.env.get()) scene.env.reset();
    held->push_back(root->remove_child(env));
  }
  for (const char* name : BUILT_NAMES)
    if (Node* n = root->find_child(name)) held->push_back(root->remove_child(n));
  SceneTree* tree = root->tree() ? root->tree() : SceneTree::active();
  // The empty lambda exists only to own the nodes: they are freed when its last copy goes. The
  // shared_ptr keeps the lambda copyable although it holds unique_ptrs. Without a tree, the nodes
  // are freed when this method returns.
  if (tree && !held->empty()) tree->call_later([held] {});
}

InstancedMesh* SpaceScene::build_starfield(Node* root, int64_t seed_val) {
  if (!root) return nullptr;
  constexpr int STARS = 1200;
  auto mat = SurfaceMaterial::make();
  mat->unshaded = true;
  mat->vertex_color_as_albedo = true;  // the instance colour is the star's
  auto* field = root->make_child<InstancedMesh>(
      "Starfield", Mesh::from_arrays(make_sphere(1.0f, 2.0f, 4, 2), mat));
  field->set_cast_shadow(false);
  field->set_instance_count(STARS);
  Rng rng{uint64_t(seed_val)};
  for (int i = 0; i < STARS; ++i) {
    // Three independent normal draws give a direction with no preferred side, whereas uniform
    // draws in a cube would crowd its corners. The number and order of draws per star fix the
    // whole field for a seed, so an extra draw changes the stars after it.
    const double x = rng.normal(), y = rng.normal(), z = rng.normal();
    const Vec3 dir = normalized(Vec3(float(x), float(y), float(z)));
    const float dist = float(rng.range(3000.0, 6000.0));
    const float scale = float(rng.range(2.0, 7.0));
    const float b = float(rng.range(0.4, 1.0));
    const float blue = float(rng.range(0.8, 1.1));
    InstanceData d;
    const Vec3 pos = dir * dist;
    // The rows form a 3 x 4 transform: uniform scale on the diagonal, translation in the last
    // column.
    d.rows[0] = Vec4(scale, 0, 0, pos.x);
    d.rows[1] = Vec4(0, scale, 0, pos.y);
    d.rows[2] = Vec4(0, 0, scale, pos.z);
    d.color = rgb(b, b, b * blue);
    field->set_instance(i, d);
  }
  return field;
}

AsteroidManager* SpaceScene::build_asteroid_field(Node* root, const Dict& cfg) {
  if (!root) return nullptr;
  auto* field = root->make_child<AsteroidManager>();
  field->build(cfg);
  // root owns the field and the registry only gets a pointer to it; with no registry the field is
  // still built and returned.
  if (Registry* registry = service_for<Registry>(root)) registry->asteroid_field = field;
  return field;
}

// ---- Zone ----

void SpaceScene::copy_to_zone(const PlanetRecord& p, bool live) {
  WorldNode* node = p.node.get();
  zone.active = true;
  // Registration passes live as false and takes the recorded centre; update_nearest_planet passes
  // true, so the zone follows a moving planet.
  zone.center = live && node ? node->world_position() : p.center;
  zone.surface = p.surface;
  zone.floor = p.floor;
  zone.top = p.top;
  zone.spin = p.spin;
  zone.spin_axis = p.axis;
  zone.sky_strength = p.sky_strength;
  zone.sky_color = p.sky_color;
  zone.scale = p.scale;
  zone.displace = p.displace;
  zone.style = p.style;
  zone.has_water = p.has_water;
  zone.lava = p.lava;
  zone.planet = node;
}

// The zone holds the planet registered last until update_nearest_planet runs. no_zone only skips
// this first copy: the planet is still listed and can be picked later.
void SpaceScene::register_planet(const PlanetRecord& planet, bool no_zone) {
  scene.planets.push_back(planet);
  if (!no_zone) copy_to_zone(planet, false);
}

// Only some zone fields are reset; radii and sky values stay from the last planet.
// motion_scale_at, corotate, atmo_daylight and atmo_haze_at test zone.active first for that
// reason.
void SpaceScene::clear_planets() {
  scene.planets.clear();
  zone.active = false;
  zone.lava = false;
  zone.planet.reset();
  scene.backdrop_dir = Vec3(0.0f);
  scene.backdrop_angular_radius = 0.0f;
}

void SpaceScene::update_nearest_planet(const Vec3& pos) {
  // Flat ground has its own zone and an empty planet list, so going on would switch that zone off.
  if (scene.flat_active) return;
  const PlanetRecord* best = nullptr;
  float best_d = 0.0f;
  for (const PlanetRecord& p : scene.planets) {
    const float d = glm::length(pos - live_center(p));
    // Only planets whose top is above the position compete, and the nearest centre wins. At 900
    // from A (top 1000) and 1200 from B (top 5000) it is A; at 1100 from A, B takes over.
    if (d >= p.top) continue;
    if (!best || d < best_d) {
      best = &p;
      best_d = d;
    }
  }
  if (best) {
    copy_to_zone(*best, true);
  } else {
    zone.active = false;
    zone.planet.reset();
  }
}

// How far terrain relief has grown in: 1 close to the ground, falling to 0 at the top. If
// LANDING_BAND were 1.2, surface 1000 and top 2200, a distance of 1700 would give 0.5 before
// smoothing.
float SpaceScene::approach_at(float d) {
  if (d < zone.surface * LANDING_BAND) return 1.0f;
  const float band = std::max(zone.top - LANDING_BAND * zone.surface, 1.0f);
  return smooth(std::clamp<float>((zone.top - d) / band, 0.0f, 1.0f));
}

// Linear from MOTION_MIN at the floor to 1 at the top, so there is no jump on entering the zone.
// With the flat defaults the floor lies 33000 below ground and the top 9000 above, so at ground
// level t is 33000 / 42000, about 0.79.
float SpaceScene::motion_scale_at(const Vec3& pos) {
  if (!zone.active) return 1.0f;
  const float d = glm::length(pos - zone.center);
  if (d >= zone.top) return 1.0f;
  const float t = std::clamp<float>((d - zone.floor) / std::max(zone.top - zone.floor, 1.0f), 0.0f, 1.0f);
  return MOTION_MIN + (1.0f - MOTION_MIN) * t;
}

// Returns the step that carries a position along with the turning planet; the caller has to apply
// it. Axis (0, 1, 0), spin 0.01 and an offset of (1000, 0, 0) give (0, 0, -10) per unit of delta
// at full depth. The depth factor fades this to nothing at the top, so leaving the zone causes no
// jerk.
Vec3 SpaceScene::corotate(const Vec3& pos, float delta) {
  if (!zone.active || zone.spin_axis == Vec3(0.0f)) return Vec3(0.0f);
  const Vec3 oc = pos - zone.center;
  const float d = glm::length(oc);
  if (d >= zone.top || d < 0.001f) return Vec3(0.0f);
  return glm::cross(zone.spin_axis * zone.spin, oc) * (zone_depth(d, zone.floor) * delta);
}

float SpaceScene::atmo_daylight(const Vec3& pos) {
  if (!zone.active) return 1.0f;
  const Vec3 oc = pos - zone.center;
  const float d = glm::length(oc);
  if (d < 0.001f) return 1.0f;
  // The dot product is 1 under the sun and 0 at the terminator. The ramp starts at -0.15, so some
  // light remains just past the terminator, and it is full from 0.35 on.
  return smoothstep(-0.15f, 0.35f, glm::dot(oc / d, scene.active_sun));
}

float SpaceScene::atmo_haze_at(const Vec3& pos) {
  if (!zone.active || zone.sky_strength <= 0.01f) return 0.0f;
  const float d = glm::length(pos - zone.center);
  // Depth is measured to the surface here, not to the floor as in corotate, so haze peaks at the
  // ground. Daylight scales it, which leaves the night side without haze.
  return std::clamp<float>(smooth(zone_depth(d, zone.surface)) * zone.sky_strength, 0.0f, 1.0f) *
         atmo_daylight(pos);
}

Color SpaceScene::sky_wash_color() { return zone.sky_color * SKY_WASH_DARKEN; }

void SpaceScene::update_atmo_fog(const Vec3& cam_pos, Renderer* renderer) {
  SceneEnvironment* env = scene.env.get();
  if (!renderer && env) renderer = renderer_for(env);
  const float haze = atmo_haze_at(cam_pos);
  const Color wash = sky_wash_color();
  if (renderer) {
    // The globals are written before the environment is checked, so they stay current even when
    // there is no environment node.
    renderer->set_global("atmo_haze", haze);
    renderer->set_global("atmo_haze_color", Vec3(wash));
  }
  if (!env) return;
  if (haze <= 0.001f && !scene.base_fog_on) {
    env->fog_enabled = false;
    return;
  }
  env->fog_enabled = true;
  env->fog_light_energy = 1.0f;
  env->fog_sky_affect = 0.0f;
  float peak = ATMO_HAZE_DENSITY;
  // On a gas giant the high-end renderer's plasma volume carries the haze.
  const bool high_end = renderer && renderer->method() == METHOD_FORWARD_PLUS;
  if (std::fabs(zone.style - 1.0f) < 0.01f && high_end) peak *= GAS_GIANT_FOG;
  const float base = scene.base_fog_density;
  // Haze 0 gives exactly the mission's density and haze 1 the larger of the two, so entering air
  // never thins existing fog. Base 0.0002, peak 0.001 and haze 0.5 give 0.0006.
  env->fog_density = base + (std::max(base, peak) - base) * haze;
  // Without mission fog there is no colour to fade from, so the sky colour is used at both ends
  // and only the density changes.
  const Color from = scene.base_fog_on ? scene.base_fog_color : zone.sky_color;
  env->fog_light_color = glm::mix(from, zone.sky_color, haze);
}

// With surface 1000, displace 0.02 and ap 1, a th of 0.75 gives 1010. An ap of 0 gives the bare
// sphere. Land begins at 0.49, slightly under the 0.5 that means surface level, so a shore can lie
// just below the sea.
float SpaceScene::terrain_radius(float th, float ap) {
  if (zone.has_water && th < 0.49f) return zone.surface;  // the sea
  return zone.surface * (1.0f + (th - 0.5f) * 2.0f * zone.displace * ap);
}

float SpaceScene::ground_radius(const Vec3& world_pos) {
  if (scene.flat_active && scene.flat_gen) {
    const float h = scene.flat_gen->ground_height(world_pos.x, world_pos.z);
    // Shaped so that distance from the zone centre minus this result is the height above ground:
    // at y 120 over ground at 100 it returns the distance less 20.
    return glm::length(world_pos - zone.center) - (world_pos.y - h);
  }
  const Vec3 oc = world_pos - zone.center;
  const float d = glm::length(oc);
  if (d < 0.001f) return zone.surface;
  // The terrain turns with the planet: read it in the planet's own frame.
  Vec3 dir = oc / d;
  if (WorldNode* planet = zone.planet.get())
    dir = normalized(glm::inverse(planet->world_transform().basis) * oc);
  // Relief depends on the distance as well as the direction, so the same spot reports a flatter
  // ground from higher up.
  const float ap = approach_at(d);
  if (zone.style > 1.5f) {
    // This branch ignores water. The clamp bounds the relief: with surface 1000, displace 0.02 and
    // ap 1 the radius stays between 990 and 1007.
    const float hh = std::clamp<float>(planet_noise::moon(dir, zone.scale), -0.5f, 0.35f);
    return zone.surface * (1.0f + hh * zone.displace * ap);
  }
  return terrain_radius(planet_noise::warped(dir * zone.scale), ap);
}

// Describes flat ground as a huge sphere whose centre lies FLAT_R below the origin, so the
// distance-based zone queries work unchanged, with y = 0 at the origin as the surface. The zero
// spin axis makes corotate return no movement.
void SpaceScene::begin_flat_surface(std::shared_ptr<const TerrainGen> gen, const Dict& cfg) {
  scene.flat_active = true;
  scene.flat_gen = std::move(gen);
  scene.planets.clear();
  scene.backdrop_dir = Vec3(0.0f);
  scene.backdrop_angular_radius = 0.0f;
  zone.active = true;
  zone.planet.reset();
  zone.center = Vec3(0.0f, -FLAT_R, 0.0f);
  zone.surface = FLAT_R;
  zone.floor = FLAT_R - float(dict_number(cfg, "slow_depth", 33000.0));
  zone.top = FLAT_R + float(dict_number(cfg, "atmo_height", 9000.0));
  zone.spin = 0.0f;
  zone.spin_axis = Vec3(0.0f);
  zone.sky_strength = float(dict_number(cfg, "sky_strength", 1.0));
  zone.sky_color = col_at(cfg, "sky_color", rgb(0.45f, 0.65f, 1.0f));
  // Read through scene.flat_gen because gen was moved from above and is now empty.
  zone.has_water = scene.flat_gen && scene.flat_gen->has_water;
  zone.lava = false;
  zone.style = 0.0f;
}

// Leaves no zone active. The planets dropped by begin_flat_surface do not come back by themselves;
// they have to be registered again.
void SpaceScene::end_flat_surface() {
  scene.flat_active = false;
  scene.flat_gen.reset();
  zone.active = false;
  zone.planet.reset();
}

// ---- Render scale ----

void SpaceScene::update_render_scale(ViewSettings* view, float fill, bool touch_mode) {
  if (!view) return;
  const float lo = touch_mode ? 0.5f : 0.6f;
  float s = 1.0f + (lo - 1.0f) * std::clamp<float>(fill, 0.0f, 1.0f);
  // Rounding to steps of 0.05 keeps small changes in fill from altering the scale each time.
  // Without touch, a fill of 0.6 gives 0.76, which becomes 0.75, and the test below then skips the
  // write until another step is reached.
  s = std::round(s / 0.05f) * 0.05f;
  if (std::fabs(s - scene.rs_applied) < 0.001f) return;
  scene.rs_applied = s;
  view->render_scale = s;
}

}  // namespace vx
