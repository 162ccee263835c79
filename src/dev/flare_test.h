#pragma once
// FlareTest, "scenes/dev/flare_test": whether countermeasures break missile locks. A friendly
// player interceptor at the origin and a hostile one 400 m ahead; a heat missile from the
// enemy at (0, 0, 300) homing on the player must hold its lock for one step (the set-up
// check). TEST1: the player drops a countermeasure, which must clear that lock at once. TEST2:
// a second missile as before and a friendly flare 30 m ahead of it; within 150 physics steps
// it must lose its lock while still in flight. It prints a line per check and
// "FLARE_TEST RESULT passed=%d failed=%d", and quits with 0 whatever it found.
#include <string>

#include "engine/core/object.h"
#include "src/core/faction.h"
#include "src/dev/dev_scene.h"
#include "src/combat/projectile.h"
#include "src/ship/combat_ship.h"

namespace vx {



class FlareTest : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/flare_test";
  static constexpr const char* SHIP_ID = "fighter_interceptor";
  static constexpr const char* MISSILE_ID = "missile_heat";
  static constexpr int TEST2_STEPS = 150;

  FlareTest();
  static void register_scene();

  void build() override;
  void on_physics_step(double dt) override;

  // What the checks are given; a test changes them to break a rule on purpose.
  int cm_stock = 20;                       // countermeasures handed to the player for TEST1
  Faction decoy_side = Faction::FRIENDLY;  // the side of TEST2's flare

  int passed() const { return passed_; }
  int failed() const { return failed_; }
  CombatShip* player() const { return player_.get(); }

 private:
  Projectile* fire_missile();
  void check_setup();
  void test1();
  void start_test2();
  void place_decoy();
  void clear_flares();
  void end_test2(bool pass);

  Weak<CombatShip> player_;
  Weak<CombatShip> enemy_;
  Weak<Projectile> missile1_;
  Weak<Projectile> missile2_;
  bool watching_ = false;
  int watch_steps_ = 0;
  int passed_ = 0;
  int failed_ = 0;
};

}  // namespace vx
