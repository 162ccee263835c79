#include "src/core/registry.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/scene_tree.h"
#include "src/core/event_bus.h"
#include "src/ship/combat_ship.h"

namespace vx {
namespace {

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus = tree.services().provide(tree, std::make_unique<EventBus>());
    reg = tree.services().provide(tree, std::make_unique<Registry>());
    scene = tree.root()->make_child<Node>("Scene");
    fighter.radius = 6.0f;
    capital.radius = 45.0f;
    capital.is_capital = true;
  }

  // A ship at pos whose nose points along facing_dir (default: -Z).
  CombatShip* ship(Faction f, Vec3 pos, Vec3 facing_dir = FORWARD, const ShipData* data = nullptr) {
    CombatShip* s = scene->make_child<CombatShip>("Ship");
    s->data = data ? data : &fighter;
    s->faction = f;
    s->set_position(pos);
    s->set_basis(facing(facing_dir));
    reg->register_(s);
    return s;
  }
  void step() { tree.advance(tree.physics_dt()); }
  static void free_now(Node* n) { n->parent()->remove_child(n).reset(); }

  template <class View>
  static std::vector<CombatShip*> list(const View& v) {
    std::vector<CombatShip*> out;
    for (CombatShip* s : v) out.push_back(s);
    return out;
  }

  SceneTree tree;
  EventBus* bus = nullptr;
  Registry* reg = nullptr;
  Node* scene = nullptr;
  ShipData fighter;
  ShipData capital;
};

TEST_F(RegistryTest, RegisterOnceUnregisterAndThePlayer) {
  int spawned = 0, player_sets = 0;
  bus->ship_spawned.connect([&](Weak<CombatShip>) { ++spawned; });
  bus->player_set.connect([&](Weak<CombatShip>) { ++player_sets; });
  CombatShip* a = ship(Faction::FRIENDLY, Vec3(0));
  CombatShip* cap = ship(Faction::HOSTILE, Vec3(500, 0, 0), FORWARD, &capital);
  reg->register_(a);
  EXPECT_EQ(list(reg->ships()), (std::vector<CombatShip*>{a, cap}));
  EXPECT_EQ(list(reg->capitals()), (std::vector<CombatShip*>{cap}));
  EXPECT_EQ(spawned, 2);

  reg->set_player(a);
  EXPECT_EQ(reg->player(), a);
  EXPECT_EQ(player_sets, 1);

  CombatShip stray;  // never registered
  reg->unregister(&stray);
  reg->unregister(nullptr);
  EXPECT_EQ(reg->ships().count(), 2u);
  EXPECT_EQ(reg->player(), a);

  reg->unregister(a);
  EXPECT_EQ(reg->player(), nullptr);
  EXPECT_EQ(list(reg->ships()), (std::vector<CombatShip*>{cap}));
  reg->unregister(cap);
  EXPECT_TRUE(reg->capitals().empty());
  EXPECT_FALSE(reg->is_registered(cap));
  reg->register_(cap);  // may come back (a recalled ship redeployed)
  EXPECT_EQ(list(reg->ships()), (std::vector<CombatShip*>{cap}));
}

TEST_F(RegistryTest, UnregisteringWhileAListIsWalkedSkipsNoOne) {
  std::vector<CombatShip*> all;
  for (int i = 0; i < 5; ++i) all.push_back(ship(Faction::HOSTILE, Vec3(float(i) * 10, 0, 0)));
  std::vector<CombatShip*> seen;
  for (CombatShip* s : reg->ships()) {
    seen.push_back(s);
    reg->unregister(s);  // it died in the loop's splash damage
  }
  EXPECT_EQ(seen, all);
  EXPECT_TRUE(reg->ships().empty());
}

TEST_F(RegistryTest, FactionsAndHostiles) {
  CombatShip* f1 = ship(Faction::FRIENDLY, Vec3(0));
  CombatShip* h1 = ship(Faction::HOSTILE, Vec3(100, 0, 0));
  CombatShip* n1 = ship(Faction::NEUTRAL, Vec3(200, 0, 0));
  CombatShip* arriving = ship(Faction::HOSTILE, Vec3(288, 32, 32));  // mid-cell
  arriving->warping_in = true;
  step();
  EXPECT_EQ(list(reg->get_by_faction(Faction::HOSTILE)), (std::vector<CombatShip*>{h1}));
  EXPECT_EQ(list(reg->hostiles_of(f1)), (std::vector<CombatShip*>{h1}));
  EXPECT_EQ(list(reg->hostiles_of(h1)), (std::vector<CombatShip*>{f1}));
  EXPECT_EQ(list(reg->hostiles_of(n1)), (std::vector<CombatShip*>{f1}));  // friendly counts
  EXPECT_TRUE(reg->hostiles_of(nullptr).empty());
  EXPECT_EQ(list(reg->get_by_faction(Faction::NEUTRAL)), (std::vector<CombatShip*>{n1}));
  // Arriving ships are left out of the fight, but the grid still holds them (callers filter).
  EXPECT_EQ(list(reg->ships_near(Vec3(288, 32, 32), Vec3(0), 1.0f)),
            (std::vector<CombatShip*>{arriving}));
}

TEST_F(RegistryTest, FactionCacheHoldsForTheStepAndRefreshesOnTheNext) {
  CombatShip* h1 = ship(Faction::HOSTILE, Vec3(0));
  step();
  auto first = reg->get_by_faction(Faction::HOSTILE);
  CombatShip* h2 = ship(Faction::HOSTILE, Vec3(50, 0, 0));  // joins mid-step
  auto again = reg->get_by_faction(Faction::HOSTILE);
  EXPECT_EQ(&first.raw(), &again.raw());  // the same list object for the step
  EXPECT_EQ(list(again), (std::vector<CombatShip*>{h1}));
  step();
  EXPECT_EQ(list(reg->get_by_faction(Faction::HOSTILE)), (std::vector<CombatShip*>{h1, h2}));
  h2->warping_in = true;
  reg->unregister(h1);
  EXPECT_EQ(reg->get_by_faction(Faction::HOSTILE).count(), 2u);  // until the step ends
  step();
  EXPECT_TRUE(reg->get_by_faction(Faction::HOSTILE).empty());
}

TEST_F(RegistryTest, AFreedShipVanishesFromEveryList) {
  // Both inside the one 64 m cell (0..64)³, so each is listed once by a query there.
  CombatShip* f = ship(Faction::FRIENDLY, Vec3(32, 32, 32));
  CombatShip* h = ship(Faction::HOSTILE, Vec3(52, 32, 32), Vec3(-1, 0, 0));  // nose at f
  CombatShip* cap = ship(Faction::HOSTILE, Vec3(0, 0, -200), FORWARD, &capital);
  reg->set_player(h);
  step();
  // Fill every cache in this step, then free the ships without unregistering them.
  EXPECT_EQ(reg->get_by_faction(Faction::HOSTILE).count(), 2u);
  EXPECT_EQ(reg->ships_near(Vec3(42, 32, 32), Vec3(0), 1.0f).count(), 2u);
  EXPECT_EQ(reg->attacker_of(f), h);
  free_now(h);
  free_now(cap);
  EXPECT_EQ(list(reg->ships()), (std::vector<CombatShip*>{f}));
  EXPECT_TRUE(reg->capitals().empty());
  EXPECT_TRUE(reg->get_by_faction(Faction::HOSTILE).empty());
  EXPECT_EQ(list(reg->ships_near(Vec3(42, 32, 32), Vec3(0), 1.0f)),
            (std::vector<CombatShip*>{f}));
  EXPECT_EQ(reg->player(), nullptr);
  EXPECT_EQ(reg->nearest_hostile(f), nullptr);
  EXPECT_EQ(reg->attacker_of(f), nullptr);
  // A new object may take the freed slot; the old handles still find nothing.
  CombatShip* later = ship(Faction::NEUTRAL, Vec3(5000, 0, 0));
  EXPECT_EQ(list(reg->ships()), (std::vector<CombatShip*>{f, later}));
}

TEST_F(RegistryTest, NearestHostileSkipsTheDeadAndKeepsTheEarlierOnTies) {
  CombatShip* me = ship(Faction::FRIENDLY, Vec3(0));
  CombatShip* dead = ship(Faction::HOSTILE, Vec3(5, 0, 0));
  dead->is_dead = true;
  CombatShip* left = ship(Faction::HOSTILE, Vec3(-50, 0, 0));
  ship(Faction::HOSTILE, Vec3(50, 0, 0));
  ship(Faction::HOSTILE, Vec3(0, 0, 80));
  step();
  EXPECT_EQ(reg->nearest_hostile(me), left);
  EXPECT_EQ(reg->nearest_hostile(nullptr), nullptr);
}

TEST_F(RegistryTest, AttackerIsTheOnePointingMostDirectly) {
  CombatShip* target = ship(Faction::FRIENDLY, Vec3(0));
  // Three hostiles 100 m away on the +X side, noses turned off the line to the target by
  // 20°, 60° and 10°; the dead one points dead on.
  auto off_by = [&](float deg, Vec3 pos) {
    Vec3 to_target = normalized(-pos);
    Vec3 dir = basis_from_axis_angle(UP, glm::radians(deg)) * to_target;
    return ship(Faction::HOSTILE, pos, dir);
  };
  CombatShip* twenty = off_by(20.0f, Vec3(100, 0, 0));
  CombatShip* sixty = off_by(60.0f, Vec3(0, 0, 100));
  CombatShip* ten = off_by(10.0f, Vec3(-100, 0, 0));
  CombatShip* dead = off_by(0.0f, Vec3(0, 0, -100));
  dead->is_dead = true;
  step();
  EXPECT_EQ(reg->attacker_of(target), ten);
  ten->is_dead = true;
  EXPECT_EQ(reg->attacker_of(target), twenty);
  twenty->is_dead = true;
  EXPECT_EQ(reg->attacker_of(target), nullptr);  // 60° off is dot 0.5, outside the cone
  (void)sixty;
  EXPECT_EQ(reg->attacker_of(nullptr), nullptr);
}

TEST_F(RegistryTest, ShipGridIsBuiltOncePerStepAndLeavesCapitalsOut) {
  // Positions sit mid-cell in the 64 m grid so that each ship is listed once.
  CombatShip* a = ship(Faction::HOSTILE, Vec3(32, 32, 32));
  ship(Faction::HOSTILE, Vec3(40, 32, 32), FORWARD, &capital);
  // A small record but a long hit box: the grid uses the larger of the two.
  ShipData tiny;
  tiny.radius = 1.0f;
  CombatShip* big_box = ship(Faction::HOSTILE, Vec3(224, 32, 32), FORWARD, &tiny);
  big_box->hit_half = Vec3(0, 0, 70);
  step();
  auto first = reg->ships_near(Vec3(30, 32, 32), Vec3(5, 0, 0), 1.0f);
  EXPECT_EQ(list(first), (std::vector<CombatShip*>{a}));
  // Moved within the step: still found where the grid saw it.
  a->set_position(Vec3(1000, 32, 32));
  auto second = reg->ships_near(Vec3(30, 32, 32), Vec3(5, 0, 0), 1.0f);
  EXPECT_EQ(&first.raw(), &second.raw());
  EXPECT_EQ(list(second), (std::vector<CombatShip*>{a}));
  // 224 - 70 reaches cell 2 (128..192); a radius of 1 would keep it in cell 3.
  EXPECT_EQ(list(reg->ships_near(Vec3(160, 32, 32), Vec3(0), 0.0f)),
            (std::vector<CombatShip*>{big_box}));
  EXPECT_EQ(list(first), (std::vector<CombatShip*>{big_box}));  // overwritten by that query
  step();
  EXPECT_TRUE(reg->ships_near(Vec3(30, 32, 32), Vec3(5, 0, 0), 1.0f).empty());
  EXPECT_EQ(list(reg->ships_near(Vec3(1000, 32, 32), Vec3(0), 1.0f)),
            (std::vector<CombatShip*>{a}));
}

TEST_F(RegistryTest, AsteroidsAndHazards) {
  auto rock = [&](Vec3 pos, float radius) {
    AsteroidBody* b = scene->make_child<AsteroidBody>();
    b->set_position(pos);
    b->radius = radius;
    reg->add_asteroid(b);
    return b;
  };
  AsteroidBody* r1 = rock(Vec3(0), 20.0f);
  AsteroidBody* r2 = rock(Vec3(300, 0, 0), 20.0f);
  reg->add_asteroid(r1);
  EXPECT_EQ(reg->asteroids().count(), 2u);
  step();
  auto near = reg->asteroids_near(Vec3(-50, 0, 0), Vec3(40, 0, 0), 0.0f);
  ASSERT_EQ(near.count(), 1u);
  EXPECT_EQ(*near.begin(), r1);
  reg->add_hazard(r2);
  EXPECT_EQ(reg->hazards().count(), 1u);
  reg->remove_hazard(r2);
  EXPECT_TRUE(reg->hazards().empty());
  free_now(r1);
  EXPECT_TRUE(reg->asteroids_near(Vec3(-50, 0, 0), Vec3(40, 0, 0), 0.0f).empty());
  EXPECT_EQ(reg->asteroids().count(), 1u);
  reg->clear_asteroids();
  EXPECT_TRUE(reg->asteroids().empty());
  step();
  EXPECT_TRUE(reg->asteroids_near(Vec3(300, 0, 0), Vec3(0), 30.0f).empty());
}

}  // namespace
}  // namespace vx
