#pragma once
// Swarm, "scenes/dev/swarm": a 200-fighter stress fight, 100 interceptors a side, that measures
// brains, flight, weapons and collisions and nothing else: the ships have no models, nobody can
// die, and the 3D view draws nothing while a 2D top view (SwarmOverlay) shows the fight.
//
// With the native math extension every ship is flown by three batch calls per physics step
// (ai_dogfight, integrate_flight, resolve_collisions), each timed under its own profiling tag
// ("nai", "nflt", "ncol"); the ships skip their own flight and push, and homing missiles go to
// the batched missile field. Without it (or with --no-native) every ship flies its own AIPilot
// and flight model, and this step does nothing.
//
// The class-wide switches it sets are put back as they were when it leaves, so a later scene
// that is not a mission does not build model-less or invulnerable ships. Profiling stays on.
// It runs until closed; the back request (BackHandler) takes the player to the main menu.
#include <memory>
#include <vector>

#include "engine/core/object.h"
#include "engine/math/math.h"
#include "src/dev/dev_scene.h"

namespace vx {

class CombatShip;
class NativeMathApi;
class WeaponSystem;
struct ShipData;

class Swarm : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/swarm";
  static constexpr int PER_SIDE = 100;
  static constexpr float BOLT_SPEED = 320.0f;
  static constexpr float ATTACK_RANGE = 360.0f;
  static constexpr float FIRE_CONE = 0.97f;
  static constexpr float COLLISION_CELL = 64.0f;
  static constexpr int PREWARM = 48;
  static constexpr const char* SHIP_ID = "fighter_interceptor";

  Swarm();
  ~Swarm() override;
  static void register_scene();

  // For tests: the extension to fly with, set before the scene enters (null: none, the
  // ships fly themselves). Without a call the registered extension is used when loaded.
  void use_native(std::unique_ptr<NativeMathApi> native);

  void build() override;
  void on_physics_step(double dt) override;
  void on_detach() override;

  bool has_native() const { return native_ != nullptr; }
  int ship_count() const { return int(ships_.size()); }
  CombatShip* ship(int i) const;
  WeaponSystem* weapons(int i) const;

  // The orders of one brain result block, applied to ship i (guns, missile, flare).
  void apply_orders(int i, const float* block);

 private:
  struct Saved {
    bool no_visual = false, all_invincible = false, native_collision = false,
         native_flight = false, use_missile_field = false, combat_active = false;
  };
  void spawn_side(const ShipData& record, int faction, const Vec3& centre);
  void native_step(float dt);

  std::unique_ptr<NativeMathApi> native_;
  bool native_chosen_ = false;
  Saved saved_;
  bool switched_ = false;
  std::vector<Weak<CombatShip>> ships_;
  std::vector<Weak<WeaponSystem>> weapons_;
  // The interceptor record's flight values.
  Vec3 turn_rate_{0.0f};
  float max_speed_ = 0.0f, accel_ = 0.0f, ab_speed_ = 0.0f;
  // Per-ship arrays, refilled every step (their capacity kept).
  std::vector<float> pos_, vel_, bx_, by_, bz_, rad_, ang_, ab_, turn_, ctl_;
  std::vector<int> fac_;
  std::vector<float> brain_, flight_, contacts_;
};

}  // namespace vx
