/*
 * Stages one ship at the origin under two directional lights and places the camera around it.
 * build() creates everything at once but queues the camera placement, because the viewing distance
 * is scaled by the radius in the spawned ship's data. Ship and camera are held weakly, so the
 * queued step and the accessors can both meet a null.
 */
#include "src/dev/turret_shot.h"

#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "src/data/ship_data.h"
#include "src/dev/dev_setups.h"
#include "src/game/ship_spawner.h"
#include "src/ship/combat_ship.h"

namespace vx {

CombatShip* TurretShot::ship() const { return ship_.get(); }
Camera* TurretShot::camera() const { return camera_.get(); }

void TurretShot::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<TurretShot>(); });
}

TurretShot::Args TurretShot::parse(const DevArgs& args) {
  Args a;
  // The struct's own defaults serve as fallbacks, so they are written in one place.
  a.ship = args.text("ship=", a.ship);
  a.view = args.text("view=", a.view);
  if (auto f = args.value("faction=")) a.faction = *f == "friendly" ? Faction::FRIENDLY : Faction::HOSTILE;
  return a;
}

// The factors scale with the radius, so ships of different size fill a similar share of the
// picture. For r = 100, "front" gives (0, 50, -170), about 177 from the origin.
Vec3 TurretShot::view_position(const std::string& view, float r) {
  // The small x and z offsets keep the line of sight from being exactly vertical.
  if (view == "top") return Vec3(0.15f, 1.5f, 0.1f) * r;
  if (view == "side") return Vec3(1.7f, 0.35f, 0.0f) * r;
  if (view == "front") return Vec3(0.0f, 0.5f, -1.7f) * r;
  if (view == "low") return Vec3(1.2f, -0.6f, -0.6f) * r;
  // Three-quarters, from ahead (the ship's nose points along -Z).
  return Vec3(0.9f, 0.8f, -1.1f) * r;
}

void TurretShot::build() {
  args_ = parse(args());
  dev::SpaceSetup space;
  space.with_planet = false;
  dev::build_space(this, space);
  dev::add_directional(this, dev::StudioLight{2.6f, -55.0f, 40.0f}, "KeyLight");
  dev::add_directional(this, dev::StudioLight{1.0f, 20.0f, -130.0f}, "FillLight");
  camera_ = Weak<Camera>(dev::add_camera(this, 48.0f, 30000.0f, START_POS, Vec3(0.0f)));

  Dict opts = Dict::object();
  opts["name"] = "Audit";
  ship_ = Weak<CombatShip>(Spawner::spawn(this, args_.ship, args_.faction, Vec3(0.0f), opts));

  wait_frames(PLACE_FRAMES);
  then([this] {
    CombatShip* s = ship_.get();
    Camera* c = camera_.get();
    // A failed spawn or a ship without data leaves the camera at START_POS.
    if (!s || !s->data || !c) return;
    // Position first, then the turn: the direction to the origin depends on where the camera
    // stands.
    c->set_position(view_position(args_.view, s->data->radius));
    c->turn_to(Vec3(0.0f));
  });
}

}  // namespace vx
