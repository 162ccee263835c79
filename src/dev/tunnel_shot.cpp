/*
 * Builds a short tunnel and lines up three pictures in it. build creates the player, camera and
 * tunnel first, since place uses all three; each shoot then adds a move, a wait and a capture, in
 * that order.
 */
#include "src/dev/tunnel_shot.h"

#include <cmath>

#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "src/dev/dev_setups.h"
#include "src/mission/tunnel_run.h"

namespace vx {

void TunnelShot::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<TunnelShot>(); });
}

void TunnelShot::build() {
  dev::SpaceSetup space;
  space.with_planet = false;
  dev::build_space(this, space);
  player_ = make_child<WorldNode>("Player");
  camera_ = dev::add_camera(this, 70.0f, 20000.0f, Vec3(0.0f), Vec3(0.0f, 0.0f, -1.0f));
  tunnel_ = make_child<TunnelRun>();
  tunnel_->setup(Dict::parse(BLOCK), player_);

  const std::string prefix = args().text("out=", "tunnel_shot");
  shoot("lamp", LAMP_AT, Vec3(0.0f, 0.0f, -1.0f), prefix);
  shoot("hall", HALL_AT, Vec3(0.25f, 0.1f, -1.0f), prefix);
  // Toward the middle of the window's two open sides, a little ahead.
  const float m = (float(tunnel_->vista_side(1)) + 1.5f) / float(TunnelRun::SIDES) * TAU;
  shoot("vista", VISTA_AT, Vec3(std::cos(m), std::sin(m), -0.9f), prefix);
  finish("TUNNEL_SHOT_DONE");
}

// look is relative to the course: -Z is ahead in the tunnel's own frame at that offset, and the
// frame's basis turns it into a world direction. The player moves along with the camera because
// the tunnel was set up with that node.
void TunnelShot::place(double offset, const Vec3& look) {
  const Transform f = tunnel_->frame_at(offset);
  player_->set_transform(f);
  camera_->set_transform(Transform(facing(f.basis * look, f.up()), f.origin));
}

void TunnelShot::shoot(const std::string& spot, double offset, const Vec3& look, const std::string& prefix) {
  const std::string path = prefix + "_" + spot + ".png";
  // Captured by value, because the references passed to shoot may be gone by the time the step
  // runs.
  then([this, offset, look] { place(offset, look); });
  // Enough steps for the streaming to build the whole window round the spot.
  wait_physics(TunnelRun::WINDOW_AHEAD + TunnelRun::WINDOW_BEHIND + 2);
  capture(2, path, "TUNNEL_SHOT", "TUNNEL_SHOT " + spot + " " + path);
}

}  // namespace vx
