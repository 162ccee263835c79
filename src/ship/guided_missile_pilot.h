#pragma once
// GuidedMissilePilot: lets the player fly a launched missile in first person. The view jumps
// to the missile's nose, mouse or touch steers it, holding "fire_primary" turns it onto the
// best enemy ahead, and the MissileCamHUD overlay shows speed, range, time to impact and
// fuel. When the missile ends, the camera swings for CINE_DUR seconds to a side view of the
// impact point and is then handed back to the CameraRig, which snaps behind the ship.
//
// Who works with it. The player's controls (guided secondaries) and the arcade gallery each
// keep one pilot as a child and reuse it. The caller has already spent the missile and
// disabled its own control; on_end, called once at hand-back, gives control back. The
// projectile calls on_missile_end when a piloted missile impacts or runs out; the pilot also
// notices by itself, on its next step, a missile that was shot down or recycled.
//
// What it does not do: change the missile's speed (only its heading), home on its own, or
// restore the pointer mode (the caller's on_end does).
// Units: metres, seconds, radians; fields of view in degrees. Main thread only.
#include <functional>

#include "engine/core/node.h"
#include "engine/math/math.h"

namespace vx {

class Camera;
class CameraRig;
class CombatShip;
class MissileCamHUD;
class Projectile;
struct WeaponData;

class GuidedMissilePilot : public Node {
 public:
  enum class Phase { NONE, FLY, CINE };

  static constexpr float FLY_FOV = 92.0f;
  static constexpr float NOSE_AHEAD = 1.2f;
  static constexpr float STICK_GAIN = 0.0032f;  // per pixel
  static constexpr float STICK_EXPO = 1.7f;
  static constexpr float STICK_RECENTER = 3.2f;
  static constexpr float YAW_RATE = 4.5f;
  static constexpr float PITCH_RATE = 4.5f;
  static constexpr float LOCK_CONE = 0.45f;  // least cosine
  static constexpr float LOCK_TURN = 2.2f;   // rad/s per axis
  static constexpr float LOCK_MIN_RANGE = 2.0f;
  static constexpr float LOCK_MAX_RANGE = 2200.0f;
  static constexpr float MOTION_LIMIT = 80.0f;  // pixels per pointer event
  static constexpr float CINE_DUR = 2.1f;
  static constexpr float CINE_SIDE = 26.0f;
  static constexpr float CINE_UP = 12.0f;
  static constexpr float CINE_BACK = 8.0f;
  static constexpr float CINE_FOV = 56.0f;

  GuidedMissilePilot();

  // How a missile is made: by default spawn of the Bullets service (weapon, shooter, launch
  // transform, inherited velocity, no homing target). Tools and tests may set their own.
  using MissileMaker = std::function<Projectile*(const WeaponData* weapon, CombatShip* shooter,
                                                 const Transform& launch, const Vec3& inherited)>;
  MissileMaker make_missile;

  bool is_active() const { return active_; }
  Phase phase() const { return phase_; }

  // Starts a flight. False with nothing changed while a flight or its closing shot runs, when
  // cam is not a CameraRig, or without ship, scene or weapon; false too when no missile can
  // be made (every reference is dropped then).
  bool begin(CombatShip* ship, Camera* cam, Node* scene, const WeaponData* weapon,
             Vec3 launch_dir, CombatShip* target, std::function<void()> on_end);
  // The missile ended at pos (only acts in flight): the closing shot begins. Virtual so that
  // the projectile's tests can stand a recording pilot in.
  virtual void on_missile_end(const Vec3& pos);

  // (yaw, pitch): x positive turns right, y positive raises the nose.
  Vec2 stick() const { return stick_; }
  CombatShip* target() const;
  CombatShip* locked_ship() const;
  bool is_locked() const { return lock_; }
  Projectile* missile() const;
  MissileCamHUD* overlay() const;

  void on_physics_step(double dt) override;
  void on_input(InputEvent& event) override;

 private:
  void fly_step(float dt);
  void cine_step(float dt);
  void finish();
  void drop_references();
  // The live ship of another side than the launcher, 2..2200 m from the missile, whose
  // direction from it has the largest cosine with dir above LOCK_CONE; null when none.
  CombatShip* best_candidate(const Vec3& dir) const;
  void place_camera(float fov_blend);
  void update_overlay();

  bool active_ = false;
  Phase phase_ = Phase::NONE;
  Weak<CombatShip> ship_;
  Weak<CameraRig> rig_;
  Weak<Node> scene_;
  const WeaponData* weapon_ = nullptr;
  Weak<CombatShip> target_;
  Weak<CombatShip> locked_;
  bool lock_ = false;
  std::function<void()> on_end_;
  Weak<Projectile> missile_;
  Weak<MissileCamHUD> overlay_;
  Vec2 stick_{0.0f};
  bool touch_ = false;
  bool read_pointer_ = false;
  float elapsed_ = 0.0f;
  Vec3 last_pos_{0.0f};
  Vec3 last_vel_{0.0f};
  float shot_time_ = 0.0f;
  Vec3 shot_start_{0.0f};
  Vec3 shot_end_{0.0f};
  Vec3 shot_look_{0.0f};
};

}  // namespace vx
