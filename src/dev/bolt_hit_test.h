#pragma once
// BoltHitTest, "scenes/dev/bolt_hit_test": one batched bolt of a 400-damage test gun fired
// from an inert friendly interceptor at an inert hostile one 40 m ahead. At physics step 15 it
// notes the enemy's hull plus its four shield sectors and adds the bolt to a field of its own;
// at step 60 it prints
// "BOLT_HIT_TEST hp_before=%.1f hp_after=%.1f dead=%s bolts_left=%d -> PASS|FAIL" and quits
// with 0 whatever the verdict. hp_after is -999.0 once the enemy is gone or dead.
#include <string>

#include "engine/core/object.h"
#include "src/data/weapon_data.h"
#include "src/dev/dev_scene.h"
#include "src/ship/combat_ship.h"

namespace vx {

class BoltField;

class BoltHitTest : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/bolt_hit_test";
  static constexpr const char* SHIP_ID = "fighter_interceptor";
  static constexpr int FIRE_STEP = 15;
  static constexpr int JUDGE_STEP = 60;
  static constexpr float GONE_HP = -999.0f;

  // PASS when there was something to hit and the hit either killed it or took more than half
  // a point off it.
  static bool passes(float hp_before, bool alive, float hp_after);
  static std::string line(float hp_before, float hp_after, bool alive, int bolts_left);

  BoltHitTest();
  static void register_scene();

  void build() override;
  void on_physics_step(double dt) override;

  // The test gun; a test may change it before the bolt is fired.
  WeaponData& weapon() { return weapon_; }
  CombatShip* enemy() const { return enemy_.get(); }
  CombatShip* shooter() const { return shooter_.get(); }
  BoltField* field() const { return field_; }
  int steps() const { return steps_; }

 private:
  static float hit_points(const CombatShip& s);

  Weak<CombatShip> enemy_;
  Weak<CombatShip> shooter_;
  BoltField* field_ = nullptr;
  WeaponData weapon_;
  int steps_ = 0;
  float hp_before_ = 0.0f;
  bool done_ = false;
};

}  // namespace vx
