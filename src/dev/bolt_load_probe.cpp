/*
 * Builds a crowded battle, keeps feeding bolts into its own field and reports the average physics
 * cost. each_frame() refreshes the measured physics time, on_physics_step() hands the latest value
 * to step(), and step() fires, samples and finally prints through line(). The ships and the random
 * aim points draw on the tree's shared random generator.
 */
#include "src/dev/bolt_load_probe.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/rng.h"
#include "engine/core/scene_tree.h"
#include "src/combat/bolt_field.h"
#include "src/core/registry.h"
#include "src/game/ship_spawner.h"
#include "src/ship/combat_ship.h"
#include "src/util/space_scene.h"

namespace vx {

BoltLoadProbe::BoltLoadProbe() : DevScene("BoltLoadProbe") {
  weapon_.id = "bolt_load_probe";
  weapon_.kind = WeaponData::Kind::PRIMARY;
  // With zero damage the hits should not thin out the ships, so the load stays alike over the
  // whole run.
  weapon_.damage_shield = 0.0f;
  weapon_.damage_hull = 0.0f;
  weapon_.projectile_speed = 400.0f;
  weapon_.projectile_life = 2.0f;
  weapon_.projectile_size = 0.5f;
  weapon_.color = Color(1.0f, 0.6f, 0.2f, 1.0f);
}

void BoltLoadProbe::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<BoltLoadProbe>(); });
}

std::string BoltLoadProbe::line(const std::string& skip, double bolt_sum, double phys_ms_sum,
                                int samples) {
  // Zero samples divide by 1, giving zero averages when the sums are zero.
  const double n = samples > 0 ? double(samples) : 1.0;
  const double bolts = bolt_sum / n;
  const double phys = phys_ms_sum / n;
  // Milliseconds become microseconds here: 2.1 ms over an average of 700 bolts is 3.00 us each.
  // Below one bolt the divisor stays 1, so an empty field cannot divide by zero.
  const double per_bolt = phys * 1000.0 / std::max(bolts, 1.0);
  char buf[200];
  std::snprintf(buf, sizeof buf,
                "BOLT_LOAD skip=%-13s bolts=%.0f phys=%.2fms/frame phys_per_bolt=%.2fus",
                skip.c_str(), bolts, phys, per_bolt);
  return buf;
}

std::string BoltLoadProbe::skip_text() const {
  std::string skip = "none";
  for (const std::string& a : args().args())
    if (a.rfind("boltskip=", 0) == 0) skip = a;
  return skip;
}

CombatShip* BoltLoadProbe::shooter(int i) const {
  return i >= 0 && i < int(shooters_.size()) ? shooters_[size_t(i)].get() : nullptr;
}

void BoltLoadProbe::build() {
  Rng& rng = tree()->rng();
  auto uniform = [&](float lo, float hi) { return float(rng.range(lo, hi)); };
  Dict inert = Dict::object();
  inert["inert"] = true;

  // Spawned before the other friends so that it takes slot 0. A spawn that returns null adds no
  // slot, and later ships move down one.
  if (CombatShip* player = Spawner::spawn(this, SHIP_ID, Faction::FRIENDLY, Vec3(0.0f), inert)) {
    player->is_player = true;
    if (Registry* reg = svc<Registry>()) reg->set_player(player);
    shooters_.emplace_back(player);
  }
  for (int i = 0; i < 8; ++i) {
    const Vec3 p(uniform(-200, 200), uniform(-60, 60), uniform(-40, 160));
    if (CombatShip* s = Spawner::spawn(this, SHIP_ID, Faction::FRIENDLY, p, inert))
      shooters_.emplace_back(s);
  }
  for (int i = 0; i < 12; ++i) {
    const Vec3 p(uniform(-320, 320), uniform(-90, 90), uniform(-720, -200));
    Spawner::spawn(this, SHIP_ID, Faction::HOSTILE, p, inert);
  }
  // Starts from the inert settings, so the destroyer is inert as well as scaled.
  Dict capital = inert;
  capital["hull_scale"] = 10.0;
  Spawner::spawn(this, "cap_destroyer", Faction::HOSTILE, Vec3(0.0f, -30.0f, -640.0f), capital);

  Dict belt = Dict::object();
  belt["count"] = 240;
  belt["inner"] = 110.0;
  belt["outer"] = 2600.0;
  belt["min_size"] = 4.0;
  belt["max_size"] = 60.0;
  belt["seed"] = 77;
  SpaceScene::build_asteroid_field(this, belt);

  field_ = make_child<BoltField>("ProbeBolts");
}

void BoltLoadProbe::on_physics_step(double dt) {
  DevScene::on_physics_step(dt);
  step(physics_time_.step_ms);
}

void BoltLoadProbe::each_frame(double) { physics_time_.on_frame(*tree()); }

void BoltLoadProbe::step(double phys_ms) {
  if (done_ || !field_) return;
  ++steps_;
  Rng& rng = tree()->rng();
  const int shooters = int(shooters_.size());
  for (int k = 0; k < BOLTS_PER_STEP && shooters > 0; ++k) {
    // Nine is the player plus eight friends. With all present, k 0 to 8 fires once from each and k
    // 9 to 13 gives slots 0 to 4 a second bolt. An empty slot, or a ship gone or dead, skips its
    // turn, so that step adds fewer than 14.
    CombatShip* s = shooter(k % 9);
    if (!s || s->is_dead) continue;
    const Vec3 from = s->world_position();
    const Vec3 to(float(rng.range(-320, 320)), float(rng.range(-90, 90)),
                  float(rng.range(-720, -150)));
    field_->add(&weapon_, s, Transform(Mat3(1.0f), from).looking_at(to), Vec3(0.0f));
  }
  // The steps before the first sample let the number of bolts in flight build up. Both sums grow
  // on the same steps, so one sample count serves for both averages.
  if (steps_ >= FIRST_SAMPLE && steps_ <= LAST_SAMPLE) {
    phys_sum_ += phys_ms;
    bolt_sum_ += field_->count;
  }
  // Reached one step after the last sample, when exactly SAMPLES values have been summed; done_
  // then stops further firing.
  if (steps_ == LAST_SAMPLE + 1) {
    done_ = true;
    finish(line(skip_text(), bolt_sum_, phys_sum_, SAMPLES));
  }
}

}  // namespace vx
