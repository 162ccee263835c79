#pragma once
// LightningStorm: plasma lightning jumping between the burning sections of a broken capital
// ship for a while. A timer node configured by its fields before it enters the tree: after
// 2 to 3.2 s, and then every 0.7 to 1.9 s, it joins two different pieces with a
// LightningArc added to its own parent. It frees itself when its duration is over or fewer
// than two of its pieces are left. Arcs already fired outlive it by their own short life.
#include <vector>

#include "engine/core/world_node.h"

namespace vx {

class LightningStorm : public WorldNode {
 public:
  LightningStorm() : WorldNode("LightningStorm") {}

  std::vector<Weak<WorldNode>> pieces;  // the storm's own copy; gone pieces are dropped
  float scale_ref = 1.0f;               // scales end offsets, widths and jaggedness
  float duration = 12.0f;               // seconds

  void on_attach() override;
  void on_frame(double dt) override;

  double age() const { return age_; }
  int arcs_fired() const { return fired_; }

 private:
  void fire();

  double age_ = 0.0;
  double next_ = 0.0;
  int fired_ = 0;
  bool entered_ = false;
};

}  // namespace vx
