#pragma once
// MissileCompare, "scenes/dev/missile_compare": a pooled missile and a missile of the batched
// missile field flying the same path 14 m apart, photographed at fixed moments. Two
// `missile_heat` leave (-26, +-7, 0) along +X: the upper one with the field off (a pooled
// projectile homing on "TT"), the lower one with the field on (homing on "TB"); the field stays
// on. The field moves its missiles only while the native math extension is loaded: without it
// the lower missile stays where it was launched.
// Arguments: "out=" the picture prefix ("mcmp" in the developer capture folder). Window
// 1600 x 800. Pictures <prefix>_t080.png to <prefix>_t170.png, each with "MCMP WROTE <path>",
// then "MCMP DONE".
#include <vector>

#include "src/dev/dev_scene.h"

namespace vx {

class CombatShip;
class Projectile;

class MissileCompare : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/missile_compare";
  static constexpr const char* DEFAULT_NAME = "mcmp";
  static inline const std::vector<double> MARKS = {0.8, 1.1, 1.4, 1.7};

  MissileCompare() : DevScene("MissileCompare") {}
  static void register_scene();

  void build() override;

  CombatShip* upper_target() const { return upper_target_.get(); }
  CombatShip* lower_target() const { return lower_target_.get(); }
  // The upper, pooled missile (null until launched, or when the field took it after all).
  Projectile* pooled() const { return pooled_.get(); }
  // Whether the lower launch added a missile to the field.
  bool lower_in_field() const { return lower_in_field_; }

 private:
  void launch();

  Weak<CombatShip> shooter_, upper_target_, lower_target_;
  Weak<Projectile> pooled_;
  bool lower_in_field_ = false;
};

}  // namespace vx
