#pragma once
// Blast: the small blast of a breaking wreck section: a light flash, one or two shader
// fireballs and a spray of sparks. Configured by its fields before it enters the tree, it acts
// on entry and frees itself 2.5 s later.
#include <optional>

#include "engine/core/world_node.h"
#include "src/effects/fx/fx.h"

namespace vx {

class Blast : public WorldNode {
 public:
  static constexpr double LIFETIME = 2.5;

  Blast() : WorldNode("Blast") {}

  float power = 1.0f;  // scales light, fireballs and sparks
  // Tint and light; none at entry gives the orange default.
  std::optional<FxPalette> palette;

  void on_attach() override;

 private:
  bool entered_ = false;
};

}  // namespace vx
