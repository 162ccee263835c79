#pragma once
// Asteroid: one physical rock. A rigid body without gravity that drifts and tumbles, is pushed
// by ships, damaged by shots and rams, and shatters into debris and two or three smaller rocks.
//
// Where rocks come from: the asteroid field promotes a dormant rock to one when the player
// comes near or a shot meets it (asteroid_manager.h), a shattering rock makes its children
// under the field, the mission runner's meteor run makes homing hazards (setup, then
// setup_hazard), and cutscenes make prop rocks. Whoever makes one adds it to its parent and
// calls setup right away.
//
// Registry: in the tree it is in `asteroids`; a hazard also in `hazards`. It leaves both when
// it leaves the tree. It does not look after the field's bookkeeping: the field notices itself
// when a body it promoted has shattered.
//
// Shattered is final. The rock is freed only at the end of the frame, so until then it still
// exists for everyone who holds it: every later damage, shove and ram of it does nothing, so
// two hits in one step (or a hazard stepped twice in one frame) break it once.
//
// Units: metres, seconds, m/s, rad/s; hit points.
#include <memory>
#include <string>

#include "engine/core/object.h"
#include "engine/core/rng.h"
#include "engine/math/math.h"
#include "engine/render/mesh_node.h"
#include "src/core/asteroid_body.h"

namespace vx {

class AsteroidManager;
class GlslMaterial;
class Material;
class Mesh;

class Asteroid : public AsteroidBody {
 public:
  static constexpr float HP_PER_RADIUS = 4.0f;
  static constexpr float MIN_SPLIT_RADIUS = 7.0f;
  static constexpr float HAZARD_HP_FACTOR = 1.5f;
  static constexpr float SPARK_RANGE = 700.0f;       // sparks only this near the player
  static constexpr float HIT_PUSH = 0.15f;           // impulse per point of damage
  static constexpr float PLAIN_TARGET_RADIUS = 60.0f;  // contact size of a target that is no ship
  static constexpr float MIN_CHILD_RADIUS = 3.0f;
  static inline const Color DEFAULT_COLOR{0.5f, 0.32f, 0.2f, 1.0f};
  static constexpr const char* SHADER = "shaders/asteroid";
  static constexpr const char* CRACK_SOUND = "asteroid_crack";

  Asteroid();

  // Right after the rock was added to its parent. Sets the radius, the field and hp (radius x
  // 4); takes shared_mesh or makes a lumpy one from rng's next number; shows it scaled by the
  // radius with the rock shader ("rock_color" = color, "crater_color" = color darkened by 0.4,
  // "crater_scale" 8); builds the convex shape from the mesh; sets a random tumble (up to
  // about 0.09 rad/s per axis) and drift (0.5 to 3 m/s), all drawn from rng.
  void setup(float radius, const Color& color, AsteroidManager* field, Rng& rng,
             std::shared_ptr<Mesh> shared_mesh = nullptr);

  // Lowers hp; near the player (SPARK_RANGE of `at`) throws sparks at `at` toward from_dir.
  // At hp <= 0 the rock shatters and the answer is true; else it is pushed along from_dir by
  // amount x 0.15 and the answer is false. Nothing (false) once shattered.
  bool damage(float amount, const Vec3& at, const Vec3& from_dir) override;
  // A central impulse (N s); nothing once shattered.
  void shove(const Vec3& impulse) override;

  // Makes the rock home on target at `speed` and ram it for `dmg`: hp rises to radius x 4 x 1.5,
  // it joins `hazards` and its physics step starts. After setup.
  void setup_hazard(WorldNode* target, float dmg = 400.0f, float speed = 55.0f);

  // Breaks the rock now: debris, the crack, children when it is big enough and the field
  // still exists, and freed at the end of the frame. Nothing the second time.
  void shatter();
  bool is_shattered() const { return shattered_; }

  // The colour the rock is drawn in (DEFAULT_COLOR without a mesh).
  Color rock_color() const;
  MeshNode* mesh_node() const { return mesh_node_.get(); }
  AsteroidManager* field() const { return field_.get(); }

  // The points of the collision shape for a mesh and radius: every triangle corner, dropping
  // those that repeat an earlier one at 1/8 of a unit, scaled by radius.
  static std::vector<Vec3> hull_points(const Mesh& mesh, float radius);
  // The rock material shared by every rock body (loaded once while any rock holds it); null
  // when the shader file is missing.
  static std::shared_ptr<GlslMaterial> shared_material();

  float hp = 0.0f;
  int field_index = -1;  // the field rock this body stands for, -1 for none
  bool hazard = false;
  Weak<WorldNode> hazard_target;
  float hazard_damage = 400.0f;
  float hazard_speed = 55.0f;  // m/s

  void on_attach() override;
  void on_detach() override;
  void on_physics_step(double dt) override;  // runs only while a hazard

 private:
  void end_hazard();

  Weak<AsteroidManager> field_;
  Weak<MeshNode> mesh_node_;
  // The material this rock draws with (the shared shader, or a plain one when it is missing).
  std::shared_ptr<Material> material_;
  bool shattered_ = false;
};

}  // namespace vx
