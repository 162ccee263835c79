/*
 * Lines up a hidden shooter and two targets, then queues a launch and a series of timed pictures.
 * launch() fires both missiles in the same step, so their flights start together, and switches the
 * missile field between the shots to send them down different paths.
 */
#include "src/dev/missile_compare.h"

#include "engine/core/scene_tree.h"
#include "src/combat/projectile.h"
#include "src/combat/projectile_pool.h"
#include "src/dev/move_test.h"
#include "src/dev/smoke_shot.h"
#include "src/ship/combat_ship.h"

namespace vx {

void MissileCompare::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<MissileCompare>(); });
}

void MissileCompare::build() {
  set_window_size(IVec2(1600, 800));
  dev::build_missile_studio(*this, Vec3(0.0f, 2.0f, 34.0f));
  if (CombatShip* s = dev::missile_ship(this, Faction::FRIENDLY, "S", Vec3(-60.0f, 0.0f, 0.0f))) {
    s->hide();
    shooter_ = Weak<CombatShip>(s);
  }
  upper_target_ = Weak<CombatShip>(dev::missile_ship(this, Faction::HOSTILE, "TT", Vec3(400.0f, 7.0f, 0.0f)));
  lower_target_ = Weak<CombatShip>(dev::missile_ship(this, Faction::HOSTILE, "TB", Vec3(400.0f, -7.0f, 0.0f)));

  // A given prefix is used as it stands; only the default goes through capture_file(), which also
  // makes the folder.
  const std::optional<std::string> out = args().value("out=");
  const std::string prefix = out ? *out : dev::capture_file(*this, DEFAULT_NAME);
  wait_frames(8);
  then([this] { launch(); });
  start_clock();
  series(prefix, MARKS, "MCMP");
  finish("MCMP DONE");
}

void MissileCompare::launch() {
  Bullets* bullets = svc<Bullets>();
  if (!bullets) return;
  bullets->use_missile_field = false;
  pooled_ = Weak<Projectile>(dev::fire_missile(*this, shooter_.get(), Vec3(-26.0f, 7.0f, 0.0f), upper_target()));
  bullets->use_missile_field = true;  // and so it stays for the rest of the run
  // Counted between the two shots, so that the comparison below sees the lower launch alone: 0
  // before and 1 after gives true, an unchanged count false.
  const size_t before = bullets->missile_pos_snapshot().size();
  dev::fire_missile(*this, shooter_.get(), Vec3(-26.0f, -7.0f, 0.0f), lower_target());
  lower_in_field_ = bullets->missile_pos_snapshot().size() == before + 1;
}

}  // namespace vx
