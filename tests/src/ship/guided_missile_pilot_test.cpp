// The guided-missile pilot, with a Projectile that the test makes, moves and ends by hand
// (as the pooled flight and an impact would).
#include "src/ship/guided_missile_pilot.h"

#include <cmath>

#include "controls_world.h"
#include "src/combat/projectile.h"
#include "src/data/weapon_data.h"
#include "src/hud/missile_cam_hud.h"

namespace vx {
namespace {

struct PilotWorld : ControlsWorld {
  PilotWorld() {
    player->flight_external = true;
    controls->enabled = false;  // as the guided launch leaves it
    weapon.id = "test_guided";
    weapon.player_guided = true;
    weapon.projectile_speed = 300.0f;
    weapon.projectile_life = 4.0f;
    pilot = controls->make_child<GuidedMissilePilot>();
    pilot->make_missile = [this](const WeaponData* wd, CombatShip* shooter, const Transform& at,
                                 const Vec3& inherited) -> Projectile* {
      ++made;
      if (refuse) return nullptr;
      auto* p = scene->make_child<Projectile>();
      p->set_world_transform(at);
      p->weapon = wd;
      p->shooter = shooter;
      p->active = true;
      p->life = wd->projectile_life;
      p->velocity = inherited + at.forward() * wd->projectile_speed;
      missile = p;
      return p;
    };
  }
  bool launch(CombatShip* target = nullptr) {
    return pilot->begin(player, rig, scene, &weapon, player->forward_dir(), target,
                        [this] { ++ended; });
  }
  // The missile flies on by its velocity and burns its life, then the pilot steps.
  void fly(int n = 1) {
    for (int i = 0; i < n; ++i) {
      if (Projectile* m = missile.get(); m && m->active) {
        m->translate(m->velocity * dt());
        m->life -= dt();
      }
      step();
    }
  }
  Vec3 missile_forward() const { return normalized(missile->world_transform().forward()); }

  WeaponData weapon;
  GuidedMissilePilot* pilot = nullptr;
  Weak<Projectile> missile;
  int made = 0, ended = 0;
  bool refuse = false;
};

TEST(GuidedMissilePilot, BeginRefusesWithNothingChanged) {
  PilotWorld w;
  Camera plain("Plain");
  EXPECT_FALSE(w.pilot->begin(w.player, &plain, w.scene, &w.weapon, FORWARD, nullptr, {}));
  EXPECT_FALSE(w.pilot->begin(w.player, w.rig, nullptr, &w.weapon, FORWARD, nullptr, {}));
  EXPECT_FALSE(w.pilot->begin(w.player, w.rig, w.scene, nullptr, FORWARD, nullptr, {}));
  EXPECT_FALSE(w.pilot->begin(nullptr, w.rig, w.scene, &w.weapon, FORWARD, nullptr, {}));
  EXPECT_EQ(w.made, 0);
  w.refuse = true;  // no missile to be had
  EXPECT_FALSE(w.launch());
  EXPECT_EQ(w.made, 1);
  EXPECT_FALSE(w.pilot->is_active());
  EXPECT_FALSE(w.rig->external);
  EXPECT_EQ(w.pilot->overlay(), nullptr);
}

TEST(GuidedMissilePilot, BeginTakesTheCameraToTheNose) {
  PilotWorld w;
  ASSERT_TRUE(w.launch());
  EXPECT_TRUE(w.pilot->is_active());
  EXPECT_EQ(w.pilot->phase(), GuidedMissilePilot::Phase::FLY);
  Projectile* m = w.missile.get();
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->player_piloted);
  EXPECT_EQ(m->pilot_ctrl.get(), w.pilot);
  EXPECT_FALSE(m->is_body_visible());
  // The muzzle: under the nose, 0.4 x radius ahead.
  const Vec3 muzzle = m->world_position();
  EXPECT_NEAR(muzzle.y, -0.4f, 1e-5f);
  EXPECT_NEAR(muzzle.z, -1.6f, 1e-5f);
  EXPECT_TRUE(w.rig->external);
  EXPECT_FLOAT_EQ(w.rig->fov(), 92.0f);
  const Vec3 eye = w.rig->world_position();
  EXPECT_NEAR(glm::length(eye - (muzzle + FORWARD * 1.2f)), 0.0f, 1e-4f);
  ASSERT_NE(w.pilot->overlay(), nullptr);
  EXPECT_EQ(w.pilot->overlay()->parent(), w.scene);
  EXPECT_EQ(w.input->cursor_mode(), CursorMode::CAPTURED);

  // A second begin, in flight or in the closing shot, is refused.
  EXPECT_FALSE(w.launch());
  w.pilot->on_missile_end(m->world_position());
  EXPECT_EQ(w.pilot->phase(), GuidedMissilePilot::Phase::CINE);
  EXPECT_FALSE(w.launch());
  EXPECT_EQ(w.made, 1);
}

TEST(GuidedMissilePilot, AMissileShotDownEndsAtItsLastPositionAndHandsBack) {
  PilotWorld w;
  ASSERT_TRUE(w.launch());
  w.fly(30);
  Projectile* m = w.missile.get();
  const Vec3 last = m->world_position();
  const Vec3 v = normalized(m->velocity);
  // Shot down: inactive and recycled somewhere else before the pilot's next step.
  m->active = false;
  m->set_position(Vec3(5000.0f));
  w.fly();
  EXPECT_EQ(w.pilot->phase(), GuidedMissilePilot::Phase::CINE);
  EXPECT_EQ(w.pilot->missile(), nullptr);

  const Vec3 side = normalized(glm::cross(v, UP));
  const Vec3 end = last + side * 26.0f + UP * 12.0f - v * 8.0f;
  // The closing shot lasts CINE_DUR; its last placement is the end point, looking at the
  // impact.
  int steps = 0;
  Vec3 eye(0.0f), look(0.0f);
  while (w.pilot->is_active() && steps < 400) {
    EXPECT_EQ(w.ended, 0);
    eye = w.rig->world_position();
    look = w.rig->forward();
    w.fly();
    ++steps;
  }
  EXPECT_NEAR(steps * w.dt(), GuidedMissilePilot::CINE_DUR, 1.01f * w.dt());
  EXPECT_LT(glm::length(eye - end), 0.05f);
  EXPECT_LT(glm::length(look - normalized(last - eye)), 1e-3f);
  EXPECT_FALSE(w.pilot->is_active());
  EXPECT_EQ(w.pilot->phase(), GuidedMissilePilot::Phase::NONE);
  EXPECT_EQ(w.ended, 1);
  EXPECT_FALSE(w.rig->external);
  EXPECT_EQ(w.pilot->overlay(), nullptr);  // freed at the end of that frame
  EXPECT_EQ(w.scene->find_child("MissileCamHUD"), nullptr);
  // The rig's first placement is straight behind the ship again.
  EXPECT_LT(glm::length(w.rig->world_position() - Vec3(0, 4, 14)), 1e-3f);
  w.fly(200);
  EXPECT_EQ(w.ended, 1);
}

TEST(GuidedMissilePilot, HoldingFireLocksTheBestCandidateAndReplacesADeadOne) {
  PilotWorld w;
  // Ahead within the cone and range: a hostile at 20 degrees, a neutral pod at 10 degrees
  // (it counts), a friendly dead ahead (never), a hostile too wide and one too far.
  auto at = [](float deg, float dist) {
    const float a = glm::radians(deg);
    return Vec3(std::sin(a), 0.0f, -std::cos(a)) * dist;
  };
  CombatShip* hostile = w.spawn(Faction::HOSTILE, at(20.0f, 600.0f));
  CombatShip* pod = w.spawn(Faction::NEUTRAL, at(-10.0f, 800.0f));
  w.spawn(Faction::FRIENDLY, at(0.0f, 500.0f));
  w.spawn(Faction::HOSTILE, at(70.0f, 300.0f));
  w.spawn(Faction::HOSTILE, at(1.0f, 2300.0f));
  for (auto* s : w.registry->ships()) s->flight_external = true;

  ASSERT_TRUE(w.launch());
  w.fly();
  EXPECT_EQ(w.pilot->target(), pod);  // shown before any lock
  EXPECT_FALSE(w.pilot->is_locked());
  const float speed = glm::length(w.missile->velocity);

  w.key(Key::SPACE, true);
  w.fly();
  EXPECT_EQ(w.pilot->locked_ship(), pod);
  EXPECT_TRUE(w.pilot->is_locked());
  // The pod is to the left: the missile yaws left by at most 2.2 rad/s.
  EXPECT_LT(w.missile_forward().x, 0.0f);
  EXPECT_NEAR(std::asin(-w.missile_forward().x), 2.2f * w.dt(), 1e-3f);

  pod->is_dead = true;  // the locked ship dies while the button stays held
  w.fly();
  EXPECT_EQ(w.pilot->locked_ship(), hostile);
  w.fly(60);
  EXPECT_NEAR(glm::length(w.missile->velocity), speed, 1e-2f);  // never faster or slower

  w.key(Key::SPACE, false);
  w.fly();
  EXPECT_EQ(w.pilot->locked_ship(), nullptr);
}

TEST(GuidedMissilePilot, NoCandidateLeavesTheStickInControl) {
  PilotWorld w;
  const float a = glm::radians(70.0f);  // cosine 0.34: outside the 0.45 cone
  w.spawn(Faction::HOSTILE, Vec3(std::sin(a), 0.0f, -std::cos(a)) * 300.0f)->flight_external =
      true;
  w.spawn(Faction::HOSTILE, Vec3(0, 0, -2300))->flight_external = true;  // beyond 2200 m
  ASSERT_TRUE(w.launch());
  w.key(Key::SPACE, true);
  w.motion(Vec2(40.0f, 0.0f));  // right
  w.fly();
  EXPECT_EQ(w.pilot->locked_ship(), nullptr);
  // Stick 40 px x 0.0032, decayed by 3.2 x dt, shaped by the 1.7 power, at 4.5 rad/s.
  const float stick = 40.0f * 0.0032f * (1.0f - 3.2f * w.dt());
  const float yaw = std::pow(stick, 1.7f) * 4.5f * w.dt();
  EXPECT_NEAR(w.missile_forward().x, std::sin(yaw), 1e-5f);

  // One pointer event counts at most 80 px.
  w.fly(400);
  w.motion(Vec2(0.0f, -500.0f));
  w.fly();
  EXPECT_NEAR(w.pilot->stick().y, 80.0f * 0.0032f * (1.0f - 3.2f * w.dt()), 1e-4f);
}

TEST(GuidedMissilePilot, TouchPitchIgnoresInvertPitch) {
  PilotWorld w;
  w.settings->invert_pitch = true;
  w.touch->active = true;
  ASSERT_TRUE(w.launch());
  w.touch->move = Vec2(0.0f, 1.0f);
  w.motion(Vec2(0.0f, 300.0f));  // pointer events are not read on touch
  w.fly(5);
  EXPECT_NEAR(std::asin(w.missile_forward().y), 5 * 4.5f * w.dt(), 1e-4f);
  EXPECT_EQ(w.pilot->stick(), Vec2(0.0f, 1.0f));
}

TEST(GuidedMissilePilot, AnImpactEndsTheFlightOnlyOnce) {
  PilotWorld w;
  ASSERT_TRUE(w.launch());
  w.fly(10);
  Projectile* m = w.missile.get();
  const Vec3 hit = m->world_position();
  // As the projectile does on impact: clears its link, then reports.
  m->pilot_ctrl = nullptr;
  m->active = false;
  w.pilot->on_missile_end(hit);
  w.pilot->on_missile_end(hit + Vec3(100.0f));  // ignored outside the flight
  w.fly(200);
  EXPECT_EQ(w.ended, 1);
}

}  // namespace
}  // namespace vx
