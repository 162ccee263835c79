// The ship factory: components by role and in order, the copied settings and pilot fields,
// placement, the unknown id, and the type checks on options from mission files.
#include "src/game/ship_spawner.h"

#include "src/combat/lock_system.h"
#include "src/combat/weapon_system.h"
#include "src/core/game_data.h"
#include "src/ship/ets_manager.h"
#include "src/ship/player_controller.h"
#include "src/ship/scan_system.h"
#include "src/ship/support_manager.h"
#include "src/ship/target_manager.h"
#include "tests/support/ship_world.h"

namespace vx {
namespace {

// World for the factory tests: it provides GameData to the tree's services in its constructor, so
// the ship tables are in place before a test's first spawn. Each test or table row builds its own,
// so no ship, player or registry entry carries over.
struct FactoryWorld : ShipWorld {
  FactoryWorld() { tree.services().provide(tree, std::make_unique<GameData>()); }
  // By default the ship is hostile and stands off the origin, so a spawn that forgot to place it
  // would show in the position check.
  CombatShip* spawn_id(std::string_view id, const Dict& opts = Dict::object(),
                       const SpawnLinks& links = {}, Vec3 pos = Vec3(10, 20, -30),
                       Faction f = Faction::HOSTILE) {
    return Spawner::spawn(scene, id, f, pos, opts, links);
  }
  // Direct children only, in child order, which is what lets a test compare the order the
  // components were added in.
  static std::vector<std::string> child_names(const Node* n) {
    std::vector<std::string> out;
    for (const auto& c : n->children()) out.push_back(c->name());
    return out;
  }
  static bool has(const std::vector<std::string>& names, const std::string& n) {
    return std::find(names.begin(), names.end(), n) != names.end();
  }
};

TEST(Spawner, EmptyOptionsGiveTheClassDefaultsAndAnAIPilot) {
  FactoryWorld w;
  CombatShip* s = w.spawn_id("fighter_assault");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->parent(), w.scene);
  EXPECT_EQ(s->ship_kind, "fighter_assault");
  EXPECT_EQ(s->pilot_name, "F-50 Lance");
  EXPECT_EQ(s->world_position(), Vec3(10, 20, -30));
  // Both vectors have length 1, so a dot product of 1 means the same direction: without a basis
  // the nose stays on -Z.
  EXPECT_NEAR(glm::dot(s->world_transform().forward(), Vec3(0, 0, -1)), 1.0f, 1e-6f);
  auto* pilot = s->find<AIPilot>("AIPilot");
  ASSERT_NE(pilot, nullptr);
  EXPECT_GE(pilot->skill, 0.4f);  // 0.5 before its own jitter of ±0.1
  EXPECT_LE(pilot->skill, 0.6f);
  EXPECT_EQ(pilot->order, AIPilot::Order::NONE);
  EXPECT_EQ(pilot->order_target.get(), nullptr);
  EXPECT_EQ(pilot->formation_offset, Vec3(12, 0, 14));
  EXPECT_FLOAT_EQ(pilot->guard_range, AIPilot::WINGMAN_GUARD_RANGE);
  EXPECT_FLOAT_EQ(pilot->detect_range, 500.0f);
  // Only presence matters here; the order of the components is checked on the player, which has
  // the longer list.
  const auto names = FactoryWorld::child_names(s);
  EXPECT_TRUE(FactoryWorld::has(names, "TargetManager"));
  EXPECT_TRUE(FactoryWorld::has(names, "WeaponSystem"));
  EXPECT_FALSE(FactoryWorld::has(names, "PlayerController"));
}

TEST(Spawner, ThePlayerGetsItsComponentsInOrderAndNoPilot) {
  FactoryWorld w;
  // The skill and wingman keys are pilot settings; giving them together with the player flag shows
  // that they don't bring in a pilot of their own.
  Dict opts = {{"player", true}, {"name", "Alpha 1"}, {"skill", 0.9}, {"wingman", true}};
  CombatShip* s = w.spawn_id("fighter_assault", opts, {}, Vec3(0.0f), Faction::FRIENDLY);
  ASSERT_NE(s, nullptr);
  // Other children of the ship are filtered out, so the comparison holds whatever else hangs on
  // it. AIPilot stays in the filter on purpose: a pilot made by mistake becomes an eighth entry
  // and the equality fails.
  std::vector<std::string> comps;
  for (const std::string& n : FactoryWorld::child_names(s))
    if (n == "TargetManager" || n == "WeaponSystem" || n == "LockSystem" || n == "ETSManager" ||
        n == "ScanSystem" || n == "SupportManager" || n == "PlayerController" || n == "AIPilot")
      comps.push_back(n);
  EXPECT_EQ(comps, (std::vector<std::string>{"TargetManager", "WeaponSystem", "LockSystem",
                                             "ETSManager", "ScanSystem", "SupportManager",
                                             "PlayerController"}));
  EXPECT_EQ(s->pilot_name, "Alpha 1");
  EXPECT_TRUE(s->is_player);
  EXPECT_EQ(w.registry->player(), s);
}

// Being inert takes the pilot away from a ship that would have one, and adds none elsewhere. The
// class alone decides the rest: the corvette, container, drum and hangar have none even when
// active, while the shipyard does.
TEST(Spawner, WhoGetsAPilot) {
  struct Case {
    const char* id;
    bool inert;
    bool pilot;
  } cases[] = {
      {"fighter_assault", false, true},   {"fighter_assault", true, false},
      {"cap_corvette", false, false},     {"cap_corvette", true, false},
      {"cargo_container", false, false},  {"station_drum", false, false},
      {"terran_hangar", false, false},    {"station_shipyard", false, true},
      {"station_shipyard", true, false},
  };
  for (const Case& c : cases) {
    FactoryWorld w;
    CombatShip* s = w.spawn_id(c.id, Dict{{"inert", c.inert}});
    ASSERT_NE(s, nullptr) << c.id;
    EXPECT_EQ(s->find<AIPilot>("AIPilot") != nullptr, c.pilot) << c.id << " inert " << c.inert;
  }
}

TEST(Spawner, SettingsAndPilotFieldsAreCopied) {
  FactoryWorld w;
  // The leader and the target are spawned first because the links hold pointers to ships that must
  // already exist.
  CombatShip* lead = w.spawn_id("fighter_assault", {}, {}, Vec3(0.0f), Faction::FRIENDLY);
  CombatShip* foe = w.spawn_id("fighter_heavy");
  // Values differ from the defaults the other tests pin down, such as 900 against a detect range
  // of 500, so a key that isn't copied fails. Some are deliberately of a neighbouring type: whole
  // numbers for floats, a fraction for a count, a 1 for a flag.
  Dict opts = {{"hull_scale", 2.0},      {"sub_hp_scale", 0.5},  {"death_cam", true},
               {"fail_objective", "o1"}, {"scale", 1.5},         {"unarmed", true},
               {"turret_limit", 2.7},    {"no_beam_turret", 1},  {"turret_weapon", "x"},
               {"advance", true},        {"cruise", true},       {"cruise_speed", 0.4},
               {"speed_mul", 1.2},       {"skill", 0.8},         {"wingman", true},
               {"guard_range", 700},     {"passive", true},      {"alertable", true},
               {"detect_range", 900},    {"order", 1},           {"striker", true},
               {"torp_run", true},       {"offset", {-12, 0, 14}},
               {"patrol_route", {{0, 0, -100}, {100, 0, 0}}}};
  SpawnLinks links;
  links.leader = lead;
  links.order_target = foe;
  links.has_order_target = true;
  CombatShip* s = w.spawn_id("fighter_assault", opts, links, Vec3(0.0f), Faction::FRIENDLY);
  EXPECT_FLOAT_EQ(s->hull_scale, 2.0f);
  EXPECT_FLOAT_EQ(s->sub_hp_scale, 0.5f);
  EXPECT_TRUE(s->death_cinematic);
  EXPECT_EQ(s->fail_objective, "o1");
  EXPECT_FLOAT_EQ(s->size_mul, 1.5f);
  EXPECT_TRUE(s->disarmed);
  // The fraction is cut off, not rounded: 2.7 gives 2, where rounding would give 3.
  EXPECT_EQ(s->turret_limit, 2);
  // A number is accepted as a flag, unlike the strings "yes" and "true", which the wrong-type test
  // expects to be refused.
  EXPECT_TRUE(s->no_beam_turret);
  EXPECT_EQ(s->turret_weapon_id, "x");
  EXPECT_TRUE(s->advance && s->cruise);
  EXPECT_FLOAT_EQ(s->cruise_speed, 0.4f);
  EXPECT_FLOAT_EQ(s->speed_mul, 1.2f);
  auto* p = s->find<AIPilot>("AIPilot");
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->is_wingman && p->passive && p->alertable && p->striker && p->torp_run);
  EXPECT_EQ(p->leader.get(), lead);
  EXPECT_EQ(p->order_target.get(), foe);
  // The plain number 1 selects this order; 17, which names no order, falls back to NONE in the
  // wrong-type test.
  EXPECT_EQ(p->order, AIPilot::Order::ATTACK_TARGET);
  EXPECT_FLOAT_EQ(p->guard_range, 700.0f);
  EXPECT_FLOAT_EQ(p->detect_range, 900.0f);
  // The x of -12 mirrors the default of 12, so an offset left at its default can't pass.
  EXPECT_EQ(p->formation_offset, Vec3(-12, 0, 14));
  EXPECT_EQ(p->patrol_points, (std::vector<Vec3>{Vec3(0, 0, -100), Vec3(100, 0, 0)}));
}

TEST(Spawner, ABasisTurnsTheShipAndKeepsItsPosition) {
  FactoryWorld w;
  // Columns: x axis (0, 0, 1), y axis (0, 1, 0), z axis (-1, 0, 0): the nose points +X.
  Dict opts = {{"basis", {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}}};
  CombatShip* s = w.spawn_id("fighter_assault", opts, {}, Vec3(5, 6, 7));
  // The place is off the origin so that a basis which overwrote the whole transform, position
  // included, would be caught.
  EXPECT_EQ(s->world_position(), Vec3(5, 6, 7));
  EXPECT_NEAR(glm::dot(s->world_transform().forward(), Vec3(1, 0, 0)), 1.0f, 1e-5f);
  // The pilot takes its patrol heading from the final facing.
  EXPECT_NEAR(glm::dot(s->find<AIPilot>("AIPilot")->_patrol_dir, Vec3(1, 0, 0)), 1.0f, 1e-5f);
}

TEST(Spawner, AnUnknownIdMakesNothing) {
  FactoryWorld w;
  // Counted before the call, so a ship that was attached and then given up would show as an extra
  // child.
  const size_t before = w.scene->child_count();
  testing::internal::CaptureStderr();
  EXPECT_EQ(w.spawn_id("no_such_ship"), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Spawner: unknown ship id no_such_ship"),
            std::string::npos);
  EXPECT_EQ(w.scene->child_count(), before);
}

// Mission files can carry anything: a value of the wrong type takes the key's default with
// one warning naming the key, and the ship is still made.
TEST(Spawner, ValuesOfTheWrongTypeTakeTheirDefaults) {
  // One bad value per row, set alone on an otherwise empty option set. Some rows have the right
  // outer shape and fail further in: a route point with two numbers, an offset with a string in
  // the middle, a basis of zeros that gives no facing.
  struct Case {
    const char* key;
    Dict value;
  } cases[] = {
      {"hull_scale", "big"},        {"turret_limit", "two"},     {"death_cam", "yes"},
      {"name", 12},                 {"patrol_route", 5},         {"patrol_route", {{1, 2}}},
      {"offset", "left"},           {"offset", {1, "a", 3}},     {"basis", {1, 2, 3}},
      {"basis", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},              {"order", 17},
      {"order", "ATTACK"},          {"primaries", "pulse"},      {"secondaries", {1, 2}},
      {"secondary_ammo", {{"m", "x"}}},                           {"skill", Dict::array()},
      {"player", "true"},           {"inert", Dict::object()},
  };
  for (const Case& c : cases) {
    FactoryWorld w;
    Dict opts = Dict::object();
    opts[c.key] = c.value;
    // The capture spans the spawn alone, so the text searched below holds what was written while
    // this ship was made.
    testing::internal::CaptureStderr();
    CombatShip* s = w.spawn_id("fighter_assault", opts);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(s, nullptr) << c.key;
    // The key is searched for with its quotes, so a longer key that merely contains it doesn't
    // count.
    EXPECT_NE(err.find(std::string("\"") + c.key + "\""), std::string::npos) << c.key << ": " << err;
    // The same defaults are checked after every row, whichever key was bad, so a refused value
    // can't disturb another setting. Rows such as primaries or skill have no field checked here
    // and rest on the warning and on the ship being made.
    EXPECT_FLOAT_EQ(s->hull_scale, 1.0f);
    EXPECT_EQ(s->turret_limit, 0);
    EXPECT_FALSE(s->death_cinematic);
    EXPECT_EQ(s->pilot_name, "F-50 Lance");
    EXPECT_NEAR(glm::dot(s->world_transform().forward(), Vec3(0, 0, -1)), 1.0f, 1e-6f);
    auto* p = s->find<AIPilot>("AIPilot");
    // This also settles the player and inert rows: had "true" or an empty object been taken as
    // yes, the ship would have no pilot.
    ASSERT_NE(p, nullptr) << c.key;
    // Holds for the two-number point as well: a malformed point isn't padded out and kept.
    EXPECT_TRUE(p->patrol_points.empty());
    EXPECT_EQ(p->formation_offset, Vec3(12, 0, 14));
    EXPECT_EQ(p->order, AIPilot::Order::NONE);
  }
}

}  // namespace
}  // namespace vx
