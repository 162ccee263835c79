#pragma once
// SupportManager: the supply pod of the player's ship, its child node "SupportManager".
//
// For now it is the contract's stand-in: request only counts its calls. The resupply item
// fills in the pod, docking and the charge behind the same names.
#include "engine/core/node.h"

namespace vx {

class SupportManager : public Node {
 public:
  SupportManager() : Node("SupportManager") {}

  // Calls the supply pod (the "call_support" key and the touch controls' entry).
  void request() { ++stand_in_requests; }

  // The stand-in's record, for tests of the callers.
  int stand_in_requests = 0;
};

}  // namespace vx
