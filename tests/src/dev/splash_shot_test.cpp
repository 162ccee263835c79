#include "src/dev/splash_shot.h"

#include <gtest/gtest.h>

#include "engine/render/camera.h"
#include "engine/ui/controls.h"
#include "src/dev/dev_measures.h"
#include "tests/support/game_world.h"
#include "tests/support/math_expect.h"

namespace vx {
namespace {

TEST(SplashShot, TheHeroUnderTheTitleTurningWithTheWholeScene) {
  GameWorld w;
  w.start_game();
  ASSERT_TRUE(SceneRegistry::instance().has(SplashShot::PATH));
  ASSERT_TRUE(w.tree.go_to_scene(SplashShot::PATH));
  w.tree.advance(0.0);
  auto* scene = dynamic_cast<SplashShot*>(w.tree.current_scene());
  ASSERT_NE(scene, nullptr);

  // No model file is packed: the procedural assault ship stands in, sized and placed.
  EXPECT_FALSE(scene->hero_is_model());
  auto* hero = scene->find<WorldNode>("Hero");
  ASSERT_NE(hero, nullptr);
  EXPECT_NEAR(dev::local_bounds(hero).longest_axis() * hero->transform().scale().x, 8.5f, 1e-3f);
  expect_vec(hero->position(), Vec3(2.6f, -1.4f, 0.0f));
  EXPECT_NE(scene->find<Node>("Environment"), nullptr);

  Camera* cam = Camera::current_in(&w.tree);
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->parent(), scene);
  EXPECT_FLOAT_EQ(cam->fov(), 55.0f);
  EXPECT_FLOAT_EQ(cam->far_plane(), 20000.0f);
  expect_vec(cam->position(), Vec3(0.0f, 2.2f, 13.0f));
  const Vec3 look = -cam->world_transform().basis[2];
  expect_vec(look, glm::normalize(Vec3(1.5f, -2.2f, -13.0f)));

  auto* title = scene->find<Label>("SplashText/Screen/Title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), "VOXMERION");
  EXPECT_EQ(title->font_size(), 110);

  // One second of frames turns everything, camera included, by 0.2 rad about +Y.
  for (int i = 0; i < 60; ++i) w.tree.advance(1.0 / 60.0);
  const Vec3 x = scene->world_transform().basis[0];
  EXPECT_NEAR(std::atan2(-x.z, x.x), 0.2f, 1e-3f);
  EXPECT_FALSE(w.tree.quit_requested());  // the shot tool, not the scene, ends the run
}

}  // namespace
}  // namespace vx
