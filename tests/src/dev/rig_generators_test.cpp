/*
 * Runs the rig generator scenes over a temporary data folder, then reads their files back as
 * hardpoints, as JSON and as rebuilt node trees. Each run has a game world of its own that ends
 * with the run, while the folder lasts for the whole test, so several generators can write to it
 * before anything is checked. ProcMesh and Hardpoints keep state outside the world, so the fixture
 * resets them and a test points them at the folder before reading. The other tests check muzzle
 * spacing, the docking arithmetic and what the rig reader and packer refuse.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/io/json.h"
#include "src/core/faction.h"
#include "src/dev/make_capital_rigs.h"
#include "src/dev/make_dock_scene.h"
#include "src/dev/make_ship_rigs.h"
#include "src/dev/make_shipyard_rig.h"
#include "src/dev/rig_scene.h"
#include "src/ship/hardpoints.h"
#include "src/util/proc_mesh.h"
#include "tests/src/ship/model_fixture.h"
#include "tests/support/game_world.h"
#include "tests/support/math_expect.h"

namespace vx {
namespace {

// The generator's own lines (the services' "[DIAG] ..." lines left out).
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // The search is pinned to position 0, so a line is dropped only when it begins with a bracket;
  // one further along, as in a printed list, does no harm.
  for (std::string l; std::getline(in, l);)
    if (l.rfind("[", 0) != 0) out.push_back(l);
  return out;
}

std::string file_text(const std::string& path) {
  // Binary mode keeps the bytes as they are, which the byte-for-byte comparisons need. A file that
  // can't be opened gives an empty string, so a test comparing two reads must first check that one
  // isn't empty.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A whole generator run over a data folder of its own: the lines it printed and its exit code.
struct GeneratorRun {
  std::vector<std::string> lines;
  // Neither 0 nor 1, the two codes the tests expect, so a result that was never filled in can't
  // match.
  int exit_code = -1;
  bool quit = false;
};

class RigGenerators : public ::testing::Test {
 protected:
  // Reset both before and after each test, so neither an earlier test nor this one leaves model
  // files or hardpoints behind for the next.
  void SetUp() override {
    ProcMesh::reset_files();
    Hardpoints::reset();
  }
  void TearDown() override {
    ProcMesh::reset_files();
    Hardpoints::reset();
  }

  // The scene at path, or `scene` when given, run until it quits (at most 200 frames).
  GeneratorRun run(const char* path, std::unique_ptr<Node> scene = nullptr) {
    // The world lives only for this call. The files it wrote stay in dir, which belongs to the
    // fixture.
    GameWorld w;
    // Must come before start_game, so that the game starts on the test's folder.
    w.os.set_data_root(dir.root);
    w.start_game();
    ::testing::internal::CaptureStdout();
    // A given scene wins and path is then not looked at, which is why a caller may pass null for
    // it.
    if (scene)
      w.tree.change_scene(std::move(scene));
    else
      EXPECT_TRUE(w.tree.go_to_scene(path));
    // The limit keeps a generator that never quits from hanging the test; r.quit tells the two
    // endings apart.
    for (int i = 0; i < 200 && !w.tree.quit_requested(); ++i) w.tree.advance(1.0 / 60.0);
    GeneratorRun r;
    r.lines = lines_of(::testing::internal::GetCapturedStdout());
    r.quit = w.tree.quit_requested();
    r.exit_code = w.tree.exit_code();
    // After this, model files have no folder set by the test, so a test that rebuilds models must
    // call ProcMesh::set_files again.
    ProcMesh::reset_files();
    return r;
  }

  std::string path(const std::string& rel) const { return dir.root + "/" + rel; }

  // Call this after the run whose files are to be read. The reset comes first so that nothing read
  // earlier answers for the new files.
  void read_from_dir() {
    Hardpoints::reset();
    Hardpoints::set_files(PackedFiles(dir.root));
  }

  DataDir dir;
};

// With two or more slots, muzzle i sits at -0.85 + 1.7 * i / (slots - 1). For four slots the step
// is 0.5667, so the second is at -0.2833. One slot has no gap to divide and goes to the centre; no
// slots give an empty list.
TEST(ShipRigMuzzles, SpreadEvenlyAcrossTheNoseOrOnTheCentreLine) {
  struct Case {
    int slots;
    std::vector<float> xs;
  };
  for (const Case& c : std::vector<Case>{{0, {}},
                                         {1, {0.0f}},
                                         {2, {-0.85f, 0.85f}},
                                         {3, {-0.85f, 0.0f, 0.85f}},
                                         {4, {-0.85f, -0.2833f, 0.2833f, 0.85f}}}) {
    const auto m = MakeShipRigs::muzzles(c.slots);
    ASSERT_EQ(m.size(), c.xs.size()) << c.slots;
    for (size_t i = 0; i < m.size(); ++i) {
      EXPECT_EQ(m[i].name, "muzzle" + std::to_string(i));
      EXPECT_NEAR(m[i].pos.x, c.xs[i], 1e-4f) << c.slots << " slots, muzzle " << i;
      EXPECT_FLOAT_EQ(m[i].pos.y, 0.0f);
      EXPECT_FLOAT_EQ(m[i].pos.z, -0.5f);
    }
  }
}

TEST_F(RigGenerators, FighterRigsGiveTheHardpointReaderItsMuzzlesAndNozzles) {
  GeneratorRun r = run(MakeShipRigs::PATH);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"RIG interceptor -> ok", "RIG assault -> ok",
                                                "RIG heavy -> ok", "RIG bomber -> ok",
                                                "RIGS DONE"}));
  EXPECT_TRUE(r.quit);
  EXPECT_EQ(r.exit_code, 0);

  read_from_dir();
  // The number of muzzles each rig must carry. Except for the count they share one layout, so the
  // outermost two are at the same x for all four kinds.
  const std::map<std::string, size_t> guns{
      {"interceptor", 2}, {"assault", 3}, {"heavy", 4}, {"bomber", 2}};
  for (const auto& [kind, n] : guns) {
    const auto muzzles = Hardpoints::muzzles(kind, 1.0f);
    ASSERT_EQ(muzzles.size(), n) << kind;
    EXPECT_NEAR(muzzles.front().x, -0.85f, 1e-5f) << kind;
    EXPECT_NEAR(muzzles.back().x, 0.85f, 1e-5f) << kind;
    // Read at radius 2 where the muzzles were read at 1, to show that the positions scale: 1.1
    // here means 0.55 per unit of radius.
    const auto nozzles = Hardpoints::nozzles(kind, 2.0f);  // times the radius
    ASSERT_EQ(nozzles.size(), 2u) << kind;
    expect_vec(nozzles[0], Vec3(-0.44f, 0.0f, 1.1f));
    expect_vec(nozzles[1], Vec3(0.44f, 0.0f, 1.1f));
  }
  // The model goes in as the call that builds it, in the friendly fallback blue.
  IoResult<Dict> doc = load_json_file(path("scenes/ships/assault.json"));
  ASSERT_TRUE(doc) << doc.error;
  // The root is the first node and the model the second; the checks below rely on that order.
  const Dict& nodes = doc.value["nodes"];
  EXPECT_EQ(nodes[0]["name"], "ShipRig");
  EXPECT_EQ(nodes[1]["name"], "Model");
  EXPECT_EQ(nodes[1]["build"]["kind"], "assault");
  EXPECT_EQ(nodes[1]["build"]["side"], "friendly");
  EXPECT_EQ(nodes[1]["build"]["color"], Dict::parse("[0.62, 0.78, 1.0]"));
  EXPECT_EQ(nodes[1]["build"]["fit"], 2.0);
}

TEST_F(RigGenerators, ShipyardRigHasFourNozzlesAndNoMuzzle) {
  GeneratorRun r = run(MakeShipyardRig::PATH);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"SHIPYARD_RIG -> ok", "SHIPYARD_RIG done"}));
  EXPECT_EQ(r.exit_code, 0);
  read_from_dir();
  EXPECT_TRUE(Hardpoints::muzzles("shipyard", 1.0f).empty());
  const auto n = Hardpoints::nozzles("shipyard", 1.0f);
  ASSERT_EQ(n.size(), 4u);
  // The order matters as well as the places: the upper pair comes first, and each pair goes from
  // -X to +X.
  expect_vec(n[0], Vec3(-0.2f, 0.2f, 0.8f));
  expect_vec(n[1], Vec3(0.2f, 0.2f, 0.8f));
  expect_vec(n[2], Vec3(-0.2f, -0.2f, 0.8f));
  expect_vec(n[3], Vec3(0.2f, -0.2f, 0.8f));
}

// The marker counts are checked twice, in the generator's printed lines and again through the
// hardpoint reader, so a marker that was counted but can't be read back is noticed.
TEST_F(RigGenerators, CapitalRigsAreNamedByModelKeyAndCarryEverySubsystem) {
  GeneratorRun r = run(MakeCapitalRigs::PATH);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"CAPRIG terran_corvette -> ok (5 markers)",
                                                "CAPRIG corvane_corvette -> ok (5 markers)",
                                                "CAPRIG terran_mothership -> ok (10 markers)",
                                                "CAPRIG corvane_mothership -> ok (10 markers)",
                                                "CAPRIGS DONE"}));
  EXPECT_EQ(r.exit_code, 0);
  read_from_dir();
  for (const char* key : {"terran_corvette", "corvane_corvette"}) {
    const auto subs = Hardpoints::subsystems(key, 1.0f);
    ASSERT_EQ(subs.size(), 5u) << key;
    expect_vec(subs.at("engine_1"), Vec3(0.0f, 0.0f, 0.7333333f));
    EXPECT_TRUE(subs.count("turret_4"));
  }
  for (const char* key : {"terran_mothership", "corvane_mothership"}) {
    const auto subs = Hardpoints::subsystems(key, 1.0f);
    ASSERT_EQ(subs.size(), 10u) << key;
    EXPECT_TRUE(subs.count("engine_2") && subs.count("turret_8")) << key;
  }
}

TEST_F(RigGenerators, ARecordWithoutSubsystemsGivesARigWithOnlyItsModel) {
  // Rows passed to the constructor take the place of the scene's usual list. The first field names
  // the printed line and the file, here station_drum.json.
  auto scene = std::make_unique<MakeCapitalRigs>(std::vector<MakeCapitalRigs::Row>{
      {"station_drum", "drumstation", int(Faction::FRIENDLY)}});
  GeneratorRun r = run(nullptr, std::move(scene));
  EXPECT_EQ(r.lines, (std::vector<std::string>{"CAPRIG station_drum -> ok (0 markers)",
                                                "CAPRIGS DONE"}));
  IoResult<Dict> doc = load_json_file(path("scenes/ships/station_drum.json"));
  ASSERT_TRUE(doc) << doc.error;
  // Exactly two nodes, the root and its model: no subsystems is a valid result with zero markers,
  // not an error.
  ASSERT_EQ(doc.value["nodes"].size(), 2u);
  EXPECT_EQ(doc.value["nodes"][1]["type"], "Model");
}

// Output must depend only on the input, so that running a generator again leaves the files
// unchanged. One file from each generator stands for the rest.
TEST_F(RigGenerators, ASecondRunWritesTheSameBytesInTheFolderItMadeFirst) {
  run(MakeShipRigs::PATH);
  run(MakeCapitalRigs::PATH);
  const std::string a = file_text(path("scenes/ships/heavy.json"));
  const std::string c = file_text(path("scenes/ships/terran_mothership.json"));
  // A folder's time changes when an entry directly inside it is added, removed or renamed.
  // Watching "scenes" therefore shows whether "ships" was made again, without being upset by files
  // rewritten inside "ships".
  const auto folder_time = std::filesystem::last_write_time(path("scenes"));
  // Without this, two failed reads would compare as equal empty strings.
  ASSERT_FALSE(a.empty());
  GeneratorRun again = run(MakeShipRigs::PATH);
  run(MakeCapitalRigs::PATH);
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_EQ(file_text(path("scenes/ships/heavy.json")), a);
  EXPECT_EQ(file_text(path("scenes/ships/terran_mothership.json")), c);
  EXPECT_EQ(std::filesystem::last_write_time(path("scenes")), folder_time);
  // Nothing but the rigs in the folder: no temporary file left behind.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(path("scenes/ships"))) {
    EXPECT_EQ(e.path().extension(), ".json") << e.path();
    ++files;
  }
  // Four fighter rigs and four capital rigs; the second run must replace files, not add to them.
  EXPECT_EQ(files, 8);
}

TEST_F(RigGenerators, AFolderThatIsAFileFailsEveryRigAndTheRunEndsWithOne) {
  // A plain file stands where the folder should be, so the folder can't be made and every save
  // fails.
  dir.write_text("scenes/ships", "not a folder");
  GeneratorRun r = run(MakeShipRigs::PATH);
  // One failed save doesn't stop the others: each rig reports its own error, the closing line
  // still comes, and the failure shows in the exit code.
  EXPECT_EQ(r.lines, (std::vector<std::string>{"RIG interceptor -> SAVE ERR 1",
                                                "RIG assault -> SAVE ERR 1",
                                                "RIG heavy -> SAVE ERR 1",
                                                "RIG bomber -> SAVE ERR 1", "RIGS DONE"}));
  EXPECT_EQ(r.exit_code, 1);
  // The generator must not remove or overwrite what blocks its way.
  EXPECT_EQ(file_text(path("scenes/ships")), "not a folder");

  dir.write_text("scenes/dev", "not a folder");
  GeneratorRun d = run(MakeDockScene::PATH);
  ASSERT_FALSE(d.lines.empty());
  EXPECT_EQ(d.lines[0], "DOCK_LAYOUT -> SAVE ERR 1");
  EXPECT_EQ(d.lines.size(), 4u);  // the pose lines still follow
  EXPECT_EQ(d.exit_code, 1);
}

// The station's near face is at z = -240, and an overlap of 25 puts the nose at -215. At the trial
// pose of z = -300 the nose is at -245, so the pose moves by +30 to -270. The world line adds (0,
// -30, 3400) to that, giving (0, -30, 3130).
TEST(DockPose, CentresTheTugAndReachesOverlapIntoTheStation) {
  Bounds station{Vec3(-240.0f), Vec3(480.0f)};
  Bounds tug{Vec3(-20.0f, -15.0f, -355.0f), Vec3(40.0f, 30.0f, 110.0f)};  // nose at -245
  const Vec3 dock = MakeDockScene::dock_position(station, tug, Vec3(0.0f, 0.0f, -300.0f));
  expect_vec(dock, Vec3(0.0f, 0.0f, -270.0f));
  EXPECT_EQ(MakeDockScene::report(dock, station, tug.end().z),
            (std::vector<std::string>{
                "DOCK_POSE local pos=(0, 0, -270) yaw=180",
                "M01_WORLD_DOCK pos=(0, -30, 3130) yaw=180   (paste into m01 dock 'to')",
                "STATION aabb minZ=-240  MULE noseZ(before)=-245  overlap=25"}));
  // Off-centre boxes move the pose across too; a tiny negative rounds to "0", not "-0".
  Bounds off = tug;
  // The tug's centre is now at (10, -4), so the pose moves by the opposite amount to bring it back
  // to the station's axis. The z extent is the same, and so is z = -270.
  off.position += Vec3(10.0f, -4.0f, 0.0f);
  expect_vec(MakeDockScene::dock_position(station, off, Vec3(0.0f, 0.0f, -300.0f)),
             Vec3(-10.0f, 4.0f, -270.0f));
  // Halves round away from zero: 0.5 gives 1 and -2.5 gives -3.
  EXPECT_EQ(MakeDockScene::whole_metres(Vec3(-0.3f, 0.5f, -2.5f)), "(0, 1, -3)");
}

TEST_F(RigGenerators, DockLayoutFromModelFilesReadsBackAsTheDockedTree) {
  // Model files for both records: a cube station (fitted to 480 m) and a 1 x 1 x 2 tug
  // (fitted to 110 m), so the boxes are those of the printed example.
  dir.write("models/station_drum_skel.glb", glb_bytes(box_corners(2, 2, 2)));
  dir.write("models/station_shipyard_skel.glb", glb_bytes(box_corners(1, 1, 2)));
  GeneratorRun r = run(MakeDockScene::PATH);
  EXPECT_EQ(r.lines, (std::vector<std::string>{
                         "DOCK_LAYOUT -> ok", "DOCK_POSE local pos=(0, 0, -270) yaw=180",
                         "M01_WORLD_DOCK pos=(0, -30, 3130) yaw=180   (paste into m01 dock 'to')",
                         "STATION aabb minZ=-240  MULE noseZ(before)=-245  overlap=25"}));
  EXPECT_EQ(r.exit_code, 0);

  // The run cleared the model files when it ended, and instancing builds the models again, so the
  // folder has to be set first.
  ProcMesh::set_files(PackedFiles(dir.root));
  auto tree = rig::instance_file(PackedFiles(dir.root), MakeDockScene::FILE);
  ASSERT_TRUE(tree) << tree.error;
  // Borrowed from the result, which owns the whole tree; the pointers found below are good only
  // while it lives.
  WorldNode* layout = tree.value.get();
  EXPECT_EQ(layout->name(), "DockLayout");
  auto* station_model = layout->find<WorldNode>("Station/Model");
  auto* pose = layout->find<WorldNode>("DockPose");
  auto* tug_model = layout->find<WorldNode>("DockPose/Mule/Model");
  ASSERT_TRUE(station_model && pose && tug_model);
  expect_vec(pose->position(), Vec3(0.0f, 0.0f, -270.0f));
  // A half turn about Y takes the local nose direction -Z to +Z, toward the station.
  expect_vec(pose->basis() * Vec3(0.0f, 0.0f, -1.0f), Vec3(0.0f, 0.0f, 1.0f));  // nose to +Z
  EXPECT_NEAR(rig::world_box(layout->find<WorldNode>("Station")).longest_axis(), 480.0f, 1e-2f);
  const Bounds tug = rig::world_box(layout->find<WorldNode>("DockPose/Mule"));
  EXPECT_NEAR(tug.size.z, 110.0f, 1e-2f);
  // The nose is measured on the rebuilt tree, not taken from the printed lines, so it covers the
  // file, the turn and the fitting together.
  EXPECT_NEAR(tug.end().z, -240.0f + MakeDockScene::OVERLAP, 1e-2f);
}

TEST_F(RigGenerators, InstancingRebuildsTheModelAtItsFittedLength) {
  // The longest side is 3, so a fitted length of 2 needs a scale of 2/3.
  dir.write("models/terran_fighter_skel.glb", glb_bytes(box_corners(1, 0.5f, 3)));
  run(MakeShipRigs::PATH);
  ProcMesh::set_files(PackedFiles(dir.root));
  auto rig_tree = rig::instance_file(PackedFiles(dir.root), "scenes/ships/assault.json");
  ASSERT_TRUE(rig_tree) << rig_tree.error;
  auto* model = rig_tree.value->find<WorldNode>("Model");
  ASSERT_NE(model, nullptr);
  EXPECT_NEAR(ProcMesh::node_aabb(model).longest_axis() * model->transform().scale().x, 2.0f,
              1e-4f);
  auto* m2 = rig_tree.value->find<WorldNode>("muzzle2");
  ASSERT_NE(m2, nullptr);
  // The assault rig has three muzzles, so muzzle2 is the last one, at the +X end.
  expect_vec(m2->position(), Vec3(0.85f, 0.0f, -0.5f));
  // Packed again, the instanced rig is the file it came from.
  auto again = rig::pack(*rig_tree.value);
  ASSERT_TRUE(again) << again.error;
  // Comparing the whole text shows that instancing drops nothing that packing writes, including
  // the model's build call.
  EXPECT_EQ(again.value, file_text(path("scenes/ships/assault.json")));
}

TEST(RigSceneReader, RefusesFilesItCannotBuild) {
  struct Case {
    const char* text;
    const char* says;
  };
  // Each text breaks one rule, and the second string is a part of the message expected for it. In
  // the parent case G does exist but is listed after M: a parent has to come before its children.
  for (const Case& c : std::vector<Case>{
           {"{\"nodes\": [", "line"},
           {"{\"nodes\": []}", "no root node"},
           {"{\"nodes\": [{\"name\": \"R\", \"parent\": \".\"}]}", "not a root"},
           {"{\"nodes\": [{\"name\": \"R\"}, {\"name\": \"M\", \"type\": \"Marker\","
            " \"parent\": \"G\"}, {\"name\": \"G\", \"type\": \"Group\", \"parent\": \".\"}]}",
            "no parent 'G' before it"},
           {"{\"nodes\": [{\"name\": \"R\"}, {\"name\": \"X\", \"type\": \"Camera\","
            " \"parent\": \".\"}]}",
            "unknown type 'Camera'"},
           {"{\"nodes\": [{\"name\": \"R\"}, {\"name\": \"Model\", \"type\": \"Model\","
            " \"parent\": \".\", \"build\": {}}]}",
            "a model without a kind"},
           {"{\"nodes\": [{\"name\": \"R\"}, {\"name\": \"M\", \"type\": \"Marker\","
            " \"parent\": \".\", \"position\": [1, \"x\", 2]}]}",
            "position"},
       }) {
    auto r = rig::instance(c.text, "t.json");
    EXPECT_FALSE(r) << c.text;
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
  }
}

TEST(RigScenePack, RefusesNamesThatWouldBreakParentPaths) {
  WorldNode root("R");
  // Parent paths join node names with a slash, as in "DockPose/Mule", so a name that contains one
  // could not be told from two levels.
  rig::add_marker(&root, "a/b", Vec3(0.0f));
  auto r = rig::pack(root);
  EXPECT_FALSE(r);
  EXPECT_NE(r.error.find("a/b"), std::string::npos);
  // Unmarked nodes, and everything below them, stay out of the file.
  WorldNode clean("R");
  // Made directly, not through a rig function, so it carries no mark, and the marker placed under
  // it is left out along with it.
  auto* loose = clean.make_child<WorldNode>("Loose");
  rig::add_marker(loose, "hidden", Vec3(1.0f));
  // One value for each formatting rule: negative zero loses its sign, and a third is written in
  // short decimal form.
  rig::add_marker(&clean, "muzzle0", Vec3(-0.0f, 0.25f, 1.0f / 3.0f));
  auto ok = rig::pack(clean);
  ASSERT_TRUE(ok) << ok.error;
  EXPECT_EQ(ok.value.find("hidden"), std::string::npos);
  EXPECT_NE(ok.value.find("0.333333"), std::string::npos) << ok.value;
  // No other number here is negative, so finding "-0" could only mean that the sign of zero was
  // written.
  EXPECT_EQ(ok.value.find("-0"), std::string::npos) << ok.value;
}

}  // namespace
}  // namespace vx
