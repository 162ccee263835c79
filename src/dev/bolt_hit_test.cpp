/*
 * Runs itself from start to verdict: build() sets out the two ships and the bolt field, then
 * on_physics_step() counts steps, fires once and later judges the result. Both ships are held
 * weakly and fetched anew on each step, so one that has gone reads as null. passes() decides from
 * plain numbers and line() puts its verdict into the text.
 */
#include "src/dev/bolt_hit_test.h"

#include <cstdio>

#include "engine/core/scene_tree.h"
#include "src/combat/bolt_field.h"
#include "src/game/ship_spawner.h"
#include "src/ship/combat_ship.h"

namespace vx {

BoltHitTest::BoltHitTest() : DevScene("BoltHitTest") {
  weapon_.id = "bolt_hit_test";
  weapon_.kind = WeaponData::Kind::PRIMARY;
  weapon_.damage_hull = 400.0f;
  weapon_.damage_shield = 400.0f;
  weapon_.projectile_speed = 400.0f;
  weapon_.projectile_life = 4.0f;
  weapon_.projectile_size = 1.0f;
  weapon_.color = Color(1.0f, 0.6f, 0.2f, 1.0f);
}

void BoltHitTest::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<BoltHitTest>(); });
}

bool BoltHitTest::passes(float hp_before, bool alive, float hp_after) {
  // A shot that was never fired leaves hp_before at 0 and fails. 500 before and 499.6 after fails
  // too, since only 0.4 was lost.
  return hp_before > 0.5f && (!alive || hp_after < hp_before - 0.5f);
}

std::string BoltHitTest::line(float hp_before, float hp_after, bool alive, int bolts_left) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "BOLT_HIT_TEST hp_before=%.1f hp_after=%.1f dead=%s bolts_left=%d -> %s",
                double(hp_before), double(hp_after), alive ? "false" : "true", bolts_left,
                passes(hp_before, alive, hp_after) ? "PASS" : "FAIL");
  return buf;
}

float BoltHitTest::hit_points(const CombatShip& s) {
  float hp = s.hull;
  for (float sector : s.shields) hp += sector;
  return hp;
}

void BoltHitTest::build() {
  Dict inert = Dict::object();
  inert["inert"] = true;
  enemy_ = Weak<CombatShip>(
      Spawner::spawn(this, SHIP_ID, Faction::HOSTILE, Vec3(0.0f, 0.0f, -40.0f), inert));
  shooter_ = Weak<CombatShip>(Spawner::spawn(this, SHIP_ID, Faction::FRIENDLY, Vec3(0.0f), inert));
  field_ = make_child<BoltField>("TestBolts");
}

void BoltHitTest::on_physics_step(double dt) {
  DevScene::on_physics_step(dt);
  if (done_) return;
  ++steps_;
  CombatShip* enemy = enemy_.get();
  CombatShip* shooter = shooter_.get();
  if (steps_ == FIRE_STEP && enemy && shooter) {
    hp_before_ = hit_points(*enemy);
    const Vec3 from = shooter->world_position();
    // The 40 m at 400 m/s take 0.1 s, well within the bolt's 4 s life.
    field_->add(&weapon_, shooter, Transform(Mat3(1.0f), from).looking_at(enemy->world_position(), UP),
                Vec3(0.0f));
  }
  if (steps_ == JUDGE_STEP) {
    done_ = true;
    const bool alive = enemy && !enemy->is_dead;
    // The marker value only shows in the printed line, because passes() looks at alive first.
    const float hp_after = alive ? hit_points(*enemy) : GONE_HP;
    finish(line(hp_before_, hp_after, alive, field_->count));
  }
}

}  // namespace vx
