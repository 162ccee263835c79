/*
 * Marks a ship's nozzle positions with dots and photographs them twice, with the visual passed
 * through pin_low_tier() between the pictures. The first queued step measures radius_, which sizes
 * the dots and places the camera, so it must come before both shoot() calls. each_frame() holds
 * the ship still for the whole run.
 */
#include "src/dev/nozzle_check.h"

#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "src/core/packed_sound.h"
#include "src/data/ship_data.h"
#include "src/dev/dev_measures.h"
#include "src/dev/dev_setups.h"
#include "src/dev/model_capture.h"
#include "src/dev/ship_shot.h"
#include "src/game/ship_spawner.h"
#include "src/ship/combat_ship.h"
#include "src/ship/hardpoints.h"

namespace vx {

CombatShip* NozzleCheck::ship() const { return ship_.get(); }

void NozzleCheck::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<NozzleCheck>(); });
}

std::string NozzleCheck::picture(const std::string& tag) { return "nozzlechk_" + tag + ".png"; }

// Distance and height grow with the radius, so ships of different sizes are framed alike. A radius
// of 10 puts the camera at (0, 4.5, 27), looking at (0, 0, 1.5).
Vec3 NozzleCheck::camera_position(float r) { return Vec3(0.0f, 0.45f * r, 2.7f * r); }
Vec3 NozzleCheck::camera_target(float r) { return Vec3(0.0f, 0.0f, 0.15f * r); }

void NozzleCheck::build() {
  set_window_size(WINDOW);
  dev::StudioSetup studio;
  studio.background = Color(0.02f, 0.025f, 0.05f, 1.0f);
  studio.ambient_color = Color(0.4f, 0.45f, 0.55f, 1.0f);
  studio.ambient_energy = 0.7f;
  studio.lights = {dev::StudioLight{2.4f, -30.0f, 200.0f}};
  dev::build_studio(this, studio);
  camera_ = Weak<Camera>(dev::add_camera(this, 40.0f, 6000.0f, Vec3(0.0f, 4.0f, 20.0f), Vec3(0.0f)));

  Dict opts = Dict::object();
  opts["name"] = "T";
  ship_ = Weak<CombatShip>(Spawner::spawn(this, SHIP, Faction::FRIENDLY, Vec3(0.0f), opts));

  wait_frames(HOLD_FRAMES);
  then([this] {
    CombatShip* s = ship_.get();
    // Without a ship or its data the radius is 0, and the nozzle line is still printed.
    radius_ = s && s->data ? s->data->radius : 0.0f;
    // The ship reads its rigs once it is built; read them from the same data when it has not.
    if (!Hardpoints::has_files() && has_packed_files(*this)) Hardpoints::set_files(packed_files_of(*this));
    const std::vector<Vec3> nozzles = Hardpoints::nozzles(RIG, radius_);
    std::vector<std::string> shown;
    for (const Vec3& n : nozzles) shown.push_back(fmt_vec(n));
    say("NOZZLECHK nozzles=" + fmt_list(shown));
    for (const Vec3& n : nozzles) dev::add_marker_dot(s, n, 0.05f * radius_, DOT);
  });
  shoot("medium");
  // Queued rather than called directly, because shoot() only appends steps: a direct call here
  // would act before the first picture was taken.
  then([this] {
    if (CombatShip* s = ship_.get()) ShipShot::pin_low_tier(dynamic_cast<WorldNode*>(s->find_child("Visual")));
  });
  shoot("skeleton");
  finish("NOZZLECHK done");
}

void NozzleCheck::shoot(const std::string& tag) {
  // radius_ is read when this step runs. At the time build() queues it, the radius has not been
  // measured yet.
  then([this] {
    if (Camera* c = camera_.get()) {
      c->set_position(camera_position(radius_));
      c->turn_to(camera_target(radius_));
    }
  });
  capture(SETTLE_FRAMES, dev::capture_path(*this, picture(tag)), "NOZZLECHK", "NOZZLECHK WROTE " + tag);
}

// The camera aims near the origin, where the ship was spawned, so a ship that drifted would leave
// the frame between the pictures.
void NozzleCheck::each_frame(double) { dev::hold_still(ship_.get()); }

}  // namespace vx
