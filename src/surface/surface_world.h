#pragma once
// SurfaceWorld: the flat planet-surface world assembled under a root: the terrain generator and
// its streamer, a sky, fog and sun of its own, a water plane and a cloud slab that follow the
// camera. While it is in the tree, the flat world is SpaceScene's current zone (a sphere of
// radius FLAT_R centred FLAT_R below the origin whose ground follows the generator), so flight,
// landing, the walker and the HUD work on it as on a sphere planet.
//
// Who works with it: the surface demo builds one per region it dives into, a playground builds
// one directly; both read cloud_h / cloud_top and the streamer at once, since build() returns a
// complete world when the root is in the tree.
//
// Children, made on entering the tree, in this order: "Environment" (sky background, ambient
// from the sky, AgX, colour adjustment, glow, fog), "Sun", "TerrainStreamer", "Water" (only on
// worlds with water), "Clouds" (a 60 km cube whose shader draws the slab cloud_h..cloud_top).
//
// Lifecycle: entering makes the zone (begin_flat_surface) and sets active_sun; every frame the
// water and the cloud cube centre on the current camera; leaving ends the zone
// (end_flat_surface) and, with the streamer leaving too, joins its workers. The zone is shared:
// only one world may exist at a time (a debug check).
//
// What it does not do: scatter, walking or boarding (the streamer and the surface mode do),
// and nothing of space: the space sky and planets belong to the scene that left for it.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/dict.h"
#include "engine/core/object.h"
#include "engine/core/world_node.h"
#include "engine/math/math.h"

namespace vx {

class GlslMaterial;
class MeshNode;
class SceneEnvironment;
class SunLight;
class TerrainGen;
class TerrainStreamer;
class Texture;

// One look of the world. Colours are linear RGB; the optional ones are terrain colours the
// shader keeps its own for when absent.
struct SurfaceLook {
  Color sky_top;
  Color sky_horizon;
  Color fog;
  Color sky_color;  // the zone's sky (what the ship's atmosphere readers see)
  Color cloud;
  Color cloud_shade;
  Color sun;
  float sun_energy = 1.0f;
  float ambient = 1.0f;
  std::optional<Color> grass_a, grass_b, rock_a, rock_b, sand;
  std::optional<float> coverage;  // cloud cover; DEFAULT_COVERAGE when absent
};

class SurfaceWorld;
// Class-wide: the one world whose zone is current.
struct SurfaceWorldShared {
  const SurfaceWorld* current = nullptr;
};

class SurfaceWorld : public WorldNode {
 public:
  static constexpr double CLOUD_H = 2600.0;          // metres, the cloud base
  static constexpr double CLOUD_THICKNESS = 950.0;   // metres
  static constexpr double SLOW_DEPTH = 33000.0;      // metres, handed to the zone
  static constexpr double ATMO_FACTOR = 2.6;         // atmosphere top = this x cloud top
  static inline const Vec3 SUN_DIR{-0.45f, 0.55f, -0.55f};  // toward the sun, before normalising
  static constexpr float DEFAULT_COVERAGE = 0.4f;
  static constexpr float CLOUD_DENSITY = 0.065f;
  static constexpr int NOISE_2D = 256;    // texels a side
  static constexpr int NOISE_3D = 96;     // texels a side
  static constexpr int NOISE_3D_TOUCH = 64;
  static constexpr float WATER_SIZE = 30000.0f;  // metres a side
  static constexpr float WATER_CULL_MARGIN = 4000.0f;
  static constexpr float CLOUD_CUBE = 60000.0f;  // metres a side
  static constexpr float CLOUD_CULL_MARGIN = 60000.0f;
  static constexpr float SHADOW_DISTANCE = 420.0f;
  static constexpr float FOG_DENSITY = 0.0003f;
  static constexpr float FOG_DENSITY_TOUCH = 0.00048f;
  static constexpr float FOG_SKY_AFFECT = 0.28f;
  static constexpr float DRY_SEA_LEVEL = -10000.0f;  // the terrain shader's sea on dry worlds

  static constexpr const char* SKY_SHADER = "shaders/surface/sky";
  static constexpr const char* TERRAIN_SHADER = "shaders/surface/terrain";
  static constexpr const char* WATER_SHADER = "shaders/surface/water";
  static constexpr const char* CLOUD_SHADER = "shaders/surface/cloud_volume";

  // The three looks by name; look_of gives "earth" for a name not here.
  static const std::map<std::string, SurfaceLook, std::less<>> PRESETS;
  static const SurfaceLook& look_of(std::string_view preset);

  // Makes a world of cfg's preset and seed (all keys optional, values of the wrong kind take the
  // defaults: "preset" "earth", "seed" 1, "cloud_h", "cloud_thickness", "slow_depth", "sun_dir"
  // an [x, y, z] array, a zero one keeping the default) and adds it under root. When root is in
  // the tree the world has entered it on return. Null without a root.
  static SurfaceWorld* build(Node* root, const Dict& cfg = Dict::object());

  explicit SurfaceWorld(const Dict& cfg = Dict::object());
  ~SurfaceWorld() override;

  void on_attach() override;
  void on_detach() override;
  void on_frame(double dt) override;

  // The ground one stands on at (x, z): the generator's ground_height.
  float ground_at(float x, float z) const;

  // Moves the water plane and the cloud cube to the camera at c (every frame does this with
  // the current camera).
  void follow(const Vec3& c);

  std::shared_ptr<const TerrainGen> gen;
  Weak<TerrainStreamer> streamer;
  std::string preset = "earth";
  double cloud_h = CLOUD_H;
  double cloud_thickness = CLOUD_THICKNESS;
  double cloud_top = CLOUD_H + CLOUD_THICKNESS;

  // What entering made (null before, or when not made: no water on a dry world).
  bool is_touch() const { return touch_; }
  Vec3 sun_direction() const { return sun_dir_; }  // unit, toward the sun
  SceneEnvironment* environment() const { return env_.get(); }
  SunLight* sun() const { return sun_.get(); }
  MeshNode* water() const { return water_.get(); }
  MeshNode* clouds() const { return clouds_.get(); }
  const std::shared_ptr<GlslMaterial>& sky_material() const { return sky_mat_; }
  const std::shared_ptr<GlslMaterial>& terrain_material() const { return terrain_mat_; }
  const std::shared_ptr<GlslMaterial>& water_material() const { return water_mat_; }
  const std::shared_ptr<GlslMaterial>& cloud_material() const { return cloud_mat_; }
  const std::shared_ptr<Texture>& noise_2d() const { return noise2_; }
  const std::shared_ptr<Texture>& noise_3d() const { return noise3_; }

  // The sun's basis for a direction toward the sun: light along -dir, up (0, 1, 0), or
  // (1, 0, 0) when |dir.y| >= 0.95 (a sun nearly overhead has no horizontal forward).
  static Mat3 sun_basis(const Vec3& dir);
  // The sun direction cfg asks for, normalised; the default for a missing, malformed or zero one.
  static Vec3 sun_dir_of(const Dict& cfg);

  // The world in the tree now (one at a time), for the debug check.
  static inline SurfaceWorldShared shared;

 private:
  void enter();

  Dict cfg_;
  bool entered_ = false;
  bool touch_ = false;
  Vec3 sun_dir_{0.0f, 1.0f, 0.0f};
  Weak<SceneEnvironment> env_;
  Weak<SunLight> sun_;
  Weak<MeshNode> water_;
  Weak<MeshNode> clouds_;
  std::shared_ptr<GlslMaterial> sky_mat_, terrain_mat_, water_mat_, cloud_mat_;
  std::shared_ptr<Texture> noise2_, noise3_;
};

}  // namespace vx
