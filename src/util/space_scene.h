#pragma once
// SpaceScene: the environment of every 3D scene and the current atmosphere zone. Class-wide:
// never instanced; its state outlives scenes (the last sun, zone and environment stay until
// the next build, and a screen without a 3D scene reads none of it). Main thread only.
//
// Builder half. build_environment puts under a root node, in this order: the SceneEnvironment
// (background, ambient, AgX tone mapping, colour adjustment, glow, optional fog), the sun
// "Sun", on the high-end renderer the shadows, ambient occlusion and the view's anti-aliasing
// and the motion-blur pass, the sky "Skybox", the nebula volumes and the default planet. The
// high-end renderer is the method "forward_plus" alone: "mobile" and "gl_compatibility" take
// the low-end path here, whatever the engine counts as high-end.
// Beside it: the starfield, the sun of a seed, the colour and faction readers of the mission
// blocks, and the removal a rebuild under the same root needs.
// The planets (add_planet, add_backdrop_planet), the sun glare (add_sun_glare) and the sun's
// occlusion live in space_scene_planets.cpp; the nebula volumes are VolumetricNebula's. The asteroid
// belt (build_asteroid_field) is built apart. The build calls their hooks in its order.
//
// Zone half. A scene may hold several planets, but one zone is current: `zone` below, which flight, AI pilots, projectiles, the autopilot, the sky, clouds and the on-foot
// view read without knowing which planet they belong to. The player's ship picks the zone
// every step (update_nearest_planet). The flat surface world is one very large planet
// (begin_flat_surface). Queries are pure functions of this state, single precision, and may be
// called any number of times per frame; radii and distances are metres from zone.center.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/object.h"
#include "engine/math/math.h"
#include "src/core/faction.h"

namespace vx {

class AsteroidManager;
class InstancedMesh;
class Node;
class Planet;
class Renderer;
class SceneEnvironment;
class Settings;
class TerrainGen;
class WorldNode;
class XRMode;
struct ViewSettings;

// One planet's zone. A record made by hand and given no relief is the smooth sea-level ball;
// the planet builder fills every field.
struct PlanetRecord {
  Vec3 center{0.0f};
  float surface = 0.0f;  // sea-level radius
  float floor = 0.0f;    // motion scaling reaches its minimum here (1.04 x radius)
  float top = 0.0f;      // the zone's outer radius (1.3 x radius)
  float spin = 0.0f;     // rad/s
  Vec3 axis{0.0f};       // world spin axis; zero: no co-rotation
  float sky_strength = 0.0f;
  Color sky_color{0.35f, 0.55f, 1.0f, 1.0f};
  float scale = 3.5f;     // noise scale of the surface
  float displace = 0.0f;  // relief as a fraction of the radius
  float style = 0.0f;     // 0 terrestrial, 1 gas giant, 2 cratered rock
  bool has_water = false;
  bool lava = false;
  Weak<WorldNode> node;  // the planet; its live position and turn win over center
};

// SpaceScene's current atmosphere zone: the fields of the planet it belongs to, copied when it
// becomes current.
struct AtmosphereZone {
  bool active = false;
  Vec3 center{0.0f};
  float surface = 0.0f;
  float floor = 0.0f;
  float top = 0.0f;
  float spin = 0.0f;
  Vec3 spin_axis{0.0f};
  float sky_strength = 0.0f;
  Color sky_color{0.35f, 0.55f, 1.0f, 1.0f};
  float scale = 3.5f;
  float displace = 0.03f;
  float style = 0.0f;
  bool has_water = false;
  bool lava = false;
  Weak<WorldNode> planet;
};

// What SpaceScene's last build and zone updates leave behind for the next frame.
struct SceneState {
  // Unit vector from the scene toward the sun: set by every build and by the flat surface
  // world; read by the planets, the sky, the nebulae, the glare and gameplay.
  Vec3 active_sun = glm::normalize(Vec3(-0.45f, 0.25f, -0.86f));  // SpaceScene::SUN_DIR
  // The environment of the last build (null once it is gone) and its fog as built: the fog
  // update blends from these.
  Weak<SceneEnvironment> env;
  bool base_fog_on = false;
  float base_fog_density = 0.0f;  // 0 when it was built without fog
  Color base_fog_color{0.2f, 0.12f, 0.08f, 1.0f};
  // The planets of the scene, in the order they were added.
  std::vector<PlanetRecord> planets;
  // The backdrop planet's direction (zero: none) and angular radius (radians), for the glare.
  Vec3 backdrop_dir{0.0f};
  float backdrop_angular_radius = 0.0f;
  // The flat surface world; flat_gen is its terrain while flat_active.
  bool flat_active = false;
  std::shared_ptr<const TerrainGen> flat_gen;
  // The last render scale the sky applied; -1 when none.
  float rs_applied = -1.0f;
};

class SpaceScene {
 public:
  SpaceScene() = delete;

  // ---- Builder ----

  // Toward the sun; the build stores it normalised.
  static inline const Vec3 SUN_DIR{-0.45f, 0.25f, -0.86f};

  // The name of the environment node of a build; the other built nodes are named in
  // BUILT_NAMES (the benchmark finds "Sun" to switch shadows).
  static constexpr const char* ENVIRONMENT_NAME = "Environment";
  static constexpr const char* BUILT_NAMES[] = {"Sun",           "Skybox", "VolumetricNebula",
                                                "GasGiantPlasma", "Planet", "BackdropPlanet"};

  // Builds the environment under root (everything hangs directly under it). `space` is the
  // mission's "space" block: absent keys and values of the wrong form take the defaults.
  // Every build starts from a clean zone (no records, zone off, no zone planet, no backdrop);
  // the flat-surface mode is left alone.
  static void build_environment(Node* root, bool with_planet = true, Vec3 sun_dir = SUN_DIR,
                                const Dict& space = Dict::object());
  // Before a rebuild under the same root: takes the last build's nodes (its environment node
  // and the nodes of BUILT_NAMES, with their children) out of root at once, so the next
  // build's names are free and its environment is the one in force, and frees them at the end
  // of the frame. Nodes the build does not make stay.
  static void remove_environment(Node* root);
  // A fixed field of 1200 stars (one InstancedMesh "Starfield" with per-instance colour),
  // 3000 to 6000 m out; it does not follow the camera.
  static InstancedMesh* build_starfield(Node* root, int64_t seed_val = 42);
  // The mission's asteroid belt: an AsteroidManager named "AsteroidField" under root, built
  // from cfg (the "asteroids" block) and made the registry's asteroid_field (root's tree's
  // registry, else the running tree's; none is fine).
  static AsteroidManager* build_asteroid_field(Node* root, const Dict& cfg = Dict::object());

  // The unit sun direction of a seed: the same seed gives the same sun, between 0.2 rad below
  // and 0.7 rad above the XZ plane.
  static Vec3 sun_for_seed(int64_t seed_val);
  // "friendly", "hostile", anything else NEUTRAL (case-sensitive).
  static Faction faction_id(std::string_view s);
  // [r, g, b] or [r, g, b, a] (three or more numbers) as a colour, alpha 1 when absent; any
  // other value gives `fallback`.
  static Color _col(const Dict& v, const Color& fallback);

  // The renderer that draws `node` (its tree's, else the active tree's while the scene is
  // being made outside a tree); null headless without one.
  static Renderer* renderer_for(const Node* node);
  // The global shader parameters the sky writes every frame ("atmo_haze", "atmo_haze_color",
  // "atmo_sky_wash"), given their neutral values where they are not set yet, so any shader may
  // read them in any scene; every build does it.
  static void declare_globals(Renderer* renderer);
  // Whether `node` is drawn by the high-end renderer ("forward_plus").
  static bool is_high_end(const Node* node);
  // Taps of the motion-blur pass the build makes: 0 for none (the option off, or VR live),
  // else 8 with the quality "High", 4 otherwise and without Settings.
  static int motion_blur_samples(const Settings* settings, const XRMode* xr);

  // ---- Planets and the sun glare (space_scene_planets.cpp) ----

  // The twelve planet presets by name ("earth", "ice_world", "desert", "molten", "jupiter",
  // "gas_storm", "neptune", "blood_world", "saturn", "moon", "red_rock", "mars"), each a planet
  // configuration; any other name gives "earth".
  static const Dict& planet_preset(std::string_view name);
  static bool has_planet_preset(std::string_view name);
  // A planet "Planet" under root: the sphere with shaders/planet from the preset merged with
  // cfg (cfg's keys win), its zone record (current at once unless "no_zone"), the shell
  // "AtmoShell" when "atmo_strength" > 0.01 and the ring "PlanetRing" when "rings" asks.
  // cfg's "pos" and "radius" replace the arguments.
  static Planet* add_planet(Node* root, Vec3 pos, float radius, const Dict& cfg = Dict::object());
  // A distant textured planet "BackdropPlanet" that keeps its offset from the camera; records
  // the backdrop direction and angular radius for the glare. Its "texture" is read only from
  // the packed textures/ folder: another path is refused with a warning and the shader's own
  // albedo stays.
  static Planet* add_backdrop_planet(Node* root, const Dict& cfg = Dict::object());
  // Whether a backdrop texture path may be read: under textures/, relative, never climbing.
  static bool is_backdrop_texture_path(std::string_view path);
  // The glare "SunGlare" with sun_dir = scene.active_sun: a SunGlare3D under root3d on the
  // high-end renderer, else a 2D SunGlare on hud_layer (nothing when that layer is null).
  static Node* add_sun_glare(Node* root3d, Node* hud_layer);
  // .1: how far the planets (and the backdrop) cover the sun seen from cam_pos; 1 inside a
  // planet's sea-level sphere.
  static float sun_occlusion(const Vec3& cam_pos);

  // ---- Zone ----

  static constexpr float MOTION_MIN = 0.06f;         // motion scale at the floor
  static constexpr float LANDING_BAND = 1.12f;       // approach is full below this x sea level
  static constexpr float FLAT_R = 200000.0f;         // the sphere that stands for the flat world
  static constexpr float ATMO_HAZE_DENSITY = 0.00045f;  // fog density at full haze
  static constexpr float SKY_WASH_DARKEN = 0.78f;    // wash colour = sky colour x this
  static constexpr float GAS_GIANT_FOG = 0.12f;      // of the haze fog on a high-end gas giant

  using PlanetRecord = vx::PlanetRecord;

  // The current zone: the fields of the planet it belongs to, copied when it becomes current.
  static inline AtmosphereZone zone;

  // What the last build and the zone updates leave behind for the next frame.
  // Both hold the start-of-run state when reset with `= {}` (tests do, between cases).
  static inline SceneState scene;

  // Appends the record (the planet builder calls it) and, unless no_zone, makes it the current
  // zone at once (scenes without a player ship, such as menus).
  static void register_planet(const PlanetRecord& planet, bool no_zone = false);
  // What a build starts from: no records, the zone and its lava flag off, no zone planet, no
  // backdrop. Flat mode is left alone.
  static void clear_planets();
  // Every step of the player's ship: the zone becomes the planet whose top sphere holds pos
  // (live centres), the nearest centre first, the earlier on a tie; with none the zone goes off
  // and zone.planet to none (the other fields keep their values). Nothing in flat mode.
  static void update_nearest_planet(const Vec3& pos);

  // 1 below LANDING_BAND x sea level, rising smoothly from 0 at the zone's top.
  static float approach_at(float d);
  // 1 outside a zone; MOTION_MIN at the floor, rising linearly to 1 at the top.
  static float motion_scale_at(const Vec3& pos);
  // The displacement over `delta` seconds that carries pos along with the spinning planet,
  // full at the floor and nothing at the top; zero outside a zone or without an axis.
  static Vec3 corotate(const Vec3& pos, float delta);
  // 1 on the day side (and without a zone), 0 on the night side, smooth across the terminator.
  static float atmo_daylight(const Vec3& pos);
  // .1: how deep in a lit atmosphere pos is; 0 without a zone or sky.
  static float atmo_haze_at(const Vec3& pos);
  // The sky colour darkened for the wash, alpha included.
  static Color sky_wash_color();
  // Every frame from the sky: the globals "atmo_haze" and "atmo_haze_color" on `renderer`
  // (the environment's when null), then the fog of the last build's environment blended
  // toward the atmosphere by the haze at the camera.
  static void update_atmo_fog(const Vec3& cam_pos, Renderer* renderer = nullptr);
  // Distance from zone.center to the ground under world_pos (the terrain noise of the drawn
  // planet, or the flat terrain in flat mode). Height above ground = distance - this.
  static float ground_radius(const Vec3& world_pos);
  // The relief formula of the terrestrial and gas-giant styles for a noise value th and an
  // approach ap (ground_radius's last step).
  static float terrain_radius(float th, float ap);

  // The flat surface world entering the scene: flat mode on with `gen`; records and backdrop
  // cleared; the zone a planet of radius FLAT_R below the origin with no node and no spin, its
  // floor "slow_depth" (33000) below sea level and its top "atmo_height" (9000) above, sky
  // "sky_strength" (1.0) and "sky_color" ((0.45, 0.65, 1.0)), water as the terrain has it.
  static void begin_flat_surface(std::shared_ptr<const TerrainGen> gen, const Dict& cfg = Dict::object());
  // Leaving it: flat mode off, no terrain, the zone off, no zone planet.
  static void end_flat_surface();

  // ---- Render scale ----

  // Scales the 3D scene of `view` down as `fill` (0 in space, 1 at the ground) grows: 1 to 0.6
  // (0.5 in touch mode), snapped to steps of 0.05, written only when the snapped value changes
  // (so a scale set meanwhile by someone else stays until then). Nothing without a view.
  static void update_render_scale(ViewSettings* view, float fill, bool touch_mode = false);

 private:
  static void copy_to_zone(const PlanetRecord& planet, bool live);
};

}  // namespace vx
