// A salvo of pooled missiles with their exhaust, their ribbon trails and a flare, through the real GL back end,
// offscreen. Skips without a GL context.
#include <gtest/gtest.h>

#include "engine/io/image.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/mesh_node.h"
#include "src/combat/flare.h"
#include "src/combat/projectile.h"
#include "src/combat/projectile_pool.h"
#include "src/core/game_data.h"
#include "src/core/registry.h"
#include "src/effects/fx/rocket_trail.h"
#include "tests/src/effects/effects_test_util.h"
#include "tests/support/gl_test.h"

namespace vx {
namespace {

double patch(const Image& img, int x, int y, int r) {
  long sum = 0;
  int n = 0;
  for (int j = y - r; j < y + r; ++j)
    for (int i = x - r; i < x + r; ++i) {
      if (i < 0 || j < 0 || i >= img.width || j >= img.height) continue;
      const uint8_t* p = img.at(i, j);
      sum += p[0] + p[1] + p[2];
      ++n;
    }
  return n ? double(sum) / n : 0.0;
}

TEST(ProjectileGl, SalvoWithExhaustAndAFlare) {
  MAKE_GL_OR_SKIP(gl, METHOD_FORWARD_PLUS, 640, 360);
  fx_test::EffectsWorld w(/*touch_on=*/false, /*rich=*/true, /*with_scene=*/false);
  auto& t = w.tree.services();
  auto* data = t.provide(w.tree, std::make_unique<GameData>());
  auto* reg = t.provide(w.tree, std::make_unique<Registry>());
  auto* bullets = t.provide(w.tree, std::make_unique<Bullets>());
  (void)reg;
  GlRenderer* r = gl.get();
  t.provide<Renderer>(w.tree, std::move(gl), "Renderer");
  w.tree.set_view_size(640, 360);
  w.new_scene();
  auto* sun = w.scene->make_child<SunLight>();
  sun->turn_to(Vec3(-0.4f, -0.6f, -1.0f));
  Camera* cam = w.scene->make_child<Camera>();
  cam->set_position(Vec3(26.0f, 7.0f, -4.0f));
  cam->turn_to(Vec3(0.0f, -3.0f, -22.0f));
  cam->make_current();

  const WeaponData* heat = data->get_weapon("missile_heat");
  const WeaponData* torpedo = data->get_weapon("torpedo");
  const WeaponData* rocket = data->get_weapon("rocket_dumb");
  ASSERT_TRUE(heat && torpedo && rocket);
  std::vector<Projectile*> salvo;
  for (int i = 0; i < 4; ++i)
    salvo.push_back(bullets->spawn(i == 3 ? torpedo : heat, nullptr,
                                   Transform::at(Vec3(float(i) * 3.0f - 4.5f, 0.0f, 0.0f)),
                                   Vec3(0.0f, 0.0f, -20.0f)));
  Flare* flare = w.scene->make_child<Flare>();
  flare->faction = Faction::FRIENDLY;
  flare->set_world_position(Vec3(2.0f, 3.0f, -8.0f));
  flare->vel = Vec3(1.0f, 0.5f, 2.0f);
  for (int i = 0; i < 66; ++i) {  // 1.1 s: lit for 0.6 s, smoke behind each
    w.tree.advance(1.0 / 60.0);
    r->draw(w.tree);
  }
  // A rocket fired late, still close to its launch point.
  Projectile* late = bullets->spawn(rocket, nullptr, Transform::at(Vec3(0.0f, -6.0f, -4.0f)),
                                    Vec3(0.0f));
  late->velocity *= 0.02f;  // slowed so that it stays in the picture
  for (int i = 0; i < 4; ++i) {
    w.tree.advance(1.0 / 60.0);
    r->draw(w.tree);
  }
  for (Projectile* p : salvo) {
    ASSERT_TRUE(p->active);
    EXPECT_TRUE(p->is_lit());
  }
  int ribbons = 0;  // smoke and fire behind each of the five
  for (const auto& c : w.scene->children()) ribbons += dynamic_cast<RocketTrail*>(c.get()) != nullptr;
  EXPECT_EQ(ribbons, 10);
  Image img = r->screenshot(w.tree);
  ASSERT_FALSE(img.is_empty());
  EXPECT_EQ(save_png(img, std::string(testing::TempDir()) + "/projectile_salvo.png"), 0);
  // Each motor glow is bright over the black sky; so is the flare.
  for (Projectile* p : salvo) {
    const Vec2 c = cam->to_screen(p->flame_glow()->world_position());
    EXPECT_GT(patch(img, int(c.x), int(c.y), 3), 250.0) << c.x << "," << c.y;
  }
  const Vec2 f = cam->to_screen(flare->world_position());
  EXPECT_GT(patch(img, int(f.x), int(f.y), 2), 250.0);
  EXPECT_LT(patch(img, 8, 8, 6), 30.0);
}

}  // namespace
}  // namespace vx
