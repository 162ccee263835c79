#pragma once
// CutsceneHost: what a cutscene asks of the scene it plays in, so that shots can aim at ship
// groups by id. The mission runner answers for its groups; the intro cinematic answers for its
// own small scene. The director asks both anew every frame, so a shot follows ships that move.
//
// A node that wants to answer implements this beside being a Node; the director holds the node
// as a Weak and asks it through this interface each time (a freed host answers nothing).
#include <string>

#include "engine/math/math.h"

namespace vx {

class CutsceneHost {
 public:
  virtual ~CutsceneHost() = default;
  // The group's centre in world metres. A host may keep answering a destroyed group's last
  // centre, so a shot aimed at it stays in place.
  virtual Vec3 group_center(const std::string& group_id) = 0;
  // The group's size in metres (0 for a group with no live ship).
  virtual float group_radius(const std::string& group_id) = 0;
};

}  // namespace vx
