#pragma once
// Ablate: the ablation switches of the benchmark run (svc<Ablate>()), each turning one cost
// off to measure it. The HUD hides itself under hud_off, AI pilots skip their tick under
// ai_off and the bolt field skips its hit tests under bolt_collide_off.
//
// For now only the switches exist, all off, and no mode runs; the benchmark item fills in the
// runs that set them.
#include <string>

#include "engine/core/node.h"

namespace vx {

class Ablate : public Node {
 public:
  Ablate() : Node("Ablate") {}

  bool hud_off = false;
  bool ai_off = false;
  bool bolt_collide_off = false;

  // The current mode's name while the ablation runs, else "" (the report lines carry it).
  const std::string& tag() const { return stand_in_tag; }

  // The stand-in's answer, for tests of the callers.
  std::string stand_in_tag;
};

}  // namespace vx
