#pragma once
// CombatDirector: the scene-wide fighter collision pass that takes over from the ships' own
// when the native math extension is present. Without the extension it does nothing, which is
// all the shell does until the weapons item fills it in.
#include "engine/core/node.h"

namespace vx {

class CombatDirector : public Node {
 public:
  CombatDirector() : Node("CombatDirector") {}
};

}  // namespace vx
