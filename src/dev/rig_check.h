#pragma once
// RigCheck, "scenes/dev/rig_check": the gun muzzle and engine nozzle markers of the four
// fighters' rigs drawn on the ships the factory builds, so the pictures show whether the rigs
// fit the models. In a 1500 x 1000 studio, for each of fighter_interceptor, fighter_assault,
// fighter_heavy and bomber in turn: the ship, friendly, named "T", held still at the origin
// (velocity zeroed) for 90 frames; then
//   RIGCHECK <id> kind=<mesh kind> r=<radius> muzzles=<n> nozzles=<n>
// and dots of radius 0.07 r that take no shadows, red on the muzzles and cyan on the nozzles
// (a kind without its rig file counts 0 of each and gets none); two pictures,
// rigcheck_<id>_front.png and rigcheck_<id>_rear.png, each after 6 frames and announced
// "RIGCHECK WROTE <path>"; then the ship is removed and 4 frames pass. An id the factory
// cannot build prints "RIGCHECK spawn failed <id>" and the next ship follows. Last,
// "RIGCHECK done".
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "src/dev/dev_scene.h"

namespace vx {

class Camera;
class CombatShip;

class RigCheck : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/rig_check";
  static constexpr int HOLD_FRAMES = 90;
  static constexpr int SETTLE_FRAMES = 6;
  static constexpr int GAP_FRAMES = 4;
  static inline const IVec2 WINDOW{1500, 1000};
  static inline const Color MUZZLE_DOT{1.0f, 0.15f, 0.1f, 1.0f};
  static inline const Color NOZZLE_DOT{0.2f, 0.9f, 1.0f, 1.0f};

  // The ships in the order they are shown (a test may set others before the scene starts).
  std::vector<std::string> ships = {"fighter_interceptor", "fighter_assault", "fighter_heavy", "bomber"};

  // Where the camera stands for a view ("front" or "rear") of a ship of radius r.
  static Vec3 view_position(const std::string& view, float r);
  static std::string picture(const std::string& ship, const std::string& view);
  static std::string count_line(const std::string& ship, const std::string& kind, float r,
                                size_t muzzles, size_t nozzles);

  RigCheck() : DevScene("RigCheck") {}
  static void register_scene();
  void build() override;
  void each_frame(double dt) override;

  CombatShip* ship() const;

 private:
  void show(size_t index);
  void mark(CombatShip* ship, const std::string& id);

  Weak<Camera> camera_;
  Weak<CombatShip> ship_;
};

}  // namespace vx
