// VRUI on the fake headset: the pointer's maths, the layout size, which scenes are taken over
// and how their controls move onto the panel, and the laser and trigger driving a button.
#include "src/core/vr_ui.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/canvas_layer.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_node.h"
#include "engine/render/view.h"
#include "engine/ui/controls.h"
#include "engine/ui/ui_stage.h"
#include "engine/xr/head_camera.h"
#include "engine/xr/tracked_controller.h"
#include "engine/xr/tracking_origin.h"
#include "src/game/battle_scene.h"
#include "tests/src/core/vr_world.h"
#include "tests/support/math_expect.h"

namespace vx {
namespace {

void expect_px(Vec2 got, Vec2 want, float tol) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
}

constexpr const char* MENU_3D = "scenes/test/vrui_menu3d";
constexpr const char* MENU_ROOT = "scenes/test/vrui_root";

// A plain 3D scene with its own camera and a layer of buttons, as the main menu is made.
struct Menu3D : Node {
  Menu3D() : Node("Menu3D") {
    cam = make_child<Camera>("MenuCam");
    auto* layer = make_child<CanvasLayer>("UI", 1);
    auto* screen = layer->make_child<Widget>("Screen");
    screen->fill_parent();
    button = screen->make_child<Button>("Go", "Go");
    button->place(Vec2(100, 200), Vec2(160, 40));
    // A second layer deeper in the tree counts too.
    auto* holder = make_child<Node>("Holder");
    holder->make_child<CanvasLayer>("Top", 5)->make_child<Label>("deep", "Deep");
  }
  Camera* cam;
  Button* button;
};

// A screen whose root is itself a widget.
struct RootMenu : Widget {
  RootMenu() : Widget("RootMenu") {
    fill_parent();
    auto* b = make_child<Button>("Back", "Back");
    b->set_anchors(0.5f, 1.0f, 0.5f, 1.0f);
    b->set_offsets(-50, -60, 50, -20);
  }
};

struct VruiWorld : VrWorld {
  explicit VruiWorld(FakeXrScript script = {.initialised = true}) : VrWorld({"vr"}, script) {
    SceneRegistry::instance().add(MENU_3D, [] { return std::make_unique<Menu3D>(); });
    SceneRegistry::instance().add(MENU_ROOT, [] { return std::make_unique<RootMenu>(); });
    SceneRegistry::instance().add(VRUI::MISSION_PATH, [] { return std::make_unique<Menu3D>(); });
    SceneRegistry::instance().add(BattleScene::PATH, [] { return std::make_unique<Menu3D>(); });
    tree.set_view_size(1920, 1080);
    stage = add<UiStage>();
    start();
    vrui = add<VRUI>("VRUI");
  }
  ~VruiWorld() {
    SceneRegistry::instance().remove(MENU_3D);
    SceneRegistry::instance().remove(MENU_ROOT);
    SceneRegistry::instance().remove(VRUI::MISSION_PATH);
    SceneRegistry::instance().remove(BattleScene::PATH);
  }
  // Opens a scene; it lands at the end of the frame and is taken over on the next.
  void go(const char* path) {
    ASSERT_TRUE(tree.go_to_scene(path));
    frames(2);
  }
  // The right hand at (x, y) on the panel (metres, panel-local), pointing straight at it.
  void aim_at_pixel(Vec2 px) {
    const float x = (px.x / 1280.0f - 0.5f) * VRUI::PANEL_W;
    const float y = (0.5f - px.y / 720.0f) * VRUI::PANEL_H;
    fake->set_aim_pose(RIGHT_HAND, Transform::at(Vec3(x, VRUI::HEIGHT + y, 0.0f)));
  }
  void trigger(float v) { fake->set_input_float(RIGHT_HAND, "trigger", v); }

  UiStage* stage = nullptr;
  VRUI* vrui = nullptr;
};

TEST(VRUIPointer, PanelPixelsAndRays) {
  const Vec2 size(VRUI::PANEL_W, VRUI::PANEL_H);
  EXPECT_NEAR(size.y, 1.2375f, 1e-6f);
  expect_px(vr_panel_pixel(Vec2(-1.1f, 0.61875f), size), Vec2(0, 0), 1e-3f);
  expect_px(vr_panel_pixel(Vec2(0.0f), size), Vec2(640, 360), 1e-3f);
  expect_px(vr_panel_pixel(Vec2(1.1f, -0.61875f), size), Vec2(1280, 720), 1e-3f);
  expect_px(vr_panel_pixel(Vec2(0.55f, 0.0f), size), Vec2(960, 360), 1e-3f);

  const Transform panel = Transform::at(Vec3(0.0f, 1.45f, -1.8f));
  struct Case {
    const char* name;
    Vec3 from, dir;
    bool on;
    Vec2 pixel;
    float laser;
  };
  const Case cases[] = {
      {"straight at the centre", Vec3(0, 1.45f, 0), Vec3(0, 0, -1), true, Vec2(640, 360), 1.8f},
      {"top-left corner", Vec3(-1.1f, 1.45f + 0.61875f, 0), Vec3(0, 0, -1), true, Vec2(0, 0),
       1.8f},
      {"from behind: both faces count", Vec3(0, 1.45f, -3.0f), Vec3(0, 0, 1), true,
       Vec2(640, 360), 1.2f},
      {"parallel to the panel", Vec3(0, 1.45f, 0), Vec3(1, 0, 0), false, Vec2(0), 3.0f},
      {"almost parallel", Vec3(0, 1.45f, 0), normalized(Vec3(1, 0, -0.000005f)), false, Vec2(0),
       3.0f},
      {"pointing away", Vec3(0, 1.45f, 0), Vec3(0, 0, 1), false, Vec2(0), 3.0f},
      {"beside the panel", Vec3(1.2f, 1.45f, 0), Vec3(0, 0, -1), false, Vec2(0), 3.0f},
      {"touching it: the laser keeps its least length", Vec3(0, 1.45f, -1.8f + 0.001f),
       Vec3(0, 0, -1), true, Vec2(640, 360), 0.01f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PanelHit h = vr_panel_hit(c.from, c.dir, panel, size);
    EXPECT_EQ(h.on_panel, c.on);
    if (c.on) expect_px(h.pixel, c.pixel, 1e-2f);
    EXPECT_NEAR(h.laser, c.laser, 1e-4f);
  }
}

TEST(VRUISize, LogicalInVrElseTheView) {
  VruiWorld w;
  EXPECT_EQ(w.vrui->ui_size(), Vec2(1280, 720));  // live at start
  w.xr->active = false;
  EXPECT_EQ(w.vrui->ui_size(), Vec2(1920, 1080));
  EXPECT_EQ(ui_layout_size(&w.tree), Vec2(1920, 1080));
  w.tree.set_view_size(0, 0);
  EXPECT_EQ(w.vrui->ui_size(), Vec2(1280, 720));
}

TEST(VRUIWrap, MissionAndBattleAreSkippedMenusAreTakenOver) {
  VruiWorld w;
  for (const char* path : {VRUI::MISSION_PATH, BattleScene::PATH}) {
    SCOPED_TRACE(path);
    w.go(path);
    auto* m = dynamic_cast<Menu3D*>(w.tree.current_scene());
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(w.vrui->is_wrapped());
    EXPECT_EQ(m->find_child("VRUIOrigin"), nullptr);
    EXPECT_TRUE(m->cam->is_current());
    EXPECT_EQ(m->button->parent()->parent()->name(), "UI");  // still in its layer
    EXPECT_EQ(w.diag_count(std::string("VRUI skip ") + path), 1);
  }

  const int raw_before = w.diag_count("VRUI raw=(1920, 1080) logical=1280x720");
  const int size_before = w.diag_count("VRUI size win=1920x1080 panel=2.20x1.24");
  w.go(MENU_3D);
  auto* m = dynamic_cast<Menu3D*>(w.tree.current_scene());
  ASSERT_TRUE(w.vrui->is_wrapped());
  EXPECT_EQ(w.diag_count("VRUI wrap scenes/test/vrui_menu3d (xr=true)"), 1);
  EXPECT_EQ(w.diag_count("VRUI raw=(1920, 1080) logical=1280x720"), raw_before + 1);
  EXPECT_EQ(w.diag_count("VRUI size win=1920x1080 panel=2.20x1.24"), size_before + 1);
  EXPECT_FALSE(m->cam->is_current());
  ASSERT_NE(w.vrui->camera(), nullptr);
  EXPECT_TRUE(w.vrui->camera()->is_current());
  EXPECT_EQ(w.vrui->camera()->name(), "VRUICam");
  EXPECT_EQ(w.vrui->camera()->far_plane(), 20000.0f);
  EXPECT_EQ(w.vrui->origin()->parent(), m);
  EXPECT_EQ(w.vrui->right()->tracker, RIGHT_HAND);
  EXPECT_EQ(w.vrui->right()->name(), "VRUIRight");
  EXPECT_TRUE(w.renderer->headset_output());
  OffscreenView* v = w.vrui->view();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->name(), "VRUIViewport");
  EXPECT_EQ(v->size(), IVec2(1280, 720));
  expect_vec(w.vrui->panel()->transform().origin, Vec3(0.0f, 1.45f, -1.8f), 1e-6f);
  EXPECT_EQ(w.vrui->laser()->parent(), w.vrui->right());

  // Both layers' children are in the view, in tree order, filling it and where they were.
  auto* screen = dynamic_cast<Widget*>(v->find_child("Screen"));
  ASSERT_NE(screen, nullptr);
  EXPECT_NE(v->find_child("Deep"), nullptr);
  EXPECT_LT(screen->index_in_parent(), v->find_child("Deep")->index_in_parent());
  EXPECT_EQ(screen->anchors(), Vec4(0, 0, 1, 1));
  w.frames(1);
  EXPECT_EQ(screen->size(), Vec2(1920, 1080)) << "the rect it had in the window is kept";
  expect_px(m->button->world_position(), Vec2(100, 200), 1e-3f);

  // A control that arrives later moves on the next frame, once.
  auto* layer = dynamic_cast<CanvasLayer*>(m->find_child("UI"));
  auto* popup = layer->make_child<Widget>("Popup");
  popup->place(Vec2(300, 100), Vec2(50, 50));
  w.frames(1);
  EXPECT_EQ(popup->parent(), v);
  EXPECT_EQ(v->children().back().get(), popup) << "later controls lie on top";
  // Once moved it is never looked at again: put back in a layer, it stays there.
  popup->move_to(layer);
  w.frames(2);
  EXPECT_EQ(popup->parent(), layer);
}

TEST(VRUIWrap, ARootWidgetsChildrenKeepTheirAnchors) {
  VruiWorld w;
  w.go(MENU_ROOT);
  ASSERT_TRUE(w.vrui->is_wrapped());
  auto* back = dynamic_cast<Widget*>(w.vrui->view()->find_child("Back"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->anchors(), Vec4(0.5f, 1.0f, 0.5f, 1.0f));
}

TEST(VRUIWrap, AFreedOriginReleasesUntilTheNextScene) {
  VruiWorld w;
  w.go(MENU_3D);
  ASSERT_TRUE(w.vrui->is_wrapped());
  w.vrui->origin()->free_later();
  w.frames(2);
  EXPECT_FALSE(w.vrui->is_wrapped());
  EXPECT_EQ(w.vrui->view(), nullptr);
  w.frames(3);
  EXPECT_FALSE(w.vrui->is_wrapped());
  EXPECT_EQ(w.diag_count("VRUI wrap scenes/test/vrui_menu3d"), 1);
  w.go(MENU_ROOT);
  EXPECT_TRUE(w.vrui->is_wrapped());
}

TEST(VRUIWrap, VrGoingLiveOnAMenuWrapsItNextFrame) {
  VruiWorld w({.failures = 0});  // down at start: the poll brings it up
  w.go(MENU_3D);
  EXPECT_FALSE(w.xr->active);
  EXPECT_FALSE(w.vrui->is_wrapped());
  EXPECT_TRUE(w.vrui->runs());
  // The poll goes live within a second; the menu is taken over the frame after.
  for (int i = 0; i < 70 && !w.xr->active; ++i) w.frames(1);
  ASSERT_TRUE(w.xr->active);
  w.frames(1);
  EXPECT_TRUE(w.vrui->is_wrapped());
  EXPECT_NE(w.vrui->view()->find_child("Screen"), nullptr);
}

TEST(VRUIWrap, NeverRunsWhenVrCannotComeUp) {
  VrWorld flat({"vr"}, {.failures = 0});
  flat.os.set_display_override(false);
  flat.start();
  auto* v = flat.add<VRUI>("VRUI");
  EXPECT_FALSE(v->runs());
  flat.xr->active = true;  // even if something later says live
  flat.frames(3);
  EXPECT_FALSE(v->is_wrapped());
  EXPECT_EQ(flat.diag_count("VRUI"), 0);
}

// Records the left-button events a button receives.
struct Clicks {
  explicit Clicks(Button* b) {
    b->pointer_event.connect(b, [this](PointerEvent& e) {
      if (e.kind == PointerEvent::Kind::BUTTON) events.push_back({e.pressed, e.position});
    });
    b->pressed.connect(b, [this] { ++pressed; });
  }
  struct Ev {
    bool down;
    Vec2 at;
  };
  std::vector<Ev> events;
  int pressed = 0;
};

TEST(VRUIPointer, TheTriggerClicksAtTheLasersPixel) {
  VruiWorld w;
  w.go(MENU_3D);
  auto* m = dynamic_cast<Menu3D*>(w.tree.current_scene());
  Clicks clicks(m->button);
  const Vec2 px(180, 220);  // inside the button
  w.aim_at_pixel(px);
  w.frames(2);
  EXPECT_TRUE(w.vrui->dot()->is_visible());
  expect_vec(w.vrui->dot()->world_position(), Vec3((180.0f / 1280 - 0.5f) * 2.2f,
                                                    1.45f + (0.5f - 220.0f / 720) * 1.2375f, -1.8f),
              1e-4f);
  EXPECT_TRUE(m->button->is_hovered());

  w.trigger(0.58f);  // enough to fire in flight, not to click a menu
  w.frames(2);
  EXPECT_TRUE(clicks.events.empty());
  w.trigger(0.61f);
  w.frames(2);
  ASSERT_EQ(clicks.events.size(), 1u);
  EXPECT_TRUE(clicks.events[0].down);
  expect_px(clicks.events[0].at, px, 1e-2f);
  w.frames(3);
  EXPECT_EQ(clicks.events.size(), 1u) << "a held trigger presses once";
  w.trigger(0.6f);
  w.frames(2);
  ASSERT_EQ(clicks.events.size(), 2u);
  EXPECT_FALSE(clicks.events[1].down);
  EXPECT_EQ(clicks.pressed, 1);

  // Held and taken off the panel: no release until the pointer is back on it.
  w.trigger(0.9f);
  w.frames(2);
  ASSERT_EQ(clicks.events.size(), 3u);
  w.fake->set_aim_pose(RIGHT_HAND, Transform::at(Vec3(3.0f, 1.45f, 0.0f)));
  w.frames(2);
  EXPECT_FALSE(w.vrui->dot()->is_visible());
  EXPECT_NEAR(w.vrui->laser()->transform().basis[1][2], -3.0f, 1e-4f) << "3 m along -Z";
  w.trigger(0.0f);
  w.frames(3);
  EXPECT_EQ(clicks.events.size(), 3u);
  EXPECT_TRUE(w.vrui->trigger_sent_down());
  w.aim_at_pixel(Vec2(190, 225));
  w.frames(2);
  ASSERT_EQ(clicks.events.size(), 4u);
  EXPECT_FALSE(clicks.events[3].down);
  expect_px(clicks.events[3].at, Vec2(190, 225), 1e-2f);
  EXPECT_EQ(clicks.pressed, 2);
}

}  // namespace
}  // namespace vx
