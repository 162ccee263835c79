#pragma once
// BoltField: the scene's batched gun bolts, one node per scene. Each physics step it sweeps
// every bolt along its path and tests fighters, rocks, torpedoes and capital parts.
//
// The shell is a node with no bolts; the projectile service fills it in (it is found by its
// type, so the name stays).
#include "engine/core/node.h"

namespace vx {

class BoltField : public Node {
 public:
  BoltField() : Node("BoltField") {}
};

}  // namespace vx
