/*
 * Fires two missiles at a player ship and checks that a flare makes each lose its target. build
 * spawns both ships and queues the steps: first shot, one physics step, set-up check and TEST1,
 * second shot, one more step, then the decoy. From there on_physics_step watches the second
 * missile until end_test2 gives the verdict and ends the run. The ships and missiles are held
 * weakly, and a missing one leads to a failed check rather than a stop. passed_ and failed_
 * collect the results across all steps.
 */
#include "src/dev/flare_test.h"

#include <cstdio>

#include "engine/core/scene_tree.h"
#include "src/combat/flare.h"
#include "src/combat/projectile.h"
#include "src/combat/projectile_pool.h"
#include "src/core/game_data.h"
#include "src/core/registry.h"
#include "src/dev/dev_setups.h"
#include "src/game/ship_spawner.h"
#include "src/ship/combat_ship.h"

namespace vx {

FlareTest::FlareTest() : DevScene("FlareTest") {}

void FlareTest::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<FlareTest>(); });
}

// The flares are copied to a list of their own first, because remove_flare changes the registry's
// list and must not do so while it is being walked.
void FlareTest::clear_flares() {
  Registry* reg = svc<Registry>();
  if (!reg) return;
  std::vector<Flare*> listed;
  for (Flare* f : reg->flares()) listed.push_back(f);
  for (Flare* f : listed) reg->remove_flare(f);
}

void FlareTest::build() {
  dev::SpaceSetup space;
  space.with_planet = false;
  dev::build_space(this, space);
  dev::add_camera(this, 70.0f, 20000.0f, Vec3(0.0f, 40.0f, 120.0f), Vec3(0.0f));
  // Flares and bullets left from before are cleared ahead of the first shot, as an old flare could
  // draw the missile away and spoil the set-up check.
  clear_flares();
  if (Bullets* bullets = svc<Bullets>()) {
    bullets->reset();
    bullets->prewarm(4);
  }
  Dict as_player = Dict::object();
  as_player["name"] = "Player";
  as_player["player"] = true;
  player_ = Weak<CombatShip>(Spawner::spawn(this, SHIP_ID, Faction::FRIENDLY, Vec3(0.0f), as_player));
  if (CombatShip* p = player_.get()) {
    p->is_player = true;
    if (Registry* reg = svc<Registry>()) reg->set_player(p);
  }
  Dict bandit = Dict::object();
  bandit["name"] = "Bandit";
  enemy_ = Weak<CombatShip>(
      Spawner::spawn(this, SHIP_ID, Faction::HOSTILE, Vec3(0.0f, 0.0f, 400.0f), bandit));

  wait_frames(8);
  then([this] { missile1_ = Weak<Projectile>(fire_missile()); });
  // The step between shot and check lets the missile run once with its target. TEST1 must follow
  // check_setup in the same call: it clears the very lock that check_setup looks for.
  wait_physics(1);
  then([this] {
    check_setup();
    test1();
    start_test2();
  });
  wait_physics(1);
  then([this] { place_decoy(); });
}

// Returns null when the pool, the weapon record or the enemy is missing; the checks then find no
// missile and fail. The missile starts 100 m in front of the enemy, which stands at z = 400.
Projectile* FlareTest::fire_missile() {
  Bullets* bullets = svc<Bullets>();
  const GameData* data = svc<GameData>();
  const WeaponData* w = data ? data->get_weapon(MISSILE_ID) : nullptr;
  CombatShip* enemy = enemy_.get();
  if (!bullets || !w || !enemy) return nullptr;
  // Identity basis: the nose along -Z, toward the player.
  return bullets->spawn(w, enemy, Transform(Mat3(1.0f), Vec3(0.0f, 0.0f, 300.0f)), Vec3(0.0f),
                        player_.get());
}

void FlareTest::check_setup() {
  Projectile* m = missile1_.get();
  CombatShip* p = player_.get();
  if (m && p && m->homing_target.get() == p) {
    say("  [setup] missile locked on player OK");
  } else {
    say("  [setup] FAIL missile did not lock on player");
    ++failed_;
  }
}

void FlareTest::test1() {
  CombatShip* p = player_.get();
  bool launched = false;
  if (p) {
    p->cm_count = cm_stock;
    launched = p->launch_countermeasure();
  }
  Projectile* m = missile1_.get();
  CombatShip* target = m ? m->homing_target.get() : nullptr;
  // The missile must still exist: one that is gone has no target either, but that says nothing
  // about the flare. Such a run fails and prints "null" as the target.
  if (launched && m && !target) {
    say("  TEST1 PASS: dropping a flare broke the incoming missile's lock");
    ++passed_;
  } else {
    say(std::string("  TEST1 FAIL: missile still locked after flare (homing_target=") +
        (target ? target->name() : std::string("null")) + ")");
    ++failed_;
  }
}

void FlareTest::start_test2() {
  // The first flare stays in the scene but no longer counts as a decoy.
  clear_flares();
  missile2_ = Weak<Projectile>(fire_missile());
}

void FlareTest::place_decoy() {
  Projectile* m = missile2_.get();
  if (!m) {
    end_test2(false);
    return;
  }
  auto flare = std::make_unique<Flare>();
  flare->faction = decoy_side;
  flare->vel = Vec3(0.0f);
  Flare* placed = add_child(std::move(flare));
  // The flare hangs still on the missile's path toward the player: a missile at z = 298 gets it at
  // z = 268. Watching starts after it is placed, so the step count begins with the decoy present.
  placed->set_world_position(m->world_position() + Vec3(0.0f, 0.0f, -30.0f));
  watching_ = true;
  watch_steps_ = 0;
}

void FlareTest::on_physics_step(double dt) {
  DevScene::on_physics_step(dt);
  if (!watching_) return;
  ++watch_steps_;
  Projectile* m = missile2_.get();
  // The order of the tests matters. A missile out of flight is ruled out before its lock is looked
  // at, so its end cannot pass for a lost lock. The step limit comes last, so a lock lost on step
  // 150 still passes.
  if (!m || !m->active) {
    end_test2(false);
  } else if (!m->homing_target.get()) {
    end_test2(true);
  } else if (watch_steps_ >= TEST2_STEPS) {
    end_test2(false);
  }
}

// Clearing watching_ first stops later physics steps from giving a second verdict. The set-up
// check adds to failed_ alone, so a run in which all goes well reports passed=2 failed=0.
void FlareTest::end_test2(bool pass) {
  watching_ = false;
  if (pass) {
    say("  TEST2 PASS: missile passing within the trail bubble lost lock");
    ++passed_;
  } else {
    say("  TEST2 FAIL: missile flew past the flare still locked");
    ++failed_;
  }
  char buf[80];
  std::snprintf(buf, sizeof buf, "FLARE_TEST RESULT passed=%d failed=%d", passed_, failed_);
  finish(buf);
}

}  // namespace vx
