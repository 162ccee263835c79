/*
 * Checks how the projectile service routes a launch: a plain gun shot becomes an entry in a bolt
 * field, a targeted single missile can go to the missile field, and other shots take a pooled
 * node. The pool tests follow a node from creation through flight, end and the free list to its
 * next launch, mostly by comparing returned pointers and total_created. Each test builds its own
 * world, so the counters start at zero. Frames are advanced mainly where a spent missile's smoke
 * has to fade before its node can be reused; most other checks read the state right after the
 * call.
 */
#include "src/combat/projectile_pool.h"

#include <gtest/gtest.h>

#include "src/combat/missile_field.h"
#include "src/effects/exhaust_field.h"
#include "tests/support/combat_world.h"

namespace vx {
namespace {

Transform at(Vec3 p) { return Transform::at(p); }

TEST(ProjectileService, GunShotsBecomeBoltsAndNeverTouchThePool) {
  CombatWorld w;
  CombatShip* s = w.target(Vec3(0), Faction::FRIENDLY);
  EXPECT_EQ(w.bullets->spawn(w.weapon("pulse_cannon"), s, at(Vec3(1, 2, 3)), Vec3(0, 0, -10)),
            nullptr);
  // The null return above is not a failed shot: the bolt lives in the shared field, so there is no
  // node to hand back.
  ASSERT_EQ(w.bolt_count(), 1);
  EXPECT_EQ(w.bolts()->parent(), w.scene);
  EXPECT_EQ(w.bolts()->_faction[0], int(Faction::FRIENDLY));
  // The carrier's velocity is added to the muzzle velocity: 320 m/s along -Z plus the 10 m/s
  // passed in gives 330.
  EXPECT_EQ(w.bolts()->_vel[0], Vec3(0, 0, -330));
  EXPECT_EQ(w.bullets->total_created, 0);
  EXPECT_EQ(w.scene->find_child("Projectiles"), nullptr);
  EXPECT_EQ(w.bullets->bolt_snapshot(), (std::vector<Vec3>{Vec3(1, 2, 3)}));
  EXPECT_EQ(w.bullets->active_count(), 1);

  // Given a homing target, a gun shot is a pooled homing bolt.
  CombatShip* t = w.target(Vec3(0, 0, -300));
  Projectile* p = w.bullets->spawn(w.weapon("pulse_cannon"), s, at(Vec3(0)), Vec3(0), t);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(w.bullets->total_created, 1);
  EXPECT_EQ(p->parent(), w.scene->find_child("Projectiles"));
  EXPECT_EQ(p->homing_target.get(), t);
  EXPECT_FLOAT_EQ(p->homing_rate, w.weapon("pulse_cannon")->turn_rate);
  EXPECT_TRUE(p->active);
  EXPECT_EQ(p->shooter_faction, int(Faction::FRIENDLY));
  // The count covers both kinds of shot, the field bolt and the pooled one, while active_missiles
  // below lists only the pooled node.
  EXPECT_EQ(w.bullets->active_count(), 2);
  EXPECT_EQ(w.bullets->active_missiles(), (std::vector<Projectile*>{p}));
}

TEST(ProjectileService, PrewarmedPoolCreatesOnlyBeyondItsSize) {
  CombatWorld w;
  w.bullets->prewarm(64);
  EXPECT_EQ(w.bullets->total_created, 64);
  ASSERT_EQ(w.pooled().size(), 64u);
  EXPECT_FALSE(w.pooled()[0]->is_visible());
  EXPECT_FALSE(w.pooled()[0]->is_physics_enabled());
  // The argument is a size to fill up to, not a number to add; adding would give 128 here.
  w.bullets->prewarm(64);  // already full
  EXPECT_EQ(w.bullets->total_created, 64);
  const WeaponData* rocket = w.weapon("rocket_dumb");
  // No frame runs in this loop, so none of the 64 can end and come back, and every spawn has to
  // draw a different prewarmed node.
  for (int i = 0; i < 64; ++i)
    ASSERT_NE(w.bullets->spawn(rocket, nullptr, at(Vec3(0)), Vec3(0)), nullptr);
  EXPECT_EQ(w.bullets->total_created, 64);
  EXPECT_EQ(w.bullets->active_count(), 64);
  // With the free list drained, one more launch makes a node instead of failing or taking one from
  // a missile in flight.
  w.bullets->spawn(rocket, nullptr, at(Vec3(0)), Vec3(0));
  EXPECT_EQ(w.bullets->total_created, 65);
}

TEST(ProjectileService, FreeListIsLastInFirstOutWithoutDuplicates) {
  CombatWorld w;
  const WeaponData* rocket = w.weapon("rocket_dumb");
  Projectile* a = w.bullets->spawn(rocket, nullptr, at(Vec3(0)), Vec3(0));
  Projectile* b = w.bullets->spawn(rocket, nullptr, at(Vec3(0)), Vec3(0));
  a->end_flight();
  b->end_flight();
  // At 60 steps a second 2.15 s is 129 frames, so 130 is just enough for both nodes to reach the
  // free list.
  w.frame(130);  // lit rockets: their smoke fades for 2.15 s before they are idle
  w.bullets->recycle(b);  // twice: still one entry
  EXPECT_EQ(w.bullets->free_list().size(), 2u);
  EXPECT_FALSE(b->active);
  EXPECT_FALSE(b->is_visible());
  // Both fades finish in the same wait, but a was ended first and so lies under b; the last one in
  // comes out first.
  EXPECT_EQ(w.bullets->spawn(rocket, nullptr, at(Vec3(0)), Vec3(0)), b);
  EXPECT_EQ(w.bullets->spawn(rocket, nullptr, at(Vec3(0)), Vec3(0)), a);
  EXPECT_EQ(w.bullets->total_created, 2);
  EXPECT_TRUE(a->active);
  EXPECT_TRUE(a->is_visible());
}

TEST(ProjectileService, SwarmAtThePlayerWarnsOncePerMissile) {
  CombatWorld w;
  CombatShip* player = w.spawn(Faction::FRIENDLY, Vec3(0, 0, -400), {}, {}, /*player=*/true);
  CombatShip* ai = w.spawn(Faction::HOSTILE, Vec3(0), {}, {"swarm_pod"});
  std::vector<Weak<Projectile>> warned;
  // The signal carries a weak handle, so a listener may keep it after the missile is gone and must
  // test it before use.
  w.bus->incoming_missile.connect([&](Weak<Projectile> p) { warned.push_back(p); });
  EXPECT_EQ(w.weapons(ai)->fire_secondary(player), "fired");
  // One trigger pull launches the whole swarm, and each of its six missiles has a node and a
  // warning of its own.
  EXPECT_EQ(w.bullets->total_created, 6);
  ASSERT_EQ(warned.size(), 6u);
  for (const Weak<Projectile>& p : warned) {
    ASSERT_TRUE(p.is_alive());
    EXPECT_EQ(p->homing_target.get(), player);
  }
  EXPECT_TRUE(w.fx->flashes.empty());  // an AI launch shows no muzzle flash
  EXPECT_EQ(w.state->stats.shots_fired, 0);
}

TEST(ProjectileService, MissileFieldTakesOnlySingleHomingMissiles) {
  struct Case {
    const char* weapon;
    bool with_target;
    bool to_field;
  };
  // The first two rows differ only in the target, the other two only in the weapon, so each
  // condition for the field is tested apart from the switch.
  const Case cases[] = {
      {"missile_heat", true, true},
      {"missile_heat", false, false},
      {"torpedo", true, false},
      {"swarm_pod", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.weapon) + (c.with_target ? " with target" : " without target"));
    CombatWorld w;
    w.bullets->use_missile_field = true;
    CombatShip* s = w.target(Vec3(0), Faction::FRIENDLY);
    CombatShip* t = w.target(Vec3(0, 0, -500));
    Projectile* p =
        w.bullets->spawn(w.weapon(c.weapon), s, at(Vec3(0)), Vec3(0), c.with_target ? t : nullptr);
    auto* field = w.scene->find<MissileField>("Missiles");
    // A null result marks the hand-over to the field, as with gun bolts, so a caller cannot read
    // it as a refused launch.
    EXPECT_EQ(p == nullptr, c.to_field);
    EXPECT_EQ(field ? field->count : 0, c.to_field ? 1 : 0);
    EXPECT_EQ(w.bullets->missile_pos_snapshot().size(), c.to_field ? 1u : 0u);
    EXPECT_EQ(w.bullets->active_count(), c.to_field ? 0 : 1);  // field missiles not counted
  }
  CombatWorld w;  // switched off, a targeted heat missile is pooled
  CombatShip* t = w.target(Vec3(0, 0, -500));
  EXPECT_NE(w.bullets->spawn(w.weapon("missile_heat"), nullptr, at(Vec3(0)), Vec3(0), t), nullptr);
  EXPECT_EQ(w.scene->find_child("Missiles"), nullptr);
}

TEST(ProjectileService, TorpedoesListThemselvesWhileInFlight) {
  CombatWorld w;
  Projectile* p = w.bullets->spawn(w.weapon("torpedo"), nullptr, at(Vec3(0)), Vec3(0));
  ASSERT_EQ(w.bullets->torpedoes.size(), 1u);
  EXPECT_EQ(w.bullets->torpedoes[0].get(), p);
  EXPECT_EQ(p->shooter_faction, -1);
  p->end_flight();
  EXPECT_TRUE(w.bullets->torpedoes.empty());
  // This torpedo ended before its motor lit, so it has no smoke to wait for and its node can be
  // launched again without a frame in between.
  EXPECT_EQ(w.bullets->spawn(w.weapon("torpedo"), nullptr, at(Vec3(0)), Vec3(0)), p);
  EXPECT_EQ(w.bullets->torpedoes.size(), 1u);
}

TEST(ProjectileService, DivertClearsTheNearestForeignMissilesOnly) {
  CombatWorld w;
  CombatShip* player = w.spawn(Faction::FRIENDLY, Vec3(0), {}, {}, /*player=*/true);
  CombatShip* enemy = w.target(Vec3(0, 0, -1000));
  CombatShip* wingman = w.target(Vec3(0, 0, 1000), Faction::FRIENDLY);
  const WeaponData* heat = w.weapon("missile_heat");
  Projectile* far = w.bullets->spawn(heat, enemy, at(Vec3(0, 0, -500)), Vec3(0), player);
  Projectile* near = w.bullets->spawn(heat, enemy, at(Vec3(0, 0, -200)), Vec3(0), player);
  Projectile* own = w.bullets->spawn(heat, wingman, at(Vec3(0, 0, 100)), Vec3(0), player);
  Projectile* beyond = w.bullets->spawn(heat, enemy, at(Vec3(0, 0, -700)), Vec3(0), player);
  // The switch is turned on only now because the four targeted heat missiles above would otherwise
  // have gone to the field too and returned null.
  w.bullets->use_missile_field = true;  // a field missile is never diverted
  w.bullets->spawn(heat, enemy, at(Vec3(0, 0, -50)), Vec3(0), player);
  auto* field = w.scene->find<MissileField>("Missiles");
  ASSERT_NE(field, nullptr);

  // With a limit of one the missile at 200 m is chosen. The wingman's at 100 m is nearer but on
  // the player's side, and the field missile at 50 m is not considered.
  EXPECT_EQ(w.bullets->divert_incoming(player, Vec3(0), 600.0f, 1), 1);
  EXPECT_EQ(near->homing_target.get(), nullptr);
  EXPECT_EQ(far->homing_target.get(), player);
  EXPECT_EQ(own->homing_target.get(), player);
  EXPECT_EQ(beyond->homing_target.get(), player);
  EXPECT_EQ(field->_target[0].get(), player);
  // The limit is five but the result is the number really diverted: near has already lost its
  // target, own is friendly and beyond, at 700 m, is outside the 600 m radius.
  EXPECT_EQ(w.bullets->divert_incoming(player, Vec3(0), 600.0f, 5), 1);  // only far was left
  EXPECT_EQ(far->homing_target.get(), nullptr);
  EXPECT_EQ(w.bullets->divert_incoming(nullptr, Vec3(0), 600.0f, 5), 0);

  // The ship's countermeasure asks the service for one diversion around itself.
  beyond->set_world_position(Vec3(0, 0, -300));
  player->cm_count = 1;
  EXPECT_TRUE(player->launch_countermeasure());
  EXPECT_EQ(beyond->homing_target.get(), nullptr);
}

TEST(ProjectileService, SceneNodesFollowTheCurrentScene) {
  CombatWorld w;
  const WeaponData* rocket = w.weapon("rocket_dumb");
  w.bullets->prewarm(2);
  w.bullets->spawn(w.weapon("pulse_cannon"), nullptr, at(Vec3(0)), Vec3(0));
  w.bullets->emit_exhaust(Vec3(0), Vec3(0), 1.0f, 1.0f, 1.0f, rgb(1, 1, 1));
  EXPECT_NE(w.scene->find<ExhaustField>("Exhaust"), nullptr);
  Weak<Node> old_root(w.scene->find_child("Projectiles"));
  ASSERT_TRUE(old_root.is_alive());

  // A new scene without reset: the old nodes go with the old scene, stale free entries are
  // skipped, and the next shot builds a fresh set.
  w.tree.change_scene(std::make_unique<Node>("Next"));
  // A step of zero length gives the tree its turn after the scene change without moving any
  // projectile.
  w.tree.advance(0.0);
  Node* next = w.tree.current_scene();
  EXPECT_FALSE(old_root.is_alive());
  EXPECT_EQ(w.bullets->active_count(), 0);
  EXPECT_TRUE(w.bullets->bolt_snapshot().empty());
  Projectile* p = w.bullets->spawn(rocket, nullptr, at(Vec3(0)), Vec3(0));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->parent(), next->find_child("Projectiles"));
  // Two nodes were prewarmed in the old scene and one was made here. The total counts creations,
  // so it does not drop when nodes are destroyed.
  EXPECT_EQ(w.bullets->total_created, 3);
  EXPECT_TRUE(w.bullets->free_list().empty());
  w.bullets->spawn(w.weapon("pulse_cannon"), nullptr, at(Vec3(0)), Vec3(0));
  EXPECT_EQ(next->find<BoltField>("Bolts")->count, 1);

  // A projectile last launched in a scene still standing moves to the current one.
  auto other = std::make_unique<WorldNode>("Elsewhere");
  p->end_flight();
  w.frame(130);  // its smoke fades first
  // The idle node now hangs under a parent outside the current scene; the next launch must
  // reparent it, or it would fly where the scene never updates or draws it.
  p->move_to(other.get());
  EXPECT_EQ(w.bullets->spawn(rocket, nullptr, at(Vec3(0)), Vec3(0)), p);
  EXPECT_EQ(p->parent(), next->find_child("Projectiles"));

  // reset forgets the lists and nodes; the count of nodes made stays.
  p->end_flight();
  w.bullets->reset();
  EXPECT_TRUE(w.bullets->free_list().empty());
  EXPECT_TRUE(w.bullets->torpedoes.empty());
  EXPECT_EQ(w.bullets->total_created, 3);
  EXPECT_EQ(w.bullets->active_count(), 0);
}

// Only the service itself is provided and the tree has no current scene, so every call here must
// return quietly without making a node.
TEST(ProjectileService, NoSceneNoShot) {
  SceneTree tree;
  Bullets* bullets = tree.services().provide(tree, std::make_unique<Bullets>());
  WeaponData rocket;
  // A secondary weapon is used so that the shot is not handled as a gun bolt, and the null result
  // comes from the absent scene.
  rocket.kind = WeaponData::Kind::SECONDARY;
  EXPECT_EQ(bullets->spawn(&rocket, nullptr, Transform(), Vec3(0)), nullptr);
  bullets->prewarm(4);
  bullets->emit_exhaust(Vec3(0), Vec3(0), 1.0f, 1.0f, 1.0f, rgb(1, 1, 1));
  EXPECT_EQ(bullets->total_created, 0);
  EXPECT_EQ(bullets->active_count(), 0);
  EXPECT_TRUE(bullets->missile_vel_snapshot().empty());
}

}  // namespace
}  // namespace vx
