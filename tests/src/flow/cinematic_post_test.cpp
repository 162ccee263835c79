// The cinematic layer on the null renderer: the shader values the options give, the letterbox,
// and the blur from a scripted camera (turns, a cut to another camera, the afterburner), and VR.
#include "src/flow/cinematic_post.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/camera.h"
#include "engine/ui/controls.h"
#include "src/ship/camera_rig.h"
#include "src/ship/combat_ship.h"
#include "tests/src/flow/cinematic_test_util.h"

namespace vx {
namespace {

using test_flow::fparam;
using test_flow::iparam;

// One tick at the 60 per second set in PostTree, so steps(n) covers n / 60 seconds: 15 steps are
// 0.25 s.
constexpr double STEP = 1.0 / 60.0;

// A scene tree with only the services the layer reads. The tree owns everything; the other members
// are plain pointers into it, and settings stays null when the tree is made without Settings.
struct PostTree {
  SceneTree tree;
  NullRenderer* renderer = nullptr;
  Settings* settings = nullptr;
  CinematicPost* post = nullptr;

  explicit PostTree(const char* method, bool with_settings = true) {
    tree.set_ticks_per_second(60);
    tree.set_view_size(1920, 1080);
    // The method's capabilities decide whether this layer blurs or leaves that to the compute
    // pass.
    auto made = std::make_unique<NullRenderer>(IVec2(1920, 1080), NullRenderer::capabilities_for(method));
    // Taken before the move below, which leaves made empty.
    renderer = made.get();
    tree.services().provide<Renderer>(tree, std::move(made), "Renderer");
    if (with_settings) settings = test_flow::give_settings(tree, "cinematic_post");
  }
  // Kept apart from the constructor so that a test can change options, or add cameras and VR,
  // before the layer enters the tree.
  CinematicPost* add_post() {
    post = tree.root()->make_child<CinematicPost>();
    return post;
  }
  void steps(int n) {
    for (int i = 0; i < n; ++i) tree.advance(STEP);
  }
};

// base_samples is what the options allow: 8 for High, 4 for Low, and 1 when blur is off or done by
// the compute pass. The master switch hides the rectangle and zeroes the amounts but leaves the 8.
TEST(CinematicPost, ShaderValuesFromTheOptions) {
  struct Case {
    const char* name;
    const char* method;
    bool settings;
    // A lambda without captures, or null to keep the defaults. The case without Settings must keep
    // null, as there is no object to change.
    void (*change)(Settings&);
    bool shown;
    int samples;
    float grain, ca, ca_motion, vignette;
  } cases[] = {
      {"forward_plus: the compute pass blurs", METHOD_FORWARD_PLUS, true, nullptr, true, 1, 0.028f,
       0.0012f, 0.0045f, 0.34f},
      {"compatibility, High", METHOD_COMPATIBILITY, true, nullptr, true, 8, 0.028f, 0.0012f,
       0.0045f, 0.34f},
      {"compatibility, Low", METHOD_COMPATIBILITY, true,
       [](Settings& s) { s.motion_blur_quality = "Low"; }, true, 4, 0.028f, 0.0006f, 0.0022f, 0.34f},
      {"mobile blurs here", METHOD_MOBILE, true, nullptr, true, 8, 0.028f, 0.0012f, 0.0045f, 0.34f},
      {"blur off", METHOD_COMPATIBILITY, true, [](Settings& s) { s.motion_blur = false; }, true, 1,
       0.028f, 0.0012f, 0.0045f, 0.34f},
      {"master off", METHOD_COMPATIBILITY, true, [](Settings& s) { s.cinematic_fx = false; }, false,
       8, 0.0f, 0.0f, 0.0f, 0.0f},
      {"only grain", METHOD_FORWARD_PLUS, true,
       [](Settings& s) { s.chromatic_ab = s.vignette = false; }, true, 1, 0.028f, 0.0f, 0.0f, 0.0f},
      {"all but the bars off", METHOD_COMPATIBILITY, true,
       [](Settings& s) { s.motion_blur = s.film_grain = s.chromatic_ab = s.vignette = false; },
       false, 1, 0.0f, 0.0f, 0.0f, 0.0f},
      {"no Settings: everything on", METHOD_COMPATIBILITY, false, nullptr, true, 8, 0.028f,
       0.0012f, 0.0045f, 0.34f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PostTree t(c.method, c.settings);
    // Writes the fields directly, without a signal. That is enough here because the layer does not
    // exist yet and reads them on its way in.
    if (c.change) c.change(*t.settings);
    t.add_post();
    t.steps(1);
    ASSERT_NE(t.post->screen_rect(), nullptr);
    ASSERT_TRUE(t.post->material() && t.post->material()->has_shader());
    EXPECT_EQ(t.post->layer(), 0);
    EXPECT_EQ(t.post->screen_rect()->is_visible(), c.shown);
    // The rectangle lies over the picture and must not take clicks from what is beneath it.
    EXPECT_EQ(t.post->screen_rect()->pointer_mode(), PointerMode::IGNORE);
    EXPECT_EQ(t.post->base_samples(), c.samples);
    EXPECT_FLOAT_EQ(fparam(*t.post, "grain_amount"), c.grain);
    EXPECT_FLOAT_EQ(fparam(*t.post, "ca_amount"), c.ca);
    EXPECT_FLOAT_EQ(fparam(*t.post, "ca_motion"), c.ca_motion);
    EXPECT_FLOAT_EQ(fparam(*t.post, "vignette_amount"), c.vignette);
    EXPECT_FLOAT_EQ(fparam(*t.post, "vignette_softness"), 0.5f);
  }
}

TEST(CinematicPost, ReadsTheOptionsAgainOnChanged) {
  PostTree t(METHOD_COMPATIBILITY);
  t.add_post();
  t.steps(1);
  EXPECT_FLOAT_EQ(fparam(*t.post, "grain_amount"), 0.028f);
  // The setters are used here, unlike in the table above, because they emit the signal. No step
  // runs before the checks, so the new values must reach the material within the call.
  t.settings->set_film_grain(false);
  EXPECT_FLOAT_EQ(fparam(*t.post, "grain_amount"), 0.0f);
  t.settings->set_motion_blur_quality("Low");
  EXPECT_EQ(t.post->base_samples(), 4);
  t.settings->set_vignette(false);
  t.settings->set_chromatic_ab(false);
  t.settings->set_motion_blur(false);
  // With grain, vignette, aberration and blur all off nothing is left to draw, so the rectangle is
  // hidden.
  EXPECT_FALSE(t.post->screen_rect()->is_visible());
  // A layer that has gone does not hear the signal any more.
  t.post->free_later();
  t.steps(1);
  // The layer is gone after the step above; a connection left behind would call into a destroyed
  // object here.
  t.settings->set_film_grain(true);
}

TEST(CinematicPost, LetterboxSlidesInDuringACinematicAndOutAgain) {
  struct Case {
    const char* name;
    void (*change)(Settings&);
  } cases[] = {
      {"every option on", nullptr},
      {"every option but the bars off",
       [](Settings& s) { s.motion_blur = s.film_grain = s.chromatic_ab = s.vignette = false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PostTree t(METHOD_COMPATIBILITY);
    if (c.change) c.change(*t.settings);
    auto* rig = t.tree.root()->make_child<CameraRig>();
    t.add_post();
    t.steps(5);
    EXPECT_EQ(t.post->letterbox(), 0.0f);
    EXPECT_FALSE(t.post->top_bar()->is_visible());
    rig->cinematic = true;
    t.steps(15);  // 0.25 s at 2.2 per second
    EXPECT_NEAR(t.post->letterbox(), 0.55f, 1e-4f);
    EXPECT_TRUE(t.post->top_bar()->is_visible());
    EXPECT_TRUE(t.post->bottom_bar()->is_visible());
    // Another 0.25 s would bring the value to 1.1, so this also checks that it stops at 1.
    t.steps(15);
    EXPECT_FLOAT_EQ(t.post->letterbox(), 1.0f);
    // 0.11 of the view's height: 1080 × 0.11 = 118.8.
    EXPECT_NEAR(t.post->bar_height(), 118.8f, 1e-3f);
    EXPECT_NEAR(t.post->top_bar()->offsets().w, 118.8f, 1e-3f);     // reaching down
    EXPECT_NEAR(t.post->bottom_bar()->offsets().y, -118.8f, 1e-3f);  // and up
    // Switching the master off takes the bars out smoothly, not at once.
    t.settings->set_cinematic_fx(false);
    t.steps(1);
    EXPECT_NEAR(t.post->letterbox(), 1.0f - 2.2f / 60.0f, 1e-4f);
    EXPECT_TRUE(t.post->top_bar()->is_visible());
    // 30 steps take off up to 1.1, more than the 0.963 left after the first, so the value must
    // stop at exactly 0 and not go below.
    t.steps(30);
    EXPECT_EQ(t.post->letterbox(), 0.0f);
    EXPECT_FALSE(t.post->top_bar()->is_visible());
    EXPECT_FALSE(t.post->bottom_bar()->is_visible());
  }
  // A plain camera is never cinematic.
  PostTree plain(METHOD_COMPATIBILITY);
  plain.tree.root()->make_child<Camera>();
  plain.add_post();
  plain.steps(30);
  EXPECT_EQ(plain.post->letterbox(), 0.0f);
}

// Turns `cam` about its up axis by `radians` (yaw to the left for positive).
void yaw(Camera& cam, float radians) {
  Transform t = cam.world_transform();
  // basis[1] is the camera's own up axis given in world space, so the rotation is multiplied from
  // the left.
  t.basis = Mat3(glm::rotate(Mat4(1.0f), radians, t.basis[1])) * t.basis;
  cam.set_world_transform(t);
}

TEST(CinematicPost, BlurFollowsTheCameraTurnAndACutGivesNoSpike) {
  PostTree t(METHOD_COMPATIBILITY);
  auto* a = t.tree.root()->make_child<Camera>("A");
  auto* b = t.tree.root()->make_child<Camera>("B");
  // Far from A and turned by 2.5 radians, so that a blur measured across the cut would be large.
  b->set_world_transform(Transform(Mat3(glm::rotate(Mat4(1.0f), 2.5f, Vec3(0.3f, 1, 0.2f))),
                                    Vec3(500, 20, -80)));
  a->make_current();
  t.add_post();
  t.steps(3);
  EXPECT_EQ(t.post->blur_dir(), Vec2(0.0f));
  EXPECT_EQ(iparam(*t.post, "samples"), 1);  // still: one tap

  // A steady turn to the right: the picture streaks sideways, never beyond MAX_DIR.
  for (int i = 0; i < 20; ++i) {
    // 0.03 radians a step is 1.8 radians a second. The 20 steps give the smoothed value time to
    // build up.
    yaw(*a, -0.03f);
    t.steps(1);
  }
  const Vec2 turning = t.post->blur_dir();
  EXPECT_LT(turning.x, -0.01f);
  EXPECT_NEAR(turning.y, 0.0f, 1e-5f);
  EXPECT_LE(glm::length(turning), CinematicPost::MAX_DIR + 1e-6f);
  EXPECT_EQ(iparam(*t.post, "samples"), 8);
  // A wild turn is capped.
  for (int i = 0; i < 20; ++i) {
    // 24 radians a second, far more than the cap allows; the length must then sit at MAX_DIR and
    // the motion value at 1.
    yaw(*a, -0.4f);
    t.steps(1);
  }
  EXPECT_NEAR(glm::length(t.post->blur_dir()), CinematicPost::MAX_DIR, 1e-4f);
  EXPECT_NEAR(fparam(*t.post, "motion"), 1.0f, 1e-3f);

  // Let it settle, then cut to B, far away and facing elsewhere: no jump in any value.
  t.steps(60);
  const Vec2 before = t.post->blur_dir();
  EXPECT_LT(glm::length(before), 1e-4f);
  b->make_current();
  t.steps(1);
  // Exactly equal: in the step of the cut the old value is held, as the difference between two
  // cameras is no movement. The step after it measures B against itself and finds it still.
  EXPECT_EQ(t.post->blur_dir(), before);
  t.steps(1);
  EXPECT_LT(glm::length(t.post->blur_dir()), 1e-4f);
  EXPECT_LT(std::fabs(t.post->blur_roll()), 1e-5f);
  EXPECT_LT(t.post->blur_radial(), 1e-5f);

  // Rolling shows as roll.
  for (int i = 0; i < 5; ++i) {
    Transform tr = b->world_transform();
    // Turns about -basis[2], the direction the camera looks in, which changes neither where it
    // points nor where it stands.
    tr.basis = Mat3(glm::rotate(Mat4(1.0f), 0.02f, -tr.basis[2])) * tr.basis;
    b->set_world_transform(tr);
    t.steps(1);
  }
  EXPECT_GT(std::fabs(t.post->blur_roll()), 0.002f);
}

TEST(CinematicPost, ASteadyAfterburnerGivesARadialBlurOf0_03) {
  PostTree t(METHOD_COMPATIBILITY);
  // A steady camera: the rig's afterburner shake would add surges of its own.
  t.settings->camera_shake = false;
  auto* ship = t.tree.root()->make_child<CombatShip>();
  auto* rig = t.tree.root()->make_child<CameraRig>();
  rig->target = ship;
  t.add_post();
  t.steps(180);  // the rig settles behind the ship
  // The baseline has to be near zero, or the rig's own catching up would be counted as afterburner
  // blur below.
  ASSERT_LT(t.post->blur_radial(), 1e-4f);
  ship->in_afterburner = true;
  // The flag alone is not enough: with no fuel left the glow fades although in_afterburner stays
  // true, as the second half shows.
  ship->ab_fuel = 50.0f;
  t.steps(6);  // 0.1 s
  // After 0.1 s the blur must still be under half of its final 0.03, so it builds up instead of
  // jumping.
  EXPECT_LT(t.post->blur_radial(), 0.015f);
  t.steps(12);  // 0.3 s
  EXPECT_FLOAT_EQ(t.post->afterburner_glow(), 1.0f);
  EXPECT_NEAR(t.post->blur_radial(), CinematicPost::AB_RADIAL, 0.001f);
  EXPECT_EQ(iparam(*t.post, "samples"), 8);
  // Out of fuel: the glow fades over 0.4 s and the blur with it.
  ship->ab_fuel = 0.0f;
  // One second covers both the glow's 0.4 s and the smoothing of the blur that trails it.
  t.steps(60);
  EXPECT_EQ(t.post->afterburner_glow(), 0.0f);
  EXPECT_LT(t.post->blur_radial(), 0.0005f);
  EXPECT_EQ(iparam(*t.post, "samples"), 1);

  // A surge forward adds to it, capped at MAX_RADIAL.
  for (int i = 0; i < 10; ++i) {
    // The added steps grow as 0, 1, 4 up to 81 units along -Z, so the camera keeps gaining speed
    // instead of just moving fast.
    rig->set_world_transform(Transform(Mat3(1.0f), rig->world_position() + Vec3(0, 0, -float(i * i))));
    t.steps(1);
  }
  EXPECT_GT(t.post->blur_radial(), 0.01f);
  EXPECT_LE(t.post->blur_radial(), CinematicPost::MAX_RADIAL);
}

// The turn and the burning afterburner would both blur on the other renderers. Here each value
// must stay exactly 0, since the compute pass does the work and a second blur would add to it.
TEST(CinematicPost, NoCameraBlurOnTheHighEndRenderer) {
  PostTree t(METHOD_FORWARD_PLUS);
  auto* ship = t.tree.root()->make_child<CombatShip>();
  auto* rig = t.tree.root()->make_child<CameraRig>();
  rig->target = ship;
  ship->in_afterburner = true;
  ship->ab_fuel = 50.0f;
  t.add_post();
  for (int i = 0; i < 30; ++i) {
    yaw(*rig, 0.1f);
    t.steps(1);
  }
  EXPECT_EQ(t.post->blur_dir(), Vec2(0.0f));
  EXPECT_EQ(t.post->blur_radial(), 0.0f);
  EXPECT_EQ(iparam(*t.post, "samples"), 1);
  EXPECT_TRUE(t.post->screen_rect()->is_visible());  // grain, aberration, vignette still on
}

TEST(CinematicPost, SwitchingBlurOffZeroesTheBlurAtOnce) {
  PostTree t(METHOD_COMPATIBILITY);
  auto* cam = t.tree.root()->make_child<Camera>();
  t.add_post();
  for (int i = 0; i < 10; ++i) {
    yaw(*cam, 0.05f);
    t.steps(1);
  }
  // There must be a blur to remove, otherwise the zeros below would prove nothing.
  ASSERT_GT(glm::length(t.post->blur_dir()), 0.01f);
  t.settings->set_motion_blur(false);
  // A single step has to be enough: the blur is cut off, unlike the letterbox, which slides out
  // when its option goes.
  t.steps(1);
  EXPECT_EQ(t.post->blur_dir(), Vec2(0.0f));
  // The uniform is checked besides the accessor, because the shader would go on blurring with an
  // old value left in the material. std::get throws on another type, hence the ASSERT before it.
  const UniformValue* dir = t.post->material()->param("blur_dir");
  ASSERT_TRUE(dir && std::holds_alternative<Vec2>(*dir));
  EXPECT_EQ(std::get<Vec2>(*dir), Vec2(0.0f));
}

TEST(CinematicPost, InVrNoLayerRemains) {
  PostTree t(METHOD_FORWARD_PLUS);
  t.tree.services().provide(t.tree, std::make_unique<XRMode>(), "XRMode")->active = true;
  // The weak handle turns false when the layer is destroyed. The plain pointer in t.post can't
  // tell, so it is not used after the step.
  Weak<CinematicPost> post = t.add_post();
  t.steps(1);
  EXPECT_FALSE(post);
  EXPECT_EQ(t.tree.root()->find_child("CinematicPost"), nullptr);
  // VR present but off: the layer stays.
  PostTree flat(METHOD_FORWARD_PLUS);
  // active is left at its default: the service being there is no reason for the layer to go, only
  // VR switched on is.
  flat.tree.services().provide(flat.tree, std::make_unique<XRMode>(), "XRMode");
  Weak<CinematicPost> kept = flat.add_post();
  flat.steps(1);
  EXPECT_TRUE(kept);
}

}  // namespace
}  // namespace vx
