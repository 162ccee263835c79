#pragma once
// TurretShot, "scenes/dev/turret_shot": one capital ship as the factory builds it, turrets and
// all, named "Audit" at the origin in the space set-up without a planet, under a key and a
// fill light, seen from one of five audit views. It takes no picture itself: it is run with
// the core shot tool ("shot frames=80 out=..."), and runs until the tool or the window ends
// the run. After 50 frames the camera is placed by the view; a shot taken earlier ("frames="
// below 50) sees the camera's start pose, and an id the factory cannot build places no camera.
//   ship=     ship id (cap_corvette)
//   view=     top (default), side, front, low; any other value: three-quarters from ahead
//   faction=  only the exact "friendly" gives FRIENDLY; anything else, or none, HOSTILE
#include <string>

#include "engine/core/object.h"
#include "src/core/faction.h"
#include "src/dev/dev_scene.h"

namespace vx {

class Camera;
class CombatShip;

class TurretShot : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/turret_shot";
  static constexpr int PLACE_FRAMES = 50;
  static inline const Vec3 START_POS{0.0f, 60.0f, 600.0f};

  struct Args {
    std::string ship = "cap_corvette";
    std::string view = "top";
    Faction faction = Faction::HOSTILE;
  };
  static Args parse(const DevArgs& args);
  // Where the camera stands for a view of a ship of radius r (looking at the origin).
  static Vec3 view_position(const std::string& view, float r);

  TurretShot() : DevScene("TurretShot") {}
  static void register_scene();
  void build() override;

  CombatShip* ship() const;
  Camera* camera() const;

 private:
  Args args_;
  Weak<Camera> camera_;
  Weak<CombatShip> ship_;
};

}  // namespace vx
