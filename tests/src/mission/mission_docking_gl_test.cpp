// A transport docked at a drum station through the real GL back end, offscreen: the docking
// fixture run past its glide into the hold, a camera beside the seam where the steam jets
// blow. Skips without a GL context.
#include <gtest/gtest.h>

#include "tests/support/gl_test.h"

#include "engine/io/image.h"
#include "engine/render/camera.h"
#include "src/ship/combat_ship.h"
#include "tests/support/mission_world.h"

namespace vx {
namespace {

constexpr int W = 960, H = 540;

int lum(const Image& img, int x, int y) {
  const uint8_t* p = img.at(x, y);
  return p[0] + p[1] + p[2];
}

TEST(MissionDockingGl, ATransportDockedAtADrumStationWithSteam) {
  MissionWorld w({"demo"});
  MAKE_GL_OR_SKIP(made, METHOD_FORWARD_PLUS, W, H);
  GlRenderer* gl = made.get();
  w.provide<Renderer>(std::move(made), "Renderer");
  w.tree.set_view_size(W, H);
  MissionRunner* r = w.open_file("tests/fixtures/missions/e2e_docking.json");
  ASSERT_EQ(dict_string(r->mission, "id"), "e2e_docking");
  // The glide (1.6 s) and a little of the hold, so the first jet has spread.
  for (int i = 0; i < 96 + 14; ++i) w.tree.advance(w.tree.physics_dt());
  ASSERT_GT(r->_dock_t, 0.0);
  const ShipGroup* mule = r->_groups.find("mule");
  const ShipGroup* drum = r->_groups.find("drum");
  ASSERT_TRUE(mule && drum);
  CombatShip* t = mule->first_live();
  CombatShip* st = drum->first_live();
  ASSERT_TRUE(t && st);
  EXPECT_EQ(t->parent(), st);

  auto* cam = r->make_child<Camera>();
  const Vec3 seam = glm::mix(t->world_position(), st->world_position(), 0.15f);
  cam->set_world_position(seam + Vec3(22.0f, 15.0f, 16.0f));
  cam->make_current();
  cam->turn_to(seam);
  for (int i = 0; i < 4; ++i) {
    w.tree.advance(w.tree.physics_dt());
    gl->draw(w.tree);
  }
  Image img = gl->screenshot(w.tree);
  ASSERT_FALSE(img.is_empty());
  EXPECT_EQ(save_png(img, testing::TempDir() + "/mission_docked_steam.png"), 0);
  // The transport stands out of the dark sky where it sits.
  const Vec2 at = cam->to_screen(t->world_position());
  ASSERT_GT(at.x, 0.0f);
  ASSERT_LT(at.x, float(W));
  ASSERT_GT(at.y, 0.0f);
  ASSERT_LT(at.y, float(H));
  int lit = 0;
  for (int dy = -6; dy <= 6; ++dy)
    for (int dx = -6; dx <= 6; ++dx) lit += lum(img, int(at.x) + dx, int(at.y) + dy) > 90;
  EXPECT_GT(lit, 20);
}

}  // namespace
}  // namespace vx
