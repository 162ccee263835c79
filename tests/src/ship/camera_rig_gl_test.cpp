// The chase view through the real GL back end, offscreen: the player's ship below the centre
// and the speed dust streaming past at speed. Skips without a GL context.
#include "tests/support/gl_test.h"

#include "controls_world.h"
#include "engine/io/image.h"
#include "engine/render/light.h"
#include "engine/render/particles.h"

namespace vx {
namespace {

int lum(const Image& img, int x, int y) {
  const uint8_t* p = img.at(x, y);
  return p[0] + p[1] + p[2];
}

TEST(CameraRigGl, ChaseViewShowsTheShipAndTheSpeedDust) {
  MAKE_GL_OR_SKIP(gl_owned, METHOD_FORWARD_PLUS, 640, 360);
  ControlsWorld w;
  w.player->make_child<MeshNode>("Hull", Mesh::from_arrays(make_box(Vec3(6.0f, 2.0f, 9.0f))));
  GlRenderer* gl = gl_owned.get();
  w.tree.services().provide<Renderer>(w.tree, std::move(gl_owned), "Renderer");
  w.tree.set_view_size(640, 360);
  auto* sun = w.scene->make_child<SunLight>();
  sun->turn_to(Vec3(-0.4f, -1.0f, -0.6f));
  w.controls->enabled = false;
  w.player->flight_external = true;
  w.player->velocity = Vec3(0, 0, -110);  // fast enough for dust most steps

  // The ship stays put while the dust streams towards the camera, as it would past a ship
  // moving forward.
  for (int i = 0; i < 45; ++i) {
    w.step();
    gl->draw(w.tree);
  }
  Image img = gl->screenshot(w.tree);
  ASSERT_FALSE(img.is_empty());
  EXPECT_EQ(save_png(img, std::string(testing::TempDir()) + "/camera_rig_chase.png"), 0);

  // The hull: lit, around where the ship's origin appears.
  const Vec2 ship_px = w.rig->to_screen(w.player->world_position());
  EXPECT_GT(ship_px.y, 180.0f);  // below the centre: the eye sits above
  EXPECT_GT(lum(img, int(ship_px.x), int(ship_px.y)), 60);
  // Dust: small light specks on the black background, away from the ship.
  int specks = 0;
  for (int y = 5; y < 150; ++y)
    for (int x = 5; x < 635; ++x) specks += lum(img, x, y) > 150;
  EXPECT_GT(specks, 3);
  EXPECT_GT(w.rig->dust()->alive_count(), 20);
}

}  // namespace
}  // namespace vx
