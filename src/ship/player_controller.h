#pragma once
// PlayerController: the player's controls, the child "PlayerController" of the player's ship.
//
// For now it is the contract's stand-in for what the touch state calls: apply_mouse_mode only
// counts its calls. The player-controls item fills the class in behind the same names.
#include "engine/core/node.h"
#include "engine/math/math.h"

namespace vx {

class PlayerController : public Node {
 public:
  PlayerController() : Node("PlayerController") {}

  // The absolute-aim cursor in view pixels.
  Vec2 aim_pos{0.0f};

  // Entering the ship marks it as the player's and makes it the registry's player.
  void on_attach() override;

  // Puts the pointer in the mode the controls want now (touch mode frees it).
  void apply_mouse_mode() { ++stand_in_mouse_mode_calls; }

  // The stand-in's record, for tests of the callers.
  int stand_in_mouse_mode_calls = 0;
};

}  // namespace vx
