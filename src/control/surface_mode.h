#pragma once
// SurfaceMode: landing and on-foot play, made in every mission and bound to the player's ship
// and the chase camera (setup). Away from an atmosphere planet it is idle.
//
// For now it is the contract's stand-in: setup only keeps what it was given, so a test can
// see the binding; the surface item fills in landing, boarding and walking behind the same
// names.
#include "engine/core/node.h"
#include "engine/core/object.h"

namespace vx {

class CameraRig;
class CombatShip;

class SurfaceMode : public Node {
 public:
  SurfaceMode() : Node("SurfaceMode") {}

  // Binds the mode to the player's ship and the camera rig that follows it.
  void setup(CombatShip* ship, CameraRig* camera) {
    stand_in_ship = ship;
    stand_in_camera = camera;
  }

  // --- the stand-in's own ---
  Weak<CombatShip> stand_in_ship;
  Weak<CameraRig> stand_in_camera;
};

}  // namespace vx
