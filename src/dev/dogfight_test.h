#pragma once
// DogfightTest, "scenes/dev/dogfight_test": five friendly against five hostile interceptors,
// each with its own weapons, target manager and AI pilot on the standing order to engage,
// photographed every second from the second to the sixth. No ship takes damage, AI combat is
// on, and the batched missile field is on while the native math extension is registered.
// The ships' start points come from the tree's random source (they repeat with --seed).
// Arguments: "out=" the picture prefix ("df" in the developer capture folder). Window
// 1400 x 900. Before each picture "DF t=<s> field_missiles=<n>" (n: missiles in the batched
// field), then the picture <prefix>_t02.png to <prefix>_t06.png with "DF WROTE <path>", then
// "DF DONE".
#include <string>
#include <vector>

#include "src/dev/dev_scene.h"

namespace vx {

class CombatShip;

class DogfightTest : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/dogfight_test";
  static constexpr const char* DEFAULT_NAME = "df";
  static constexpr int PER_SIDE = 5;
  static constexpr float SKILL = 0.8f;
  static inline const std::vector<double> MARKS = {2.0, 3.0, 4.0, 5.0, 6.0};

  DogfightTest() : DevScene("DogfightTest") {}
  static void register_scene();

  void build() override;

  // "DF t=2 field_missiles=0"
  static std::string count_line(double mark, int field_missiles);
  // Missiles in the batched field now.
  int field_missiles() const;
  const std::vector<Weak<CombatShip>>& ships() const { return ships_; }

 private:
  std::vector<Weak<CombatShip>> ships_;
};

}  // namespace vx
