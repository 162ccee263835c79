// The model capture scenes: their pure rules (framing, arguments, picture names, the yaw
// table's turns, the wait's length), and runs through the game's services, headless, on a
// data root of a test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "engine/render/null_renderer.h"
#include "src/dev/cap_orient_shot.h"
#include "src/dev/lod_compare.h"
#include "src/dev/model_check.h"
#include "src/dev/raw_skel.h"
#include "src/dev/turret_compare.h"
#include "src/util/proc_mesh.h"
#include "tests/src/ship/model_fixture.h"
#include "tests/support/game_world.h"

namespace vx {
namespace {

// The distance is 2.2 times the larger of half the box's diagonal and 1 m. The second case has a
// half diagonal of about 0.17 m, so the floor decides and gives 2.2.
TEST(RawSkel, FramesFromTwoPointTwoTimesHalfTheDiagonalAndNeverNearerThanOneMetre) {
  const Vec3 dir = glm::normalize(Vec3(0.4f, 0.3f, 1.0f));
  const struct {
    Bounds bounds;
    float distance;
  } cases[] = {
      {Bounds{Vec3(-1.0f), Vec3(2.0f)}, 3.8105f},             // a 2 m cube: 2.2 x 1.732
      {Bounds{Vec3(4.0f, 0.0f, 0.0f), Vec3(0.2f)}, 2.2f},     // small: 2.2 x 1 m
      {Bounds{Vec3(0.0f), Vec3(6.0f, 0.0f, 8.0f)}, 11.0f},    // flat: 2.2 x 5
  };
  for (const auto& c : cases) {
    // Measured from the box's centre: the second box lies near x = 4, so a camera placed relative
    // to the origin would fail here.
    const Vec3 offset = RawSkel::camera_position(c.bounds) - c.bounds.center();
    EXPECT_NEAR(glm::length(offset), c.distance, 1e-3f);
    // The dot product of two unit vectors is 1 when they point the same way, so this checks the
    // direction apart from the distance.
    EXPECT_NEAR(glm::dot(glm::normalize(offset), dir), 1.0f, 1e-5f);
  }
}

TEST(TurretCompare, ReadsOnlyArgumentsWithOneEqualsSignAndItsThreeKeys) {
  const TurretCompare::Args none = TurretCompare::parse({});
  EXPECT_EQ(none.key, "turret_gun");
  EXPECT_EQ(none.tlen, 18.0);
  EXPECT_EQ(none.out_dir, "");

  // None of these may change a default: "out" and the empty name are not known keys, "key=a=b" has
  // two equals signs, and "key" and "shot" have none.
  const TurretCompare::Args ignored = TurretCompare::parse({"out=/x", "key=a=b", "key", "=", "shot"});
  EXPECT_EQ(ignored.key, "turret_gun");
  EXPECT_EQ(ignored.out_dir, "");

  // A repeated key takes its last value. The last tlen is not a number, and it gives 0 instead of
  // keeping 12.5 or going back to the default 18.
  const TurretCompare::Args set =
      TurretCompare::parse({"key=turret_rail", "tlen=12.5", "out_dir=/tmp/a", "out_dir=/tmp/b", "tlen=x"});
  EXPECT_EQ(set.key, "turret_rail");
  EXPECT_EQ(set.tlen, 0.0);  // the later one, read leniently
  EXPECT_EQ(set.out_dir, "/tmp/b");
}

TEST(TurretCompare, PicturesSkeletonFirstThenMediumEachBrightThenDim) {
  EXPECT_EQ(TurretCompare::pictures("/o", "turret_gun"),
            (std::vector<std::string>{"/o/cmp_turret_gun_SKEL_bright.png", "/o/cmp_turret_gun_SKEL_dim.png",
                                      "/o/cmp_turret_gun_MED_bright.png", "/o/cmp_turret_gun_MED_dim.png"}));
  EXPECT_EQ(TurretCompare::wrote_line("/o/a.png", IVec2(1280, 720)), "WROTE /o/a.png (1280x720)");
}

// The yaws are compared by position, so this pins the order of KEYS as well as the turn of each
// one. Reordering the keys means reordering this list.
TEST(CapOrientShot, TurnsEachKeyByTheYawTableAndNamesRawOrYawed) {
  const float want[] = {90.0f, 180.0f, 90.0f, 0.0f, 0.0f, 180.0f};
  ASSERT_EQ(CapOrientShot::KEYS.size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(CapOrientShot::yaw_of(CapOrientShot::KEYS[i]), want[i]) << i;
  EXPECT_EQ(CapOrientShot::picture("terran_corvette", false, "top"), "cap_orient_terran_corvette_raw_top.png");
  EXPECT_EQ(CapOrientShot::picture("terran_corvette", false, "34"), "cap_orient_terran_corvette_raw_34.png");
  EXPECT_EQ(CapOrientShot::picture("corvane_cruiser", true, "34"),
            "cap_orient_corvane_cruiser_yawed_34.png");
  // Sizes are printed with one decimal, so 8.04 comes out as 8.0.
  EXPECT_EQ(CapOrientShot::bounds_line("k", Vec3(20.0f, 4.0f, 8.04f), true),
            "CAP_ORIENT k aabb=20.0 x 4.0 x 8.0 (X/Y/Z, after fit) yawed=true");
}

TEST(LodCompare, WaitsFiveHundredFramesOfSixteenMillisecondsAtMost) {
  EXPECT_EQ(LodCompare::wait_frame_limit(), 500);
  EXPECT_EQ(LodCompare::result_line("/p.png", 12, 0),
            "LODCOMPARE WROTE /p.png  | LEFT skeleton tris=12  RIGHT medium tris=0");
}

// The game, headless, on a data root of the test's own, in a user folder whose capture folder
// exists; a null renderer draws after every frame as the main loop does.
struct CaptureWorld : GameWorld {
  // The data root and the user folder are set before start_game, so the services start on this
  // test's folders. The renderer is added last, to the services of the started tree.
  CaptureWorld() {
    ProcMesh::reset_files();  // model files are class-wide: read this world's
    os.set_data_root(data.root);
    folder = data.root + "/user";
    std::filesystem::create_directories(folder + "/captures");
    os.set_user_dir(folder);
    start_game();
    // The services take ownership of the renderer; the member is a borrowed pointer for run to
    // draw with.
    renderer = tree.services().provide<Renderer>(tree, std::make_unique<NullRenderer>(), "Renderer");
  }
  // Switches and model files kept at class level outlive the world, so they are put back here or
  // the next test would inherit them.
  ~CaptureWorld() {
    reset_class_switches();
    ProcMesh::reset_files();
  }
  template <class T>
  T* enter(std::unique_ptr<T> scene) {
    // The pointer is taken before the move empties the unique_ptr. The tree owns the scene from
    // then on, so use the result only while the tree still holds it.
    T* raw = scene.get();
    tree.change_scene(std::move(scene));
    return raw;
  }
  // Steps until the scene asks to quit or max_frames is reached, and returns what was printed
  // during those frames. Output from before the call is not in the result, and reaching the limit
  // is not reported, so a test that cares must check the tree or the text.
  std::string run(int max_frames = 2000) {
    testing::internal::CaptureStdout();
    for (int i = 0; i < max_frames && !tree.quit_requested(); ++i) {
      tree.advance(tree.physics_dt());
      if (renderer) renderer->draw(tree);
    }
    return testing::internal::GetCapturedStdout();
  }
  std::string captures() const { return folder + "/captures"; }
  DataDir data;
  std::string folder;
  Renderer* renderer = nullptr;
};

TEST(RawSkel, AMissingModelEndsWithOneAndWritesNothingAndAModelIsCountedAsImported) {
  {
    CaptureWorld w;
    w.enter(std::make_unique<RawSkel>());
    // The data folder was given no model, so the scene has to take its failure path.
    const std::string out = w.run();
    const std::string missing = "RAWSKEL: missing " + w.data.root + "/models/corvane_bomber_skel.glb";
    EXPECT_NE(out.find(missing), std::string::npos) << out;
    EXPECT_EQ(w.tree.exit_code(), 1);
    EXPECT_TRUE(std::filesystem::is_empty(w.captures()));
  }
  {
    CaptureWorld w;
    // Off the origin, so the bounds' size (not their corners) is what the line reports.
    std::vector<float> corners = box_corners(2.0f, 1.0f, 4.0f);
    // The corners are a flat x, y, z list, so a stride of three moves x alone and the width stays
    // 2.
    for (size_t i = 0; i < corners.size(); i += 3) corners[i] += 5.0f;
    w.data.write("models/corvane_bomber_skel.glb", glb_bytes(corners));
    RawSkel* scene = w.enter(std::make_unique<RawSkel>());
    const std::string out = w.run();
    const std::string wrote =
        "RAWSKEL WROTE " + w.captures() + "/raw_skel.png  key=corvane_bomber tris=12 bbox=(2, 1, 4)";
    EXPECT_NE(out.find(wrote), std::string::npos) << out;
    EXPECT_EQ(w.tree.exit_code(), 0);
    // As imported: no fitting.
    auto* model = scene->find<WorldNode>("RawModel");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->transform().scale(), Vec3(1.0f));
  }
}

// Only the drum station gets a model file, so the hangar shows the procedural case. The drum's
// longest side is 10, so fitting it to 16 needs a scale of 1.6, while the hangar must stay at 1.
TEST(ModelCheck, ProceduralBodiesKeepTheirBuiltSizeAndModelsAreFittedToSixteen) {
  CaptureWorld w;
  w.data.write("models/station_drum_skel.glb", glb_bytes(box_corners(6.0f, 4.0f, 10.0f)));
  ModelCheck* scene = w.enter(std::make_unique<ModelCheck>());
  const std::string out = w.run();
  EXPECT_NE(out.find("MODELCHK hangar root=WorldNode meshes=1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("MODELCHK drumstation root=ShipLOD meshes=1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("MODELCHK done"), std::string::npos);
  auto* body = scene->find<WorldNode>("Check_hangar");
  auto* model = scene->find<WorldNode>("Check_drumstation");
  ASSERT_TRUE(body && model);
  EXPECT_EQ(body->transform().scale(), Vec3(1.0f));
  // The box is multiplied by the node's own scale to get the fitted length, here 10 x 1.6 = 16.
  EXPECT_NEAR(ProcMesh::node_aabb(model).longest_axis() * model->transform().scale().x, 16.0f, 1e-3f);
}

}  // namespace
}  // namespace vx
