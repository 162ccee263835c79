/*
 * Has each screen of the campaign register its scene, and looks a path up in the scene registry so
 * that a caller can check its way out before it leaves.
 */
#include "src/flow/screens.h"

#include <cstdio>

#include "engine/core/scene_tree.h"
#include "src/flow/briefing.h"
#include "src/flow/comic_intro.h"
#include "src/flow/debrief.h"
#include "src/flow/intro_cinematic.h"
#include "src/flow/intro_video.h"
#include "src/flow/loading.h"
#include "src/flow/loadout.h"
#include "src/flow/main_menu.h"
#include "src/flow/tech_room.h"
#include "src/flow/unlocks.h"

namespace vx {

void register_screens() {
  MainMenu::register_scene();
  IntroVideo::register_scene();
  ComicIntro::register_scene();
  LoadingScreen::register_scene();
  Briefing::register_scene();
  Debrief::register_scene();
  Unlocks::register_scene();
  IntroCinematic::register_scene();
  LoadoutScreen::register_scene();
  TechRoom::register_scene();
}

bool scene_in_build(std::string_view who, std::string_view path, std::string_view where) {
  if (SceneRegistry::instance().has(path)) return true;
  // The views need not end in a null character, so each one is printed with its length, which
  // printf takes as an int.
  std::fprintf(stderr, "%.*s: no scene '%.*s' in this build; staying %.*s\n", int(who.size()),
               who.data(), int(path.size()), path.data(), int(where.size()), where.data());
  return false;
}

}  // namespace vx
