#pragma once
// FighterPack: the fighters of a step packed for the batch hit law (native/batch_laws.h):
// every registered ship that is alive, not a capital and not warping in, in registry order,
// with position, velocity, radius, faction and hit shape. The bolt and missile passes collect
// one per step into arrays that keep their capacity.
#include <vector>

namespace vx {

class CombatShip;
class Registry;

struct FighterPack {
  std::vector<CombatShip*> ships;
  std::vector<float> pos, vel, rad, shapes;
  std::vector<int> fac;

  void collect(const Registry* reg);
  int size() const { return int(ships.size()); }
};

}  // namespace vx
