/*
 * Flies one ship under a passive pilot in two scenes and prints what it did. Both use the dev
 * helpers to make the ship and pilot, and hold the ship weakly so that its loss can be noticed.
 * MoveTest queues only the start of its flight, then counts frames in each_frame() and finishes
 * from there. MuleDiag puts the whole run in the queue: one long wait, a picture, then the report.
 */
#include "src/dev/move_test.h"

#include <cmath>
#include <cstdio>

#include "engine/core/scene_tree.h"
#include "engine/io/files.h"
#include "engine/render/camera.h"
#include "src/ai/ai_pilot.h"
#include "src/core/screenshot.h"
#include "src/dev/dev_setups.h"
#include "src/game/ship_spawner.h"
#include "src/ship/combat_ship.h"
#include "src/ship/hardpoints.h"

namespace vx {
namespace dev {

CombatShip* spawn_mule(Node* root) {
  Dict opts = Dict::object();
  opts["name"] = "Mule";
  opts["inert"] = true;
  return Spawner::spawn(root, "station_shipyard", Faction::FRIENDLY, Vec3(0.0f), opts);
}

AIPilot* give_mule_pilot(CombatShip* mule, const Vec3& patrol_point) {
  // Lets callers pass on the result of spawn_mule() without testing it.
  if (!mule) return nullptr;
  auto pilot = std::make_unique<AIPilot>();
  pilot->set_name("AIPilot");
  pilot->passive = true;
  pilot->skill = 0.5f;
  pilot->patrol_points = {patrol_point};
  // The ship takes ownership here; the returned pointer is for access only.
  return mule->add_child(std::move(pilot));
}

std::string rounded_vec(const Vec3& v) {
  // + 0.0f turns a rounded -0 into 0.
  return fmt_vec(Vec3(std::round(v.x) + 0.0f, std::round(v.y) + 0.0f, std::round(v.z) + 0.0f));
}

std::string capture_file(const Node& context, const std::string& name) {
  const Screenshot* shot = context.svc<Screenshot>();
  const std::string folder = shot ? shot->capture_folder() : std::string("captures");
  make_dirs(folder);
  return join_path(folder, name);
}

}  // namespace dev

// --- move_test ---

void MoveTest::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<MoveTest>(); });
}

std::string MoveTest::nozzle_line(int nozzles) {
  return "MOVETEST shipyard nozzles=" + std::to_string(nozzles) + " (expect 4)";
}

std::string MoveTest::position_line(int frame, const Vec3& pos) {
  return "MOVETEST f" + std::to_string(frame) + " pos=" + dev::rounded_vec(pos) +
         "  (waypoint is +Z 3000 \u2014 z should climb toward it)";
}

// The last entry is 2999, the final frame when counting from 0. each_frame() ends the run only on
// a frame listed here, so without that entry the flight would never finish.
bool MoveTest::reports_after(int frame) {
  return frame == 400 || frame == 1000 || frame == 2000 || frame == FLIGHT_FRAMES - 1;
}

void MoveTest::build() {
  dev::SpaceSetup space;
  space.with_planet = false;
  dev::build_space(this, space);
  dev::add_camera(this, 60.0f, 40000.0f, Vec3(0.0f, 300.0f, 900.0f), Vec3(0.0f));
  AIPilot::all.combat_active = true;
  mule_ = Weak<CombatShip>(dev::spawn_mule(this));
  wait_frames(4);
  then([this] { start_flight(); });
}

void MoveTest::start_flight() {
  CombatShip* m = mule_.get();
  // Falls back to 0 without a ship or its data, so the nozzle line is printed in any case.
  const float radius = m && m->data ? m->data->radius : 0.0f;
  say(nozzle_line(int(Hardpoints::nozzles("shipyard", radius).size())));
  dev::give_mule_pilot(m, Vec3(0.0f, 0.0f, PATROL_Z));
  flying_ = true;
  frame_ = 0;
}

void MoveTest::each_frame(double) {
  // Runs before the queue, so the frame that starts the flight is not counted here; each
  // later call closes the frame before it.
  if (!flying_ || is_finished()) return;
  // On entry the frame just completed is frame_ - 1. The first counted call has frame_ 0 and
  // nothing to report; frame_ 401 prints the f400 line, and frame_ 3000 prints f2999 and finishes.
  if (frame_ > 0 && reports_after(frame_ - 1)) {
    CombatShip* m = mule_.get();
    // A lost ship is reported at the origin, and the count goes on to the final frame.
    const std::string line = position_line(frame_ - 1, m ? m->world_position() : Vec3(0.0f));
    if (frame_ - 1 == FLIGHT_FRAMES - 1) {
      flying_ = false;
      finish(line);
      return;
    }
    say(line);
  }
  ++frame_;
}

// --- mule_diag ---

void MuleDiag::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<MuleDiag>(); });
}

std::string MuleDiag::heading_line(const Vec3& pos, const Vec3& fwd) {
  return "MULEDIAG pos=" + dev::rounded_vec(pos) + " fwd=" + dev::rounded_vec(fwd) +
         " (travel +Z; fwd should be ~+Z if flying nose-first)";
}

std::string MuleDiag::engines_line(int glows, int trails) {
  return "MULEDIAG engine_glows=" + std::to_string(glows) + " trails=" + std::to_string(trails);
}

void MuleDiag::build() {
  set_window_size(IVec2(1500, 800));
  dev::SpaceSetup space;
  space.with_planet = false;
  dev::build_space(this, space);
  dev::add_directional(this, dev::StudioLight{2.2f, -30.0f, 40.0f}, "KeyLight");
  AIPilot::all.combat_active = true;
  mule_ = Weak<CombatShip>(dev::spawn_mule(this));
  dev::give_mule_pilot(mule_.get(), Vec3(0.0f, 0.0f, PATROL_Z));
  camera_ = dev::add_camera(this, 45.0f, 40000.0f, Vec3(70.0f, 45.0f, -190.0f), Vec3(0.0f));

  // The flight is this single wait; the steps queued below run only after it.
  wait_frames(FLIGHT_FRAMES);
  then([this] {
    if (CombatShip* m = mule_.get()) {
      const Vec3 p = m->world_position();
      // The ship has moved since build(), so the camera is put back at its starting offset from
      // it. With travel toward +Z, an offset of -190 in z lies behind the ship. Without a ship the
      // camera stays where it was.
      camera_->set_transform(Transform(Mat3(1.0f), p + Vec3(70.0f, 45.0f, -190.0f)).looking_at(p));
    }
  });
  const std::string path = dev::capture_file(*this, PICTURE);
  capture(6, path, "MULEDIAG", "MULEDIAG WROTE " + path);
  then([this] {
    CombatShip* m = mule_.get();
    if (!m) {
      finish("MULEDIAG no ship");
      return;
    }
    const Transform g = m->world_transform();
    // Forward is the negated third basis column, normalized so that a scale in the transform does
    // not alter the figures. Rounding makes the report coarse: a heading of (0.1, 0, 0.99) prints
    // as (0, 0, 1), while 45 degrees between +X and +Z prints as (1, 0, 1).
    say(heading_line(g.origin, -normalized(g.basis[2])));
    finish(engines_line(int(m->engine_glows().size()), int(m->_trails.size())));
  });
}

}  // namespace vx
