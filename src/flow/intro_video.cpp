#include "src/flow/intro_video.h"

#include <cstdio>

#include "engine/core/scene_tree.h"
#include "src/core/game_services.h"

namespace vx {

void IntroVideo::on_frame(double) {
  if (left_ || !tree()) return;
  left_ = true;
  std::string next = next_path;
  if (!SceneRegistry::instance().has(next)) {
    std::fprintf(stderr, "IntroVideo: no scene '%s'; back to the main menu\n", next.c_str());
    next = MAIN_SCENE;
  }
  tree()->go_to_scene(next);
}

void IntroVideo::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<IntroVideo>(); });
}

}  // namespace vx
