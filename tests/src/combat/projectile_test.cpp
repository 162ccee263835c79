// Pooled projectiles: launch, looks, flight, homing, flares and the guided-missile contract.
#include "src/combat/projectile.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/physics_layers.h"
#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "engine/render/particles.h"
#include "src/combat/flare.h"
#include "src/core/dbg.h"
#include "src/core/diag.h"
#include "src/core/settings.h"
#include "src/effects/effects.h"
#include "src/effects/fx/rocket_trail.h"
#include "src/ship/guided_missile_pilot.h"
#include "tests/support/combat_world.h"

namespace vx {
namespace {

Transform at(Vec3 p) { return Transform::at(p); }

float angle_between(const Vec3& a, const Vec3& b) {
  return std::acos(std::clamp<float>(glm::dot(normalized(a), normalized(b)), -1.0f, 1.0f));
}

// The pilot stand-in: records what the projectile tells it.
class FakePilot : public GuidedMissilePilot {
 public:
  void on_missile_end(const Vec3& pos) override { ends.push_back(pos); }
  std::vector<Vec3> ends;
};

TEST(ProjectileLaunch, HeatMissileDropsDampsThenIgnitesTowardItsTarget) {
  CombatWorld w;
  CombatShip* ship = w.spawn(Faction::FRIENDLY, Vec3(0), {}, {});
  CombatShip* enemy = w.target(Vec3(300, 0, -600));
  const WeaponData* heat = w.weapon("missile_heat");
  const Vec3 inherited(0, 0, -100);
  Projectile* p = w.bullets->spawn(heat, ship, at(Vec3(0)), inherited, enemy);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->flavour(), Projectile::Flavour::GUIDED);
  const Vec3 drop = p->velocity - inherited;
  EXPECT_NEAR(drop.y, -12.0f, 1e-4f);
  EXPECT_GE(std::fabs(drop.x), 6.0f);
  EXPECT_LE(std::fabs(drop.x), 9.0f);
  EXPECT_NEAR(drop.z, 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(p->top_speed(), heat->projectile_speed);
  EXPECT_FLOAT_EQ(p->acceleration(), heat->projectile_speed / 1.4f);
  EXPECT_FALSE(p->is_lit());
  EXPECT_FALSE(p->flame_glow()->is_visible());

  // Each step of the wait damps by 1.2 x dt and steers nothing.
  Vec3 v = p->velocity;
  const float k = 1.0f - 1.2f * float(w.dt);
  for (int i = 0; i < 29; ++i) {
    w.frame();
    v *= k;
    ASSERT_FALSE(p->is_lit()) << "step " << i;
    EXPECT_NEAR(glm::length(p->velocity - v), 0.0f, 1e-3f) << "step " << i;
  }
  w.frame();  // 0.5 s: ignition, straight at the target (no lead)
  ASSERT_TRUE(p->is_lit());
  EXPECT_TRUE(p->flame_glow()->is_visible());
  EXPECT_TRUE(p->jet()->is_emitting());
  EXPECT_TRUE(p->smoke()->is_emitting());
  const float lit_speed = glm::length(p->velocity);
  EXPECT_NEAR(lit_speed, glm::length(v * k), 1e-2f);
  EXPECT_GE(lit_speed, 12.0f);
  const Vec3 to_target = enemy->world_position() - p->world_position();
  EXPECT_LT(angle_between(p->velocity, to_target), 0.01f);
  // Then it speeds up at top / 1.4 per second until it reaches its top speed.
  w.frame();
  EXPECT_NEAR(glm::length(p->velocity), lit_speed + p->acceleration() * float(w.dt), 1e-2f);
  w.frame(90);
  EXPECT_NEAR(glm::length(p->velocity), heat->projectile_speed, 1e-2f);
}

TEST(ProjectileLaunch, DumbfireKeepsItsNoseAndTakesTheInheritedSpeed) {
  CombatWorld w;
  const WeaponData* rocket = w.weapon("rocket_dumb");
  const Vec3 inherited(80, 0, -40);
  Projectile* p = w.bullets->spawn(rocket, nullptr, at(Vec3(0)), inherited);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->flavour(), Projectile::Flavour::DUMBFIRE);
  EXPECT_TRUE(p->is_lit());  // ignites at launch
  const float expect = glm::length(FORWARD * rocket->projectile_speed + inherited);
  EXPECT_NEAR(glm::length(p->velocity), expect, 1e-3f);
  EXPECT_LT(angle_between(p->velocity, FORWARD), 1e-4f);

  // A target passed to spawn comes after launch: the rocket still lit along its nose, and a
  // dumbfire rocket never steers.
  CombatWorld w2;
  CombatShip* off = w2.target(Vec3(500, 0, 0));
  Projectile* q = w2.bullets->spawn(rocket, nullptr, at(Vec3(0)), Vec3(0), off);
  EXPECT_LT(angle_between(q->velocity, FORWARD), 1e-4f);
}

// The collision box, the bolt capsule and the body scale follow the weapon's size and speed.
TEST(ProjectileLaunch, BoxCapsuleAndBodyFollowSizeAndSpeed) {
  struct Case {
    const char* weapon;
    bool homing;
    float side, length;
    bool missile;
    float body_scale;            // missiles
    float cap_radius, cap_len;   // bolts
  };
  const Case cases[] = {
      // pulse 320 m/s, size 0.4: side 1.2, length 8; radius 0.24, length 0.4 x 6 (clamped)
      {"pulse_cannon", true, 1.2f, 8.0f, false, 0, 0.24f, 2.4f},
      // heavy blaster 230 m/s, size 0.7: side 1.4, length 6 (clamped); radius 0.42
      {"heavy_blaster", true, 1.4f, 6.0f, false, 0, 0.42f, 0.7f * 6.0f},
      {"rocket_dumb", false, 1.2f, 15.0f, true, 0.4f / 0.7f, 0, 0},
      {"missile_heat", true, 1.4f, 6.0f, true, 1.0f, 0, 0},
      {"torpedo", true, 2.8f, 6.0f, true, 2.0f, 0, 0},
      {"swarm_pod", true, 1.2f, 6.0f, true, 0.5f, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weapon);
    CombatWorld w;
    CombatShip* t = w.target(Vec3(0, 0, -2000));
    Projectile* p = w.bullets->spawn(w.weapon(c.weapon), nullptr, at(Vec3(0)), Vec3(0),
                                     c.homing ? t : nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->layer(), LAYER_PROJECTILE);
    EXPECT_EQ(p->mask(), MASK_PROJECTILE_PROBE);
    EXPECT_FALSE(p->is_detectable());
    const Vec3 size = p->shape().size();
    EXPECT_NEAR(size.x, c.side, 1e-4f);
    EXPECT_NEAR(size.y, c.side, 1e-4f);
    EXPECT_NEAR(size.z, c.length, 1e-4f);
    EXPECT_NEAR(p->shape_transform().origin.z, c.length * 0.5f, 1e-4f);  // behind the nose
    EXPECT_EQ(p->is_missile(), c.missile);
    if (c.missile) {
      ASSERT_NE(p->body(), nullptr);
      EXPECT_TRUE(p->body()->is_visible());
      EXPECT_FALSE(p->capsule()->is_visible());
      EXPECT_NEAR(glm::length(p->body()->transform().basis[0]), c.body_scale, 1e-4f);
    } else {
      EXPECT_TRUE(p->capsule()->is_visible());
      const Mat3& b = p->capsule()->transform().basis;
      EXPECT_NEAR(glm::length(b[0]) * 0.3f, c.cap_radius, 1e-4f);
      EXPECT_NEAR(glm::length(b[1]) * 2.4f, c.cap_len, 1e-3f);
      EXPECT_NEAR(std::fabs(normalized(b[1]).z), 1.0f, 1e-4f);  // along the flight axis
      EXPECT_EQ(p->body(), nullptr);  // never built for a bolt
    }
  }
  // Bolt and glow materials are shared, by weapon id and by tint.
  CombatWorld w;
  EXPECT_EQ(Projectile::bolt_mat(w.weapon("pulse_cannon")),
            Projectile::bolt_mat(w.weapon("pulse_cannon")));
  EXPECT_NE(Projectile::bolt_mat(w.weapon("pulse_cannon")),
            Projectile::bolt_mat(w.weapon("heavy_blaster")));
  EXPECT_EQ(Projectile::_glow_mat(rgb(0.6f, 0.45f, 1.0f)),
            Projectile::_glow_mat(rgb(0.6f, 0.45f, 1.0f)));
  EXPECT_FLOAT_EQ(Projectile::_glow_mat(rgb(0.2f, 0.3f, 0.4f))->emission_energy, 6.0f);
}

TEST(ProjectileFlight, SwarmIgnitesEarlyAndBlossomsOutward) {
  CombatWorld w;
  CombatShip* enemy = w.target(Vec3(0, 0, -800));
  const WeaponData* swarm = w.weapon("swarm_pod");
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    Projectile* p = w.bullets->spawn(swarm, nullptr, at(Vec3(float(i) * 20.0f, 0, 0)), Vec3(0),
                                     enemy);
    EXPECT_EQ(p->flavour(), Projectile::Flavour::SWARM);
    EXPECT_GE(p->ignition_left(), 0.22f);
    EXPECT_LE(p->ignition_left(), 0.42f);
    EXPECT_NEAR(glm::length(p->curl_axis()), 1.0f, 1e-4f);
    EXPECT_GE(p->curl_rate(), 1.6f);
    EXPECT_LE(p->curl_rate(), 2.6f);
    int steps = 0;
    while (!p->is_lit() && steps < 40) {
      w.frame();
      ++steps;
    }
    ASSERT_TRUE(p->is_lit());
    EXPECT_GE(steps * w.dt, 0.22 - 1e-6);
    EXPECT_LE(steps * w.dt, 0.42 + w.dt);
    // 0.35 x the way to the target plus a unit perpendicular: about 71 degrees off it.
    const Vec3 to = enemy->world_position() - p->world_position();
    EXPECT_NEAR(angle_between(p->velocity, to), std::atan2(1.0f, 0.35f), 0.02f);
    EXPECT_GE(glm::length(p->velocity), 30.0f - 1e-3f);
    EXPECT_FALSE(p->smoke()->is_emitting());  // swarm rockets make no smoke
  }
}

TEST(ProjectileFlight, SwarmRocketWithoutTargetCorkscrewsAlongItsLaunch) {
  CombatWorld w;
  Projectile* p = w.bullets->spawn(w.weapon("swarm_pod"), nullptr, at(Vec3(0)), Vec3(0));
  while (!p->is_lit()) w.frame();
  const Vec3 start = p->world_position();
  const Vec3 v0 = p->velocity;
  const float along = glm::dot(v0, FORWARD);
  w.frame(60);
  // The curl is about the nose: the speed along it grows only with the motor, and the rocket
  // has gone forward while its side component turned.
  const Vec3 v1 = p->velocity;
  const float growth = glm::length(v1) / glm::length(v0);
  EXPECT_NEAR(glm::dot(v1, FORWARD), along * growth, 0.05f * along * growth);
  EXPECT_GT(glm::dot(p->world_position() - start, FORWARD), 10.0f);
  const Vec3 side0 = v0 - FORWARD * glm::dot(v0, FORWARD);
  const Vec3 side1 = v1 - FORWARD * glm::dot(v1, FORWARD);
  EXPECT_GT(angle_between(side0, side1), 0.5f);
}

TEST(ProjectileFlight, LeadTimeNeverAboveFourSeconds) {
  CombatWorld w;
  WeaponData slow = *w.weapon("missile_heat");
  slow.projectile_speed = 5.0f;
  slow.turn_rate = 1000.0f;  // turns fully onto the aim each step
  CombatShip* enemy = w.target(Vec3(0, 0, -1000));
  enemy->velocity = Vec3(50, 0, 0);
  Projectile* p = w.bullets->spawn(&slow, nullptr, at(Vec3(0)), Vec3(0), enemy);
  while (!p->is_lit()) w.frame();
  w.frame();
  // 1000 m at 5 m/s would lead 200 s; the cap makes it 4 s: aim 200 m to the side.
  const Vec3 aim = enemy->world_position() + enemy->velocity * 4.0f;
  const Vec3 from = p->world_position() - p->velocity * float(w.dt);
  EXPECT_LT(angle_between(p->velocity, aim - from), 0.01f);
}

TEST(ProjectileFlight, MissileWhoseTargetDiesFliesStraight) {
  CombatWorld w;
  CombatShip* enemy = w.target(Vec3(200, 0, -400));
  Projectile* p = w.bullets->spawn(w.weapon("missile_heat"), nullptr, at(Vec3(0)), Vec3(0), enemy);
  w.frame(40);
  ASSERT_TRUE(p->is_lit());
  enemy->is_dead = true;
  enemy->set_world_position(Vec3(-500, 0, 0));
  const Vec3 dir = normalized(p->velocity);
  w.frame(60);
  EXPECT_TRUE(p->active);
  EXPECT_LT(angle_between(p->velocity, dir), 1e-4f);
}

// The flare test: who is decoyed, from how far, and what is said.
TEST(ProjectileFlares, DecoyByRadiusSideAndMotor) {
  struct Case {
    const char* name;
    const char* weapon;
    Faction shooter_side;
    int flare_side;  // Faction value
    float distance;
    bool lit;  // test after ignition, else during the drop
    bool decoyed;
  };
  const Case cases[] = {
      {"heat at 50 m, other side", "missile_heat", Faction::HOSTILE, 0, 50.0f, true, true},
      {"heat at 79 m", "missile_heat", Faction::HOSTILE, 0, 79.0f, true, true},
      {"heat at 81 m", "missile_heat", Faction::HOSTILE, 0, 81.0f, true, false},
      {"swarm at 50 m", "swarm_pod", Faction::HOSTILE, 0, 50.0f, true, false},
      {"swarm at 25 m", "swarm_pod", Faction::HOSTILE, 0, 25.0f, true, true},
      {"own side at 5 m", "missile_heat", Faction::HOSTILE, 1, 5.0f, true, false},
      {"neutral flare, friendly shooter", "missile_heat", Faction::FRIENDLY, 2, 50.0f, true, true},
      {"in the ignition delay", "missile_heat", Faction::HOSTILE, 0, 10.0f, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CombatWorld w;
    CombatShip* shooter = w.spawn(c.shooter_side, Vec3(0, 0, 500), {}, {});
    CombatShip* enemy = w.target(Vec3(0, 0, -3000), Faction::NEUTRAL);
    Projectile* p = w.bullets->spawn(w.weapon(c.weapon), shooter, at(Vec3(0)), Vec3(0), enemy);
    if (c.lit)
      while (!p->is_lit()) w.frame();
    int lost = 0;
    w.bus->lock_lost.connect([&] { ++lost; });
    Flare* f = w.scene->make_child<Flare>();
    f->faction = static_cast<Faction>(c.flare_side);
    f->set_world_position(p->world_position() + Vec3(c.distance, 0, 0));
    f->vel = p->velocity;  // keeps pace, so the distance holds for the step
    w.frame();
    EXPECT_EQ(p->homing_target.get() == nullptr, c.decoyed);
    EXPECT_EQ(lost, c.decoyed && c.shooter_side != Faction::FRIENDLY ? 1 : 0);
    if (c.decoyed) {  // for good: no new target, straight on
      const Vec3 dir = normalized(p->velocity);
      f->free_later();
      w.frame(10);
      EXPECT_EQ(p->homing_target.get(), nullptr);
      if (p->flavour() != Projectile::Flavour::SWARM) {
        EXPECT_LT(angle_between(p->velocity, dir), 1e-4f);
      }
    }
  }
}

TEST(ProjectileFlares, AFlareLivesFourSecondsThenDecoysNothing) {
  CombatWorld w;
  Flare* f = w.scene->make_child<Flare>();
  const Weak<Flare> handle(f);
  f->faction = Faction::FRIENDLY;
  f->vel = Vec3(0, 0, 30);
  ASSERT_EQ(w.registry->flares().count(), 1u);
  ASSERT_NE(f->mesh(), nullptr);
  w.frame();
  // Drift, then damping by 0.8 x dt; ttl counts down.
  EXPECT_NEAR(f->position().z, 0.5f, 1e-4f);
  EXPECT_NEAR(f->vel.z, 30.0f * (1.0f - 0.8f / 60.0f), 1e-4f);
  EXPECT_NEAR(f->ttl, 4.0f - 1.0f / 60.0f, 1e-5f);
  const float s = glm::length(f->mesh()->transform().basis[0]);
  EXPECT_GE(s, 0.7f);
  EXPECT_LE(s, 1.3f);
  w.frame(238);  // 239 steps: still listed
  EXPECT_EQ(w.registry->flares().count(), 1u);
  w.frame();  // step 240: ttl reaches 0 and it leaves the list in this very step
  EXPECT_TRUE(w.registry->flares().empty());
  EXPECT_FALSE(handle.is_alive());

  // A hostile missile passing the spot afterwards keeps its target.
  CombatShip* player = w.spawn(Faction::FRIENDLY, Vec3(0, 0, -3000), {}, {}, true);
  Projectile* p = w.bullets->spawn(w.weapon("missile_heat"), nullptr, at(Vec3(0)), Vec3(0), player);
  w.frame(40);
  EXPECT_EQ(p->homing_target.get(), player);
}

// The pilot's side of the contract, with a recording pilot: the projectile takes no guidance
// of its own, still speeds up and ages, and tells the pilot of its impact exactly once.
TEST(ProjectilePilot, PilotedMissileFollowsThePilotAndReportsItsImpactOnce) {
  CombatWorld w;
  CombatShip* player = w.spawn(Faction::FRIENDLY, Vec3(0), {}, {}, true);
  CombatShip* decoy_target = w.target(Vec3(-600, 0, -200));
  CombatShip* enemy = w.target(Vec3(0, 0, -400));
  auto* pilot = w.scene->make_child<FakePilot>();
  const WeaponData* wasp = w.weapon("guided_missile");
  Projectile* p = w.bullets->spawn(wasp, player, at(Vec3(0, 0, -5)), Vec3(0));
  ASSERT_NE(p, nullptr);
  p->player_piloted = true;
  p->pilot_ctrl = pilot;
  p->pilot_dir = FORWARD;
  p->set_body_visible(false);
  EXPECT_FALSE(p->body()->is_visible());
  // Even a homing target changes nothing while it is piloted.
  p->homing_target = decoy_target;
  p->homing_rate = 50.0f;
  const float life0 = p->life;
  int steps = 0;
  while (p->active && steps < 600) {
    // The pilot turns the missile straight at the enemy and keeps the speed.
    const Vec3 d = normalized(enemy->world_position() - p->world_position());
    Transform g = p->world_transform();
    g.basis = facing(d, UP);
    p->set_world_transform(g);
    p->velocity = d * glm::length(p->velocity);
    w.frame();
    ++steps;
    if (p->active) {
      ASSERT_LT(angle_between(p->velocity, d), 1e-3f) << "step " << steps;
      EXPECT_NEAR(p->life, life0 - float(steps * w.dt), 1e-3f);
    }
  }
  ASSERT_FALSE(p->active);
  ASSERT_EQ(pilot->ends.size(), 1u);
  EXPECT_LT(glm::length(pilot->ends[0] - enemy->world_position()), 12.0f);
  EXPECT_FALSE(p->player_piloted);
  EXPECT_EQ(p->pilot_ctrl.get(), nullptr);
  EXPECT_LT(enemy->hull, enemy->hull_max);
  w.frame(200);
  EXPECT_EQ(pilot->ends.size(), 1u);

  // Reused, it carries no old pilot and shows its body again.
  Projectile* again = w.bullets->spawn(wasp, player, at(Vec3(0)), Vec3(0));
  ASSERT_EQ(again, p);
  EXPECT_FALSE(again->player_piloted);
  EXPECT_EQ(again->pilot_ctrl.get(), nullptr);
  EXPECT_EQ(again->pilot_dir, Vec3(0.0f));
  EXPECT_TRUE(again->body()->is_visible());
}

TEST(ProjectilePilot, PilotedMissileRunningOutTellsThePilotToo) {
  CombatWorld w;
  auto* pilot = w.scene->make_child<FakePilot>();
  WeaponData short_lived = *w.weapon("guided_missile");
  short_lived.projectile_life = 0.5f;
  Projectile* p = w.bullets->spawn(&short_lived, nullptr, at(Vec3(0)), Vec3(0));
  p->player_piloted = true;
  p->pilot_ctrl = pilot;
  int explosions = 0;
  w.bus->explosion.connect([&](Vec3, float, Vec3, Vec3) { ++explosions; });
  w.frame(40);
  EXPECT_FALSE(p->active);
  ASSERT_EQ(pilot->ends.size(), 1u);
  EXPECT_EQ(explosions, 1);
}

// The ribbon trails go through the class-wide seam while rich effects are on, two per
// missile with the torpedo's wider, longer-lived smoke, and are let go at the end.
TEST(ProjectileTrails, TwoRibbonsPerMissileWhileRichEffectsAreOn) {
  struct Made {
    Projectile::TrailStyle style;
    Weak<WorldNode> node;
  };
  std::vector<Made> made;
  std::vector<WorldNode*> released;
  Projectile::trail_maker = [&](Node* scene, Projectile* src, const Projectile::TrailStyle& s) {
    EXPECT_NE(src, nullptr);
    WorldNode* n = scene->make_child<WorldNode>("Ribbon");
    made.push_back({s, n});
    return n;
  };
  Projectile::trail_release = [&](WorldNode* n) { released.push_back(n); };
  {
    CombatWorld w;
    Effects* fx = w.tree.services().provide(w.tree, std::make_unique<Effects>(), "CinematicFx");
    ASSERT_TRUE(fx->_use_cinematic_fx());
    Projectile* torp = w.bullets->spawn(w.weapon("torpedo"), nullptr, at(Vec3(0)), Vec3(0));
    ASSERT_EQ(made.size(), 2u);
    const float wd = 1.4f;  // max(size 1.4, 0.5)
    EXPECT_EQ(made[0].style.trail_shader, "shaders/fx/rocket_smoke");
    EXPECT_FLOAT_EQ(made[0].style.width, 1.4f * wd);
    EXPECT_FLOAT_EQ(made[0].style.life, 2.6f);
    EXPECT_FLOAT_EQ(made[0].style.min_dist, 0.28f);
    EXPECT_EQ(made[0].style.max_points, 110);
    EXPECT_EQ(made[0].style.render_prio, 0);
    EXPECT_TRUE(made[1].style.trail_shader.empty());
    EXPECT_FLOAT_EQ(made[1].style.width, 0.7f * wd);
    EXPECT_FLOAT_EQ(made[1].style.life, 1.4f);
    EXPECT_EQ(made[1].style.max_points, 80);
    EXPECT_EQ(made[1].style.render_prio, 1);
    EXPECT_FLOAT_EQ(made[1].style.emit_offset.z, 1.1f * 1.4f);
    EXPECT_EQ(made[0].node->parent(), w.scene);
    Projectile* heat = w.bullets->spawn(w.weapon("missile_heat"), nullptr, at(Vec3(0)), Vec3(0));
    ASSERT_EQ(made.size(), 4u);
    EXPECT_FLOAT_EQ(made[2].style.width, 0.9f * 0.7f);
    EXPECT_FLOAT_EQ(made[3].style.life, 1.0f);
    CombatShip* t = w.target(Vec3(0, 0, -900));
    w.bullets->spawn(w.weapon("pulse_cannon"), nullptr, at(Vec3(0)), Vec3(0), t);
    EXPECT_EQ(made.size(), 4u);  // bolts have none
    torp->end_flight();
    heat->end_flight();
    ASSERT_EQ(released.size(), 4u);
    EXPECT_EQ(released[0], made[0].node.get());
    EXPECT_TRUE(torp->trails().empty());

    auto made_settings = std::make_unique<Settings>();
    made_settings->set_user_folder(testing::TempDir() + "/vx_projectile_settings");
    auto* settings = w.tree.services().provide(w.tree, std::move(made_settings));
    settings->rich_fx = false;
    w.bullets->spawn(w.weapon("missile_heat"), nullptr, at(Vec3(0)), Vec3(0));
    EXPECT_EQ(made.size(), 4u);
  }
  Projectile::trail_maker = Projectile::default_trail_maker();
  Projectile::trail_release = Projectile::default_trail_release();

  // By default they are RocketTrail ribbons under the scene, let go at the end.
  CombatWorld w;
  w.tree.services().provide(w.tree, std::make_unique<Effects>(), "CinematicFx");
  Projectile* p = w.bullets->spawn(w.weapon("torpedo"), nullptr, at(Vec3(0)), Vec3(0));
  std::vector<RocketTrail*> ribbons;
  for (const auto& c : w.scene->children())
    if (auto* r = dynamic_cast<RocketTrail*>(c.get())) ribbons.push_back(r);
  ASSERT_EQ(ribbons.size(), 2u);
  EXPECT_EQ(ribbons[0]->source.get(), p);
  EXPECT_NE(ribbons[0]->trail_shader, nullptr);  // the smoke shader
  EXPECT_EQ(ribbons[1]->trail_shader, nullptr);  // the default one
  EXPECT_EQ(ribbons[1]->render_prio, 1);
  p->end_flight();
  EXPECT_EQ(ribbons[0]->source.get(), nullptr);
  EXPECT_EQ(ribbons[1]->source.get(), nullptr);
}

TEST(ProjectileDebug, OrangeBoxWhileDebugIsOnAndFrozenByTheProbe) {
  CombatWorld w;
  Dbg* dbg = w.tree.services().provide(w.tree, std::make_unique<Dbg>());
  Projectile* p = w.bullets->spawn(w.weapon("rocket_dumb"), nullptr, at(Vec3(0)), Vec3(0));
  w.frame();
  EXPECT_EQ(p->debug_box(), nullptr);  // built on first need
  dbg->enabled = true;
  w.frame();
  ASSERT_NE(p->debug_box(), nullptr);
  EXPECT_TRUE(p->debug_box()->is_visible());
  auto* mat = dynamic_cast<SurfaceMaterial*>(p->debug_box()->material_override().get());
  ASSERT_NE(mat, nullptr);
  EXPECT_EQ(mat->albedo_color, Projectile::DEBUG_BOX_COLOR);
  dbg->enabled = false;
  w.frame();
  EXPECT_FALSE(p->debug_box()->is_visible());

  // The cost probe freezes projectiles where they are.
  Diag::off.missiles = true;
  const Vec3 pos = p->world_position();
  const float life = p->life;
  w.frame(5);
  EXPECT_EQ(p->world_position(), pos);
  EXPECT_EQ(p->life, life);
  Diag::off.missiles = false;
  w.frame();
  EXPECT_NE(p->world_position(), pos);
}

}  // namespace
}  // namespace vx
