#pragma once
// The game's global services, declared in their start-up order.
//
// State of one game lives in these services, so two trees in one process are two games. What
// stays class-wide instead, and why, is listed in engine/core/scene_tree.h.
#include <string>

#include "engine/core/services.h"

namespace vx {

class SceneTree;

// The main menu's path, the hub of the game: other screens come back to it by this path, and
// the path is how they tell that the player is at the menu.
inline constexpr const char* MAIN_SCENE = "scenes/ui/main_menu";
// The first scene of a start that names no --scene: the intro cinematic, built from the
// procedural ships and planets the game always has (the comic intro's painted panels are not
// shipped, so it would open the menu at once), which then opens MAIN_SCENE.
inline constexpr const char* START_SCENE = "scenes/intro_cinematic";

// Declares every global service of the game on table, in creation order, with the rules of
// which must come before which.
void declare_game_services(ServiceTable& table);

// The game's start on a tree whose engine services are up (the executable's and the
// whole-game test fixtures' one road): declares and creates the game's services, then opens
// the first scene, `scene` or START_SCENE when it is empty. 0 when the game is up, else the
// exit code to stop with and *error says why (a service that failed, an unknown scene).
int start_game(SceneTree& tree, const std::string& scene, std::string* error);

}  // namespace vx
