#pragma once
// MoveTest, "scenes/dev/move_test": the shipyard's nozzle markers and its flight under a
// passive AI pilot. An inert friendly "station_shipyard" named "Mule" at the origin; after 4
// frames it prints "MOVETEST shipyard nozzles=<n> (expect 4)", gives the ship a passive pilot
// (skill 0.5) patrolling to (0, 0, 3000), and after frames 400, 1000, 2000 and 2999 of the
// flight prints its position rounded to whole metres; z should climb from line to line.
//
// MuleDiag, "scenes/dev/mule_diag": the same ship and pilot with the patrol point at
// (0, 0, 6000), after 1800 frames: a picture "mule_diag.png" in the developer capture folder
// from behind and above, then "MULEDIAG pos=... fwd=..." (the ship's -Z axis, rounded) and
// "MULEDIAG engine_glows=<n> trails=<n>" (one of each per nozzle marker expected).
//
// Both quit with 0 whatever they measured.
#include <string>

#include "engine/core/object.h"
#include "src/dev/dev_scene.h"
#include "src/ship/combat_ship.h"

namespace vx {

class AIPilot;
class Camera;

namespace dev {

// The shipyard "Mule", inert, friendly, at the origin, under root (null when it cannot be
// made); and the passive pilot that flies it toward one patrol point.
CombatShip* spawn_mule(Node* root);
AIPilot* give_mule_pilot(CombatShip* mule, const Vec3& patrol_point);
// A vector rounded to whole numbers in the report form, "(0, 0, 1)".
std::string rounded_vec(const Vec3& v);
// A file in the developer capture folder, which is made when missing.
std::string capture_file(const Node& context, const std::string& name);

}  // namespace dev

class MoveTest : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/move_test";
  static constexpr float PATROL_Z = 3000.0f;
  static constexpr int FLIGHT_FRAMES = 3000;

  static std::string nozzle_line(int nozzles);
  static std::string position_line(int frame, const Vec3& pos);
  // Whether frame (counted from 0) is one the flight reports after.
  static bool reports_after(int frame);

  MoveTest() : DevScene("MoveTest") {}
  static void register_scene();

  void build() override;
  void each_frame(double dt) override;

  CombatShip* mule() const { return mule_.get(); }

 private:
  void start_flight();

  Weak<CombatShip> mule_;
  bool flying_ = false;
  int frame_ = 0;
};

class MuleDiag : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/mule_diag";
  static constexpr float PATROL_Z = 6000.0f;
  static constexpr int FLIGHT_FRAMES = 1800;
  static constexpr const char* PICTURE = "mule_diag.png";

  static std::string heading_line(const Vec3& pos, const Vec3& fwd);
  static std::string engines_line(int glows, int trails);

  MuleDiag() : DevScene("MuleDiag") {}
  static void register_scene();

  void build() override;

  CombatShip* mule() const { return mule_.get(); }

 private:
  Weak<CombatShip> mule_;
  Camera* camera_ = nullptr;
};

}  // namespace vx
