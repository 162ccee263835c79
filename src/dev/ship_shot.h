#pragma once
// ShipShot, "scenes/dev/ship_shot": one ship as the factory builds it (model holder, engine
// effects, weapons, an AI pilot for a fighter), named "T" at the origin, in the space set-up
// without a planet and an extra light, from (2.2 r, 1.4 r, 2.6 r). The scene does not hold the
// ship: a ship that flies by itself may move in the 120 frames it waits.
//   ship=     ship id (fighter_interceptor)
//   faction=  only the exact "friendly" gives FRIENDLY; anything else, or none, HOSTILE
//   warp=1    the ship arrives warping in, with its arrival shimmer (1.3 s), for 30 frames
//   skel=1    a two-tier holder is pinned to its low tier before the picture
//   out=      picture file (shipshot.png in the developer capture folder)
//   rawskel=  raw mode: the key's low-detail model as imported, alone, to shipshot_raw.png in
//             the developer capture folder ("out=" does not apply)
// Lines: the inspection of the ship's holder ("SHIPSHOT vis=<class>", one "  mesh '...'" line
// per mesh, "  total meshes=", and for a two-tier holder "  ShipLOD skel.visible=... medium=")
// and "SHIPSHOT WROTE <path>"; raw mode "SHIPSHOT raw skel <path> exists=", its mesh lines and
// "SHIPSHOT WROTE raw". An id the factory cannot build prints "SHIPSHOT: spawn failed" and
// takes no picture; the scene then stays open until the window is closed.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "src/core/faction.h"
#include "src/dev/dev_scene.h"

namespace vx {

class Camera;
class CombatShip;
class Mesh;

class ShipShot : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/ship_shot";
  static constexpr const char* PICTURE = "shipshot.png";
  static constexpr const char* RAW_PICTURE = "shipshot_raw.png";
  static constexpr float SHIMMER_SECONDS = 1.3f;
  static constexpr int WARP_FRAMES = 30;
  static constexpr int SETTLE_FRAMES = 120;

  struct Args {
    std::string ship = "fighter_interceptor";
    Faction faction = Faction::HOSTILE;
    std::string rawskel;  // non-empty: raw mode
    bool warp = false;
    bool skel = false;
    std::string out;  // empty: the default file
  };
  static Args parse(const DevArgs& args);
  // Where the camera stands for a ship of radius r (looking at the origin).
  static Vec3 camera_position(float r);
  // Where the camera stands for a raw model of these bounds (looking at their centre).
  static Vec3 raw_camera_position(const Bounds& bounds);

  // The inspection lines of a ship's model holder (null: "SHIPSHOT vis=null" alone).
  static std::vector<std::string> inspection(WorldNode* holder);
  // The mesh lines of a raw model, its total last.
  static std::vector<std::string> raw_lines(WorldNode* model);
  // "Mesh#<id>" for a mesh, "null" without one.
  static std::string mesh_text(const std::shared_ptr<Mesh>& mesh);

  // Pins a two-tier holder to its low tier for good: the medium model hidden, freed and
  // forgotten, the low tier shown, the medium flag cleared and the mark "pin_skel" set, with
  // which the holder shows only its low tier from then on. False, and nothing changed, for a
  // holder that is not two-tier (a procedural body).
  static bool pin_low_tier(WorldNode* holder);

  ShipShot() : DevScene("ShipShot") {}
  static void register_scene();
  void build() override;

  CombatShip* ship() const;
  const Args& parsed() const { return args_; }

 private:
  void build_raw();
  void build_ship();

  Args args_;
  Weak<Camera> camera_;
  Weak<CombatShip> ship_;
  bool built_ = false;
};

}  // namespace vx
