#pragma once
// Net: the co-op relay connection and lobby, reached as svc<Net>().
//
// For now it is the contract's stand-in: no co-op mode is ever set, so the game is offline.
// The answer is a field a test may set; the co-op item fills the service in behind the same
// names.
#include "engine/core/node.h"

namespace vx {

class Net : public Node {
 public:
  Net() : Node("Net") {}

  // True while a co-op mode is set.
  bool is_online() const { return stand_in_online; }

  bool stand_in_online = false;
};

}  // namespace vx
