/*
 * Stages a fight between two groups of AI ships and records it at fixed clock marks. build() sets
 * the shared combat switches, makes the surroundings and ships, then queues a count line and a
 * picture for each mark. The ships fight while the queue waits.
 */
#include "src/dev/dogfight_test.h"

#include <cstdio>

#include "engine/core/scene_tree.h"
#include "engine/ext/extensions.h"
#include "src/ai/ai_pilot.h"
#include "src/combat/projectile_pool.h"
#include "src/combat/weapon_system.h"
#include "src/core/native_ext.h"
#include "src/dev/dev_setups.h"
#include "src/dev/move_test.h"
#include "src/dev/smoke_shot.h"
#include "src/ship/combat_ship.h"
#include "src/ship/target_manager.h"

namespace vx {

void DogfightTest::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<DogfightTest>(); });
}

// "%.0f" rounds while the picture's name is cut: a mark of 2.6 would print t=3 beside "_t02", so
// whole seconds keep the two in step.
std::string DogfightTest::count_line(double mark, int field_missiles) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "DF t=%.0f field_missiles=%d", mark, field_missiles);
  return buf;
}

int DogfightTest::field_missiles() const {
  const Bullets* bullets = svc<Bullets>();
  return bullets ? int(bullets->missile_pos_snapshot().size()) : 0;
}

void DogfightTest::build() {
  // These switches are static, so they act on every ship and pilot in the program.
  CombatShip::switches.all_invincible = true;
  AIPilot::all.combat_active = true;
  if (Bullets* bullets = svc<Bullets>())
    if (Extensions::has(NATIVE_CLASS)) bullets->use_missile_field = true;

  set_window_size(IVec2(1400, 900));
  dev::SpaceSetup space;
  space.with_planet = false;
  space.default_sun = false;
  space.sun_dir = Vec3(-0.4f, 0.2f, -0.9f);
  space.has_tint = true;
  space.tint = Color(0.02f, 0.03f, 0.05f, 1.0f);
  dev::build_space(this, space);
  dev::add_camera(this, 60.0f, 20000.0f, Vec3(0.0f, 8.0f, 36.0f), Vec3(0.0f, 0.0f, -10.0f));

  Rng& rng = tree()->rng();
  for (int side = 0; side < 2; ++side) {
    const bool blue = side == 0;
    for (int i = 0; i < PER_SIDE; ++i) {
      // x and y are drawn in separate statements to fix their order. As arguments of one call the
      // order would be unspecified, and the same seed could give other positions.
      const float x = float(rng.range(-25.0, 25.0));
      const float y = float(rng.range(-10.0, 10.0));
      // Blue stands at 25, 29, 33 and so on, red at the same distances below zero, so the sides
      // start at least 50 apart.
      const float z = blue ? 25.0f + 4.0f * float(i) : -25.0f - 4.0f * float(i);
      CombatShip* ship = dev::missile_ship(this, blue ? Faction::FRIENDLY : Faction::HOSTILE,
                                           blue ? "Blue" : "Red", Vec3(x, y, z));
      if (!ship) continue;
      ship->make_child<WeaponSystem>();  // fits the ship's default weapons itself
      ship->make_child<TargetManager>();
      auto pilot = std::make_unique<AIPilot>();
      // Skill and order are set before add_child, so the pilot joins the tree with both in place.
      pilot->skill = SKILL;
      pilot->set_order(AIPilot::Order::ENGAGE);
      ship->add_child(std::move(pilot));
      ships_.push_back(Weak<CombatShip>(ship));
    }
  }

  const std::optional<std::string> out = args().value("out=");
  const std::string prefix = out ? *out : dev::capture_file(*this, DEFAULT_NAME);
  start_clock();
  for (double mark : MARKS) {
    wait_clock(mark);
    // The missiles are counted when the queue gets here, not while it is filled; mark is copied
    // because the loop is long over by then.
    then([this, mark] { say(count_line(mark, field_missiles())); });
    // series() queues its own wait for the same mark, which passes at once, so the count and the
    // first draw fall in one frame.
    series(prefix, {mark}, "DF", SeriesNaming::SECONDS);
  }
  finish("DF DONE");
}

}  // namespace vx
