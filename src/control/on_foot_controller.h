#pragma once
// OnFootController: the first-person walker the surface mode puts on the ground when the player
// gets out of the ship, and frees when the player boards again. It walks on whatever the
// current atmosphere zone describes, a sphere planet or the flat surface world alike: gravity
// pulls toward the zone centre, the ground is SpaceScene::ground_radius, and the walker turns
// with a spinning planet. It carries its own camera (made current when it enters), a hand
// blaster whose shots strike only the ground and throw sparks, and a developer wireframe of the
// ground model around it (physical key G).
//
// The walker stands on the ground query alone and collides with nothing else: ships,
// buildings and rocks are walked through, and shots test only the ground. A physics character
// would add collisions nothing here asks for, so the physics world is not involved at all.
//
// Precision. On the flat world the centre is 200 km below the walker, where a float steps by
// 1.6 cm, so the walker keeps its position, velocity and heading in double and works every
// radial sum in double; the node's float transform is only what is drawn.
//
// Input is read from the devices, not from the rebindable actions: the physical keys W A S D
// Shift Space held, read every physics step (InputState::is_key_down); G and the left mouse
// button as presses in on_input (repeats ignored); relative mouse motion only while the
// pointer is captured. No touch or pad input.
//
// Order each physics step: heading kept tangent, wish from the keys, gravity or the jump,
// the move, ground contact (snap or fall), co-rotation with the zone, then the walker's turn,
// the camera, recoil, flash, tracer and wireframe. Firing works at once from the camera pose of
// the last step.
//
// Children, made once when it enters a tree: "Body" (the capsule), "Camera" holding "Blaster"
// and "Muzzle" (with "Starburst", "Glow" and "FlashLight"), "Tracer", and on first use
// "GroundWire". The tracer and the wireframe hold world positions: they are kept where they
// were drawn while the walker moves on. Nothing allocates per step or per shot once the
// wireframe has been built once.
//
// What it does not do: boarding, the HUD or points of interest (the surface mode's), sound, or
// any hit on ships and buildings.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/rng.h"
#include "engine/core/world_node.h"
#include "engine/math/math.h"

namespace vx {

class Camera;
class MeshNode;
class PointLight;
class SurfaceMaterial;
class Texture;

class OnFootController : public WorldNode {
 public:
  static constexpr float EYE = 1.8f;             // m, camera above the origin
  static constexpr float WALK = 8.0f;            // m/s
  static constexpr float RUN = 16.0f;            // m/s, Shift held
  static constexpr float GRAV = 22.0f;           // m/s², toward the centre
  static constexpr float JUMP = 8.0f;            // m/s, radial
  static constexpr float MOUSE_SENS = 0.0022f;   // rad per pixel
  static constexpr float SNAP_BAND = 0.8f;       // m above the standing height
  static constexpr float FOOT_LIFT = 0.5f;       // m, origin above the ground model
  static constexpr float GUN_RANGE = 500.0f;     // m
  static constexpr const char* GUN_PATH = "models/weapons/blaster-q.glb";

  static constexpr float PITCH_LIMIT = 1.45f;    // rad either way
  static constexpr float SNAP_MAX_RISE = 1.0f;   // m/s: rising faster, the ground lets go
  static constexpr float MARCH_START = 1.0f;     // m, the shot's first probe
  static constexpr float MARCH_STEP = 1.5f;      // m between probes
  static constexpr float TRACER_TIME = 0.05f;    // s
  static constexpr float FLASH_RATE = 12.0f;     // per s: a flash lasts 1/12 s
  static constexpr float FLASH_ENERGY = 6.0f;    // of the light at full flash
  static constexpr float WIRE_PERIOD = 0.4f;     // s between wireframe rebuilds
  static constexpr int WIRE_HALF = 18;           // samples either side: 37 x 37
  static constexpr double WIRE_SPACING = 0.0025; // rad between samples
  static constexpr int STARBURST_PX = 96;
  static constexpr int GLOW_PX = 64;
  static constexpr float STARBURST_SIZE = 1.1f;  // m
  static constexpr float GLOW_SIZE = 1.7f;       // m
  static constexpr float GUN_SCALE = 1.35f;
  static inline const Vec3 GUN_REST{0.26f, -0.34f, -0.7f};     // camera space
  static inline const Vec3 MUZZLE_POS{0.26f, -0.32f, -1.25f};  // camera space
  static constexpr Color FLASH_TINT = rgb(1.0f, 0.9f, 0.55f);
  static constexpr Color TRACER_COLOR = rgb(1.0f, 0.9f, 0.6f);
  static constexpr Color WIRE_COLOR = rgb(0.1f, 1.0f, 0.25f);

  // Distance from the zone centre to the ground under a world position, metres.
  using GroundQuery = std::function<double(const glm::dvec3& world_pos)>;

  OnFootController();
  ~OnFootController() override;

  // Centre, feet position and heading (world). The heading loses its part along the local up;
  // a heading (nearly) along up becomes up x (1, 0, 0). The surface mode adds the walker to the
  // scene first, then calls this.
  void setup(const Vec3& planet_center, const Vec3& feet_pos, const Vec3& heading);
  // The same in double, for callers that hold positions that way (tests, the flat world).
  void setup(const glm::dvec3& planet_center, const glm::dvec3& feet_pos,
             const glm::dvec3& heading);

  // The ground the walker stands on and shoots at; null gives SpaceScene::ground_radius back.
  void set_ground(GroundQuery ground);
  double ground_at(const glm::dvec3& world_pos) const;

  // One shot, as a click makes it (no cooldown, no ammunition).
  void fire();
  // What key G does: the wireframe on or off, rebuilt at the next physics step when on.
  void toggle_wireframe();

  void on_attach() override;
  void on_physics_step(double dt) override;
  void on_input(InputEvent& event) override;

  // --- State (the surface mode's capture record reads vel, _fwd, _pitch and _grounded) ---
  glm::dvec3 center{0.0};  // world, set by setup
  glm::dvec3 vel{0.0};     // world m/s
  glm::dvec3 _fwd{0.0, 0.0, -1.0};  // unit heading, tangent to the ground
  double _pitch = 0.0;     // rad, within ±PITCH_LIMIT, positive looks up
  bool _grounded = false;  // on the ground after the last physics step
  float recoil = 0.0f;     // 0..1
  float view_kick = 0.0f;  // 0..1
  float flash = 0.0f;      // 0..1, muzzle-flash strength
  float tracer_time = 0.0f;  // s the tracer stays shown
  bool wire_on = false;
  float wire_timer = 0.0f;   // s to the next rebuild

  // The walker's origin (world, double); the node's own position is this rounded to float.
  const glm::dvec3& feet() const { return pos_; }
  // Where the camera is and where it looks (world, double), from the last step or setup.
  const glm::dvec3& eye() const { return eye_; }
  const glm::dvec3& look() const { return look_; }
  // Whether the blaster came from GUN_PATH (else it is the built-in one).
  bool has_model_blaster() const { return model_blaster_; }

  // Children (null before the walker has entered a tree; the wireframe until first used).
  Camera* camera() const;
  WorldNode* blaster() const;
  WorldNode* muzzle() const;
  MeshNode* starburst() const;
  MeshNode* glow() const;
  PointLight* flash_light() const;
  MeshNode* tracer() const;
  MeshNode* wireframe() const;
  MeshNode* body() const;

  // The flash textures' pixels, RGBA8 rows from the top (px x px x 4 bytes).
  static std::vector<uint8_t> starburst_pixels(int px = STARBURST_PX);
  static std::vector<uint8_t> glow_pixels(int px = GLOW_PX);

 private:
  void build();
  std::unique_ptr<WorldNode> make_blaster();
  void place_nodes(const glm::dvec3& up);
  void rebuild_wireframe();
  void keep_world_anchored();

  GroundQuery ground_;
  glm::dvec3 pos_{0.0};
  glm::dvec3 eye_{0.0};
  glm::dvec3 look_{0.0, 0.0, -1.0};
  glm::dvec3 tracer_anchor_{0.0};
  glm::dvec3 wire_anchor_{0.0};
  float starburst_turn_ = 0.0f;  // rad about its facing axis
  bool built_ = false;
  bool model_blaster_ = false;
  Rng rng_{0xb1a57e2};
  std::vector<Vec3> wire_samples_;  // scratch of the rebuild, relative to wire_anchor_

  Weak<Camera> camera_;
  Weak<WorldNode> blaster_, muzzle_;
  Weak<MeshNode> body_, starburst_, glow_, tracer_, wire_;
  Weak<PointLight> light_;
  std::shared_ptr<SurfaceMaterial> starburst_mat_, glow_mat_;
};

}  // namespace vx
