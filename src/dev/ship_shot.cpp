/*
 * Builds either a complete ship or a bare low-detail model, prints a description of its meshes,
 * then takes one picture and quits. build parses the arguments, sets up space, light and camera,
 * and hands over to build_raw or build_ship, depending on rawskel. The work after that is queued
 * as waits and steps that run over later frames, so those steps reach the ship and camera through
 * weak handles and check them first.
 */
#include "src/dev/ship_shot.h"

#include <algorithm>

#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "src/core/packed_sound.h"
#include "src/data/ship_data.h"
#include "src/dev/dev_measures.h"
#include "src/dev/dev_setups.h"
#include "src/dev/model_capture.h"
#include "src/game/ship_spawner.h"
#include "src/ship/combat_ship.h"
#include "src/ship/ship_lod.h"

namespace vx {

namespace {

// -1 marks a node without a mesh, as distinct from a mesh with 0 surfaces.
int surfaces_of(const MeshNode* m) { return m->mesh() ? m->mesh()->surface_count() : -1; }

// Where the camera stands before anything is framed (and stays, in raw mode without a model).
const Vec3 START_POS(0.0f, 6.0f, 40.0f);

}  // namespace

CombatShip* ShipShot::ship() const { return ship_.get(); }

void ShipShot::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<ShipShot>(); });
}

ShipShot::Args ShipShot::parse(const DevArgs& args) {
  Args a;
  a.ship = args.text("ship=", a.ship);
  // Only the exact word: "Friendly" builds a hostile ship like any other value.
  if (auto f = args.value("faction=")) a.faction = *f == "friendly" ? Faction::FRIENDLY : Faction::HOSTILE;
  a.rawskel = args.text("rawskel=", "");
  a.warp = args.flag("warp=1");
  a.skel = args.flag("skel=1");
  a.out = args.text("out=", "");
  return a;
}

// The distance grows with the radius, to about 3.68 r: r = 10 gives (22, 14, 26).
Vec3 ShipShot::camera_position(float r) { return Vec3(2.2f * r, 1.4f * r, 2.6f * r); }

Vec3 ShipShot::raw_camera_position(const Bounds& bounds) {
  // The box's diagonal, at least 1, so a tiny or empty box still leaves the camera away from the
  // point it turns to. A size of (3, 0, 4) gives 5 and an offset of (2.5, 2, 4.5).
  const float rr = std::max(glm::length(bounds.size), 1.0f);
  return bounds.center() + Vec3(0.5f * rr, 0.4f * rr, 0.9f * rr);
}

std::string ShipShot::mesh_text(const std::shared_ptr<Mesh>& mesh) {
  return mesh ? "Mesh#" + std::to_string(mesh->resource_id()) : std::string("null");
}

std::vector<std::string> ShipShot::inspection(WorldNode* holder) {
  std::vector<std::string> lines;
  if (!holder) {
    lines.push_back("SHIPSHOT vis=null");
    return lines;
  }
  lines.push_back("SHIPSHOT vis=" + holder->type_name());
  int count = 0;
  dev::each_mesh_node(holder, [&](MeshNode* m) {
    ++count;
    // A parent that is no world node has no visibility to report and prints as "?".
    const WorldNode* parent = m->parent() ? m->parent()->as_world() : nullptr;
    lines.push_back("  mesh '" + m->name() + "' visible=" + fmt_bool(m->is_visible()) +
                    " mesh=" + mesh_text(m->mesh()) + " surfs=" + std::to_string(surfaces_of(m)) +
                    " parent_vis=" + (parent ? fmt_bool(parent->is_visible()) : std::string("?")));
  });
  lines.push_back("  total meshes=" + std::to_string(count) + " vis.visible=" + fmt_bool(holder->is_visible()));
  if (auto* lod = dynamic_cast<ShipLOD*>(holder)) {
    const WorldNode* skel = lod->skeleton();
    const WorldNode* med = lod->medium();
    lines.push_back("  ShipLOD skel.visible=" + (skel ? fmt_bool(skel->is_visible()) : std::string("no-skel")) +
                    " medium=" + (med ? med->type_name() + ":" + med->name() : std::string("null")));
  }
  return lines;
}

std::vector<std::string> ShipShot::raw_lines(WorldNode* model) {
  std::vector<std::string> lines;
  int count = 0;
  dev::each_mesh_node(model, [&](MeshNode* m) {
    ++count;
    lines.push_back("  raw mesh '" + m->name() + "' mesh=" + mesh_text(m->mesh()) +
                    " surfs=" + std::to_string(surfaces_of(m)));
  });
  lines.push_back("  raw total meshes=" + std::to_string(count));
  return lines;
}

bool ShipShot::pin_low_tier(WorldNode* holder) {
  auto* lod = dynamic_cast<ShipLOD*>(holder);
  if (!lod) return false;
  if (WorldNode* med = lod->medium()) {
    // Hidden at once because the node lives on until the end of the frame and would otherwise stay
    // visible beside the low tier.
    med->hide();
    // Freed at the end of the frame; the holder's handle to it then reads null.
    med->free_later();
  }
  if (WorldNode* skel = lod->skeleton()) skel->show();
  lod->_med_on = false;
  lod->meta()["pin_skel"] = true;
  return true;
}

void ShipShot::build() {
  args_ = parse(args());
  dev::SpaceSetup space;
  space.with_planet = false;
  dev::build_space(this, space);
  dev::add_directional(this, dev::StudioLight{2.4f, -40.0f, 35.0f}, "ExtraLight");
  // This camera serves both modes; each moves it once its subject's size is known.
  camera_ = Weak<Camera>(dev::add_camera(this, 40.0f, 5000.0f, START_POS, Vec3(0.0f)));
  if (!args_.rawskel.empty())
    build_raw();
  else
    build_ship();
}

void ShipShot::build_raw() {
  const std::string& key = args_.rawskel;
  const std::string file = dev::skel_file(key);
  // Printed before loading, so "exists=true" with no mesh lines after it points to a failed load,
  // not a missing file.
  say("SHIPSHOT raw skel " + dev::data_path(*this, file) +
      " exists=" + fmt_bool(packed_files_of(*this).exists(file)));
  if (std::unique_ptr<WorldNode> model = dev::load_skel(*this, key)) {
    model->set_name("RawModel");
    WorldNode* m = add_child(std::move(model));
    for (const std::string& line : raw_lines(m)) say(line);
    const Bounds bounds = dev::local_bounds(m);
    if (Camera* c = camera_.get()) {
      c->set_position(raw_camera_position(bounds));
      c->turn_to(bounds.center());
    }
  }
  const std::string out = dev::capture_path(*this, RAW_PICTURE);
  // Queued even when no model was loaded, so raw mode always goes on to its picture and the quit.
  capture(8, out, "SHIPSHOT", "SHIPSHOT WROTE raw");
  then([this] { tree()->quit(0); });
}

void ShipShot::build_ship() {
  Dict opts = Dict::object();
  opts["name"] = "T";
  CombatShip* ship = Spawner::spawn(this, args_.ship, args_.faction, Vec3(0.0f), opts);
  ship_ = Weak<CombatShip>(ship);
  // Remembered separately because ship_ can read null later for another reason: a ship that was
  // built but is gone after the wait is not a failed spawn, and is inspected as "vis=null".
  built_ = ship != nullptr;

  if (args_.warp && ship) {
    ship->warping_in = true;
    ship->flash_arrival_shimmer(SHIMMER_SECONDS);
    // These waits come before the settling ones, so a warping ship has 30 frames with the flag set
    // and then the full 120.
    wait_frames(WARP_FRAMES);
    then([this] {
      if (CombatShip* s = ship_.get()) s->warping_in = false;
    });
  }
  wait_frames(SETTLE_FRAMES);
  then([this] {
    if (!built_) {
      // No picture and no end: the scene stays open, as a run without a subject should show.
      say("SHIPSHOT: spawn failed");
      return;
    }
    CombatShip* s = ship_.get();
    auto* holder = s ? dynamic_cast<WorldNode*>(s->find_child("Visual")) : nullptr;
    for (const std::string& line : inspection(holder)) say(line);
    // The inspection comes first, so the printed lines describe the holder before its medium model
    // is removed.
    if (args_.skel) pin_low_tier(holder);

    const float r = s && s->data ? s->data->radius : 0.0f;
    if (Camera* c = camera_.get()) {
      c->set_position(camera_position(r));
      c->turn_to(Vec3(0.0f));
    }
    const std::string out = args_.out.empty() ? dev::capture_path(*this, PICTURE) : args_.out;
    // Capture and quit are queued from inside this step, which is why the early return above
    // leaves nothing to run.
    capture(6, out, "SHIPSHOT", "SHIPSHOT WROTE " + out);
    then([this] { tree()->quit(0); });
  });
}

}  // namespace vx
