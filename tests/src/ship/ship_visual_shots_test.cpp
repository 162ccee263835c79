// Offscreen pictures of the procedural ship visuals: each fighter class in flight (body, engine
// glows, ribbons, a shield ripple) and a capital ship. Written as PNGs beside the test run.
#include <gtest/gtest.h>

#include "engine/io/image.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "src/util/proc_mesh.h"
#include "tests/support/ship_world.h"
#include "tests/support/gl_test.h"

namespace vx {
namespace {

// The brightest pixel sum in a square of half-size r around p.
int brightest(const Image& img, Vec2 p, int r) {
  // Red, green and blue are added, so the result runs from 0 to 765. A square wholly outside the
  // picture gives 0.
  int best = 0;
  for (int y = int(p.y) - r; y <= int(p.y) + r; ++y)
    for (int x = int(p.x) - r; x <= int(p.x) + r; ++x) {
      // A projected point can lie near or beyond the edge, where reading a pixel would leave the
      // image.
      if (x < 0 || y < 0 || x >= img.width || y >= img.height) continue;
      const uint8_t* px = img.at(x, y);
      best = std::max(best, px[0] + px[1] + px[2]);
    }
  return best;
}

void light_scene(Node* scene) {
  auto* env = scene->make_child<SceneEnvironment>();
  // Nearly black, so that the corner check can tell empty sky from the engine glow.
  env->background_color = rgb(0.01f, 0.012f, 0.03f);
  env->ambient_color = rgb(0.35f, 0.4f, 0.55f);
  env->ambient_energy = 0.5f;
  env->glow_enabled = true;
  env->glow_intensity = 0.8f;
  auto* sun = scene->make_child<SunLight>("Sun");
  sun->turn_to(normalized(Vec3(0.4f, -0.6f, -0.7f)));
  sun->energy = 1.4f;
}

TEST(ShipVisualShots, FighterClassesInFlight) {
  MAKE_GL_OR_SKIP(gl, METHOD_FORWARD_PLUS, 640, 360);
  struct Kind {
    const char* kind;
    float radius;
    Faction side;
  };
  for (Kind k : {Kind{"interceptor", 4.0f, Faction::FRIENDLY}, Kind{"assault", 5.0f, Faction::HOSTILE},
                 Kind{"heavy", 6.0f, Faction::FRIENDLY}, Kind{"bomber", 7.0f, Faction::HOSTILE}}) {
    SCOPED_TRACE(k.kind);
    ShipWorld w;
    light_scene(w.scene);
    w.fighter.mesh_kind = k.kind;
    w.fighter.radius = k.radius;
    CombatShip::visual_maker = CombatShip::procedural_visual();
    CombatShip* s = w.spawn(k.side);
    s->is_player = true;
    w.registry->set_player(s);
    auto* cam = w.scene->make_child<Camera>();
    cam->set_fov(60.0f);
    s->in_throttle = 1.0f;
    s->in_afterburner = true;
    for (int i = 0; i < 50; ++i) {
      w.step();
      const Vec3 at = s->world_position();
      // Runs after each step because the ship is flying. The offset grows with the radius, so a 4
      // m and a 7 m ship fill the frame alike, seen from behind where the nozzles are.
      cam->set_position(at + Vec3(2.6f, 1.3f, 2.2f) * k.radius);
      cam->turn_to(at + Vec3(0, 0, 0.5f * k.radius));
      // Late on purpose: seven more steps follow, so the ripple has begun to spread but has not
      // faded when the picture is taken.
      if (i == 42) s->_register_shield_hit(at + Vec3(1, 0.5f, -1) * (3.0f * k.radius), 1.0f);
    }
    ASSERT_FALSE(s->engine_glows().empty());
    ASSERT_TRUE(s->_trails[0].node.get());
    Image img = gl->screenshot(w.tree);
    ASSERT_FALSE(img.is_empty());
    EXPECT_EQ(save_png(img, std::string("ship_") + k.kind + ".png"), 0);
    // The glow over the nozzle stands out from the dark sky.
    const Vec3 nozzle = s->world_transform().xform(s->_trails[0].emit);
    EXPECT_GT(brightest(img, cam->to_screen(nozzle), 4), 300);
    EXPECT_LT(brightest(img, Vec2(10, 10), 4), 60);
  }
}

TEST(ShipVisualShots, CapitalShip) {
  MAKE_GL_OR_SKIP(gl, METHOD_FORWARD_PLUS, 640, 360);
  ShipWorld w;
  light_scene(w.scene);
  // A copy, so the shared fighter record keeps its own values.
  ShipData cap = w.fighter;
  cap.id = "test_corvette";
  cap.mesh_kind = "corvette";
  cap.radius = 55.0f;
  cap.is_capital = true;
  CombatShip::visual_maker = CombatShip::procedural_visual();
  CombatShip* s = w.spawn(Faction::HOSTILE, Vec3(0.0f), {}, &cap);
  auto* cam = w.scene->make_child<Camera>();
  cam->set_fov(60.0f);
  cam->set_far(2000.0f);
  // About 208 m from the centre, where a 60 degree view is some 240 m high, enough for the whole
  // 115 m body.
  cam->set_position(Vec3(150, 80, 120));
  cam->turn_to(Vec3(0.0f));
  w.step();
  ASSERT_TRUE(s->visual());
  // The bounds are taken before the visual's own scale, so multiplying by it gives the length in
  // metres.
  EXPECT_NEAR(ProcMesh::node_aabb(s->visual()).longest_axis() * s->visual()->transform().scale().x,
              115.0f, 1.0f);  // a body keeps its own size: hull and engine block, 115 m
  Image img = gl->screenshot(w.tree);
  ASSERT_FALSE(img.is_empty());
  EXPECT_EQ(save_png(img, "ship_corvette.png"), 0);
  // The limit is the one the fighter test sets for empty sky, so the middle of the picture must
  // show lit hull.
  EXPECT_GT(brightest(img, cam->to_screen(Vec3(0.0f)), 6), 60);
}

}  // namespace
}  // namespace vx
