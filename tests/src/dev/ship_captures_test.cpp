// The ship and rig capture scenes: their camera tables and arguments, and runs through the
// game's services, headless, on the repository's data or a data root of a test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "engine/render/camera.h"
#include "engine/render/mesh_node.h"
#include "engine/render/null_renderer.h"
#include "src/dev/nozzle_check.h"
#include "src/dev/rig_check.h"
#include "src/dev/ship_shot.h"
#include "src/dev/turret_shot.h"
#include "src/ship/hardpoints.h"
#include "src/ship/ship_lod.h"
#include "src/util/proc_mesh.h"
#include "tests/src/ship/model_fixture.h"
#include "tests/support/game_world.h"
#include "tests/support/math_expect.h"

namespace vx {
namespace {

// The line with every " mesh=Mesh#<digits>" taken out.
std::string without_mesh_ids(std::string line) {
  // The leading space belongs to the key, so the erase also takes the separator before the field:
  // "a mesh=Mesh#12 surfs=1" becomes "a surfs=1".
  const std::string key = " mesh=Mesh#";
  // After an erase the following text has moved to index at, so the search resumes there and not
  // past it. Each pass removes at least the key, so the loop ends.
  for (size_t at = line.find(key); at != std::string::npos; at = line.find(key, at)) {
    size_t end = at + key.size();
    while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
    line.erase(at, end - at);
  }
  return line;
}

TEST(TurretShot, FiveAuditViewsOfTheCorvette) {
  // The expected positions below are multiples of r. Side is (1.7, 0.35, 0) x 45 = (76.5, 15.75,
  // 0), and top is (0.15, 1.5, 0.1) x 45.
  const float r = 45.0f;  // cap_corvette, 90 m long
  // The last two rows share one position, (0.9, 0.8, -1.1) x r. View names match by exact case,
  // and a word outside the table, or none, gets this fallback view.
  const struct {
    const char* view;
    Vec3 pos;
  } cases[] = {
      {"top", Vec3(6.75f, 67.5f, 4.5f)},   {"side", Vec3(76.5f, 15.75f, 0.0f)},
      {"front", Vec3(0.0f, 22.5f, -76.5f)}, {"low", Vec3(54.0f, -27.0f, -27.0f)},
      {"Top", Vec3(40.5f, 36.0f, -49.5f)},  {"", Vec3(40.5f, 36.0f, -49.5f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.view);
    expect_vec(TurretShot::view_position(c.view, r), c.pos, 1e-4f);
  }
  const TurretShot::Args none = TurretShot::parse(DevArgs());
  EXPECT_EQ(none.ship, "cap_corvette");
  EXPECT_EQ(none.view, "top");
  EXPECT_EQ(none.faction, Faction::HOSTILE);
}

TEST(ShipShot, OnlyTheExactWordFriendlyBuildsAFriendlyShip) {
  // An absent, misspelt or unlisted word falls back to HOSTILE. With a repeated key the last value
  // decides, which the two rows with two arguments check from both sides.
  const struct {
    std::vector<std::string> args;
    Faction faction;
  } cases[] = {
      {{"faction=friendly"}, Faction::FRIENDLY},
      {{"faction=Friendly"}, Faction::HOSTILE},
      {{}, Faction::HOSTILE},
      {{"faction=friendly", "faction=hostile"}, Faction::HOSTILE},  // the later one
      {{"faction=neutral", "faction=friendly"}, Faction::FRIENDLY},
  };
  // Both parsers run on the same arguments, so the two tools cannot drift apart in how they read a
  // faction.
  for (const auto& c : cases) {
    EXPECT_EQ(ShipShot::parse(DevArgs(c.args)).faction, c.faction) << ::testing::PrintToString(c.args);
    EXPECT_EQ(TurretShot::parse(DevArgs(c.args)).faction, c.faction) << ::testing::PrintToString(c.args);
  }
  // The value of out holds an equals sign of its own. It must come back as "/a=b", so an argument
  // is split at its first equals sign only.
  const ShipShot::Args flags = ShipShot::parse(DevArgs({"warp=true", "skel=1", "rawskel=k", "out=/a=b"}));
  EXPECT_FALSE(flags.warp);  // only the whole "warp=1" is the flag
  EXPECT_TRUE(flags.skel);
  EXPECT_EQ(flags.rawskel, "k");
  EXPECT_EQ(flags.out, "/a=b");
  EXPECT_EQ(ShipShot::parse(DevArgs()).ship, "fighter_interceptor");
}

TEST(ShipCaptures, CamerasStandByTheRadius) {
  // The offset is (2.2, 1.4, 2.6) x the radius: 4.5 gives (9.9, 6.3, 11.7).
  expect_vec(ShipShot::camera_position(4.5f), Vec3(9.9f, 6.3f, 11.7f), 1e-4f);
  // Raw mode: the centre plus (0.5, 0.4, 0.9) x the diagonal, never less than 1 m of it.
  expect_vec(ShipShot::raw_camera_position(Bounds{Vec3(4.0f, 0.0f, 0.0f), Vec3(0.0f, 3.0f, 4.0f)}),
             Vec3(6.5f, 3.5f, 6.5f), 1e-4f);
  // Bounds holds a corner and a size. Here the centre is (0.1, 0.1, 0.1) and the diagonal about
  // 0.35, which is raised to 1, so the full (0.5, 0.4, 0.9) is added. In the case above, the size
  // (0, 3, 4) has a diagonal of 5, which is used as it is.
  expect_vec(ShipShot::raw_camera_position(Bounds{Vec3(0.0f), Vec3(0.2f)}), Vec3(0.6f, 0.5f, 1.0f), 1e-4f);
  // Front looks from ahead (-Z) and above, rear from behind and below. The factors differ
  // slightly: (1.15, 0.75, -1.7) against (1.1, -0.9, 1.7).
  expect_vec(RigCheck::view_position("front", 10.0f), Vec3(11.5f, 7.5f, -17.0f), 1e-4f);
  expect_vec(RigCheck::view_position("rear", 10.0f), Vec3(11.0f, -9.0f, 17.0f), 1e-4f);
  // The camera stands on the ship's centre line at (0, 0.45, 2.7) x the radius and aims at a point
  // 0.15 x the radius behind the origin.
  expect_vec(NozzleCheck::camera_position(4.5f), Vec3(0.0f, 2.025f, 12.15f), 1e-4f);
  expect_vec(NozzleCheck::camera_target(4.5f), Vec3(0.0f, 0.0f, 0.675f), 1e-4f);
}

// The game, headless, in a user folder whose capture folder exists, on the repository's data
// (a test may point it at a folder of its own first); a null renderer draws after every frame
// as the main loop does. Model and rig files are read class-wide: each world reads its own.
struct ShipCaptureWorld : GameWorld {
  // The order matters. The class-wide file caches are emptied before anything can load, and the
  // data root, capture folder and user folder are set before start_game() runs. An empty data_root
  // leaves the root as it was.
  explicit ShipCaptureWorld(const std::string& data_root = {}, std::vector<std::string> user_args = {}) {
    ProcMesh::reset_files();
    Hardpoints::reset();
    if (!data_root.empty()) os.set_data_root(data_root);
    std::filesystem::create_directories(user.root + "/captures");
    os.set_user_dir(user.root);
    start_game(std::move(user_args));
    // The tree's services own the renderer. The member is a plain pointer for run() to draw with.
    renderer = tree.services().provide<Renderer>(tree, std::make_unique<NullRenderer>(), "Renderer");
  }
  // The switches and file caches are class-wide and outlive this world. Without the resets, the
  // next test in the process could see models or rigs read from this one's data root.
  ~ShipCaptureWorld() {
    reset_class_switches();
    ProcMesh::reset_files();
    Hardpoints::reset();
  }
  // The raw pointer is taken before the move, since the unique_ptr is empty afterwards. The tree
  // owns the scene, and tests go on reading it through this pointer after run() returns.
  template <class T>
  T* enter(std::unique_ptr<T> scene) {
    T* raw = scene.get();
    tree.change_scene(std::move(scene));
    return raw;
  }
  // Frames until the run ends (or max_frames), each followed by watch(frame).
  std::string run(int max_frames = 3000, const std::function<void(int)>& watch = {}) {
    // gtest allows one stdout capture at a time, so run() must not be nested. Only text printed
    // inside the loop is returned.
    testing::internal::CaptureStdout();
    // The quit request is tested before a frame starts, so the frame that raises it is still drawn
    // and watched. A scene that never quits stops at max_frames.
    for (int i = 0; i < max_frames && !tree.quit_requested(); ++i) {
      tree.advance(tree.physics_dt());
      if (renderer) renderer->draw(tree);
      // Frames are numbered from 1, and watch sees the state after that frame has been both
      // advanced and drawn.
      if (watch) watch(i + 1);
    }
    return testing::internal::GetCapturedStdout();
  }
  std::string captures() const { return user.root + "/captures"; }
  bool has_line(const std::string& out, const std::string& line) const {
    // The newline put in front lets the first line match like the others. The match covers a whole
    // line, so a longer line that merely starts with the text fails, and the last line must end in
    // a newline to count.
    return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
  }
  DataDir user;
  Renderer* renderer = nullptr;
};

// Counts direct children whose name begins with MarkerDot, whatever follows it. A null ship counts
// as zero, so a watcher may call this on frames when the scene has no ship.
int marker_dots(const Node* ship) {
  int n = 0;
  if (ship)
    for (const auto& c : ship->children())
      if (c->name().rfind("MarkerDot", 0) == 0) ++n;
  return n;
}

// A data root of its own holding the repository's interceptor rig, and more files to come.
struct OwnData {
  // The rig is copied from the repository at run time and not written out here, so rig positions
  // expected by a test follow the real file.
  OwnData() {
    std::ifstream in(find_data_root("") + "/scenes/ships/interceptor.json");
    std::stringstream text;
    text << in.rdbuf();
    data.write_text("scenes/ships/interceptor.json", text.str());
  }
  DataDir data;
};

TEST(RigCheck, CountsAndMarksTheFourFightersRigsFromFrontAndRear) {
  ShipCaptureWorld w;
  RigCheck* scene = w.enter(std::make_unique<RigCheck>());
  // The ships are shown one after another and their markers go with them, so the highest count
  // over all frames is kept. A count taken after the run would tell only about what is left then.
  int most_dots = 0;
  const std::string out = w.run(3000, [&](int) { most_dots = std::max(most_dots, marker_dots(scene->ship())); });
  for (const char* line : {"RIGCHECK fighter_interceptor kind=interceptor r=4.5 muzzles=2 nozzles=2",
                           "RIGCHECK fighter_assault kind=assault r=6 muzzles=3 nozzles=2",
                           "RIGCHECK fighter_heavy kind=heavy r=7.5 muzzles=4 nozzles=2",
                           "RIGCHECK bomber kind=bomber r=8 muzzles=2 nozzles=2", "RIGCHECK done"})
    EXPECT_TRUE(w.has_line(out, line)) << line << "\n" << out;
  // Four ships in two views make eight pictures. Each must be both reported and on disk, since a
  // printed line alone would not prove the file.
  for (const char* ship : {"fighter_interceptor", "fighter_assault", "fighter_heavy", "bomber"})
    for (const char* view : {"front", "rear"}) {
      const std::string path = w.captures() + "/" + RigCheck::picture(ship, view);
      EXPECT_TRUE(w.has_line(out, "RIGCHECK WROTE " + path)) << path;
      EXPECT_TRUE(std::filesystem::exists(path)) << path;
    }
  EXPECT_EQ(most_dots, 6);  // the heavy's four muzzles and two nozzles
  EXPECT_EQ(w.tree.exit_code(), 0);
}

TEST(RigCheck, AMissingRigCountsNothingAndAnUnknownShipIsPassedOver) {
  DataDir empty;  // no rig files at all
  // The folder is declared before the world, so it is destroyed after it and stays in place for as
  // long as the world can read from it.
  ShipCaptureWorld w(empty.root);
  auto check = std::make_unique<RigCheck>();
  // The list is replaced while the test still owns the scene, before enter() hands it over. The
  // unknown ship comes first, so the second entry also shows that a failed spawn does not stop the
  // run.
  check->ships = {"no_such_ship", "fighter_interceptor"};
  RigCheck* scene = w.enter(std::move(check));
  int most_dots = 0;
  // The start value is deliberately not the origin. If no ship stood there on frame 60, held would
  // stay (1, 1, 1) and the check below would fail.
  Vec3 held(1.0f);
  const std::string out = w.run(3000, [&](int frame) {
    most_dots = std::max(most_dots, marker_dots(scene->ship()));
    if (frame == 60 && scene->ship()) held = scene->ship()->position();
  });
  EXPECT_TRUE(w.has_line(out, "RIGCHECK spawn failed no_such_ship")) << out;
  // The radius is still 4.5 without a rig file. Only the two counts depend on it.
  EXPECT_TRUE(w.has_line(out, "RIGCHECK fighter_interceptor kind=interceptor r=4.5 muzzles=0 nozzles=0")) << out;
  EXPECT_TRUE(w.has_line(out, "RIGCHECK done")) << out;
  EXPECT_EQ(most_dots, 0);
  expect_vec(held, Vec3(0.0f), 1e-3f);  // held at the origin while it waits
  EXPECT_FALSE(std::filesystem::exists(w.captures() + "/" + RigCheck::picture("no_such_ship", "front")));
  EXPECT_TRUE(std::filesystem::exists(w.captures() + "/" + RigCheck::picture("fighter_interceptor", "rear")));
}

TEST(NozzleCheck, MarksTheInterceptorsNozzlesAndPinsALevelOfDetailHolderForTheSecondPicture) {
  OwnData own;
  // A low tier for the friendly interceptor, so its visual is a two-tier holder.
  own.data.write("models/terran_interceptor_skel.glb", glb_bytes(box_corners(2.0f, 1.0f, 4.0f)));
  ShipCaptureWorld w(own.data.root);
  NozzleCheck* scene = w.enter(std::make_unique<NozzleCheck>());
  const std::string out = w.run();
  EXPECT_TRUE(w.has_line(out, "NOZZLECHK nozzles=[(-0.99, 0, 2.475), (0.99, 0, 2.475)]")) << out;
  for (const char* line : {"NOZZLECHK WROTE medium", "NOZZLECHK WROTE skeleton", "NOZZLECHK done"})
    EXPECT_TRUE(w.has_line(out, line)) << line << "\n" << out;
  EXPECT_TRUE(std::filesystem::exists(w.captures() + "/nozzlechk_medium.png"));
  EXPECT_TRUE(std::filesystem::exists(w.captures() + "/nozzlechk_skeleton.png"));
  EXPECT_EQ(w.tree.exit_code(), 0);

  CombatShip* ship = scene->ship();
  ASSERT_NE(ship, nullptr);
  expect_vec(ship->position(), Vec3(0.0f), 1e-3f);
  EXPECT_EQ(marker_dots(ship), 2);
  // The cast succeeds only if the visual is a level of detail holder, which it is here because of
  // the low-tier file written above.
  auto* lod = dynamic_cast<ShipLOD*>(ship->find_child("Visual"));
  ASSERT_NE(lod, nullptr);
  // The pin shows in three places that must agree: the meta key, the medium flag being off, and
  // the low-tier model being visible.
  EXPECT_TRUE(dict_has(lod->meta(), "pin_skel"));
  EXPECT_FALSE(lod->_med_on);
  ASSERT_NE(lod->skeleton(), nullptr);
  EXPECT_TRUE(lod->skeleton()->is_visible());
}

TEST(ShipShot, InspectsTheHolderAndPinningFreesAMediumModelThatHadArrived) {
  OwnData own;
  own.data.write("models/terran_interceptor_skel.glb", glb_bytes(box_corners(2.0f, 1.0f, 4.0f)));
  own.data.write("models/terran_interceptor_med.glbdata", glb_bytes(box_corners(2.0f, 1.0f, 4.0f)));
  // /dev/null is not a directory, so no file can be created beneath it, whatever rights the test
  // runs with. That forces the write failure checked below.
  ShipCaptureWorld w(own.data.root, {"faction=friendly", "skel=1", "out=" + std::string("/dev/null/x")});
  ShipShot* scene = w.enter(std::make_unique<ShipShot>());
  // The medium model is gone by the end of the run, so its visible phase has to be recorded while
  // the frames pass.
  bool medium_seen = false;
  const std::string out = w.run(3000, [&](int) {
    auto* lod = scene->ship() ? dynamic_cast<ShipLOD*>(scene->ship()->find_child("Visual")) : nullptr;
    if (lod && lod->medium() && lod->medium()->is_visible()) medium_seen = true;
  });
  EXPECT_TRUE(w.has_line(out, "SHIPSHOT vis=ShipLOD")) << out;
  // The report shows the low tier hidden and a medium model present, while the checks after the
  // run find the opposite. The holder is therefore inspected before it is pinned.
  EXPECT_NE(out.find("  ShipLOD skel.visible=false medium=WorldNode:"), std::string::npos) << out;
  // One mesh from each of the two model files.
  EXPECT_NE(out.find("  total meshes=2 vis.visible=true"), std::string::npos) << out;
  EXPECT_TRUE(medium_seen);
  // A file that cannot be written says so in place of the tag line.
  EXPECT_NE(out.find("SHIPSHOT WRITE FAILED /dev/null/x"), std::string::npos) << out;

  auto* lod = dynamic_cast<ShipLOD*>(scene->ship()->find_child("Visual"));
  ASSERT_NE(lod, nullptr);
  EXPECT_EQ(lod->medium(), nullptr);  // freed and forgotten
  EXPECT_FALSE(lod->_med_on);
  EXPECT_TRUE(lod->skeleton()->is_visible());
  EXPECT_TRUE(dict_has(lod->meta(), "pin_skel"));
}

TEST(ShipShot, SkelOnAProceduralBodyChangesNothing) {
  // Index 0 holds the lines of the plain run, index 1 those of the run with skel=1.
  std::vector<std::string> lines[2];
  for (int pinned = 0; pinned < 2; ++pinned) {
    // A new world for each pass. The first is destroyed at the end of its pass, so its caches and
    // switches are reset before the second starts.
    ShipCaptureWorld w({}, pinned ? std::vector<std::string>{"skel=1"} : std::vector<std::string>{});
    ShipShot* scene = w.enter(std::make_unique<ShipShot>());
    const std::string out = w.run();
    const std::string path = w.captures() + "/shipshot.png";
    EXPECT_TRUE(w.has_line(out, "SHIPSHOT WROTE " + path)) << out;
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(w.tree.exit_code(), 0);
    EXPECT_TRUE(w.has_line(out, "SHIPSHOT vis=WorldNode")) << out;
    EXPECT_EQ(out.find("ShipLOD"), std::string::npos) << out;
    auto* vis = scene->ship() ? scene->ship()->find<WorldNode>("Visual") : nullptr;
    ASSERT_NE(vis, nullptr);
    EXPECT_FALSE(dict_has(vis->meta(), "pin_skel"));
    EXPECT_EQ(scene->ship()->faction, Faction::HOSTILE);
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("  mesh '", 0) == 0 || line.rfind("  total", 0) == 0)
        // Mesh ids differ between runs; names, visibility and surfaces do not.
        lines[pinned].push_back(without_mesh_ids(line));
  }
  // Two empty lists would compare equal, so this guards the comparison below against a report that
  // printed nothing.
  EXPECT_FALSE(lines[0].empty());
  EXPECT_EQ(lines[0], lines[1]);
}

TEST(ShipShot, AnUnknownShipPrintsItsFailureTakesNoPictureAndStaysOpen) {
  ShipCaptureWorld w({}, {"ship=nope"});
  w.enter(std::make_unique<ShipShot>());
  // The scene never asks to quit, so the frame limit ends this run.
  const std::string out = w.run(400);
  EXPECT_TRUE(w.has_line(out, "SHIPSHOT: spawn failed")) << out;
  EXPECT_EQ(out.find("SHIPSHOT WROTE"), std::string::npos) << out;
  EXPECT_FALSE(w.tree.quit_requested());
  // The world's constructor made this folder, so is_empty() has a directory to look at and does
  // not throw.
  EXPECT_TRUE(std::filesystem::is_empty(w.captures()));
}

TEST(ShipShot, WarpingInLastsThirtyFramesAndThePictureFollows) {
  ShipCaptureWorld w({}, {"warp=1"});
  ShipShot* scene = w.enter(std::make_unique<ShipShot>());
  std::vector<int> warping;
  const std::string out = w.run(3000, [&](int frame) {
    // The ship is already warping after the very first frame, hence the 1 expected below. The last
    // such frame may be 29 to 31, one either side of thirty.
    if (scene->ship() && scene->ship()->warping_in) warping.push_back(frame);
  });
  ASSERT_FALSE(warping.empty());
  EXPECT_EQ(warping.front(), 1);
  EXPECT_LE(warping.back(), 31);
  EXPECT_GE(warping.back(), 29);
  EXPECT_TRUE(w.has_line(out, "SHIPSHOT WROTE " + w.captures() + "/shipshot.png")) << out;
}

TEST(ShipShot, RawModeWithAndWithoutAModel) {
  {
    DataDir empty;
    // The out argument is given to show that raw mode does not follow it: the picture is still
    // found as shipshot_raw.png in the capture folder. It is taken even though there is no model.
    ShipCaptureWorld w(empty.root, {"rawskel=terran_bomber", "out=/elsewhere.png"});
    w.enter(std::make_unique<ShipShot>());
    const std::string out = w.run();
    EXPECT_TRUE(w.has_line(out, "SHIPSHOT raw skel " + empty.root + "/models/terran_bomber_skel.glb exists=false"))
        << out;
    EXPECT_TRUE(w.has_line(out, "SHIPSHOT WROTE raw")) << out;
    EXPECT_TRUE(std::filesystem::exists(w.captures() + "/shipshot_raw.png"));
    EXPECT_EQ(w.tree.exit_code(), 0);
  }
  {
    DataDir own;
    std::vector<float> corners = box_corners(2.0f, 2.0f, 2.0f);
    // The corners are a flat x, y, z list, so a step of 3 moves x alone.
    for (size_t i = 0; i < corners.size(); i += 3) corners[i] += 5.0f;  // centred on (5, 0, 0)
    own.write("models/terran_bomber_skel.glb", glb_bytes(corners));
    ShipCaptureWorld w(own.root, {"rawskel=terran_bomber"});
    w.enter(std::make_unique<ShipShot>());
    const std::string out = w.run();
    EXPECT_TRUE(w.has_line(out, "SHIPSHOT raw skel " + own.root + "/models/terran_bomber_skel.glb exists=true"))
        << out;
    EXPECT_NE(out.find("\n  raw mesh 'Hull' mesh=Mesh#"), std::string::npos) << out;
    EXPECT_NE(out.find(" surfs=1\n  raw total meshes=1\n"), std::string::npos) << out;
    EXPECT_TRUE(w.has_line(out, "SHIPSHOT WROTE raw")) << out;
    const Camera* cam = Camera::current_in(&w.tree);
    ASSERT_NE(cam, nullptr);
    // The diagonal of a 2 x 2 x 2 box, about 3.46. The camera should stand near (6.73, 1.39,
    // 3.12), which also shows that the offset starts from the model's centre and not from the
    // origin.
    const float rr = std::sqrt(12.0f);
    expect_vec(cam->position(), Vec3(5.0f + 0.5f * rr, 0.4f * rr, 0.9f * rr), 1e-3f);
  }
}

TEST(TurretShot, TheCameraIsPlacedAfterFiftyFramesAndNotForAShipThatWasNotBuilt) {
  for (const char* ship : {"cap_corvette", "nope"}) {
    SCOPED_TRACE(ship);
    ShipCaptureWorld w({}, {"view=side", std::string("ship=") + ship});
    TurretShot* scene = w.enter(std::make_unique<TurretShot>());
    // One slot per frame, with frame n in slot n - 1.
    std::vector<Vec3> at(80);
    w.run(80, [&](int frame) {
      if (Camera* c = scene->camera()) at[size_t(frame - 1)] = c->position();
    });
    const bool built = std::string(ship) == "cap_corvette";
    EXPECT_EQ(scene->ship() != nullptr, built);
    expect_vec(at[48], TurretShot::START_POS, 1e-3f);  // frame 49
    // Only frames 49 and 80 are compared, so the move may fall anywhere between them. The side
    // view is (1.7, 0.35, 0) x the corvette's 45 m radius. Without a ship the camera keeps its
    // starting place.
    expect_vec(at[79], built ? Vec3(76.5f, 15.75f, 0.0f) : TurretShot::START_POS, 1e-3f);
    EXPECT_FALSE(w.tree.quit_requested());  // the shot tool ends its runs
  }
}

}  // namespace
}  // namespace vx
