#include "src/dev/dev_scenes.h"

#include "src/dev/splash_shot.h"

namespace vx {

void register_dev_scenes() { SplashShot::register_scene(); }

}  // namespace vx
