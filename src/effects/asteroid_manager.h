#pragma once
// AsteroidManager: the asteroid belt of a mission, the node "AsteroidField" that
// SpaceScene::build_asteroid_field makes (it stands at the world origin).
//
// A belt holds far too many rocks for each to be a physics body, so a rock is a row of plain
// arrays and the whole belt is one InstancedMesh of one shared lumpy mesh: one draw. A rock
// the player's ship comes within PROMOTE_DIST of is promoted to a real Asteroid body under
// this node, which the instance then follows; a body farther than DEMOTE_DIST and slower than
// DEMOTE_SPEED goes back to being a row. A shot that meets a dormant rock promotes it on the
// spot (sweep_segment, then hit_dormant).
//
// A rock is dormant (drawn only), active (a body stands for it) or dead (its body shattered:
// it vanishes for good). Rocks that a shatter spawns, hazards and prop rocks made under this
// node are bodies the field does not track.
//
// Per frame: dormant rocks spin; one sixth of them (every SLICES-th, a different sixth each
// frame) are tested against the player; active rocks copy their bodies' poses or are demoted
// or die. The step is timed as the profiling section "ast"; each promotion marks
// "ast_promote" for the frame-spike log.
//
// The spatial hash over the rocks is rebuilt only after a demotion has moved a rock, and only
// when a segment is next tested. Positions are world coordinates; units metres and seconds.
// Main thread only.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/object.h"
#include "engine/core/rng.h"
#include "engine/core/world_node.h"
#include "engine/math/math.h"
#include "engine/render/mesh_node.h"
#include "src/util/spatial_hash.h"

namespace vx {

class Asteroid;
class Material;
class Mesh;

class AsteroidManager : public WorldNode {
 public:
  static constexpr float PROMOTE_DIST = 240.0f;
  static constexpr float DEMOTE_DIST = 340.0f;
  static constexpr float DEMOTE_SPEED = 3.0f;  // m/s
  static constexpr int SLICES = 6;
  static constexpr float CELL_PER_SIZE = 1.6f;  // hash cell = "max_size" x this...
  static constexpr float MIN_CELL = 64.0f;      // ...clamped to these
  static constexpr float MAX_CELL = 220.0f;
  static constexpr float HP_PER_RADIUS = 4.0f;
  static constexpr float SPIN_SCALE = 0.09f;  // rad/s per normal draw
  static constexpr float CRATER_DARKEN = 0.4f;
  static constexpr float CRATER_SCALE = 8.0f;
  static constexpr const char* SHADER = "shaders/asteroid";

  // The "asteroids" block with its defaults (a block that is no dictionary counts as empty).
  struct Config {
    int count = 120;
    float inner = 200.0f;  // least distance from the origin
    float outer = 2600.0f;
    float min_size = 4.0f;  // rock radius
    float max_size = 40.0f;
    Color color{0.45f, 0.27f, 0.15f, 1.0f};
    int64_t seed = 1234;
    // Values of the wrong kind take the defaults; a negative count is 0.
    static Config read(const Dict& block);
  };

  // What sweep_segment found: a rock index and the point on the segment nearest its centre.
  struct SegmentHit {
    int index = -1;
    Vec3 point{0.0f};
    explicit operator bool() const { return index >= 0; }
  };

  AsteroidManager();
  ~AsteroidManager() override;

  // Builds the belt once (a second call does nothing): the shared mesh and material, the
  // instanced mesh "Rocks", every rock drawn from the block's seed, and the spatial hash.
  void build(const Dict& cfg = Dict::object());

  // The first dormant live rock whose sphere, grown by margin, the segment a -> a + step
  // touches (smallest t along it); empty when none. Bolts and projectiles call it after
  // testing the rock bodies of the registry, when no body was hit.
  SegmentHit sweep_segment(const Vec3& a, const Vec3& step, float margin);
  // Promotes dormant rock i and deals damage(amount, at, dir) to its new body; nothing when
  // the rock is active, dead or out of range.
  void hit_dormant(int i, float amount, const Vec3& at, const Vec3& dir);

  // The rock mesh: a unit sphere (10 segments, 7 rings) pushed in and out by a hash of each
  // vertex position, so the same seed gives the same rock. Coincident vertices (the seam, the
  // poles) are welded before they move, so the surface stays closed and its smooth normals
  // run across the seam. Used by the field, by rock bodies made elsewhere and by the shader
  // warm-up.
  static std::shared_ptr<Mesh> make_lumpy_mesh(uint32_t seed);

  // --- State, for the scene's other parts and the tests ---
  const Config& config() const { return config_; }
  bool is_built() const { return built_; }
  int rock_count() const { return int(position_.size()); }
  const Vec3& rock_position(int i) const { return position_[i]; }
  float rock_radius(int i) const { return radius_[i]; }
  float rock_hp(int i) const { return hp_[i]; }
  float rock_shade(int i) const { return shade_[i]; }
  const Vec3& rock_spin(int i) const { return spin_[i]; }
  const Mat3& rock_orientation(int i) const { return orientation_[i]; }
  bool is_alive(int i) const { return alive_[i] != 0; }
  bool is_active(int i) const { return active_[i] != 0; }
  // The body that stands for rock i, or null.
  Asteroid* body_of(int i) const;
  int active_count() const { return int(bodies_.size()); }
  InstancedMesh* rocks() const { return rocks_.get(); }
  const std::shared_ptr<Mesh>& shared_mesh() const { return mesh_; }
  const std::shared_ptr<Material>& material() const { return material_; }
  float cell_size() const { return hash_.cell(); }
  bool hash_needs_rebuild() const { return hash_dirty_; }
  int slice() const { return slice_; }
  Rng& rng() { return rng_; }

  // The per-frame step: spin, promotion scan, bodies. on_frame runs it; benchmarks and tests
  // may call it with a frame time of their own.
  void step(float dt);
  void on_frame(double dt) override;

 private:
  void promote(int i);
  void demote(int i, Asteroid* body);
  void write_instance(InstancedMesh* rocks, int i);
  void rebuild_hash();

  Config config_;
  bool built_ = false;
  Rng rng_;

  // Per rock, parallel arrays: the belt is thousands of rows touched every frame.
  std::vector<Vec3> position_;
  std::vector<Vec3> spin_;  // angular velocity, rad/s
  std::vector<float> radius_;
  std::vector<float> hp_;
  std::vector<float> shade_;
  std::vector<Mat3> orientation_;
  std::vector<uint8_t> alive_;
  std::vector<uint8_t> active_;
  // Active rocks: index and body, in promotion order.
  std::vector<std::pair<int, Weak<Asteroid>>> bodies_;

  std::shared_ptr<Mesh> mesh_;
  std::shared_ptr<Material> material_;
  Weak<InstancedMesh> rocks_;
  SpatialHash hash_;
  bool hash_dirty_ = false;
  int slice_ = 0;
};

}  // namespace vx
