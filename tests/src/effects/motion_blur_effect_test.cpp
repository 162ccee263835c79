// The motion-blur pass through the null back end (what it dispatches and the 16 bytes it
// sends), and the scene builder's decision to attach it.
#include "src/effects/motion_blur_effect.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/shader.h"
#include "src/core/settings.h"
#include "src/core/xr_mode.h"
#include "src/util/space_scene.h"
#include "tests/src/util/space_test_util.h"

namespace vx {
namespace {

using test_space::SpaceTree;

// The strength belongs to the class, so a changed value would leak into later tests. A destructor
// restores it even when an ASSERT leaves the test early.
struct StrengthReset {
  ~StrengthReset() { MotionBlurEffect::set_strength(1.0f); }
};

// A tree on the null renderer with an environment holding one pass.
struct BlurScene {
  SceneTree tree;
  NullRenderer renderer{IVec2(1920, 1080)};
  // Shared with the compositor, so a test can change the pass after it is attached and the next
  // draw sees the change.
  std::shared_ptr<MotionBlurEffect> pass = std::make_shared<MotionBlurEffect>();
  BlurScene() {
    auto* env = tree.root()->make_child<SceneEnvironment>();
    env->compositor = std::make_shared<Compositor>();
    env->compositor->add(pass);
    tree.root()->make_child<Camera>();
    renderer.set_compute_available(true);
  }
};

// Each axis needs its size divided by 8, rounded up, so that a partial group still covers the last
// pixels: 1921 gives 241 and 1 gives 1. A scale of 0.6 turns 1920 x 1080 into 1152 x 648, hence
// 144 x 81.
TEST(MotionBlurEffect, DispatchesOver8x8GroupsOfTheInternalRenderSize) {
  struct Case {
    IVec2 window;
    float scale;
    size_t dispatches;
    IVec3 groups;
  } cases[] = {
      {{1920, 1080}, 1.0f, 1, {240, 135, 1}},
      {{1920, 1080}, 0.6f, 1, {144, 81, 1}},  // 1152 x 648, not the window
      {{1921, 1}, 1.0f, 1, {241, 1, 1}},
      {{0, 1080}, 1.0f, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.window.x << "x" << c.window.y << " at " << c.scale);
    BlurScene s;
    s.renderer.set_viewport_size(c.window);
    s.renderer.view().render_scale = c.scale;
    ASSERT_TRUE(s.renderer.draw(s.tree));
    ASSERT_EQ(s.renderer.dispatches().size(), c.dispatches);
    // A window without width dispatches nothing, so there is no first entry to read.
    if (!c.dispatches) continue;
    const ComputeDispatch& d = s.renderer.dispatches()[0];
    EXPECT_EQ(d.groups, c.groups);
    EXPECT_EQ(d.image0, PassImage::VIEW_COLOR);
    EXPECT_EQ(d.image1, PassImage::VIEW_VELOCITY);  // the pass asked for motion vectors
    const PassConstants k = unpack_constants(d.constants);
    // 144 groups across occur only in the scaled case, so that number picks the scaled size; the
    // other cases expect the window's own.
    EXPECT_EQ(k.width, float(c.groups.x == 144 ? 1152 : c.window.x));
    EXPECT_EQ(k.height, float(c.groups.x == 144 ? 648 : c.window.y));
    EXPECT_TRUE(s.renderer.last_frame().motion_vectors);
  }
}

// Strength has a floor of 0 but is not cut at 2.5; samples are held to 1 through 32. A strength of
// 0 still dispatches, as the frame check in the loop expects one dispatch for every case.
TEST(MotionBlurEffect, TheBlockClampsStrengthAndSamples) {
  StrengthReset reset;
  struct Case {
    float strength;
    int samples;
    float sent_strength;
    int sent_samples;
  } cases[] = {
      {1.0f, 8, 1.0f, 8},  {-1.0f, 8, 0.0f, 8}, {2.5f, 40, 2.5f, 32},
      {0.5f, 0, 0.5f, 1},  {0.5f, -4, 0.5f, 1}, {0.0f, 32, 0.0f, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.strength << ", " << c.samples);
    const PassConstants k = MotionBlurEffect::constants_for({1920, 1080}, c.strength, c.samples);
    EXPECT_EQ(k.strength, c.sent_strength);
    EXPECT_EQ(k.samples, c.sent_samples);
    // Through a frame: the class-wide strength and the pass's taps, read when it renders.
    BlurScene s;
    MotionBlurEffect::set_strength(c.strength);
    s.pass->samples = c.samples;
    ASSERT_TRUE(s.renderer.draw(s.tree));
    ASSERT_EQ(s.renderer.dispatches().size(), 1u);
    // Compares the packed bytes, so the frame must send exactly what constants_for computed for
    // the same size.
    EXPECT_EQ(s.renderer.dispatches()[0].constants, pack_constants(k));
  }
  // 1920.0f, 1080.0f, 0.0f (from -1), 32 (from 40), little-endian.
  const auto b = MotionBlurEffect::block_for({1920, 1080}, -1.0f, 40);
  const uint8_t want[16] = {0x00, 0x00, 0xF0, 0x44, 0x00, 0x00, 0x87, 0x44,
                            0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(b[size_t(i)], want[i]) << "byte " << i;
}

// In both halves the draw itself must succeed; only the pass drops out. Without compute it must
// not ask for motion vectors either, so the frame does not produce them for nothing.
TEST(MotionBlurEffect, InertWithoutComputeOrShader) {
  BlurScene no_compute;
  no_compute.renderer.set_compute_available(false);
  ASSERT_TRUE(no_compute.renderer.draw(no_compute.tree));
  EXPECT_TRUE(no_compute.renderer.dispatches().empty());
  EXPECT_FALSE(no_compute.renderer.last_frame().motion_vectors);

  BlurScene no_file;
  ShaderLibrary empty(testing::TempDir() + "/no_shaders_here");
  no_file.pass->set_library(empty);
  ASSERT_TRUE(no_file.renderer.draw(no_file.tree));
  // The second draw checks that a shader that failed to load stays harmless on later frames too.
  ASSERT_TRUE(no_file.renderer.draw(no_file.tree));
  EXPECT_TRUE(no_file.renderer.dispatches().empty());
}

// The pass the builder attached, or null.
const MotionBlurEffect* built_pass(const SpaceTree& t) {
  // Reads the class-wide scene record, not the tree passed in, so it reports the environment built
  // last. A missing environment or compositor counts as no pass.
  const auto* env = SpaceScene::scene.env.get();
  if (!env || !env->compositor) return nullptr;
  (void)t;
  // More than one pass fails the test here, in whichever case called the helper. A single pass of
  // another type comes back as null through the cast.
  EXPECT_LE(env->compositor->passes().size(), 1u);
  return env->compositor->passes().empty()
             ? nullptr
             : dynamic_cast<const MotionBlurEffect*>(env->compositor->passes()[0].get());
}

// Empties the folder first, so settings saved by an earlier run cannot change the result. The
// error code keeps a failed removal from throwing. The tree's services own the object; the caller
// gets a plain pointer.
Settings* give_settings(SpaceTree& t, const char* folder) {
  auto settings = std::make_unique<Settings>();
  const std::string dir = std::string(testing::TempDir()) + "/" + folder;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  settings->set_user_folder(dir);
  return t.tree.services().provide(t.tree, std::move(settings), "Settings");
}

// High takes 8 samples; Low and a missing Settings take 4. The option being off, a live VR mode or
// the compatibility renderer each prevent the pass on their own, since the rest of their row
// matches the High case.
TEST(MotionBlurEffect, TheBuilderAttachesOnePassWhenWanted) {
  StrengthReset reset;
  struct Case {
    const char* name;
    const char* method;
    bool settings;
    const char* quality;
    bool blur_on;
    bool vr;
    int samples;  // 0: no pass
    float strength;
  } cases[] = {
      {"High", METHOD_FORWARD_PLUS, true, "High", true, false, 8, 0.7f},
      {"Low", METHOD_FORWARD_PLUS, true, "Low", true, false, 4, 0.7f},
      {"no Settings", METHOD_FORWARD_PLUS, false, "", true, false, 4, 1.0f},
      {"option off", METHOD_FORWARD_PLUS, true, "High", false, false, 0, 0.3f},
      {"VR live", METHOD_FORWARD_PLUS, true, "High", true, true, 0, 0.3f},
      {"compatibility", METHOD_COMPATIBILITY, true, "High", true, false, 0, 0.3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpaceTree t(c.method);
    if (c.settings) {
      Settings* s = give_settings(t, "motion_blur_builder");
      s->motion_blur_quality = c.quality;
      s->motion_blur = c.blur_on;
      s->motion_blur_strength = 0.7;
    }
    if (c.vr) t.tree.services().provide(t.tree, std::make_unique<XRMode>(), "XRMode")->active = true;
    // A value no case sets itself. Where no pass is attached it must survive as 0.3; with Settings
    // it becomes 0.7, and without them 1.0.
    MotionBlurEffect::set_strength(0.3f);
    // The builder decides here, once, so the settings, the XR mode and the seeded strength all
    // have to be in place before this call.
    SpaceScene::build_environment(t.scene, false);
    const MotionBlurEffect* pass = built_pass(t);
    if (c.samples == 0) {
      EXPECT_EQ(pass, nullptr);
    } else {
      ASSERT_NE(pass, nullptr);
      EXPECT_EQ(pass->samples, c.samples);
      EXPECT_EQ(pass->point(), CompositorPoint::AFTER_TRANSPARENT);
      EXPECT_TRUE(pass->needs_motion_vectors());
      EXPECT_EQ(pass->shader_path(), MotionBlurEffect::SHADER);
    }
    EXPECT_FLOAT_EQ(MotionBlurEffect::current_strength(), c.strength);
  }
}

TEST(MotionBlurEffect, TheSliderReachesTheRunningPassAtOnce) {
  StrengthReset reset;
  SpaceTree t(METHOD_FORWARD_PLUS, {640, 360});
  Settings* s = give_settings(t, "motion_blur_slider");
  // Without this the pass would stay inert and there would be no dispatch to read the strength
  // from.
  t.renderer->set_compute_available(true);
  t.scene->make_child<Camera>();
  SpaceScene::build_environment(t.scene, false);
  ASSERT_TRUE(t.renderer->draw(t.tree));
  ASSERT_EQ(t.renderer->dispatches().size(), 1u);
  EXPECT_EQ(unpack_constants(t.renderer->dispatches()[0].constants).strength, 1.0f);
  // Goes through the setter, not the field as in the builder test. The setter must pass the value
  // on to the class-wide strength, as nothing is rebuilt before the next draw.
  s->set_motion_blur_strength(1.8);
  ASSERT_TRUE(t.renderer->draw(t.tree));
  // Still one after two draws, so the list holds the latest frame's dispatches and entry 0 is the
  // new one.
  ASSERT_EQ(t.renderer->dispatches().size(), 1u);
  EXPECT_EQ(unpack_constants(t.renderer->dispatches()[0].constants).strength, 1.8f);
  // A second build does not stack a second pass on the new environment.
  SpaceScene::remove_environment(t.scene);
  // A frame runs between removal and rebuild, so a removal put off until the end of a frame is
  // done before the new environment is made.
  t.tree.advance(1.0 / 60.0);
  SpaceScene::build_environment(t.scene, false);
  ASSERT_TRUE(t.renderer->draw(t.tree));
  EXPECT_EQ(t.renderer->dispatches().size(), 1u);
}

}  // namespace
}  // namespace vx
