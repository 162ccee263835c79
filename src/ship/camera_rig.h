#pragma once
// CameraRig: the 3D camera that follows one ship (as a rule the player's), created by the
// mission scene right after that ship.
//
// For now it is the contract's shell: the fields the post-process layer and the HUD read,
// with no placement of its own. The camera item fills in the chase, cockpit and cinematic
// views, zoom, shake and dust behind the same names.
#include "engine/core/object.h"
#include "engine/render/camera.h"

namespace vx {

class CombatShip;

class CameraRig : public Camera {
 public:
  CameraRig() : Camera("CameraRig") {}

  // The ship followed; none leaves the camera where it is.
  Weak<CombatShip> target;
  // True while a scripted side view runs (intro, death, jump-out).
  bool cinematic = false;
};

}  // namespace vx
