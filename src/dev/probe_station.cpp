/*
 * Builds one station visual, fits it to size, prints its measurements and photographs it from two
 * sides. build only queues most of this work: the fit, the report and axes, and the two pictures
 * run as later steps, in that order. The visual is reached through visual_, a weak reference, so
 * steps that find it empty do without it.
 */
#include "src/dev/probe_station.h"

#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "src/core/faction.h"
#include "src/core/game_data.h"
#include "src/dev/dev_measures.h"
#include "src/dev/dev_setups.h"
#include "src/dev/model_capture.h"
#include "src/dev/move_test.h"
#include "src/util/proc_mesh.h"

namespace vx {

void ProbeStation::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<ProbeStation>(); });
}

// A null visual gives an empty list, so nothing is printed for it. The overall box is scaled by k,
// taken from X alone, which is right for a uniform scale: with k = 2 a box from -10 to 10 reads
// pos -20, size 40, end 20. The mesh lines further down stay unscaled, so their numbers don't
// compare directly with the overall ones.
std::vector<std::string> ProbeStation::report(WorldNode* visual) {
  std::vector<std::string> lines;
  if (!visual) return lines;
  const float k = visual->transform().scale().x;
  const Bounds b = dev::local_bounds(visual);
  const Vec3 pos = b.position * k, size = b.size * k;
  lines.push_back("STATION overall AABB  pos=" + dev::rounded_vec(pos) + "  size=" +
                  dev::rounded_vec(size) + "  end=" + dev::rounded_vec(pos + size));
  lines.push_back("STATION center=" + dev::rounded_vec(pos + 0.5f * size) +
                  "  half=" + dev::rounded_vec(0.5f * size));
  dev::each_mesh_node(visual, [&](MeshNode* m) {
    if (!m->mesh()) return;
    const Bounds own = m->mesh()->bounds();
    lines.push_back("  mesh '" + m->name() + "' local_center=" + dev::rounded_vec(own.center()) +
                    " size=" + dev::rounded_vec(own.size));
  });
  return lines;
}

// The lines are children of the scene, not of the visual, so they don't enter its bounds. Being
// unshaded, they keep their pure colours whatever the lighting.
void ProbeStation::add_axes() {
  const struct {
    Vec3 dir;
    Color color;
    const char* name;
  } axes[] = {{Vec3(1.0f, 0.0f, 0.0f), Color(1.0f, 0.0f, 0.0f, 1.0f), "AxisX"},
              {Vec3(0.0f, 1.0f, 0.0f), Color(0.0f, 1.0f, 0.0f, 1.0f), "AxisY"},
              {Vec3(0.0f, 0.0f, 1.0f), Color(0.0f, 0.0f, 1.0f, 1.0f), "AxisZ"}};
  for (const auto& a : axes) {
    MeshArrays line;
    line.primitive = Primitive::LINES;
    line.positions = {Vec3(0.0f), a.dir * AXIS};
    auto mat = SurfaceMaterial::make();
    mat->unshaded = true;
    mat->albedo_color = a.color;
    auto* node = make_child<MeshNode>(a.name, Mesh::from_arrays(std::move(line), mat));
    node->set_cast_shadow(false);
  }
}

void ProbeStation::build() {
  set_window_size(WINDOW);
  dev::StudioSetup studio;
  studio.background = Color(0.02f, 0.03f, 0.05f, 1.0f);
  studio.ambient_color = Color(0.6f, 0.63f, 0.68f, 1.0f);
  studio.ambient_energy = 0.8f;
  dev::build_studio(this, studio);
  // The 0.1 along Z keeps the view from being exactly vertical, where the usual Y up gives no
  // roll.
  Camera* camera = dev::add_camera(this, Camera::DEFAULT_FOV, 6000.0f, Vec3(0.0f, 700.0f, 0.1f), Vec3(0.0f));
  // Seen from above, -Z is now the top of the picture.
  camera->turn_to(Vec3(0.0f), Vec3(0.0f, 0.0f, -1.0f));
  dev::use_model_files(*this);

  const GameData* data = svc<GameData>();
  const ShipData* record = data ? data->get_ship(RECORD) : nullptr;
  // Stays 0 without a record, but then visual_ is empty too and the fit step does nothing.
  float fit = 0.0f;
  if (record) {
    if (auto vis = ProcMesh::build_ship_visual(record->mesh_kind, Color(0.7f, 0.74f, 0.82f, 1.0f),
                                               record->visual_scale, int(Faction::FRIENDLY))) {
      vis->set_name("Station");
      visual_ = Weak<WorldNode>(add_child(std::move(vis)));
    }
    fit = 8.0f * record->radius;
  } else {
    say("PROBE no ship record " + std::string(RECORD));
  }
  wait_frames(1);
  // fit is captured by value because build has returned by the time this runs.
  then([this, fit] {
    if (WorldNode* v = visual_.get()) ProcMesh::fit_model(v, fit);
  });
  wait_frames(1);
  then([this] {
    for (const std::string& line : report(visual_.get())) say(line);
    add_axes();
  });

  dev::capture_quiet(this, 8, dev::capture_path(*this, "probe_station_top.png"), "PROBE");
  // Queued between the two captures, so the camera moves only after the top picture is done.
  then([this] {
    if (Camera* c = Camera::current_in(tree())) {
      c->set_position(Vec3(0.0f, 0.0f, -700.0f));
      c->turn_to(Vec3(0.0f));
    }
  });
  dev::capture_quiet(this, 6, dev::capture_path(*this, "probe_station_front.png"), "PROBE");
  finish("PROBE done");
}

}  // namespace vx
