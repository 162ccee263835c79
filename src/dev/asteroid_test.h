#pragma once
// AsteroidTest, "scenes/dev/asteroid_test": asteroid shattering. One rock of radius 40 from a
// generator seeded with 7, at rest at the origin in a field of the scene's own. After 30
// frames and a close-up picture ("asteroid_closeup.png" in the developer capture folder) it
// prints "ASTTEST closeup saved, asteroids=<registered rocks>" (1 expected); then it deals
// the rock 99999 damage, waits 10 frames and prints "ASTTEST after shatter: asteroids=<n>"
// (2 or 3 expected: the rock leaves, its pieces come). The run ends with 0.
#include <string>

#include "engine/core/object.h"
#include "src/dev/dev_scene.h"
#include "src/effects/asteroid.h"
#include "src/effects/asteroid_manager.h"

namespace vx {

class Camera;

class AsteroidTest : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/asteroid_test";
  static constexpr float ROCK_RADIUS = 40.0f;
  static constexpr uint64_t ROCK_SEED = 7;
  static constexpr float BLOW = 99999.0f;
  static constexpr const char* PICTURE = "asteroid_closeup.png";

  AsteroidTest() : DevScene("AsteroidTest") {}
  static void register_scene();

  void build() override;

  // The blow dealt to the rock; a test lowers it to break the rule on purpose.
  float blow = BLOW;

  Asteroid* rock() const { return rock_.get(); }
  int registered() const;

 private:
  Weak<Asteroid> rock_;
  Camera* camera_ = nullptr;
};

}  // namespace vx
