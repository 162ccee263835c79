#pragma once
// BoltLoadProbe, "scenes/dev/bolt_load_probe": the physics time per step and per bolt with
// about 14 new gun bolts a step, in a scene shaped like a busy mission: 9 friendly and 12
// hostile inert interceptors, a large hostile destroyer and a 240-rock belt. The probe's own
// bolt field (not the projectile service's) takes 14 bolts every physics step, the k-th fired
// by friendly shooter k mod 9 while it lives. Steps 40 to 200 are sampled; on step 201 it
// prints (the physics time per step: physics_time.h)
// "BOLT_LOAD skip=<arg> bolts=<avg> phys=<ms>ms/frame phys_per_bolt=<us>us" and quits.
//
// User argument "boltskip=" (the bolt field reads it to leave parts of its hit test out); the
// line echoes the last one whole, or "none".
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "src/data/weapon_data.h"
#include "src/dev/dev_scene.h"
#include "src/dev/physics_time.h"

namespace vx {

class BoltField;
class CombatShip;

class BoltLoadProbe : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/bolt_load_probe";
  static constexpr const char* SHIP_ID = "fighter_interceptor";
  static constexpr int BOLTS_PER_STEP = 14;
  static constexpr int FIRST_SAMPLE = 40;
  static constexpr int LAST_SAMPLE = 200;
  static constexpr int SAMPLES = LAST_SAMPLE - FIRST_SAMPLE + 1;  // 161

  // The closing line from the sums over the samples.
  static std::string line(const std::string& skip, double bolt_sum, double phys_ms_sum,
                          int samples);

  BoltLoadProbe();
  static void register_scene();

  void build() override;
  void on_physics_step(double dt) override;
  void each_frame(double dt) override;

  // One physics step given the engine's physics time of the last frame (ms).
  void step(double phys_ms);

  int steps() const { return steps_; }
  int shooter_count() const { return int(shooters_.size()); }
  CombatShip* shooter(int i) const;
  BoltField* field() const { return field_; }
  const WeaponData& weapon() const { return weapon_; }
  std::string skip_text() const;
  double bolt_sum() const { return bolt_sum_; }
  double phys_sum() const { return phys_sum_; }

 private:
  std::vector<Weak<CombatShip>> shooters_;  // the player's ship first
  BoltField* field_ = nullptr;               // a child of this scene
  WeaponData weapon_;
  dev::PhysicsTime physics_time_;
  int steps_ = 0;
  double bolt_sum_ = 0.0;
  double phys_sum_ = 0.0;
  bool done_ = false;
};

}  // namespace vx
