// The on-foot overlay through the real GL back end, offscreen, at 1280 x 720: the walker on an
// earth beside a parked ship (a plain box here), a factory behind the camera, a
// hangar ahead and the boarding prompt. The ship's marker, the arrow for the factory, the
// crosshair, the footer and the prompt must show against the same frame without the overlay.
// Skips without a GL context. The picture is left in the test folder (on_foot_hud.png) for a
// person to look at.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/canvas/canvas.h"
#include "engine/core/canvas_layer.h"
#include "engine/io/image.h"
#include "engine/render/camera.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "src/control/on_foot_controller.h"
#include "src/hud/on_foot_hud.h"
#include "src/util/space_scene.h"
#include "tests/support/earth_spot.h"
#include "tests/support/gl_test.h"

namespace vx {
namespace {

constexpr int W = 1280, H = 720;

TEST(OnFootHudGl, BesideTheParkedShip) {
  MAKE_GL_OR_SKIP(r, METHOD_FORWARD_PLUS, W, H);
  // Dry land near the equator at dusk, the sun low behind the walker: the ship stands lit and
  // the overlay's dim texts show against a darker ground than at noon.
  const Vec3 d0 = EarthSpot::START_DIR;
  const Vec3 sun = normalized(d0 * 0.12f - normalized(glm::cross(d0, Vec3(1.0f, 0.0f, 0.0f))));
  EarthSpot spot;
  ASSERT_TRUE(spot.build(std::move(r), W, H, "on_foot_hud_gl_user", sun));
  ASSERT_TRUE(SpaceScene::zone.active);
  Node* scene = spot.scene;
  const Vec3 centre = spot.centre;
  const Vec3 dir = spot.dir;

  auto* walker = scene->make_child<OnFootController>();
  const Vec3 heading = normalized(glm::cross(dir, Vec3(1.0f, 0.0f, 0.0f)));
  const Vec3 right = normalized(glm::cross(heading, dir));
  const Vec3 feet = centre + dir * (spot.ground + OnFootController::FOOT_LIFT);
  walker->setup(centre, feet, heading);
  walker->_pitch = -0.05;

  // The parked ship ahead and to the right, a dark grey box (its marker sits on it).
  auto* ship = scene->make_child<MeshNode>("ParkedShip");
  ship->set_mesh(Mesh::from_arrays(make_box(Vec3(6.0f, 2.5f, 9.0f))));
  auto hull = std::make_shared<SurfaceMaterial>();
  hull->albedo_color = rgb(0.22f, 0.24f, 0.27f);
  hull->unshaded = true;  // one even grey behind its label: lit, the near face glares white
  hull->no_fog = true;
  ship->set_material_override(hull);
  ship->set_position(spot.on_ground(feet + heading * 22.0f + right * 9.0f, 1.25f));
  ship->set_basis(facing(heading, dir));

  auto* hud = scene->make_child<CanvasLayer>("HUDLayer", 1)->make_child<OnFootHUD>();
  hud->ship = Weak<WorldNode>(ship);
  hud->pois = {{spot.on_ground(feet - heading * 60.0f - right * 20.0f, 0.0f), "factory", "Old Works"},
               {spot.on_ground(feet + heading * 120.0f - right * 30.0f, 0.0f), "hangar", "Hangar"}};
  hud->prompt_text = "[E] Board the ship";
  hud->set_recording(true);

  spot.steps(3);
  ASSERT_TRUE(walker->camera()->is_current());
  ASSERT_TRUE(walker->_grounded);
  auto settled = [&] { return spot.settled(6); };
  const Image img = settled();
  ASSERT_FALSE(img.is_empty());
  const std::string out = std::string(testing::TempDir()) + "/on_foot_hud.png";
  EXPECT_EQ(save_png(img, out), 0);
  std::printf("on-foot overlay picture: %s\n", out.c_str());

  // What the overlay drew for that picture.
  const std::vector<CanvasCall>& calls = hud->recorded().calls();
  auto find = [&](const std::string& s) -> const CanvasCall* {
    for (const CanvasCall& c : calls)
      if (c.kind == CanvasCallKind::STRING && c.text == s) return &c;
    return nullptr;
  };
  const CanvasCall* mine = find("MY SHIP");
  ASSERT_NE(mine, nullptr) << "the ship is in view";
  ASSERT_NE(find("ON FOOT"), nullptr);
  ASSERT_NE(find("ALT 2m"), nullptr) << "standing at the walker's eye";
  ASSERT_NE(find("Old Works"), nullptr);
  const CanvasCall* bar = nullptr;
  for (const CanvasCall& c : calls)
    if (c.kind == CanvasCallKind::LINE && c.color == OnFootHUD::C_FACTORY) bar = &c;
  ASSERT_NE(bar, nullptr) << "the factory behind gets an arrow";
  EXPECT_EQ(find("60m"), nullptr);

  hud->hide();
  const Image bare = settled();
  hud->show();
  // Pixels in a box that the overlay changed by more than a faint tint.
  auto changed = [&](Vec2 a, Vec2 b) {
    int n = 0;
    for (int y = std::max(0, int(a.y)); y < std::min(H, int(b.y)); ++y)
      for (int x = std::max(0, int(a.x)); x < std::min(W, int(b.x)); ++x) {
        const uint8_t* p = img.at(x, y);
        const uint8_t* q = bare.at(x, y);
        n += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60;
      }
    return n;
  };
  const Vec2 c(W * 0.5f, H * 0.5f);
  EXPECT_GT(changed(c - Vec2(16.0f), c + Vec2(16.0f)), 40) << "crosshair";
  EXPECT_GT(changed(Vec2(20.0f, H - 75.0f), Vec2(140.0f, H - 30.0f)), 80) << "footer";
  EXPECT_GT(changed(Vec2(c.x - 120.0f, H - 145.0f), Vec2(c.x + 120.0f, H - 110.0f)), 150)
      << "prompt";
  const Vec2 m = mine->points[0];
  EXPECT_GT(changed(m - Vec2(30.0f, 20.0f), m + Vec2(80.0f, 20.0f)), 60) << "ship marker";
  const Vec2 tip = bar->points[1];
  EXPECT_GT(changed(tip - Vec2(14.0f), tip + Vec2(14.0f)), 30) << "edge arrow";
}

}  // namespace
}  // namespace vx
