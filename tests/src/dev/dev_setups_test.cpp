/*
 * Builds the two kinds of surroundings developer scenes use, a plain studio and the game's space,
 * and reads back the environment, lights and camera found in the tree. Each set-up struct is
 * filled in first and then applied to a scene node in one call. Lights are looked up by name, so
 * the names are part of what is checked.
 */
#include "src/dev/dev_setups.h"

#include <gtest/gtest.h>

#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "src/util/space_scene.h"
#include "tests/support/game_world.h"
#include "tests/support/math_expect.h"

namespace vx {
namespace {

TEST(DevSetups, StudioLightsByEnergyAndTurnAtMostTwo) {
  GameWorld w;
  Node* scene = w.open_mission();
  dev::StudioSetup studio;
  studio.background = Color(0.2f, 0.2f, 0.25f, 1.0f);
  studio.ambient_color = Color(0.5f, 0.6f, 0.7f, 1.0f);
  studio.ambient_energy = 0.4f;
  studio.lights = {{.energy = 2.0f, .turn_x = -90.0f, .turn_y = 0.0f},
                   {.energy = 0.5f, .turn_x = 0.0f, .turn_y = 90.0f},
                   {.energy = 9.0f}};
  SceneEnvironment* env = dev::build_studio(scene, studio);
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(SceneEnvironment::current_in(scene), env);
  EXPECT_EQ(env->background_color, studio.background);
  EXPECT_FLOAT_EQ(env->ambient_energy, 0.4f);
  auto* key = scene->find<SunLight>("StudioLight1");
  auto* fill = scene->find<SunLight>("StudioLight2");
  ASSERT_NE(key, nullptr);
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(scene->find<SunLight>("StudioLight3"), nullptr);
  EXPECT_FLOAT_EQ(key->energy, 2.0f);
  // An unturned light shines along -Z, and the turns are in degrees.
  expect_vec(key->direction(), Vec3(0.0f, -1.0f, 0.0f));   // -90 about X: straight down
  expect_vec(fill->direction(), Vec3(-1.0f, 0.0f, 0.0f));  // 90 about Y: toward -X

  // Without an ambient light of its own the studio has none.
  Node* other = scene->make_child<Node>("Other");
  dev::StudioSetup dark;
  dark.ambient = false;
  EXPECT_FLOAT_EQ(dev::build_studio(other, dark)->ambient_energy, 0.0f);
}

TEST(DevSetups, SpaceIsTheGamesEnvironmentWithTheScenesTintAndSun) {
  GameWorld w;
  Node* scene = w.open_mission();
  dev::SpaceSetup space;
  space.with_planet = false;
  // With the default sun off, the "Sun" found below can only be the one made from sun_dir.
  space.default_sun = false;
  // Of unit length, because it is compared directly with the light's direction, which is a unit
  // vector.
  space.sun_dir = glm::normalize(Vec3(1.0f, 0.0f, -1.0f));
  space.has_tint = true;
  space.tint = Color(0.1f, 0.0f, 0.2f, 1.0f);
  dev::build_space(scene, space);
  SceneEnvironment* env = SceneEnvironment::current_in(scene);
  ASSERT_NE(env, nullptr);
  EXPECT_NEAR(env->background_color.r, 0.1f, 1e-6f);
  EXPECT_NEAR(env->background_color.b, 0.2f, 1e-6f);
  EXPECT_EQ(scene->find<Node>("Planet"), nullptr);
  auto* sun = scene->find<SunLight>("Sun");
  ASSERT_NE(sun, nullptr);
  // The light travels from the sun toward the scene.
  expect_vec(sun->direction(), -space.sun_dir, 1e-3f);

  Camera* cam = dev::add_camera(scene, 40.0f, 5000.0f, Vec3(0.0f, 0.0f, 10.0f), Vec3(0.0f));
  // The new camera becomes the current one without a further call.
  EXPECT_EQ(Camera::current_in(&w.tree), cam);
  EXPECT_FLOAT_EQ(cam->fov(), 40.0f);
  EXPECT_FLOAT_EQ(cam->far_plane(), 5000.0f);
}

}  // namespace
}  // namespace vx
