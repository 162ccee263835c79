// The self-check scenes, each run through the game's services as the executable runs it, and
// each shown to report a failure when the rule it pins is broken on purpose: a check that can
// only ever print PASS proves nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "engine/render/mesh_node.h"
#include "engine/render/null_renderer.h"
#include "engine/render/primitives.h"
#include "src/core/game_state.h"
#include "src/dev/asteroid_test.h"
#include "src/dev/bolt_hit_test.h"
#include "src/dev/flare_test.h"
#include "src/dev/loadout_test.h"
#include "src/dev/lod_probe.h"
#include "src/dev/lod_px_test.h"
#include "src/dev/move_test.h"
#include "src/dev/planet_corot_test.h"
#include "src/dev/skel_area.h"
#include "src/dev/m21_loadout_test.h"
#include <fstream>
#include "src/dev/spatial_hash_test.h"
#include "src/util/spatial_hash.h"
#include "tests/support/game_world.h"

namespace vx {
namespace {

// The whole game, headless, in a user folder of its own, with a null renderer that draws
// after every frame as the main loop does.
struct CheckWorld : GameWorld {
  // data_root: the packed data to run on (the repository's when empty).
  explicit CheckWorld(const std::string& data_root = {}) {
    if (!data_root.empty()) os.set_data_root(data_root);
    static int count = 0;
    folder = testing::TempDir() + "self_checks_" + std::to_string(getpid()) + "_" +
             std::to_string(++count);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    os.set_user_dir(folder);
    start_game();
    renderer = tree.services().provide<Renderer>(tree, std::make_unique<NullRenderer>(), "Renderer");
  }
  ~CheckWorld() {
    reset_class_switches();
    std::filesystem::remove_all(folder);
  }
  template <class T>
  T* enter(std::unique_ptr<T> scene) {
    T* raw = scene.get();
    tree.change_scene(std::move(scene));
    return raw;
  }
  // Frames of one physics step until the scene ends the run (at most max_frames); what was
  // printed.
  std::string run(int max_frames = 4000) {
    testing::internal::CaptureStdout();
    for (int i = 0; i < max_frames && !tree.quit_requested(); ++i) {
      tree.advance(tree.physics_dt());
      if (renderer) renderer->draw(tree);
    }
    return testing::internal::GetCapturedStdout();
  }
  static bool has_line(const std::string& out, const std::string& line) {
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
      if (l == line) return true;
    return false;
  }
  std::string folder;
  Renderer* renderer = nullptr;
};

// --- bolt_hit_test ---

TEST(BoltHitTest, VerdictNeedsAHitThatKillsOrTakesMoreThanHalfAPoint) {
  const struct {
    float before;
    bool alive;
    float after;
    bool pass;
  } cases[] = {{310.0f, false, -999.0f, true}, {310.0f, true, 200.0f, true},
               {310.0f, true, 309.6f, false},  {310.0f, true, 310.0f, false},
               {0.0f, false, -999.0f, false}};  // nothing was there to hit
  for (const auto& c : cases)
    EXPECT_EQ(BoltHitTest::passes(c.before, c.alive, c.after), c.pass) << c.before << " " << c.after;
}

TEST(BoltHitTest, TheBoltKillsTheInterceptorAndAHarmlessGunFails) {
  {
    CheckWorld w;
    w.enter(std::make_unique<BoltHitTest>());
    const std::string out = w.run(200);
    EXPECT_TRUE(CheckWorld::has_line(
        out, "BOLT_HIT_TEST hp_before=310.0 hp_after=-999.0 dead=true bolts_left=0 -> PASS"))
        << out;
    EXPECT_TRUE(w.tree.quit_requested());
    EXPECT_EQ(w.tree.exit_code(), 0);
  }
  {
    // The damage rule broken: the gun deals nothing.
    CheckWorld w;
    BoltHitTest* t = w.enter(std::make_unique<BoltHitTest>());
    t->weapon().damage_hull = 0.0f;
    t->weapon().damage_shield = 0.0f;
    const std::string out = w.run(200);
    EXPECT_NE(out.find("BOLT_HIT_TEST hp_before=310.0 hp_after=310.0 dead=false"), std::string::npos)
        << out;
    EXPECT_NE(out.find("-> FAIL"), std::string::npos) << out;
    EXPECT_EQ(w.tree.exit_code(), 0);  // the verdict is only printed
  }
}

// --- flare_test ---

TEST(FlareTest, BothLocksBreakAndEachBrokenDecoyRuleFailsItsTest) {
  {
    CheckWorld w;
    w.enter(std::make_unique<FlareTest>());
    const std::string out = w.run(400);
    EXPECT_TRUE(CheckWorld::has_line(out, "  [setup] missile locked on player OK")) << out;
    EXPECT_TRUE(CheckWorld::has_line(out, "  TEST1 PASS: dropping a flare broke the incoming missile's lock")) << out;
    EXPECT_TRUE(CheckWorld::has_line(out, "  TEST2 PASS: missile passing within the trail bubble lost lock")) << out;
    EXPECT_TRUE(CheckWorld::has_line(out, "FLARE_TEST RESULT passed=2 failed=0")) << out;
  }
  {
    // No countermeasure to drop, and a decoy of the shooter's own side.
    CheckWorld w;
    FlareTest* t = w.enter(std::make_unique<FlareTest>());
    t->cm_stock = 0;
    t->decoy_side = Faction::HOSTILE;
    const std::string out = w.run(400);
    EXPECT_TRUE(CheckWorld::has_line(out, "  [setup] missile locked on player OK")) << out;
    EXPECT_NE(out.find("  TEST1 FAIL: missile still locked after flare (homing_target="),
              std::string::npos) << out;
    EXPECT_TRUE(CheckWorld::has_line(out, "  TEST2 FAIL: missile flew past the flare still locked")) << out;
    EXPECT_TRUE(CheckWorld::has_line(out, "FLARE_TEST RESULT passed=0 failed=2")) << out;
    EXPECT_TRUE(w.tree.quit_requested());
  }
}

// --- loadout_test ---

TEST(LoadoutTest, FiveListsFromTheGameStateWhateverWasSavedBefore) {
  CheckWorld w;
  GameState* gs = w.tree.svc<GameState>();
  ASSERT_NE(gs, nullptr);
  const std::vector<std::string> lines = LoadoutTest::run(*gs);
  const std::vector<std::string> want = {
      "LT default(starters) prim=[pulse_cannon, pulse_cannon] sec=[missile_heat]",
      "LT after-reward prim=[heavy_blaster, pulse_cannon] sec=[missile_aspect]  "
      "(expect heavy_blaster in a gun slot, missile_aspect in a missile slot)",
      "LT assault prim=[heavy_blaster, mass_driver, pulse_cannon]",
      "LT back-to-interceptor prim=[mass_driver, mass_driver]  (expect the custom mass_driver,mass_driver)",
      "LT after-reset prim=[heavy_blaster, pulse_cannon]  (expect default + heavy_blaster)"};
  EXPECT_EQ(lines, want);
  // The lines follow the state, not the expectation: a saved interceptor loadout left from an
  // earlier run is cleared by the check itself, so it cannot colour the first line.
  gs->saved_loadouts["fighter_interceptor"] = Dict::parse(R"({"primaries": ["mass_driver", "mass_driver"]})");
  EXPECT_EQ(LoadoutTest::run(*gs), want);
  gs->reset_unlocks_to_starter();
}

// --- spatial_hash_test ---

TEST(SpatialHashCheck, TheHashMissesNothingAndAQueryThatDropsTheMarginIsCaught) {
  const SpatialHashCheck::Result good = SpatialHashCheck::run(400);
  EXPECT_EQ(good.misses, 0);
  EXPECT_GT(good.hits, 0);
  ASSERT_FALSE(good.lines.empty());
  EXPECT_EQ(good.lines.back(), "SPATIALHASH_TEST: PASS (no missed collisions)");
  EXPECT_EQ(good.lines.front().rfind("SPATIALHASH_TEST trials=400 hits=", 0), 0u);

  // A query that asks only for the cells of the segment's two ends misses items the segment
  // grazes; so does one that forgets the candidates of every other trial.
  int calls = 0;
  const SpatialHashCheck::Result bad = SpatialHashCheck::run(
      400, [&](SpatialHash& h, const Vec3& a, const Vec3& step, float margin) {
        std::vector<uint64_t> ids = h.query_segment(a, step, margin);
        if (++calls % 2 == 0) ids.clear();
        return ids;
      });
  EXPECT_GT(bad.misses, 0);
  EXPECT_EQ(bad.lines.back(), "SPATIALHASH_TEST: FAIL");
  ASSERT_GE(bad.lines.size(), 3u);
  EXPECT_EQ(bad.lines.front().rfind("MISS trial=", 0), 0u);
  // At most five MISS lines, then the two closing lines.
  EXPECT_LE(bad.lines.size(), size_t(SpatialHashCheck::MISS_LINES + 2));
}

// --- lod_px_test ---

TEST(LodPxTest, TheBoxAt206MetresPassesAndAt118TheShareAloneTrips) {
  for (const float distance : {206.0f, 118.0f}) {
    SCOPED_TRACE(distance);
    CheckWorld w;
    LodPxTest* t = w.enter(std::make_unique<LodPxTest>());
    t->distance = distance;
    const std::string out = w.run(20);
    const bool far = distance > 200.0f;
    if (far) {
      EXPECT_TRUE(CheckWorld::has_line(out, "LOD_PX  small(1280x720)  frac=0.039 px=28  -> skeleton")) << out;
      EXPECT_TRUE(CheckWorld::has_line(out, "LOD_PX  big(7680x4320)   frac=0.039 px=169  -> DETAILED")) << out;
    } else {
      // The geometry the first draft of the check used: about 0.070 of the view, 50 px.
      EXPECT_NEAR(t->small().fraction, 0.070f, 0.002f);
      EXPECT_NEAR(t->small().pixels, 50.0f, 1.0f);
      EXPECT_NEAR(t->big().pixels, 302.0f, 3.0f);
    }
    EXPECT_NE(out.find(far ? "=> PASS" : "small_skeleton=false big_detailed=true NEAR=0.05 PX_NEAR=120 => FAIL"),
              std::string::npos) << out;
  }
  // Each part of the verdict on its own.
  const ShipLOD::Metrics small{0.039f, 28.0f}, big{0.039f, 169.0f};
  EXPECT_TRUE(LodPxTest::judge(small, big).pass());
  EXPECT_FALSE(LodPxTest::judge(small, {0.050f, 169.0f}).frac_match);
  EXPECT_FALSE(LodPxTest::judge(small, {0.039f, 80.0f}).px_scaled);
  EXPECT_FALSE(LodPxTest::judge(small, {0.039f, 110.0f}).big_detailed);
}

// --- move_test ---

TEST(MoveTest, ZClimbsTowardTheWaypointAndStandsStillWithoutAPilot) {
  CheckWorld w;
  MoveTest* t = w.enter(std::make_unique<MoveTest>());
  const std::string out = w.run(3100);
  EXPECT_TRUE(CheckWorld::has_line(out, "MOVETEST shipyard nozzles=4 (expect 4)")) << out;
  std::vector<float> zs;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("MOVETEST f", 0) != 0) continue;
    const size_t open = l.find("pos=(");
    const size_t last = l.rfind(", ", l.find(')'));
    ASSERT_NE(open, std::string::npos);
    zs.push_back(std::stof(l.substr(last + 2)));
    EXPECT_NE(l.find("  (waypoint is +Z 3000 \u2014 z should climb toward it)"), std::string::npos) << l;
  }
  ASSERT_EQ(zs.size(), 4u) << out;
  for (size_t i = 1; i < zs.size(); ++i) EXPECT_GT(zs[i], zs[i - 1]) << out;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(MoveTest::position_line(400, Vec3(-0.4f, 1.6f, 2.0f)),
            "MOVETEST f400 pos=(0, 2, 2)  (waypoint is +Z 3000 \u2014 z should climb toward it)");
}

// --- planet_corot_test ---

TEST(PlanetCorotTest, TheCarriedBodyKeepsToItsMarkerAndAnUncarriedOneFallsBehind) {
  for (const float carry : {1.0f, 0.0f}) {
    SCOPED_TRACE(carry);
    CheckWorld w;
    PlanetCorotTest* t = w.enter(std::make_unique<PlanetCorotTest>());
    t->carry_scale = carry;
    const std::string out = w.run(400);
    EXPECT_TRUE(CheckWorld::has_line(out, "COROT_TEST DONE")) << out;
    for (const char* tag : {"A", "B"}) {
      const std::string head = std::string("COROT_") + tag + "  t=";
      const size_t at = out.find(head);
      ASSERT_NE(at, std::string::npos) << out;
      const std::string line = out.substr(at, out.find('\n', at) - at);
      float time = 0, planet = 0, ship = 0, gap = 0;
      ASSERT_EQ(std::sscanf(line.c_str() + head.size(),
                            "%fs  planet rotated=%f rad  ship rotated(around axis)=%f rad  "
                            "ship<->marker gap=%f units", &time, &planet, &ship, &gap), 4) << line;
      if (carry > 0.0f) {
        EXPECT_NEAR(ship, planet, 0.01f) << line;
        EXPECT_LT(gap, 2.0f) << line;
      } else if (std::string(tag) == "B") {
        EXPECT_GT(planet - ship, 1.0f) << line;
        EXPECT_GT(gap, 100.0f) << line;
      }
    }
  }
}

// --- asteroid_test ---

TEST(AsteroidTest, TheRockLeavesTwoOrThreePiecesAndAGlancingBlowLeavesItWhole) {
  for (const float blow : {AsteroidTest::BLOW, 10.0f}) {
    SCOPED_TRACE(blow);
    CheckWorld w;
    AsteroidTest* t = w.enter(std::make_unique<AsteroidTest>());
    t->blow = blow;
    const std::string out = w.run(200);
    EXPECT_TRUE(CheckWorld::has_line(out, "ASTTEST closeup saved, asteroids=1")) << out;
    if (blow > 1000.0f)
      EXPECT_TRUE(CheckWorld::has_line(out, "ASTTEST after shatter: asteroids=2") ||
                  CheckWorld::has_line(out, "ASTTEST after shatter: asteroids=3")) << out;
    else
      EXPECT_TRUE(CheckWorld::has_line(out, "ASTTEST after shatter: asteroids=1")) << out;
  }
}

// --- skel_area ---

TEST(SkelArea, AClosedBoxIsFarAboveTheMarkAndASliverInItsBoundsFallsBelow) {
  WorldNode root("Model");
  root.make_child<MeshNode>("Hull", Mesh::from_arrays(make_box(Vec3(2.0f, 1.0f, 4.0f))));
  const SkelArea::Measure box = SkelArea::measure(root);
  EXPECT_EQ(box.tris, 12);
  EXPECT_NEAR(box.area, 2.0 * (2 + 8 + 4), 1e-3);
  EXPECT_NEAR(box.boxface, 8.0, 1e-3);
  EXPECT_NEAR(box.ratio, 28.0 / 8.0, 1e-3);
  EXPECT_EQ(SkelArea::line("k", box), "k: tris=12 area=28.0 boxface=8.0 ratio=3.5000 bbox=(2, 1, 4)");

  // A model whose triangles collapsed into a thin spike across the same bounds.
  MeshArrays spike;
  spike.positions = {Vec3(-1, -0.5f, -2), Vec3(1, 0.5f, 2), Vec3(1.01f, 0.5f, 2)};
  WorldNode bad("Model");
  bad.make_child<MeshNode>("Hull", Mesh::from_arrays(spike));
  const SkelArea::Measure m = SkelArea::measure(bad);
  EXPECT_EQ(m.tris, 1);
  EXPECT_LT(m.ratio, 0.5);
  // No mesh at all: no face to divide by.
  WorldNode empty("Model");
  EXPECT_EQ(SkelArea::measure(empty).ratio, -1.0);
}

// --- m21_loadout_test ---

// A data root of two missions: m20 rewards the heavy fighter and the heavy blaster, and m21
// suggests that fighter with a loadout that names an unknown gun, a missile among the guns and
// more guns than it has slots.
struct M21Data {
  M21Data() {
    static int count = 0;
    root = testing::TempDir() + "m21_data_" + std::to_string(getpid()) + "_" + std::to_string(++count);
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "/data/campaign");
    std::filesystem::create_directories(root + "/data/missions");
    write("data/campaign/main.json", R"({"id": "main", "start": "m20", "nodes": {
        "m20": {"mission": "m20", "next_success": "m21", "next_fail": "m20"},
        "m21": {"mission": "m21", "next_success": "", "next_fail": "m21"}}})");
    write("data/missions/m20.json", R"({"objectives": [{"reward": {"ships": ["fighter_heavy"],
        "weapons": ["heavy_blaster"]}}]})");
    write("data/missions/m21.json", R"({"player_ship": "fighter_heavy", "loadout": {
        "primaries": ["heavy_blaster", "no_such_gun", "missile_heat", "pulse_cannon", "pulse_cannon",
                      "pulse_cannon"], "secondaries": ["missile_heat"]}})");
  }
  ~M21Data() { std::filesystem::remove_all(root); }
  void write(const std::string& path, const std::string& text) const {
    std::ofstream(root + "/" + path) << text;
  }
  std::string root;
};

TEST(M21LoadoutTest, TheMissionsShipAndListsOnceOwedAndTheStartUpDefaultWithoutTheFile) {
  M21Data data;
  {
    CheckWorld w(data.root);
    w.enter(std::make_unique<M21LoadoutTest>());
    const std::string out = w.run(10);
    EXPECT_TRUE(CheckWorld::has_line(out, "M21LOADOUT ship=fighter_heavy")) << out;
    EXPECT_TRUE(CheckWorld::has_line(
        out, "M21LOADOUT prim=[heavy_blaster, pulse_cannon, pulse_cannon, pulse_cannon] sec=[missile_heat]"))
        << out;
  }
  {
    // The reward chain broken: nothing owes the heavy fighter, so it is not taken.
    std::filesystem::remove(data.root + "/data/missions/m20.json");
    CheckWorld w(data.root);
    w.enter(std::make_unique<M21LoadoutTest>());
    const std::string out = w.run(10);
    EXPECT_TRUE(CheckWorld::has_line(out, "M21LOADOUT ship=fighter_assault")) << out;
  }
  {
    std::filesystem::remove(data.root + "/data/missions/m21.json");
    CheckWorld w(data.root);
    w.enter(std::make_unique<M21LoadoutTest>());
    const std::string out = w.run(10);
    EXPECT_TRUE(CheckWorld::has_line(out, "M21LOADOUT ship=fighter_assault")) << out;
  }
}

// --- lod_probe ---

TEST(LodProbe, ReportsOnTheFirstFrameAndThenEveryThirtyTwo) {
  std::vector<int> at;
  double clock = 0.0, last = 0.0;
  for (int f = 1; f <= 200; ++f) {
    clock += LodProbe::FRAME_SECONDS;
    if (LodProbe::reports(f, clock, &last)) at.push_back(f);
  }
  EXPECT_EQ(at, (std::vector<int>{1, 33, 65, 97, 129, 161, 193}));
}

TEST(LodProbe, ArgumentsDefaultToAHostileBomberAt400MetresFor200Frames) {
  const LodProbe::Args none = LodProbe::parse(DevArgs());
  EXPECT_EQ(none.ship, "bomber");
  EXPECT_FALSE(none.friendly);
  EXPECT_EQ(none.dist, 400.0);
  EXPECT_EQ(none.frames, 200);
  EXPECT_EQ(none.out, "");
  EXPECT_TRUE(LodProbe::parse(DevArgs({"faction=friendly"})).friendly);
  EXPECT_FALSE(LodProbe::parse(DevArgs({"faction=friendly", "faction=Friendly"})).friendly);
  const LodProbe::Args set = LodProbe::parse(DevArgs({"ship=heavy", "dist=1200", "frames=64", "out=/o.png"}));
  EXPECT_EQ(set.ship, "heavy");
  EXPECT_EQ(set.dist, 1200.0);
  EXPECT_EQ(set.frames, 64);
  EXPECT_EQ(set.out, "/o.png");
}

TEST(LodProbe, ReportCountsOnlyTrianglesShownUpToTheVisualAndNamesTheTier) {
  auto box = [](const char* name) {
    return std::make_unique<MeshNode>(name, Mesh::from_arrays(make_box(Vec3(1.0f))));
  };
  EXPECT_EQ(LodProbe::report("ghost", 399.6, nullptr), "LODPROBE ghost d=400  vis=NULL");

  // A plain visual: no level-of-detail node; a hidden part (or one under a hidden group)
  // does not count.
  WorldNode plain("Visual");
  plain.add_child(box("Hull"));
  plain.add_child(box("Hidden"))->hide();
  auto* group = plain.make_child<WorldNode>("Group");
  group->hide();
  group->add_child(box("UnderHidden"));
  EXPECT_EQ(LodProbe::report("bomber", 400.0, &plain),
            "LODPROBE bomber d=400 tier=NONE vis_tris=12 skel=? med=null");

  // A level-of-detail node on its skeleton, before any medium model.
  ShipLOD lod("Visual");
  auto skel = std::make_unique<WorldNode>("Skeleton");
  skel->add_child(box("Box"));
  lod.setup(std::move(skel), "", 0.0f);
  EXPECT_EQ(LodProbe::report("bomber", 412.4, &lod),
            "LODPROBE bomber d=412 tier=skeleton vis_tris=12 skel=true med=null");
  lod.skeleton()->hide();
  EXPECT_EQ(LodProbe::report("bomber", 412.4, &lod),
            "LODPROBE bomber d=412 tier=NONE vis_tris=0 skel=false med=null");
}

TEST(LodProbe, AnUnknownShipReportsNoVisualAtEveryReportAndStillWritesItsPicture) {
  CheckWorld w;
  auto scene = std::make_unique<LodProbe>();
  w.os.set_user_args({"ship=no_such_ship", "frames=40"});
  w.enter(std::move(scene));
  const std::string out = w.run(400);
  EXPECT_EQ(w.tree.exit_code(), 0);
  int nulls = 0;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) nulls += l == "LODPROBE no_such_ship d=400  vis=NULL";
  EXPECT_EQ(nulls, 2);  // frames 1 and 33
  const std::string picture = w.folder + "/captures/lod_probe.png";
  EXPECT_TRUE(CheckWorld::has_line(out, "LODPROBE WROTE " + picture)) << out;
  EXPECT_TRUE(std::filesystem::exists(picture));
}

}  // namespace
}  // namespace vx
