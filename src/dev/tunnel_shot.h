#pragma once
// TunnelShot, "scenes/dev/tunnel_shot": three pictures from inside a tunnel course, for
// looking at its walls, textures, guide strips, lamp bands and vista grate without flying a
// mission. It builds the space environment (the sky shows through the vista window), a
// TunnelRun from its own small "tunnel" block and a plain node for the player, then puts the
// camera and the player at each spot in turn, lets the streaming build the segments around
// it and saves out=<prefix> + "_lamp.png", "_hall.png" and "_vista.png", each with the line
// "TUNNEL_SHOT <spot> <path>". Its closing line is "TUNNEL_SHOT_DONE".
#include <string>

#include "src/dev/dev_scene.h"

namespace vx {

class Camera;
class TunnelRun;

class TunnelShot : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/tunnel_shot";
  // A short course with a vista in segment 1, red strips round a gate plan in segment 2 and a
  // hall over segment 4.
  static constexpr const char* BLOCK =
      R"({"seed": 7, "segments": 10, "vistas": [1], "gates": [{"at_seg": 2}],
          "halls": [{"at_seg": 4, "len": 1}]})";
  static constexpr double LAMP_AT = 52.0;    // 13 m before the second band
  static constexpr double HALL_AT = 880.0;   // inside the hall
  static constexpr double VISTA_AT = 262.0;  // under the window

  TunnelShot() : DevScene("TunnelShot") {}
  static void register_scene();

  void build() override;

  TunnelRun* tunnel() const { return tunnel_; }

 private:
  // Camera and player at the course offset, the camera turned toward look (frame-local).
  void place(double offset, const Vec3& look);
  void shoot(const std::string& spot, double offset, const Vec3& look, const std::string& prefix);

  TunnelRun* tunnel_ = nullptr;
  WorldNode* player_ = nullptr;
  Camera* camera_ = nullptr;
};

}  // namespace vx
