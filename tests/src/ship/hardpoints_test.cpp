/*
 * Checks how marker nodes in a rig's JSON scene become muzzle, nozzle and subsystem positions. The
 * fixture writes one rig to a data directory and points Hardpoints at it; the tests then query by
 * rig name and radius. Hardpoints keeps its files, cache and read count across calls, so the
 * fixture resets it around each test.
 */
#include "src/ship/hardpoints.h"

#include <gtest/gtest.h>

#include "tests/src/ship/model_fixture.h"

namespace vx {
namespace {

struct HardpointsTest : ::testing::Test {
  HardpointsTest() {
    Hardpoints::reset();
    // Each node is a trap for one rule: muzzles are listed in descending x, Model and Moved are
    // not markers, engine_1 has an offset parent, and turret_3 appears twice.
    dir.write_text("scenes/ships/fighter.json", R"({"nodes": [
      {"name": "Root", "type": "Group"},
      {"name": "Model", "type": "Mesh", "parent": ".", "position": [5, 5, 5]},
      {"name": "muzzle0", "type": "Marker", "parent": ".", "position": [0.8, 0, -0.5]},
      {"name": "muzzle1", "type": "Marker", "parent": ".", "position": [-0.8, 0, -0.5]},
      {"name": "nozzle2", "type": "Marker", "parent": ".", "position": [0.22, 0, 0.55]},
      {"name": "nozzle10", "type": "Marker", "parent": ".", "position": [-0.22, 0, 0.55]},
      {"name": "Moved", "type": "Group", "parent": ".", "position": [9, 9, 9]},
      {"name": "engine_1", "type": "Marker", "parent": "Moved", "position": [0, 1, 2]},
      {"name": "turret_3", "type": "Marker", "parent": "."},
      {"name": "turret_3", "type": "Marker", "parent": ".", "position": [1, 0, 0]}
    ]})");
    Hardpoints::set_files(PackedFiles(dir.root));
  }
  // The body runs before dir is destroyed, so the reset comes while the directory object still
  // exists.
  ~HardpointsTest() override { Hardpoints::reset(); }
  DataDir dir;
};

TEST_F(HardpointsTest, MuzzlesByXNozzlesByNameScaledByRadius) {
  const std::vector<Vec3> m = Hardpoints::muzzles("fighter", 1.0f);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0], Vec3(-0.8f, 0.0f, -0.5f));  // muzzle1 first: order follows x, not the name
  EXPECT_EQ(m[1], Vec3(0.8f, 0.0f, -0.5f));
  const std::vector<Vec3> n = Hardpoints::nozzles("fighter", 6.0f);
  ASSERT_EQ(n.size(), 2u);
  // "nozzle10" sorts before "nozzle2" as text.
  EXPECT_NEAR(n[0].x, -1.32f, 1e-5f);
  // 0.22 x radius 6 = 1.32, and likewise 0.55 x 6 = 3.3 for z.
  EXPECT_NEAR(n[1].x, 1.32f, 1e-5f);
  EXPECT_NEAR(n[1].z, 3.3f, 1e-5f);
  EXPECT_EQ(Hardpoints::reads(), 1);  // one read for both lists, and later calls are lookups
  // A new radius on a known rig must not cause another read.
  Hardpoints::muzzles("fighter", 2.0f);
  EXPECT_EQ(Hardpoints::reads(), 1);
}

TEST_F(HardpointsTest, SubsystemsHoldEveryMarkerByItsOwnPosition) {
  const auto subs = Hardpoints::subsystems("fighter", 2.0f);
  // Seven marker nodes, but the two turret_3 entries share one key.
  EXPECT_EQ(subs.size(), 6u);  // muzzles and nozzles included, groups and the model not
  EXPECT_EQ(subs.at("engine_1"), Vec3(0.0f, 2.0f, 4.0f));  // the moved parent is not followed
  EXPECT_EQ(subs.at("turret_3"), Vec3(2.0f, 0.0f, 0.0f));  // the later one of a name wins
  EXPECT_EQ(subs.count("Moved"), 0u);
}

TEST_F(HardpointsTest, MissingOrBrokenRigIsCachedEmpty) {
  dir.write_text("scenes/ships/broken.json", "{ not json");
  for (const char* rig : {"nosuch", "broken"}) {
    EXPECT_TRUE(Hardpoints::muzzles(rig, 1.0f).empty()) << rig;
    EXPECT_TRUE(Hardpoints::nozzles(rig, 1.0f).empty()) << rig;
    EXPECT_TRUE(Hardpoints::subsystems(rig, 1.0f).empty()) << rig;
  }
  // Taken after both rigs were queried, so a failed load that is retried would raise the count.
  const int reads = Hardpoints::reads();
  Hardpoints::muzzles("nosuch", 1.0f);
  Hardpoints::subsystems("broken", 1.0f);
  EXPECT_EQ(Hardpoints::reads(), reads);
}

}  // namespace
}  // namespace vx
