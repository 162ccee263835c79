#pragma once
// CameraRig: the 3D camera that follows one ship (as a rule the player's), created by the
// mission scene right after that ship: a chase view behind and above it, a cockpit view at its
// nose ("cycle_camera"), the zoom view held with "zoom_view" (the pinch zoom on touch) with
// its ZoomScope overlay, a field of view that widens with speed and afterburner, speed dust,
// shake from explosions and blasts, and a side-view cinematic mode for scripted moments.
//
// It places itself in the physics step, so it moves in step with the ship it follows; the
// frame step only switches the view and the hull's visibility. While `external` is set
// (the guided-missile pilot flies the camera) it does neither.
//
// What it does not do: draw letterbox bars (the cinematic post-process layer reads
// `cinematic`), or pick its target (the mission scene sets `target`).
// Units: metres, seconds, degrees for fields of view. Main thread only.
#include "engine/core/object.h"
#include "engine/core/rng.h"
#include "engine/render/camera.h"

namespace vx {

class CombatShip;
class ParticleEmitter;
class ZoomScope;

class CameraRig : public Camera {
 public:
  enum class Mode { CHASE, COCKPIT };

  static constexpr float BASE_FOV = 60.0f;
  static constexpr float SPEED_FOV_GAIN = 4.0f;
  static constexpr float BOOST_FOV = 70.0f;
  static constexpr float ZOOM_FOV_NEAR = 28.0f;
  static constexpr float ZOOM_FOV_FAR = 9.0f;
  static constexpr float FAR_PLANE = 20000.0f;
  static constexpr float ZOOM_IN_RATE = 5.0f;
  static constexpr float ZOOM_OUT_RATE = 8.0f;
  static constexpr float ZOOM_BACK = 62.0f;  // extra chase distance at full zoom
  static constexpr float ZOOM_UP = 8.0f;     // extra chase height at full zoom
  static constexpr float EXPLOSION_SHAKE_MAX = 1.8f;
  static constexpr float BLAST_SHAKE_MAX = 2.2f;
  static constexpr float DUST_AHEAD = 70.0f;

  CameraRig() : Camera("CameraRig") {}

  float chase_distance = 14.0f;  // m behind the ship
  float chase_height = 4.0f;     // m above it
  float align_speed = 5.0f;      // per second: how fast the chase offset swings behind

  // The ship followed; none leaves the camera where it is.
  Weak<CombatShip> target;
  Mode mode = Mode::CHASE;
  // Another controller places the camera (the guided-missile pilot); the rig does nothing.
  bool external = false;
  // True while a scripted side view runs (intro, death, jump-out).
  bool cinematic = false;
  Vec3 cinematic_offset{18.0f, 5.0f, 7.0f};  // world, from the ship
  float cinematic_speed = 3.0f;              // per second
  // The next chase placement jumps straight behind the ship instead of swinging there.
  bool snap = false;
  float shake = 0.0f;
  float zoom = 0.0f;          // 0..1: how far the zoom view is blended in
  float _zoom_depth = 0.55f;  // 0..1: the zoom's magnification choice

  // Cinematic mode towards an offset in the ship's frame (taken once, now).
  void cinematic_side(const Vec3& local = Vec3(18.0f, 5.0f, 7.0f), float speed = 2.0f);
  // Back to the chase or cockpit view, snapped behind the ship.
  void cinematic_off();

  ZoomScope* scope() const;
  ParticleEmitter* dust() const;
  // What the bus's explosion and blast_shake signals bring (range in metres).
  void on_explosion(const Vec3& pos, float scale);
  void on_blast_shake(const Vec3& pos, float strength, float range);

  void on_attach() override;
  void on_detach() override;
  void on_frame(double dt) override;
  void on_physics_step(double dt) override;
  void on_input(InputEvent& event) override;

 private:
  void update_zoom(float dt);
  void update_fov(float dt);
  void update_dust(float speed, bool boosting);
  void apply_shake(float dt);
  bool shake_allowed() const;
  float zoom_fov() const;
  void build_dust();

  Weak<ZoomScope> scope_;
  Weak<ParticleEmitter> dust_;
  Rng rng_{0xca3e};
  bool built_ = false;
};

}  // namespace vx
