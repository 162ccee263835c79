#pragma once
// PlayerController: the player's controls, the child "PlayerController" of the player's ship.
//
// For now it is the contract's stand-in for what the touch state calls: apply_mouse_mode only
// counts its calls. The player-controls item fills the class in behind the same names.
#include "engine/core/node.h"

namespace vx {

class PlayerController : public Node {
 public:
  PlayerController() : Node("PlayerController") {}

  // Puts the pointer in the mode the controls want now (touch mode frees it).
  void apply_mouse_mode() { ++stand_in_mouse_mode_calls; }

  // The stand-in's record, for tests of the callers.
  int stand_in_mouse_mode_calls = 0;
};

}  // namespace vx
