#pragma once
// VRMarkers: the world markers of a VR mission (target brackets, boresight, the off-view
// arrow), a child of the mission scene rather than of the rig. XRMode::attach makes it and
// calls setup with the player's ship and the rig's camera; hiding it hides every marker.
//
// For now it is the shell the rig builds: setup keeps the two and nothing is drawn; the VR
// markers item fills it in behind the same names.
#include "engine/core/object.h"
#include "engine/core/world_node.h"

namespace vx {

class Camera;
class CombatShip;

class VRMarkers : public WorldNode {
 public:
  VRMarkers() : WorldNode("VRMarkers") {}

  // Once, right after it is made.
  void setup(CombatShip* player_ship, Camera* cam);

  CombatShip* player() const;
  Camera* camera() const;

 private:
  Weak<CombatShip> player_;
  Weak<Camera> cam_;
};

}  // namespace vx
