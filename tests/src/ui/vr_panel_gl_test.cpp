// The sample screen carried onto the VR panel, through the real GL back end offscreen and the
// fake headset: the right hand's laser on a button, the trigger pressing it once, and the eye
// pair showing the panel, the laser and the dot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/io/image.h"
#include "engine/os/os.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_node.h"
#include "engine/render/view.h"
#include "engine/ui/ui_stage.h"
#include "engine/xr/tracked_controller.h"
#include "src/core/vr_ui.h"
#include "src/core/xr_mode.h"
#include "tests/src/ui/sample_screen.h"
#include "tests/support/fake_xr.h"
#include "tests/support/gl_test.h"

namespace vx {
namespace {

constexpr const char* SAMPLE_PATH = "scenes/test/vr_panel_sample";
constexpr int EYE = 512;

SampleScreen* g_sample = nullptr;

TEST(VrPanelGl, TheSampleScreenOnThePanelClickedByTheLaser) {
  // The window at the logical size, as a VR-aware screen lays itself out for it.
  MAKE_GL_OR_SKIP(gl, "forward_plus", 1280, 720);
  SampleScreen s;
  g_sample = &s;
  SceneRegistry::instance().add(SAMPLE_PATH, [] {
    auto scene = std::make_unique<Node>("SampleScene");
    scene->make_child<Camera>("FlatCam");
    build_sample_screen(scene.get(), *g_sample);
    return scene;
  });

  SceneTree tree;
  tree.make_active();
  Os os;
  os.set_user_args({"vr"});
  os.set_display_override(true);
  tree.set_os(&os);
  tree.set_view_size(1280, 720);
  GlRenderer* r = gl.get();
  tree.services().provide<Renderer>(tree, std::move(gl), "Renderer");
  tree.services().provide(tree, std::make_unique<UiStage>());
  FakeXrRuntime* fake = provide_fake_xr(tree);
  fake->set_eye_size({EYE, EYE});
  fake->set_head_pose(Transform::at(Vec3(0.0f, VRUI::HEIGHT, 0.0f)));
  auto* xr = tree.services().provide(tree, std::make_unique<XRMode>(), "XRMode");
  ASSERT_TRUE(xr->active);
  auto* vrui = tree.services().provide(tree, std::make_unique<VRUI>(), "VRUI");
  ASSERT_TRUE(tree.go_to_scene(SAMPLE_PATH));
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) tree.advance(1.0 / 60.0);
  };
  frames(2);
  ASSERT_TRUE(vrui->is_wrapped());
  ASSERT_EQ(s.screen->parent(), vrui->view());
  int clicks = 0;
  s.first->pressed.connect(s.first, [&] { ++clicks; });
  frames(90);  // the appear animations finish

  // The hand low and to the right, pointing at the middle of the first button.
  const Vec2 px = s.first->world_position() + s.first->size() * 0.5f;
  const Vec3 target((px.x / 1280.0f - 0.5f) * VRUI::PANEL_W,
                    VRUI::HEIGHT + (0.5f - px.y / 720.0f) * VRUI::PANEL_H, -VRUI::DIST);
  const Vec3 hand(0.3f, 1.1f, -0.3f);
  fake->set_aim_pose(RIGHT_HAND, Transform(facing(target - hand), hand));
  frames(3);
  EXPECT_TRUE(s.first->is_hovered());
  EXPECT_TRUE(vrui->dot()->is_visible());
  fake->set_input_float(RIGHT_HAND, "trigger", 0.61f);
  frames(3);
  fake->set_input_float(RIGHT_HAND, "trigger", 0.0f);
  frames(3);
  EXPECT_EQ(clicks, 1);

  r->set_headset_output(true);
  ASSERT_TRUE(r->draw(tree));
  Image pair;
  ASSERT_TRUE(r->read_headset(pair));
  ASSERT_EQ(pair.width, 2 * EYE);
  const std::string dir =
      std::getenv("VX_SHOT_DIR") ? std::getenv("VX_SHOT_DIR") : testing::TempDir();
  EXPECT_EQ(save_png(pair, dir + "/vr_panel_pair.png"), 0);

  // In the left eye: the panel fills the middle with the screen's lit pieces; the pointer's
  // light blue shows along the laser and at the dot.
  int lit = 0, pointer = 0;
  for (int y = 0; y < EYE; ++y)
    for (int x = 0; x < EYE; ++x) {
      const uint8_t* p = pair.at(x, y);
      if (p[0] + p[1] + p[2] > 150) ++lit;
      if (p[2] > 150 && p[1] > 110 && p[0] < 150 && p[2] > p[0] + 40) ++pointer;
    }
  EXPECT_GT(lit, 2000);
  EXPECT_GT(pointer, 40);

  g_sample = nullptr;
  SceneRegistry::instance().remove(SAMPLE_PATH);
}

}  // namespace
}  // namespace vx
