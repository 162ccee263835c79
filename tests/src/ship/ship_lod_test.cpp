/*
 * Checks how a ship holder swaps its low tier, the skeleton given at setup, for a medium model
 * that the loader supplies on request. A test sizes or moves a holder in front of a fixed camera,
 * runs one check past the timer, then reads the wish (_med_on) apart from what is visible, because
 * the wish can be on with no model there. Model files come from a temporary data folder or a
 * hand-driven fetcher. Log lines kept by Diag show that requests and messages are not repeated.
 */
#include "src/ship/ship_lod.h"

#include <gtest/gtest.h>

#include "engine/core/scene_tree.h"
#include "engine/os/os.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "src/core/diag.h"
#include "src/ship/model_loader.h"
#include "src/util/proc_mesh.h"
#include "tests/src/ship/model_fixture.h"

namespace vx {
namespace {

// A camera at the origin looking down -Z with a 90 degree view, and holders 10 m ahead: a
// flat unit square there covers view height / 20 pixels per metre.
struct LodWorld {
  LodWorld() {
    os.set_data_root(dir.root);
    tree.set_os(&os);
    diag = tree.services().provide(tree, std::make_unique<Diag>());
    loader = tree.services().provide(tree, std::make_unique<ModelLoader>());
    tree.change_scene(std::make_unique<Node>("Scene"));
    // The scene change takes effect only when a frame ends, so without this empty frame there
    // would be no current scene to hang the camera on.
    tree.advance(0.0);
    cam = tree.current_scene()->make_child<Camera>();
    cam->set_fov(90.0f);
    cam->set_viewport_size({1920, 1080});
  }
  // A holder whose low tier is a flat square (1 x 1 x ~0), scaled so it covers w x h pixels.
  ShipLOD* holder(const std::string& key, Vec3 at = {0, 0, -10}) {
    auto skel = std::make_unique<WorldNode>("Skel");
    skel->make_child<MeshNode>("Hull", Mesh::from_arrays(make_box({1, 1, 0.0001f})));
    auto lod = std::make_unique<ShipLOD>();
    lod->setup(std::move(skel), key);
    lod->set_position(at);
    return tree.current_scene()->add_child(std::move(lod));
  }
  void cover(ShipLOD* h, float w_px, float h_px) {
    // At 10 m a 90 degree view is 20 m high, so 1080 pixels give 54 per metre, and a width of 100
    // pixels needs a scale of about 1.85. This holds only for holders left at the default
    // distance.
    const float ppm = cam->viewport_size().y / 20.0f;
    h->set_scale({w_px / ppm, h_px / ppm, 1.0f});
  }
  // Past the next check.
  void check(ShipLOD* h) { h->check(ShipLOD::CHECK_PERIOD + 0.21f); }
  // Matches any part of a line, so a prefix is enough, and a result of 1 means the message was
  // logged exactly once.
  int log_count(const std::string& text) const {
    int n = 0;
    for (const std::string& l : diag->lines()) n += l.find(text) != std::string::npos;
    return n;
  }
  DataDir dir;
  // Declared before the tree, which keeps a pointer to it: members are destroyed in reverse order,
  // so the tree goes first.
  Os os;
  SceneTree tree;
  Diag* diag = nullptr;
  ModelLoader* loader = nullptr;
  Camera* cam = nullptr;
};

TEST(ShipLOD, ScreenTiersWithHysteresis) {
  LodWorld w;
  w.dir.write("models/terran_fighter_med.glbdata", glb_bytes(box_corners(1, 1, 3)));
  ShipLOD* h = w.holder("terran_fighter");
  struct Step {
    float w, h;
    bool wanted;
  };
  // 100 x 40: fraction 0.052; 80 x 40: about 0.042 (kept); 70 x 30: about 0.036 (given up).
  for (Step s : {Step{40, 20, false}, Step{100, 40, true}, Step{80, 40, true},
                 Step{70, 30, false}, Step{100, 40, true}}) {
    w.cover(h, s.w, s.h);
    w.check(h);
    EXPECT_EQ(h->_med_on, s.wanted) << s.w << " x " << s.h;
    // Before the first wish there may be no medium model, so its absence is an error only when it
    // is wanted.
    ASSERT_TRUE(h->medium() || !s.wanted);
    EXPECT_EQ(h->medium() && h->medium()->is_visible(), s.wanted) << s.w;
    EXPECT_EQ(h->skeleton()->is_visible(), !s.wanted) << s.w;
  }
  // The medium tier joins fitted to unit size, as the low tier is.
  EXPECT_NEAR(ProcMesh::node_aabb(h->medium()).longest_axis() *
                  h->medium()->transform().scale().x, 1.0f, 1e-3f);
  EXPECT_EQ(w.log_count("LOD setup terran_fighter skel_bad=false"), 1);
  // The skeleton is on show at the first and the fourth step, yet its line is logged once.
  EXPECT_EQ(w.log_count("LOD show terran_fighter tier=skeleton"), 1);
}

TEST(ShipLOD, PixelRuleOnAWideViewAndCameraInside) {
  LodWorld w;
  // Pixels per metre depend on the view height alone, so widening the view lowers the fraction but
  // not the pixel size. At 1920 wide, 130 pixels would be 0.068 and pass on the fraction.
  w.cam->set_viewport_size({3000, 1080});
  ShipLOD* h = w.holder("terran_fighter");
  w.cover(h, 130, 20);  // fraction about 0.043, under NEAR: the 130 pixels decide
  EXPECT_LT(h->_screen_metrics(*w.cam).fraction, ShipLOD::NEAR);
  w.check(h);
  // Only the wish is tested: no model file was written for this key.
  EXPECT_TRUE(h->_med_on);

  ShipLOD* around = w.holder("terran_bomber", {0, 0, 0});  // the camera sits inside it
  // The box is 0.0001 thick, so a depth scale of 40000 makes it 4 m deep, a 4 m cube around the
  // camera.
  around->set_scale(Vec3(4.0f, 4.0f, 40000.0f));
  const ShipLOD::Metrics m = around->_screen_metrics(*w.cam);
  EXPECT_FLOAT_EQ(m.fraction, 1.0f);
  w.check(around);
  EXPECT_TRUE(around->_med_on);
}

TEST(ShipLOD, TurretDistanceTiers) {
  LodWorld w;
  ShipLOD* h = w.holder("turret_gun");
  // On below 90, off beyond 130, and unchanged between: 125 keeps the medium tier after 89, while
  // 100 stays low after 131. The unscaled holder covers only about 6 pixels at 89 m, so screen
  // size can't be what turns it on.
  h->set_lod_distance(90.0f, 130.0f);
  struct Step {
    float d;
    bool wanted;
  };
  for (Step s : {Step{95, false}, Step{89, true}, Step{125, true}, Step{131, false}, Step{100, false}}) {
    h->set_position({0, 0, -s.d});
    w.check(h);
    EXPECT_EQ(h->_med_on, s.wanted) << s.d;
  }
}

TEST(ShipLOD, LateArrivalJoinsHiddenAndShowsWithoutANewRequest) {
  LodWorld w;
  // Holding the callbacks lets the test choose when the download ends, here after the holder has
  // shrunk and given up its wish.
  std::vector<ModelLoader::FetchDone> pending;
  w.loader->set_web(true, "https://x.test");
  w.loader->set_fetcher([&](const std::string&, ModelLoader::FetchDone done) {
    pending.push_back(std::move(done));
    return std::make_unique<Node>("Req");
  });
  ShipLOD* h = w.holder("terran_interceptor");
  w.cover(h, 200, 100);
  w.check(h);
  ASSERT_EQ(pending.size(), 1u);
  w.cover(h, 20, 10);
  w.check(h);
  EXPECT_FALSE(h->_med_on);
  pending[0](0, 200, glb_bytes(box_corners(1, 1, 3)));
  ASSERT_TRUE(h->medium());
  EXPECT_FALSE(h->medium()->is_visible());
  EXPECT_TRUE(h->skeleton()->is_visible());
  w.cover(h, 200, 100);
  w.check(h);
  EXPECT_TRUE(h->medium()->is_visible());
  EXPECT_FALSE(h->skeleton()->is_visible());
  EXPECT_EQ(w.loader->fetches_started(), 1);

  // "pin_skel" shows the low tier on every frame, with no timer.
  h->meta()["pin_skel"] = true;
  // Zero elapsed time can't bring the next timed check closer, so the change must come from the
  // pin itself.
  h->check(0.0f);
  EXPECT_FALSE(h->medium()->is_visible());
  EXPECT_TRUE(h->skeleton()->is_visible());
}

TEST(ShipLOD, FailedAndEmptyMediumKeepTheLowTierAndAskNoMore) {
  LodWorld w;
  w.dir.write("models/cargo_med.glbdata", glb_bytes({}, false));  // parses, holds no mesh
  ShipLOD* failed = w.holder("spacemine");                         // no file at all
  ShipLOD* empty = w.holder("cargo");
  for (ShipLOD* h : {failed, empty}) w.cover(h, 300, 300);
  // Many checks with the wish still on: a holder that asked again would add to the log counts
  // below.
  for (int i = 0; i < 20; ++i) {
    w.check(failed);
    w.check(empty);
  }
  for (ShipLOD* h : {failed, empty}) {
    EXPECT_TRUE(h->_med_on);
    EXPECT_EQ(h->medium(), nullptr);
    EXPECT_TRUE(h->skeleton()->is_visible());
    EXPECT_TRUE(h->requested());
  }
  // A missing file is reported by the loader as empty bytes; the holder's own message is for a
  // file that parsed without a mesh.
  EXPECT_EQ(w.log_count("LOD medium EMPTY for spacemine"), 0);
  EXPECT_EQ(w.log_count("LOD medium EMPTY for cargo \xE2\x80\x94 keeping skeleton"), 1);
  EXPECT_EQ(w.log_count("ML parse spacemine: EMPTY bytes"), 1);
  EXPECT_EQ(w.log_count("ML parse cargo:"), 1);
}

TEST(ShipLOD, BadLowTierWantsTheMediumFromTheStart) {
  LodWorld w;
  w.dir.write("models/supplypod_med.glbdata", glb_bytes(box_corners(1, 1, 3)));
  auto skel = std::make_unique<WorldNode>("Skel");
  // Two needle triangles about 0.01 wide: their joint bounds are about 10 x 10, though there is
  // almost no surface to see.
  MeshArrays sliver;
  sliver.positions = {{0, 0, 0}, {10, 0, 0.01f}, {10, 0.01f, 0},   // along x
                      {0, 0, 0}, {0, 10, 0.01f}, {0.01f, 10, 0}};  // along y
  skel->make_child<MeshNode>("Line", Mesh::from_arrays(sliver));
  auto lod = std::make_unique<ShipLOD>();
  lod->setup(std::move(skel), "supplypod");
  EXPECT_TRUE(lod->skel_bad());
  lod->set_position({0, 0, -5000});  // a speck on screen: wanted all the same
  ShipLOD* h = w.tree.current_scene()->add_child(std::move(lod));
  // No check has run yet, so the request came from joining the scene and not from the timer.
  ASSERT_TRUE(h->medium());  // asked for as soon as it joined
  w.check(h);
  EXPECT_TRUE(h->medium()->is_visible());
  EXPECT_FALSE(h->skeleton()->is_visible());
  EXPECT_EQ(w.log_count("LOD setup supplypod skel_bad=true"), 1);
  EXPECT_EQ(w.log_count("LOD show supplypod tier=medium skel_bad=true"), 1);
}

}  // namespace
}  // namespace vx
