#include "src/dev/asteroid_test.h"

#include "engine/core/rng.h"
#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "src/core/registry.h"
#include "src/dev/dev_setups.h"
#include "src/dev/move_test.h"
#include "src/effects/asteroid_manager.h"
#include "src/util/space_scene.h"

namespace vx {

void AsteroidTest::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<AsteroidTest>(); });
}

int AsteroidTest::registered() const {
  const Registry* reg = svc<Registry>();
  if (!reg) return 0;
  int n = 0;
  for (AsteroidBody* a : reg->asteroids()) n += a ? 1 : 0;
  return n;
}

void AsteroidTest::build() {
  dev::SpaceSetup space;
  space.with_planet = false;
  space.has_tint = true;
  space.tint = Color(0.16f, 0.06f, 0.03f, 1.0f);
  space.space["ambient"] = Dict::array({0.5, 0.3, 0.2});
  space.space["ambient_energy"] = 0.7;
  dev::build_space(this, space);
  camera_ = dev::add_camera(this, 45.0f, 5000.0f, Vec3(0.0f, 0.0f, 140.0f), Vec3(0.0f));

  // The field is empty: it only takes the pieces.
  auto* field = make_child<AsteroidManager>();
  Rng gen(ROCK_SEED);
  auto* rock = make_child<Asteroid>();
  rock->setup(ROCK_RADIUS, Color(0.5f, 0.3f, 0.18f, 1.0f), field, gen);
  rock->set_world_position(Vec3(0.0f));
  rock->set_linear_velocity(Vec3(0.0f));
  rock->set_angular_velocity(Vec3(0.0f));
  rock_ = Weak<Asteroid>(rock);

  wait_frames(30);
  // The rest is queued once the rock has settled, so the close-up line carries the count of
  // that moment (and a picture that was not written prints WRITE FAILED in its place).
  then([this] {
    dev::add_directional(this, dev::StudioLight{0.6f, 25.0f, -120.0f}, "FillLight");
    const Vec3 eye = 140.0f * SpaceScene::scene.active_sun + Vec3(20.0f, 40.0f, 0.0f);
    camera_->set_transform(Transform(Mat3(1.0f), eye).looking_at(Vec3(0.0f)));
    const std::string path = dev::capture_file(*this, PICTURE);
    capture(6, path, "ASTTEST", "ASTTEST closeup saved, asteroids=" + std::to_string(registered()));
    then([this] {
      if (Asteroid* r = rock_.get()) r->damage(blow, r->world_position(), Vec3(0.0f, 0.0f, -1.0f));
    });
    wait_frames(10);
    then([this] { finish("ASTTEST after shatter: asteroids=" + std::to_string(registered())); });
  });
}

}  // namespace vx
