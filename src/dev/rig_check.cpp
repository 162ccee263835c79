/*
 * Shows a list of ships one after another, marks the gun and engine points of each and photographs
 * it from two sides. show is a chain rather than a loop: each call queues the steps for one ship
 * and, last of all, a step that calls show for the next index. ship_ holds the ship on display,
 * which each_frame keeps still and mark puts dots on.
 */
#include "src/dev/rig_check.h"

#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_node.h"
#include "src/core/packed_sound.h"
#include "src/data/ship_data.h"
#include "src/dev/dev_measures.h"
#include "src/dev/dev_setups.h"
#include "src/dev/model_capture.h"
#include "src/game/ship_spawner.h"
#include "src/ship/combat_ship.h"
#include "src/ship/hardpoints.h"

namespace vx {

CombatShip* RigCheck::ship() const { return ship_.get(); }

void RigCheck::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<RigCheck>(); });
}

// Any name other than "rear" gets the front view. For r = 10 the front camera stands at (11.5,
// 7.5, -17) and the rear one at (11, -9, 17), so the ship fills about the same share of the
// picture at any size.
Vec3 RigCheck::view_position(const std::string& view, float r) {
  // Ahead of the ship (its nose along -Z) and a little above; behind and below.
  if (view == "rear") return Vec3(1.1f, -0.9f, 1.7f) * r;
  return Vec3(1.15f, 0.75f, -1.7f) * r;
}

std::string RigCheck::picture(const std::string& ship, const std::string& view) {
  return "rigcheck_" + ship + "_" + view + ".png";
}

std::string RigCheck::count_line(const std::string& ship, const std::string& kind, float r,
                                 size_t muzzles, size_t nozzles) {
  return "RIGCHECK " + ship + " kind=" + kind + " r=" + fmt_num(r) + " muzzles=" + std::to_string(muzzles) +
         " nozzles=" + std::to_string(nozzles);
}

void RigCheck::build() {
  set_window_size(WINDOW);
  dev::StudioSetup studio;
  studio.background = Color(0.02f, 0.025f, 0.05f, 1.0f);
  studio.ambient_color = Color(0.35f, 0.4f, 0.5f, 1.0f);
  studio.ambient_energy = 0.6f;
  studio.lights = {dev::StudioLight{2.4f, -40.0f, 35.0f}, dev::StudioLight{1.0f, 50.0f, -150.0f}};
  dev::build_studio(this, studio);
  camera_ = Weak<Camera>(dev::add_camera(this, 42.0f, 6000.0f, Vec3(0.0f, 4.0f, 20.0f), Vec3(0.0f)));
  then([this] { show(0); });
}

void RigCheck::show(size_t index) {
  // Each ship queues its own steps and then the next one, so nothing waits behind them.
  if (index >= ships.size()) {
    finish("RIGCHECK done");
    return;
  }
  const std::string id = ships[index];
  // Must be called last on every path through show; a path that leaves it out would stop the chain
  // before the closing line.
  auto next = [this, index] { then([this, index] { show(index + 1); }); };
  Dict opts = Dict::object();
  opts["name"] = "T";
  CombatShip* ship = Spawner::spawn(this, id, Faction::FRIENDLY, Vec3(0.0f), opts);
  if (!ship || !ship->data) {
    say("RIGCHECK spawn failed " + id);
    next();
    return;
  }
  // Later steps go through this weak reference and test it, since the ship may be gone many frames
  // from now.
  ship_ = Weak<CombatShip>(ship);
  wait_frames(HOLD_FRAMES);
  then([this, id] { mark(ship_.get(), id); });
  // Copied now, so the camera steps need no ship to read the radius from.
  const float r = ship->data->radius;
  for (const char* view : {"front", "rear"}) {
    const std::string path = dev::capture_path(*this, picture(id, view));
    then([this, view = std::string(view), r] {
      if (Camera* c = camera_.get()) {
        c->set_position(view_position(view, r));
        c->turn_to(Vec3(0.0f));
      }
    });
    capture(SETTLE_FRAMES, path, "RIGCHECK", "RIGCHECK WROTE " + path);
  }
  then([this] {
    if (CombatShip* s = ship_.get()) s->free_later();
  });
  // free_later puts the removal off, so these frames let the old ship go before the next one, also
  // named "T", is spawned.
  wait_frames(GAP_FRAMES);
  next();
}

void RigCheck::mark(CombatShip* ship, const std::string& id) {
  if (!ship || !ship->data) return;
  const std::string& kind = ship->data->mesh_kind;
  const float r = ship->data->radius;
  // The ship reads its rigs once it is built; read them from the same data when it has not.
  if (!Hardpoints::has_files() && has_packed_files(*this)) Hardpoints::set_files(packed_files_of(*this));
  const std::vector<Vec3> muzzles = Hardpoints::muzzles(kind, r);
  const std::vector<Vec3> nozzles = Hardpoints::nozzles(kind, r);
  say(count_line(id, kind, r, muzzles.size(), nozzles.size()));
  // The pairs hold pointers to the two lists, which saves copying them.
  for (const auto& [points, color] : {std::pair{&muzzles, MUZZLE_DOT}, std::pair{&nozzles, NOZZLE_DOT}})
    for (const Vec3& p : *points)
      if (MeshNode* dot = dev::add_marker_dot(ship, p, 0.07f * r, color)) dot->set_cast_shadow(false);
}

// Runs through the waits and captures as well, so the ship stays at the origin where both views
// aim.
void RigCheck::each_frame(double) { dev::hold_still(ship_.get(), true); }

}  // namespace vx
