// A 2D view on a tilted panel and overlays drawn over a box, through the real GL back end
// offscreen. Writes gl_overlays.png to the test temp folder for a look. Skips without GL.
#include <gtest/gtest.h>

#include "tests/support/gl_test.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/canvas/font.h"
#include "engine/core/scene_tree.h"
#include "engine/io/image.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/primitives.h"
#include "engine/render/texture.h"
#include "engine/render/view.h"
#include "engine/render/world_sprite.h"
#include "engine/render/world_text.h"
#include "engine/ui/controls.h"
#include "engine/ui/ui_stage.h"

namespace vx {
namespace {

struct Px {
  int r, g, b;
};
Px at(const Image& img, Vec2 p) {
  int x = std::clamp(int(p.x), 0, img.width - 1), y = std::clamp(int(p.y), 0, img.height - 1);
  const uint8_t* q = img.at(x, y);
  return {q[0], q[1], q[2]};
}

// A ring generated pixel by pixel: white where the distance from the centre is 12 +- 2.
std::shared_ptr<Texture> ring_image() {
  std::vector<uint8_t> px(32 * 32 * 4, 0);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      float d = std::hypot(float(x) - 16.0f, float(y) - 16.0f);
      if (std::fabs(d - 12.0f) <= 2.0f)
        for (int c = 0; c < 4; ++c) px[size_t(y * 32 + x) * 4 + c] = 255;
    }
  return Texture::from_bytes(32, 32, TextureFormat::RGBA8, std::move(px), Texture::srgb());
}

TEST(GlOverlays, APanelOfWidgetsOnATiltedQuadAndOverlaysOverABox) {
  MAKE_GL_OR_SKIP(gl, METHOD_FORWARD_PLUS, 960, 540);
  if (!Font::default_font()) GTEST_SKIP() << "no font";
  SceneTree tree;
  tree.set_view_size(960, 540);
  auto* window = tree.services().provide(tree, std::make_unique<UiStage>());
  auto* env = tree.root()->make_child<SceneEnvironment>();
  env->background_color = rgb(0.03f, 0.04f, 0.08f);
  auto* cam = tree.root()->make_child<Camera>();

  // The menu panel: a 1280 x 720 2D view with a framed panel, a title and a button.
  auto* view = tree.root()->make_child<OffscreenView>("MenuView", IVec2(1280, 720));
  view->canvas_only = true;
  auto* panel = view->make_child<Panel>("Frame");
  FlatStyle ps;
  ps.bg = Color(0.05f, 0.1f, 0.2f, 0.9f);
  ps.border = Vec4(6);
  ps.border_color = rgb(0.3f, 0.8f, 1.0f);
  ps.corner_radius = 24;
  panel->set_style(ps);
  panel->place({80, 60}, {1120, 600});
  auto* title = view->make_child<Label>("MISSION READY");
  title->set_font_size(96);
  title->set_color(rgb(1.0f, 0.8f, 0.3f));
  title->place({160, 120}, {960, 120});
  auto* launch = view->make_child<Button>("LAUNCH");
  launch->set_font_size(72);
  for (Button::State st : {Button::NORMAL, Button::HOVER, Button::PRESSED, Button::FOCUS}) {
    FlatStyle bs = launch->style(st);
    bs.bg = rgb(0.1f, 0.55f, 0.25f);
    launch->set_style(st, bs);
  }
  launch->place({390, 380}, {500, 160});
  int presses = 0;
  launch->pressed.connect([&] { ++presses; });

  // A 2.2 m quad showing it, tilted, to the left.
  auto screen = SurfaceMaterial::make();
  screen->unshaded = true;
  screen->albedo_texture = view->texture();
  screen->state.blend = BlendMode::ALPHA;
  screen->state.cull = CullMode::NONE;
  auto* quad = tree.root()->make_child<MeshNode>("MenuQuad", Mesh::from_arrays(make_quad({2.2f, 1.2375f}), screen));
  quad->set_position({-1.0f, 0.15f, -2.5f});
  quad->set_basis(glm::mat3_cast(glm::angleAxis(0.45f, Vec3(0, 1, 0)) * glm::angleAxis(-0.2f, Vec3(1, 0, 0))));

  // On the right: an opaque red box, with a ring sprite and an outlined label behind it.
  auto red = SurfaceMaterial::make();
  red->unshaded = true;
  red->albedo_color = rgb(0.75f, 0.08f, 0.05f);
  auto* box = tree.root()->make_child<MeshNode>("Box", Mesh::from_arrays(make_box({1.6f, 1.6f, 1.6f}), red));
  box->set_position({1.5f, -0.2f, -4.5f});
  auto* ring = tree.root()->make_child<WorldSprite>("Ring", ring_image());
  ring->set_pixel_size(0.05f);  // 1.6 m across
  ring->set_tint(rgb(1.0f, 0.9f, 0.2f));
  ring->set_position({1.5f, -0.2f, -8.0f});
  auto* label = tree.root()->make_child<WorldText>("Plate", "BANDIT  420m");
  label->set_font_size(48);
  label->set_outline(8);
  label->set_pixel_size(0.014f);
  label->set_position({1.5f, 0.55f, -8.0f});

  tree.advance(1.0 / 60.0);
  // A click at the button's pixel of the view reaches it; the same point in the window, nothing.
  Vec2 button_px(640, 460);
  PointerEvent e;
  e.kind = PointerEvent::Kind::BUTTON;
  e.position = button_px;
  e.pressed = true;
  EXPECT_FALSE(window->handle_pointer(e));
  view->push_input(e);
  e.pressed = false;
  view->push_input(e);
  EXPECT_EQ(presses, 1);

  Image img = gl->screenshot(tree);
  ASSERT_FALSE(img.is_empty());
  std::string path = std::string(testing::TempDir()) + "/gl_overlays.png";
  EXPECT_EQ(save_png(img, path), 0);
  std::printf("overlays picture: %s\n", path.c_str());

  // Where a pixel of the view lands on screen through the tilted quad.
  auto on_screen = [&](Vec2 view_px) {
    Vec3 local((view_px.x / 1280.0f - 0.5f) * 2.2f, (0.5f - view_px.y / 720.0f) * 1.2375f, 0.0f);
    return cam->to_screen(quad->world_transform().xform(local));
  };
  Px button = at(img, on_screen({420, 400}));  // inside the button, clear of its text
  EXPECT_GT(button.g, 90);
  EXPECT_LT(button.r, 90);
  Px frame = at(img, on_screen({120, 600}));  // the dark blue panel, low on the left
  EXPECT_GT(frame.b, frame.r);
  // The view's see-through corner shows the world's background through the quad.
  Px corner = at(img, on_screen({20, 20})), sky = at(img, {10, 10});
  EXPECT_NEAR(corner.r + corner.g + corner.b, sky.r + sky.g + sky.b, 12);
  // The title sits at the top: gold there, none at the bottom (the picture is upright).
  int gold_top = 0, gold_bottom = 0;
  for (int x = 200; x < 1100; x += 4) {
    Px t = at(img, on_screen({float(x), 180}));
    Px b = at(img, on_screen({float(x), 720 - 180}));
    gold_top += t.r > 150 && t.g > 100 && t.b < 90;
    gold_bottom += b.r > 150 && b.g > 100 && b.b < 90;
  }
  EXPECT_GT(gold_top, 10);
  EXPECT_EQ(gold_bottom, 0);

  // The ring shows over the box that stands in front of it; the box shows inside the ring.
  Vec2 ring_edge = cam->to_screen(Vec3(1.5f + 12 * 0.05f, -0.2f, -8.0f));
  Px r = at(img, ring_edge);
  EXPECT_GT(r.r, 180);
  EXPECT_GT(r.g, 150);
  Px inside = at(img, cam->to_screen(Vec3(1.5f, -0.2f, -8.0f)));
  Px box_px = at(img, cam->to_screen(Vec3(1.5f, -0.6f, -3.7f)));
  EXPECT_EQ(inside.r, box_px.r);
  EXPECT_EQ(inside.g, box_px.g);
  EXPECT_GT(box_px.r, 2 * box_px.g);
  // The label: white letters ringed with black, over the box's top and the background.
  Vec2 c = cam->to_screen(Vec3(1.5f, 0.55f, -8.0f));
  int white = 0, black = 0;
  for (int y = int(c.y) - 12; y <= int(c.y) + 12; ++y)
    for (int x = int(c.x) - 90; x <= int(c.x) + 90; ++x) {
      Px p = at(img, Vec2(x, y));
      white += p.r > 200 && p.g > 200 && p.b > 200;
      black += p.r < 12 && p.g < 12 && p.b < 12;
    }
  EXPECT_GT(white, 100);
  EXPECT_GT(black, 100);
}

TEST(GlOverlays, AWorldViewsPictureShowsUprightOnAQuad) {
  MAKE_GL_OR_SKIP(gl, METHOD_FORWARD_PLUS, 320, 320);
  SceneTree tree;
  auto* cam = tree.root()->make_child<Camera>();
  cam->set_position({0, 0, 2.2f});
  // The view: a green box high in its picture, on red.
  auto* view = tree.root()->make_child<OffscreenView>("Screen", IVec2(128, 128));
  view->make_child<SceneEnvironment>()->background_color = rgb(0.6f, 0.0f, 0.0f);
  view->make_child<Camera>()->set_position({0, 0, 4});
  auto green = SurfaceMaterial::make();
  green->unshaded = true;
  green->albedo_color = rgb(0.0f, 0.8f, 0.0f);
  view->make_child<MeshNode>("Box", Mesh::from_arrays(make_box({1, 1, 1}), green))->set_position({0, 1.0f, 0});
  auto m = SurfaceMaterial::make();
  m->unshaded = true;
  m->albedo_texture = view->texture();
  tree.root()->make_child<MeshNode>("Quad", Mesh::from_arrays(make_quad({2, 2}), m));
  Image img = gl->screenshot(tree);
  ASSERT_FALSE(img.is_empty());
  Px top = at(img, cam->to_screen(Vec3(0, 0.5f, 0)));
  Px bottom = at(img, cam->to_screen(Vec3(0, -0.5f, 0)));
  EXPECT_GT(top.g, 120);
  EXPECT_LT(top.r, 60);
  EXPECT_GT(bottom.r, 120);
  EXPECT_LT(bottom.g, 60);
}

}  // namespace
}  // namespace vx
