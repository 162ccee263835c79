// A volley and a beam through the real GL back end, offscreen: a fighter holding its three
// guns' trigger at a distant foe, and beside it a fighter whose heavy beam spikes into a
// second foe. The beam is the game's slim laser beam, the bolts the bolt field's own batch.
// Skips without a GL context.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/io/image.h"
#include "engine/render/camera.h"
#include "engine/render/gl_renderer.h"
#include "src/util/space_scene.h"
#include "tests/src/combat/bolt_world.h"
#include "tests/src/util/space_test_util.h"
#include "tests/support/gl_test.h"

namespace vx {
namespace {

int lum(const Image& img, int x, int y) {
  const uint8_t* p = img.at(x, y);
  return p[0] + p[1] + p[2];
}

TEST(BoltGl, AVolleyAndABeam) {
  MAKE_GL_OR_SKIP(gl_owner, METHOD_FORWARD_PLUS, 960, 540);
  test_space::reset_space_scene();
  BoltWorld w;
  w.tree.make_active();
  GlRenderer* gl = gl_owner.get();
  w.tree.services().provide<Renderer>(w.tree, std::move(gl_owner), "Renderer");
  w.tree.set_view_size(960, 540);
  SpaceScene::build_environment(w.scene, false, Vec3(0.45f, -0.6f, -0.5f));
  CombatShip::visual_maker = box_visual(Vec3(5, 2, 11));
  w.fighter.weapon_energy_max = 1000.0f;

  CombatShip* gunner = w.spawn(Faction::FRIENDLY, Vec3(0), {"pulse_cannon", "pulse_cannon", "pulse_cannon"}, {}, true);
  CombatShip* lancer = w.spawn(Faction::FRIENDLY, Vec3(30, -12, 10), {"helios_beam"}, {});
  for (CombatShip* s : {gunner, lancer}) s->flight_external = true;
  w.still(Vec3(0, 0, -900));
  CombatShip* victim = w.still(Vec3(30, -12, -230));
  Camera* cam = w.scene->make_child<Camera>();
  cam->set_position(Vec3(34, 10, 30));
  cam->turn_to(Vec3(8, -6, -90));
  cam->make_current();  // the slim beam turns its ribbon to the current camera

  w.weapons(gunner)->firing_primary = true;
  w.frame(12);
  w.weapons(lancer)->firing_primary = true;
  // Into the spike: 0.35 s of charge at 60 frames a second, then two frames of full power.
  while (w.weapons(lancer)->primary_banks[0].beam_phase != "spike") w.frame();
  w.frame(2);
  ASSERT_GT(w.bolt_count(), 6);
  gl->draw(w.tree);
  const Image shot = gl->screenshot(w.tree);
  ASSERT_FALSE(shot.is_empty());
  EXPECT_EQ(save_png(shot, std::string(testing::TempDir()) + "/volley_and_beam.png"), 0);
  if (const char* keep = std::getenv("VX_KEEP_SHOTS"))
    save_png(shot, std::string(keep) + "/volley_and_beam.png");

  // Bolts in flight are drawn where they are: bright pixels near their projected centres.
  int lit_bolts = 0, seen = 0;
  for (int i = 0; i < w.bolt_count(); ++i) {
    const Vec3 p = w.bolts()->_pos[size_t(i)];
    if (cam->is_behind(p)) continue;
    const Vec2 at = cam->to_screen(p);
    if (at.x < 3 || at.y < 3 || at.x > 956 || at.y > 536) continue;
    ++seen;
    int best = 0;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) best = std::max(best, lum(shot, int(at.x) + dx, int(at.y) + dy));
    lit_bolts += best > 200;
  }
  EXPECT_GT(seen, 4);
  EXPECT_GE(lit_bolts * 10, seen * 7);
  // The beam is drawn halfway to its victim.
  const Vec2 mid = cam->to_screen((lancer->world_position() + victim->world_position()) * 0.5f);
  int beam = 0;
  for (int dy = -3; dy <= 3; ++dy)
    for (int dx = -3; dx <= 3; ++dx) beam = std::max(beam, lum(shot, int(mid.x) + dx, int(mid.y) + dy));
  EXPECT_GT(beam, 200);

  test_space::reset_space_scene();
}

}  // namespace
}  // namespace vx
