// The cutscene director headless: empty cutscenes, timing in frame steps (the skip grace, the
// frame clamp, short shots, the dropped remainder, skip actions the map lacks), the pose and
// look-point table with a host that answers group queries, the letterbox as the null renderer
// sees it, captions and their voice, the co-op slave camera, and VR through the XRMode service.
#include "src/cutscene/cutscene_director.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "engine/core/canvas_layer.h"
#include "engine/core/scene_tree.h"
#include "engine/input/input_state.h"
#include "engine/os/os.h"
#include "engine/render/camera.h"
#include "engine/render/null_renderer.h"
#include "engine/render/world_text.h"
#include "engine/ui/controls.h"
#include "engine/ui/ui_stage.h"
#include "engine/xr/head_camera.h"
#include "engine/xr/tracking_origin.h"
#include "src/core/game_data.h"
#include "src/core/game_state.h"
#include "src/core/loc.h"
#include "src/core/voice.h"
#include "src/core/xr_mode.h"
#include "src/cutscene/cutscene_host.h"
#include "tests/support/fake_xr.h"
#include "tests/support/math_expect.h"

namespace vx {
namespace {

// The same size goes to the tree's view and to the null renderer, so vertex positions in the
// letterbox test compare directly as pixels.
constexpr int W = 1280, H = 720;

// Groups by id, each a centre and a radius the test can move.
class FakeHost : public Node, public CutsceneHost {
 public:
  struct Group {
    Vec3 centre{0.0f};
    float radius = 0.0f;
  };
  // Being a Node lets it go to setup() as the host and own the directors; being a CutsceneHost is
  // what makes the group queries get answers.
  FakeHost() : Node("Host") {}
  Vec3 group_center(const std::string& id) override {
    // find() rather than operator[], so that asking for an unknown id adds no group to the map.
    // Both queries fall back to zero, the same answer the director gives without a host.
    auto it = groups.find(id);
    return it == groups.end() ? Vec3(0.0f) : it->second.centre;
  }
  float group_radius(const std::string& id) override {
    auto it = groups.find(id);
    return it == groups.end() ? 0.0f : it->second.radius;
  }
  std::map<std::string, Group> groups;
};

// One headless game per test. The tree keeps a pointer to os, so os is declared first and is
// destroyed last. The raw pointers are borrowed from the tree and are valid only while it lives.
struct CutTree {
  Os os;
  SceneTree tree;
  InputState* input = nullptr;
  Voice* voice = nullptr;
  FakeHost* host = nullptr;
  int finished = 0;

  CutTree() {
    tree.set_os(&os);
    tree.make_active();
    tree.set_view_size(W, H);
    tree.services().provide(tree, std::make_unique<UiStage>());
    input = tree.services().provide(tree, std::make_unique<InputState>());
    input->actions().add_menu_actions();
    for (const char* a : {"fire_primary", "fire_secondary"}) input->actions().add_action(a);
    voice = tree.services().provide(tree, std::make_unique<Voice>());
    host = tree.root()->make_child<FakeHost>();
  }
  // The loc state is static and outlives the tree, so a language set up in one test would
  // otherwise carry over into the next.
  ~CutTree() { Loc::_reset(); }

  // Only switches the mode on. The tracking rig and its head camera come from provide_fake_xr()
  // and attach() in the test that needs them.
  XRMode* give_vr() {
    XRMode* xr = tree.services().provide(tree, std::make_unique<XRMode>());
    xr->active = true;
    return xr;
  }
  // A director set up with these shots under the host (not yet playing).
  CutsceneDirector* make(const Dict& shots, bool with_host = true) {
    auto* d = host->make_child<CutsceneDirector>();
    d->setup(with_host ? host : nullptr, Dict{{"shots", shots}});
    // Connected here, before anyone can call play(), because a cutscene with no shots finishes
    // inside play() and the count would miss it.
    d->finished.connect(d, [this] { ++finished; });
    return d;
  }
  CutsceneDirector* start(const Dict& shots) {
    CutsceneDirector* d = make(shots);
    d->play();
    return d;
  }
  // The default step equals the director's frame clamp, so each default frame counts in full: n
  // frames are n * 0.05 s of cutscene time.
  void frames(int n, double dt = 0.05) {
    for (int i = 0; i < n; ++i) tree.advance(dt);
  }
  // One frame with a fresh press of the action.
  void press(const char* action, double dt = 0.05) {
    input->press_action(action);
    tree.advance(dt);
    // Released after the frame has seen it, so that a later press of the same action is a new
    // press and not a held one.
    input->release_action(action);
  }
};

// Returns its argument unchanged. The parameter type turns a nested braced list into one Dict
// record, where bare braces inside Dict::array could be read as something else.
Dict shot(Dict d) { return d; }

// --- empty cutscenes ---

TEST(CutsceneDirector, NoShotsEndsAtOnceWithNothingShown) {
  struct Case {
    const char* name;
    Dict config;
  } cases[] = {
      {"no shots key", Dict::object()},
      {"empty shots", Dict{{"shots", Dict::array()}}},
      {"shots not a list", Dict{{"shots", 5}}},
      {"only entries that are not records", Dict{{"shots", Dict::array({3, "x"})}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CutTree t;
    auto* d = t.host->make_child<CutsceneDirector>();
    // The warnings that bad entries cause are expected here, so they are captured and thrown away
    // to keep the test output readable.
    testing::internal::CaptureStderr();
    d->setup(t.host, c.config);
    testing::internal::GetCapturedStderr();
    d->finished.connect(d, [&t] { ++t.finished; });
    d->play();
    // No frame has run yet: the end comes from within play() itself, and neither the overlay nor
    // the camera was ever made.
    EXPECT_TRUE(d->is_done());
    EXPECT_EQ(t.finished, 1);
    EXPECT_EQ(d->find_child("CutsceneOverlay"), nullptr);
    EXPECT_EQ(d->find_child("CineCam"), nullptr);
    EXPECT_FALSE(d->net_cam_state().has_value());
    d->play();  // never twice
    t.frames(3);
    EXPECT_EQ(t.finished, 1);
  }
}

TEST(CutsceneDirector, EntriesThatAreNotShotRecordsAreDroppedWithAWarning) {
  CutTree t;
  auto* d = t.host->make_child<CutsceneDirector>();
  testing::internal::CaptureStderr();
  d->setup(t.host, Dict{{"shots", Dict::array({7, Dict{{"duration", 0.1}}})}});
  const std::string err = testing::internal::GetCapturedStderr();
  // The warning names the entry by its place in the authored list. After the drop the indexes
  // close up, so the valid second entry plays as shot 0.
  EXPECT_NE(err.find("shots[0]"), std::string::npos) << err;
  d->play();
  EXPECT_EQ(d->shot_index(), 0);
  EXPECT_DOUBLE_EQ(d->shot_duration(), 0.1);
}

// --- timing in frame steps ---

TEST(CutsceneDirector, SkipCountsOnlyAfterTheGraceAndEndsOnce) {
  CutTree t;
  CutsceneDirector* d = t.start(Dict::array({shot({{"duration", 30.0}})}));
  // Nineteen frames give 0.95 s and the press adds its own frame, so the skip is read at exactly
  // 1.0 s and is still ignored. Five more frames and the next press reach 1.3 s, which is past the
  // grace.
  t.frames(19);
  t.press("ui_accept");  // 1.0 s of cutscene time
  EXPECT_FALSE(d->is_done());
  t.frames(5);
  t.press("fire_primary");  // 1.3 s
  EXPECT_TRUE(d->is_done());
  EXPECT_EQ(t.finished, 1);
  EXPECT_FALSE(d->camera()->is_current());
  // A press after the end must not emit finished a second time, since an owner would act on it
  // twice.
  t.press("ui_accept");
  t.frames(2);
  EXPECT_EQ(t.finished, 1);
  EXPECT_EQ(d->overlay(), nullptr) << "the letterbox is freed at the end";
  EXPECT_NE(d->camera(), nullptr) << "the camera stays until the owner frees the director";
}

TEST(CutsceneDirector, ASkipActionTheMapLacksIsSkippedOver) {
  CutTree t;
  // With two of the three skip actions gone, the director has to pass over the missing names and
  // still reach the last one. The press lands at 1.35 s, after the grace.
  t.input->actions().erase_action("ui_accept");
  t.input->actions().erase_action("fire_primary");
  CutsceneDirector* d = t.start(Dict::array({shot({{"duration", 30.0}})}));
  t.frames(26);
  t.press("fire_secondary");
  EXPECT_TRUE(d->is_done());
  EXPECT_EQ(t.finished, 1);
}

// A frame counts for at most 0.05 s, and a shot lasts at least 0.1 s. At 10 fps each 0.1 s frame
// adds only 0.05, so 5 s of shot takes 100 frames, or 10 s of real time. A 3 s stall also adds
// 0.05, so a 0.2 s shot needs four of them.
TEST(CutsceneDirector, ShotsRunOnClampedFrameTime) {
  struct Case {
    const char* name;
    double duration;
    double dt;
    // The long cases leave a frame of slack on each side of the exact count (99 and 101 around
    // 100), because many added steps may round to just under or over the duration. The short cases
    // name the exact frame.
    int still_running_after;  // frames
    int done_by;
  } cases[] = {
      {"10 fps: a 5 s shot lasts 10 s", 5.0, 0.1, 99, 101},
      {"60 fps: a 1 s shot lasts 1 s", 1.0, 1.0 / 60.0, 59, 61},
      {"duration 0.02 plays 0.1 s", 0.02, 0.05, 1, 2},
      {"a stall of 3 s is one clamped step", 0.2, 3.0, 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CutTree t;
    CutsceneDirector* d = t.start(Dict::array({shot({{"duration", c.duration}})}));
    t.frames(c.still_running_after, c.dt);
    EXPECT_FALSE(d->is_done());
    t.frames(c.done_by - c.still_running_after, c.dt);
    EXPECT_TRUE(d->is_done());
    EXPECT_EQ(t.finished, 1);
  }
}

TEST(CutsceneDirector, AShotsLeftoverTimeIsDroppedAtItsEnd) {
  CutTree t;
  // Three frames add up to 0.15 s, which is 1.25 of the 0.12 s duration. The 0.03 s left over is
  // not carried on, so each shot starts from its exact first pose.
  CutsceneDirector* d = t.start(Dict::array(
      {shot({{"duration", 0.12}}),
       shot({{"type", "track"}, {"duration", 1.0}, {"from", {10, 0, 0}}, {"to", {110, 0, 0}}})}));
  t.frames(3);  // t = 1.25 in the first shot: the second starts at 0, not at 0.03 s
  ASSERT_EQ(d->shot_index(), 1);
  EXPECT_DOUBLE_EQ(d->shot_time(), 0.0);
  expect_vec(d->camera()->world_position(), Vec3(10, 0, 0));
  t.frames(1);
  // e(0.05) = 0.00725 of the 100 m track.
  expect_vec(d->camera()->world_position(), Vec3(10.725f, 0, 0), 1e-3f);
}

// --- poses and look points ---

TEST(CutsceneDirector, EaseIsSmoothstepOfClampedTime) {
  // 3t² - 2t³ at 0.25 is 0.1875 - 0.03125 = 0.15625. The clamp has to come first: unclamped, the
  // cubic gives 5 at -1 and -27 at 3, which would throw the camera far off its path.
  EXPECT_DOUBLE_EQ(CutsceneDirector::ease(0.25), 0.15625);
  EXPECT_DOUBLE_EQ(CutsceneDirector::ease(0.5), 0.5);
  EXPECT_DOUBLE_EQ(CutsceneDirector::ease(-1.0), 0.0);
  EXPECT_DOUBLE_EQ(CutsceneDirector::ease(3.0), 1.0);
}

// An orbit stands at centre + radius * (cos, 0, sin) plus the height; the defaults are radius 60,
// height 15 and a turn from 0 to 90 degrees. A large group pushes the camera out (radius 30 gives
// 84 m), while a small one leaves the authored 60 m. An unknown type sits at a fixed (0, 15, 60)
// from the look point, whatever e is.
TEST(CutsceneDirector, PoseTable) {
  struct Case {
    const char* name;
    Dict shot;
    // Already eased: pose_for blends linearly with it. The look from y 10 to y 30 at 0.25 gives 10
    // + 0.25 * 20 = 15; easing again inside would give about 13.1.
    float e;
    Vec3 pos, look;
  } cases[] = {
      {"orbit defaults, start", {{"target_pos", {10, 0, 0}}}, 0.0f, {70, 15, 0}, {10, 0, 0}},
      {"orbit defaults, end", {{"target_pos", {10, 0, 0}}}, 1.0f, {10, 15, 60}, {10, 0, 0}},
      {"orbit half way: 45 degrees", {{"pos", {0, 0, 0}}, {"radius", 10}, {"height", 0}}, 0.5f,
       {7.0710678f, 0, 7.0710678f}, {0, 0, 0}},
      {"target_pos wins over pos", {{"target_pos", {1, 2, 3}}, {"pos", {9, 9, 9}}, {"height", 0},
       {"radius", 5}}, 0.0f, {6, 2, 3}, {1, 2, 3}},
      {"group of radius 30 keeps 84 m", {{"group", "cap"}, {"radius", 60}}, 0.0f,
       {100 + 84, 15, 0}, {100, 0, 0}},
      {"group of radius 10 keeps the authored 60 m", {{"group", "wing"}, {"radius", 60}}, 0.0f,
       {60, 15, -50}, {0, 0, -50}},
      {"angles turn from +X to -X", {{"from_angle", 0}, {"to_angle", 180}, {"radius", 20},
       {"height", 0}}, 1.0f, {-20, 0, 0}, {0, 0, 0}},
      {"track midpoint", {{"type", "track"}, {"from", {0, 0, 0}}, {"to", {100, 20, -40}}}, 0.5f,
       {50, 10, -20}, {0, 0, 0}},
      {"track without ends stays at the origin", {{"type", "track"}}, 0.7f, {0, 0, 0}, {0, 0, 0}},
      {"hold at pos, looking at a group", {{"type", "hold"}, {"pos", {5, 6, 7}},
       {"look_group", "cap"}}, 0.3f, {5, 6, 7}, {100, 0, 0}},
      {"unknown type from the look point", {{"type", "dolly"}, {"look_pos", {1, 2, 3}}}, 0.5f,
       {1, 17, 63}, {1, 2, 3}},
      {"look_pos wins over look_group", {{"type", "hold"}, {"look_pos", {1, 1, 1}},
       {"look_group", "cap"}}, 0.0f, {0, 0, 0}, {1, 1, 1}},
      {"moving look from a point to a group", {{"type", "hold"}, {"look_from_pos", {0, 0, 0}},
       {"look_to_group", "cap"}}, 0.5f, {0, 0, 0}, {50, 0, 0}},
      {"moving look from the look point", {{"type", "hold"}, {"look_pos", {0, 10, 0}},
       {"look_to_pos", {0, 30, 0}}}, 0.25f, {0, 0, 0}, {0, 15, 0}},
      {"only look_from: the look does not move", {{"type", "hold"}, {"look_pos", {3, 3, 3}},
       {"look_from_pos", {9, 9, 9}}}, 0.5f, {0, 0, 0}, {3, 3, 3}},
      {"a malformed position is the origin", {{"type", "hold"}, {"pos", {1, "a", 3}},
       {"look_pos", {1, 2}}}, 0.0f, {0, 0, 0}, {0, 0, 0}},
      {"an unknown group is the origin and radius 0", {{"group", "nobody"}, {"height", 0}}, 0.0f,
       {60, 0, 0}, {0, 0, 0}},
  };
  CutTree t;
  t.host->groups["cap"] = {Vec3(100, 0, 0), 30.0f};
  t.host->groups["wing"] = {Vec3(0, 0, -50), 10.0f};
  // Never played: pose_for needs only the host from setup(), so one idle director serves the whole
  // table.
  CutsceneDirector* d = t.make(Dict::array());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CutsceneDirector::Pose p = d->pose_for(c.shot, c.e);
    expect_vec(p.pos, c.pos, 1e-3f);
    expect_vec(p.look, c.look, 1e-3f);
  }
}

TEST(CutsceneDirector, WithoutAHostGroupsAreTheOriginAndRadiusZero) {
  CutTree t;
  t.host->groups["cap"] = {Vec3(100, 0, 0), 30.0f};
  // Not given the host; a host node that is no CutsceneHost answers nothing either.
  for (Node* host : {static_cast<Node*>(nullptr), t.tree.root()->make_child<Node>("Plain")}) {
    // The director's parent is the fake host that knows "cap", yet the group is not found. Only
    // the node passed to setup() is asked, never the parent.
    auto* d = t.host->make_child<CutsceneDirector>();
    d->setup(host, Dict::object());
    expect_vec(d->group_center("cap"), Vec3(0.0f));
    EXPECT_EQ(d->group_radius("cap"), 0.0f);
    // With a group radius of 0 nothing pushes the camera out, so the authored 60 m and the default
    // height of 15 apply around the origin.
    expect_vec(d->pose_for({{"group", "cap"}, {"radius", 60}}, 0.0f).pos, Vec3(60, 15, 0));
  }
  CutsceneDirector* d = t.make(Dict::array());
  expect_vec(d->group_center(""), Vec3(0.0f));
  // The counterpart to the loop: the same id gives its real centre once the host is passed in.
  expect_vec(d->group_center("cap"), Vec3(100, 0, 0));
}

TEST(CutsceneDirector, TheCameraAimsAtALookPointThatFollowsItsGroup) {
  CutTree t;
  t.host->groups["cap"] = {Vec3(0, 0, -100), 0.0f};
  CutsceneDirector* d = t.start(Dict::array({shot({{"type", "hold"}, {"duration", 1.0},
                                                   {"look_from_pos", {0, 0, -100}},
                                                   {"look_to_group", "cap"}})}));
  Camera* cam = d->camera();
  ASSERT_NE(cam, nullptr);
  EXPECT_TRUE(cam->is_current());
  EXPECT_EQ(cam->far_plane(), 20000.0f);
  t.frames(9);  // t = 0.45: e = 0.42525
  // The group moves in the middle of the shot to prove that its centre is asked for again on each
  // frame. A centre stored at the start of the shot would leave the camera looking straight ahead.
  t.host->groups["cap"].centre = Vec3(100, 0, -100);
  t.frames(1);  // t = 0.5: half way to where the group is now
  expect_vec(cam->forward(), normalized(Vec3(50, 0, -100)), 1e-4f);
  t.host->groups["cap"].centre = Vec3(-100, 0, -100);
  t.frames(1);
  // ease(0.55) is 0.57475, so the look point is at x = -57.475, on the way to the group's newest
  // place. It does not continue from the previous frame's look.
  const float e = float(CutsceneDirector::ease(0.55));
  expect_vec(cam->forward(), normalized(Vec3(-100 * e, 0, -100)), 1e-4f);
}

// World up is parallel to a vertical look, so their cross product is zero and gives no right
// vector. With -Z as up, looking down gives (0, -1, 0) x (0, 0, -1) = +X, and looking up gives -X.
TEST(CutsceneDirector, ALookAlongTheVerticalTakesWorldMinusZAsUp) {
  struct Case {
    const char* name;
    Vec3 look;
    Vec3 forward, up, right;
  } cases[] = {
      {"straight down", {0, 0, 0}, {0, -1, 0}, {0, 0, -1}, {1, 0, 0}},
      {"straight up", {0, 200, 0}, {0, 1, 0}, {0, 0, -1}, {-1, 0, 0}},
      {"level: world up", {0, 100, -50}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CutTree t;
    CutsceneDirector* d = t.start(Dict::array({shot({{"type", "hold"}, {"pos", {0, 100, 0}},
                                                     {"look_pos", {c.look.x, c.look.y, c.look.z}}})}));
    t.frames(1);
    const Transform& x = d->camera()->world_transform();
    expect_vec(x.forward(), c.forward);
    expect_vec(x.up(), c.up);
    expect_vec(x.right(), c.right);
  }
  // Just inside the vertical cone (cosine 0.995) the camera still keeps +X as its right, where
  // world up would spin it as the look passed over the top.
  CutTree t;
  // The direction is (0, -100, 10) before normalizing. World up would give -X as the right vector
  // here and turn the picture by 180 degrees, while -Z as up keeps +X.
  CutsceneDirector* d = t.start(Dict::array(
      {shot({{"type", "hold"}, {"pos", {0, 100, 0}}, {"look_pos", {0, 0, 10}}})}));
  t.frames(1);
  expect_vec(d->camera()->world_transform().right(), Vec3(1, 0, 0), 1e-4f);
  // A look at the camera's own spot keeps its turn rather than snapping to -Z.
  CutsceneDirector* same = t.start(Dict::array(
      {shot({{"type", "hold"}, {"pos", {0, 100, 0}}, {"look_pos", {0, 0, 10}}, {"duration", 0.1}}),
       shot({{"type", "hold"}, {"pos", {0, 100, 0}}})}));
  t.frames(3);
  ASSERT_EQ(same->shot_index(), 1);
  expect_vec(same->camera()->world_position(), Vec3(0, 100, 0));
  expect_vec(same->camera()->world_transform().right(), Vec3(1, 0, 0), 1e-4f);
  expect_vec(same->camera()->forward(), normalized(Vec3(0, -100, 10)), 1e-4f);
}

// A shot without a fov inherits the one in force, and does not go back to 75. Each shot lasts two
// frames: shot 2 therefore still shows the 40 set by shot 1.
TEST(CutsceneDirector, FieldOfViewStaysAcrossShots) {
  CutTree t;
  CutsceneDirector* d = t.start(Dict::array({shot({{"duration", 0.1}}),
                                             shot({{"duration", 0.1}, {"fov", 40}}),
                                             shot({{"duration", 0.1}}),
                                             shot({{"duration", 0.1}, {"fov", 90}})}));
  Camera* cam = d->camera();
  EXPECT_EQ(cam->fov(), 75.0f);
  t.frames(2);
  EXPECT_EQ(cam->fov(), 40.0f);
  t.frames(2);
  EXPECT_EQ(d->shot_index(), 2);
  EXPECT_EQ(cam->fov(), 40.0f);
  t.frames(2);
  EXPECT_EQ(cam->fov(), 90.0f);
}

// --- the letterbox and captions ---

struct Span {
  Vec2 lo{1e9f}, hi{-1e9f};
  int n = 0;
};
// The extent of the 2D vertices of one colour on one layer.
Span span_of(const CanvasFrame& f, int layer, Color c) {
  Span s;
  for (const CanvasBatch& b : f.batches) {
    if (b.layer != layer) continue;
    for (uint32_t i = b.first_index; i < b.first_index + b.index_count; ++i) {
      const CanvasVertex& v = f.vertices[f.indices[i]];
      if (glm::length(v.color - c) > 1e-3f) continue;
      s.lo = glm::min(s.lo, v.position);
      s.hi = glm::max(s.hi, v.position);
      ++s.n;
    }
  }
  return s;
}

TEST(CutsceneDirector, TheLetterboxAsTheRendererSeesIt) {
  CutTree t;
  const std::string caption =
      "Long range scans show three wings of interceptors closing from the far side of the belt, "
      "with a carrier group holding behind them and more on the way.";
  CutsceneDirector* d = t.start(
      Dict::array({shot({{"speaker", "CMDR. HALE"}, {"caption", caption}, {"duration", 5.0}})}));
  t.frames(1);
  NullRenderer r({W, H});
  ASSERT_TRUE(r.draw(t.tree));
  const CanvasFrame& f = r.last_frame().canvas;

  // The span joins both bars, so it covers the whole screen even though the middle is open. The
  // inner edges need the separate search below.
  const Span black = span_of(f, 18, rgb(0, 0, 0));
  EXPECT_EQ(black.lo, Vec2(0, 0));
  EXPECT_EQ(black.hi, Vec2(W, H));
  // The bars' inner edges: the top one ends at 78 px, the bottom one starts 120 px up.
  bool top_edge = false, bottom_edge = false;
  for (const CanvasVertex& v : f.vertices) {
    if (v.color != rgb(0, 0, 0)) continue;
    // Exact corners: (1280, 78) is the lower right of the top bar, and (0, 600) is the upper left
    // of the bottom bar.
    top_edge |= v.position == Vec2(W, 78);
    bottom_edge |= v.position == Vec2(0, H - 120);
  }
  EXPECT_TRUE(top_edge);
  EXPECT_TRUE(bottom_edge);

  // All the overlay's text shares layer 18, so colour is what tells speaker, caption, outline and
  // hint apart. Changing two of these constants to the same colour would merge their spans.
  const Span speaker = span_of(f, 18, CutsceneDirector::SPEAKER_COLOR);
  ASSERT_GT(speaker.n, 0);
  EXPECT_GE(speaker.lo.y, H - 108.0f);
  EXPECT_LE(speaker.hi.y, H - 82.0f);
  EXPECT_NEAR((speaker.lo.x + speaker.hi.x) / 2, W / 2, 4.0f) << "centred";
  EXPECT_EQ(d->speaker_label()->font_size(), 20);
  EXPECT_EQ(d->speaker_label()->text(), "CMDR. HALE");

  const Span cap = span_of(f, 18, CutsceneDirector::CAPTION_COLOR);
  const Span ring = span_of(f, 18, CutsceneDirector::CAPTION_OUTLINE_COLOR);
  ASSERT_GT(cap.n, 0);
  ASSERT_GT(ring.n, 0) << "the caption has its outline";
  // The caption starts at y = 638, where the speaker's band (612 to 638) ends, so the two lines
  // cannot overlap even when the caption wraps.
  EXPECT_GE(cap.lo.y, H - 82.0f);
  EXPECT_LE(cap.hi.y, float(H));
  EXPECT_NEAR((cap.lo.x + cap.hi.x) / 2, W / 2, 16.0f);
  EXPECT_GE(d->caption_label()->lines().size(), 2u) << "wrapped";
  EXPECT_EQ(d->caption_label()->font_size(), 28);
  EXPECT_EQ(d->caption_label()->outline_width(), 6);

  const Span hint = span_of(f, 18, CutsceneDirector::HINT_COLOR);
  ASSERT_GT(hint.n, 0);
  EXPECT_LE(hint.hi.x, W - 20.0f + 0.5f);
  EXPECT_GE(hint.hi.x, W - 24.0f) << "right-aligned at 20 px from the edge";
  EXPECT_GE(hint.lo.y, 24.0f);
  EXPECT_LE(hint.hi.y, 78.0f);
  EXPECT_EQ(d->hint_label()->text(), "ENTER  —  Skip");
  EXPECT_EQ(d->hint_label()->font_size(), 16);

  // The layer lets the pointer through.
  UiStage* stage = t.tree.svc<UiStage>();
  // One point in each bar. A letterbox widget that took the pointer would be returned here and
  // would block whatever lies under it.
  EXPECT_EQ(stage->widget_at(Vec2(W / 2, 10)), nullptr);
  EXPECT_EQ(stage->widget_at(Vec2(W / 2, H - 30)), nullptr);
}

TEST(CutsceneDirector, CaptionsAreShownPerShotAndVoicedOnce) {
  CutTree t;
  // 0.48 s: the tenth frame of 0.05 s ends each shot, well clear of rounding.
  CutsceneDirector* d = t.start(Dict::array({shot({{"speaker", "Wing"}, {"caption", "First line"}, {"duration", 0.48}}),
                                             shot({{"duration", 0.48}}),
                                             shot({{"caption", "Last line"}, {"duration", 0.48}})}));
  // Checked before any frame has run: play() itself shows and voices the first caption.
  EXPECT_EQ(t.voice->last_id(), Voice::id_of("First line"));
  EXPECT_EQ(d->caption_label()->text(), "First line");
  // Nothing speaks it again during the shot.
  t.voice->play_text("something else");
  t.frames(5);
  EXPECT_EQ(t.voice->last_id(), Voice::id_of("something else"));
  t.frames(5);  // the second shot: no speaker, no caption, no voice
  ASSERT_EQ(d->shot_index(), 1);
  EXPECT_EQ(d->speaker_label()->text(), "");
  EXPECT_EQ(d->caption_label()->text(), "");
  EXPECT_EQ(t.voice->last_id(), Voice::id_of("something else"));
  t.frames(10);
  ASSERT_EQ(d->shot_index(), 2);
  EXPECT_EQ(d->caption_label()->text(), "Last line");
  EXPECT_EQ(t.voice->last_id(), Voice::id_of("Last line"));
}

TEST(CutsceneDirector, CaptionsShowTranslatedAndAreVoicedAsWritten) {
  CutTree t;
  const auto root = std::filesystem::path(testing::TempDir()) / "cutscene_loc";
  std::filesystem::create_directories(root / "data/loc");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before anything can read it.
  std::ofstream(root / "data/loc/ru.json") << R"({"Hold the line.": "Держать строй.", "Skip": "Пропустить"})";
  t.os.set_data_root(root.string());
  Loc::_reset();
  t.tree.services().provide(t.tree, std::make_unique<GameData>());
  // The language has to be set before start(), because the labels are filled in during play() and
  // are checked without a frame in between.
  t.tree.services().provide(t.tree, std::make_unique<GameState>())->language = "ru";
  CutsceneDirector* d = t.start(Dict::array({shot({{"speaker", "Wing"}, {"caption", "Hold the line."}})}));
  EXPECT_EQ(d->caption_label()->text(), "Держать строй.");
  // The table has no entry for "Wing", so the name is shown as written. In the hint only the word
  // "Skip" is looked up, and the key name stays as it is.
  EXPECT_EQ(d->speaker_label()->text(), "Wing");
  EXPECT_EQ(d->hint_label()->text(), "ENTER  —  Пропустить");
  // The voice takes the text as written and finds the recording of its translation itself.
  EXPECT_EQ(t.voice->last_id(), Voice::id_of("Hold the line."));
}

// --- co-op ---

TEST(CutsceneDirector, ANetSlaveFollowsTheHostCameraOnItsOwnClock) {
  CutTree t;
  CutsceneDirector* d = t.start(Dict::array({shot({{"duration", 0.1}, {"caption", "One"}}),
                                             shot({{"duration", 5.0}, {"caption", "Two"}})}));
  Camera* cam = d->camera();
  // The host side: the state replication sends.
  t.frames(1);
  auto state = d->net_cam_state();
  ASSERT_TRUE(state.has_value());
  expect_vec(state->transform.origin, cam->world_position());
  EXPECT_EQ(state->fov, 75.0f);

  const Transform first(facing(Vec3(0, 0, -1)), Vec3(10, 20, 30));
  // The first state received is taken over at once, position and field of view alike, so the slave
  // does not drift in from its own shot's pose.
  d->net_set_cam(first, 50.0f);
  EXPECT_TRUE(d->net_slave);
  expect_vec(cam->world_position(), Vec3(10, 20, 30));
  EXPECT_EQ(cam->fov(), 50.0f);

  const Transform second(facing(Vec3(1, 0, 0)), Vec3(110, 20, 30));
  d->net_set_cam(second, 70.0f);
  expect_vec(cam->world_position(), Vec3(10, 20, 30));  // later ones are followed, not jumped to
  t.frames(1);  // weight 0.8 at dt 0.05
  // Each frame covers 0.8 of the remaining gap: from 10 to 110 that gives 90, and the next frame
  // adds 0.8 * 20 to reach 106. The field of view is not blended and is already at its full 70.
  expect_vec(cam->world_position(), Vec3(90, 20, 30), 1e-3f);
  EXPECT_EQ(cam->fov(), 70.0f);
  // Its own shots still run: the second one started on this frame, with its caption.
  EXPECT_EQ(d->shot_index(), 1);
  EXPECT_EQ(d->caption_label()->text(), "Two");
  t.frames(1);
  expect_vec(cam->world_position(), Vec3(106, 20, 30), 1e-3f);
  // No further host state arrives in these 10 s, yet the 5 s shot runs out and finished fires: the
  // slave ends by its own clock.
  t.frames(200);
  EXPECT_TRUE(d->is_done());
  EXPECT_EQ(t.finished, 1);
}

TEST(CutsceneDirector, AHostCameraBeforePlayPlacesTheCameraItMakes) {
  CutTree t;
  CutsceneDirector* d = t.make(Dict::array({shot({{"duration", 2.0}})}));
  // There is no camera yet, so the state has to be kept until play() makes one. Otherwise the
  // camera would open at the default orbit pose with a fov of 75.
  d->net_set_cam(Transform::at(Vec3(5, 5, 5)), 30.0f);
  d->play();
  expect_vec(d->camera()->world_position(), Vec3(5, 5, 5));
  EXPECT_EQ(d->camera()->fov(), 30.0f);
}

// --- VR ---

TEST(CutsceneDirector, InVrItPosesTheViewAndCaptionsUnderTheVrCamera) {
  CutTree t;
  XRMode* xr = t.give_vr();
  // A cockpit rig on a fake headset, in a seat of its own: its head camera is current.
  provide_fake_xr(t.tree);
  xr->attach(t.tree.root()->make_child<WorldNode>("Seat"));
  Camera* head = xr->camera();
  ASSERT_NE(head, nullptr);
  t.host->groups["cap"] = {Vec3(0, 0, -200), 0.0f};
  CutsceneDirector* d = t.start(Dict::array(
      {shot({{"type", "track"}, {"from", {0, 0, 0}}, {"to", {0, 0, -100}}, {"look_group", "cap"},
             {"speaker", "Wing"}, {"caption", "Eyes up."}, {"duration", 0.98}}),
       shot({{"caption", "No speaker."}, {"duration", 1.0}})}));
  EXPECT_TRUE(d->in_vr());
  // VR poses the player's rig and makes no camera of its own, so there is no camera state to
  // replicate and the head camera stays current.
  EXPECT_EQ(d->find_child("CineCam"), nullptr);
  EXPECT_FALSE(d->net_cam_state().has_value());
  EXPECT_TRUE(head->is_current());

  t.frames(10);
  EXPECT_TRUE(xr->is_cutscene_held());
  // Ten frames are 0.5 s of the 0.98 s shot. The eased value is about 0.515, which puts the rig
  // near z = -51.5. The group at -200 lies beyond the track's end at -100, so the view faces -Z
  // throughout.
  const float e = float(CutsceneDirector::ease(0.5 / 0.98));
  // The rig's origin stands at the shot's place, looking at the group ahead.
  expect_vec(xr->origin()->world_position(), Vec3(0, 0, -100 * e), 1e-3f);
  expect_vec(xr->origin()->world_transform().forward(), Vec3(0, 0, -1));

  WorldText* text = d->vr_caption();
  ASSERT_NE(text, nullptr);
  // As a child of the head camera the caption moves with the player's head and stays 1.5 m ahead,
  // a little below the line of sight.
  EXPECT_EQ(text->parent(), head);
  EXPECT_EQ(text->text(), "Wing\nEyes up.");
  expect_vec(text->position(), Vec3(0, -0.32f, -1.5f));
  EXPECT_EQ(text->facing(), Facing::FIXED);
  EXPECT_FLOAT_EQ(text->pixel_size(), 0.0016f);
  EXPECT_EQ(text->font_size(), 64);
  EXPECT_EQ(text->outline(), 10);
  EXPECT_EQ(text->wrap_width(), 1400.0f);
  expect_vec(Vec3(text->tint()), Vec3(0.95f, 0.97f, 1.0f));
  ASSERT_NE(d->overlay(), nullptr) << "the letterbox is built in VR too";

  // The 0.98 s shot ends on the 20th frame, at 1.0 s. Without a speaker the text has no empty
  // first line.
  t.frames(10);  // the second shot from the 20th frame
  EXPECT_EQ(text->text(), "No speaker.");
  t.frames(25);
  EXPECT_TRUE(d->is_done());
  EXPECT_FALSE(xr->is_cutscene_held()) << "cutscene_end gave the seat back";
  // The rig returns to the default seat under its parent, so the player is not left standing at
  // the last shot's place.
  EXPECT_EQ(xr->origin()->transform(), Transform::at(XRMode::default_seat()));
  EXPECT_EQ(t.finished, 1);
  t.frames(1);
  EXPECT_EQ(d->vr_caption(), nullptr);
  EXPECT_EQ(head->find_child("CutsceneCaption"), nullptr);
  // One more pose from the finished director would take hold of the seat again, so a few extra
  // frames have to leave it free.
  t.frames(3);
  EXPECT_FALSE(xr->is_cutscene_held()) << "no pose after the end";
}

}  // namespace
}  // namespace vx
