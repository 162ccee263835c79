// The hit rule the pooled bolts and the projectiles share: who a direct hit and a blast
// damage, the falloff, and which hits count toward the player's accuracy.
#include <gtest/gtest.h>

#include "src/combat/weapon_hit.h"
#include "tests/support/combat_world.h"

namespace vx {
namespace {

float hull_lost(const CombatShip* s, float before) { return before - s->hull; }

TEST(WeaponHit, OwnSideDirectHitsCountOnlyWhenTheCarrierSaysSo) {
  struct Case {
    const char* name;
    Faction target_side;
    OwnSideHits own_side;
    int counted;
    bool damaged;  // the player's shots on a friend only show
  };
  const Case cases[] = {
      {"bolt on a hostile", Faction::HOSTILE, OwnSideHits::NOT_COUNTED, 1, true},
      {"bolt on a friend", Faction::FRIENDLY, OwnSideHits::NOT_COUNTED, 0, false},
      {"projectile on a hostile", Faction::HOSTILE, OwnSideHits::COUNTED, 1, true},
      {"projectile on a friend", Faction::FRIENDLY, OwnSideHits::COUNTED, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CombatWorld w;
    WeaponData gun;
    gun.damage_shield = 10.0f;
    gun.damage_hull = 20.0f;
    CombatShip* player = w.spawn(Faction::FRIENDLY, Vec3(0, 0, 0), {}, {}, true);
    CombatShip* target = w.target(Vec3(0, 0, -50), c.target_side);
    const float shields = target->shields[0] + target->shields[1] + target->shields[2] +
                          target->shields[3];
    deal_ship_hit(w.registry, target,
                  {.weapon = &gun,
                   .shooter = player,
                   .shooter_faction = int(Faction::FRIENDLY),
                   .point = target->world_position()},
                  c.own_side);
    EXPECT_EQ(w.state->stats.shots_hit, c.counted);
    const float after = target->shields[0] + target->shields[1] + target->shields[2] +
                        target->shields[3];
    EXPECT_EQ(after < shields, c.damaged);
  }
}

TEST(WeaponHit, ABlastFallsOffWithDistanceAndSparesTheShooterAndItsSide) {
  CombatWorld w;
  WeaponData bomb;
  bomb.blast_radius = 40.0f;
  bomb.damage_shield = 0.0f;
  bomb.damage_hull = 100.0f;
  // No shield damage and no piercing: a full sector passes all of the hull damage on, so the
  // hull shows the falloff alone.
  bomb.armor_pierce = 0.0f;
  CombatShip* player = w.spawn(Faction::FRIENDLY, Vec3(0, 0, 0), {}, {}, true);
  CombatShip* near = w.target(Vec3(10, 0, 0));  // 1 - 10/40 = 0.75
  CombatShip* edge = w.target(Vec3(30, 0, 0));  // 1 - 30/40 = 0.25
  CombatShip* far = w.target(Vec3(50, 0, 0));   // outside
  CombatShip* friend_ = w.target(Vec3(5, 0, 0), Faction::FRIENDLY);
  const float hp = near->hull;
  deal_ship_hit(w.registry, nullptr,
                {.weapon = &bomb,
                 .shooter = player,
                 .shooter_faction = int(Faction::FRIENDLY),
                 .point = Vec3(0, 0, 0)},
                OwnSideHits::NOT_COUNTED);
  const float near_lost = hull_lost(near, hp);
  const float edge_lost = hull_lost(edge, hp);
  EXPECT_NEAR(near_lost, 75.0f, 1e-3f);
  EXPECT_NEAR(edge_lost, 25.0f, 1e-3f);
  EXPECT_FLOAT_EQ(far->hull, hp);
  EXPECT_FLOAT_EQ(friend_->hull, hp);
  EXPECT_FLOAT_EQ(player->hull, hp);
  EXPECT_EQ(w.state->stats.shots_hit, 1);  // a blast counts once, whoever it reaches
}

}  // namespace
}  // namespace vx
