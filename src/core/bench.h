#pragma once
// Bench: the global benchmark-run service (svc<Bench>()).
//
// For now the contract's stand-in: only `active`, which the mission start reads so that a
// benchmark driving a mission keeps every ship invincible. The benchmark item fills the
// service in behind the same name and declares it in the start-up table; until then no
// game has one, and a scene without the service counts as no benchmark running.
#include "engine/core/node.h"

namespace vx {

class Bench : public Node {
 public:
  Bench() : Node("Bench") {}

  bool active = false;  // true while the benchmark run drives a mission
};

}  // namespace vx
