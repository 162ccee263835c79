/*
 * Works out where a tug has to stand to dock at a station, and saves the two as a layout. build
 * runs in stages a frame apart: the station's model, then its fit and the tug's model, then the
 * tug's fit, and last place_and_write. That final stage measures both boxes, moves the tug's pose,
 * saves the file and prints the pose for the mission data. The nodes pass from stage to stage
 * through members, and each stage checks them again before use.
 */
#include "src/dev/make_dock_scene.h"

#include <cmath>
#include <cstdio>

#include "engine/core/scene_tree.h"
#include "src/core/faction.h"
#include "src/core/packed_sound.h"
#include "src/data/ship_data.h"
#include "src/dev/rig_generator.h"
#include "src/dev/rig_scene.h"
#include "src/util/proc_mesh.h"

namespace vx {

namespace {

// The visual of a ship record (its mesh kind and visual scale), fitted later to `fit`.
rig::ModelBuild record_model(const Node& scene, const char* id, const Color& color,
                             float length_per_radius) {
  rig::ModelBuild b;
  b.color = color;
  b.faction = int(Faction::FRIENDLY);
  // Without a record the kind, scale and fit keep their defaults. With one, the fit is a length: a
  // radius of 50 at 2 per radius gives 100.
  if (const ShipData* record = rig_record(scene, id)) {
    b.kind = record->mesh_kind;
    b.scale = record->visual_scale;
    b.fit = record->radius * length_per_radius;
  }
  return b;
}

}  // namespace

void MakeDockScene::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<MakeDockScene>(); });
}

// Shifts the pose so that the box centres agree in x and y and the tug's largest z lies OVERLAP
// beyond the station's smallest. With an overlap of 5, a station starting at z -100 and a tug
// ending at -280, the shift is -95 + 280 = 185, which brings the tug's end to -95.
Vec3 MakeDockScene::dock_position(const Bounds& station, const Bounds& tug, const Vec3& pose) {
  const Vec3 s = station.center(), t = tug.center();
  return pose + Vec3(s.x - t.x, s.y - t.y, (station.position.z + OVERLAP) - tug.end().z);
}

std::string MakeDockScene::whole_metres(const Vec3& v) {
  // llround: never "-0", and .5 away from zero whatever the sign.
  return "(" + std::to_string(std::llround(v.x)) + ", " + std::to_string(std::llround(v.y)) +
         ", " + std::to_string(std::llround(v.z)) + ")";
}

std::vector<std::string> MakeDockScene::report(const Vec3& dock, const Bounds& station,
                                               float tug_nose_before) {
  char box[160];
  // Rounded as whole numbers, so a value just below zero prints "0", not "-0".
  std::snprintf(box, sizeof box, "STATION aabb minZ=%lld  MULE noseZ(before)=%lld  overlap=%lld",
                std::llround(station.position.z), std::llround(tug_nose_before),
                std::llround(OVERLAP));
  return {"DOCK_POSE local pos=" + whole_metres(dock) + " yaw=180",
          "M01_WORLD_DOCK pos=" + whole_metres(STATION_WORLD + dock) +
              " yaw=180   (paste into m01 dock 'to')",
          box};
}

void MakeDockScene::build() {
  data_root_ = packed_files_of(*this).root();
  // Done before any model is made, and only if ProcMesh has no files yet, so a source set earlier
  // is kept.
  if (!ProcMesh::has_files() && has_packed_files(*this)) ProcMesh::set_files(packed_files_of(*this));
  // A failure here is only printed; the run goes on, and the result of the save decides the exit
  // code.
  if (IoStatus made = rig::ensure_folder(data_root_, FOLDER); !made)
    std::fprintf(stderr, "%s: %s\n", FOLDER, made.error.c_str());

  auto* layout = make_child<WorldNode>("DockLayout");
  rig::mark_group(layout);
  auto* station = layout->make_child<WorldNode>("Station");
  rig::mark_group(station);
  station->add_child(rig::make_model(
      record_model(*this, "station_drum", Color(0.7f, 0.74f, 0.82f, 1.0f), 2.0f * STATION_SCALE)));
  layout_ = layout;
  station_ = station;
  wait_frames(1);
  then([this] {
    if (WorldNode* s = station_.get()) rig::fit(dynamic_cast<WorldNode*>(s->find_child("Model")));
    WorldNode* l = layout_.get();
    if (!l) return;
    WorldNode* pose = rig::add_marker(l, "DockPose", START_POSE, 180.0f);
    // The tug hangs under the pose marker, so moving the marker in place_and_write carries the tug
    // along and the saved marker holds the docked pose.
    auto* mule = pose->make_child<WorldNode>("Mule");
    rig::mark_group(mule);
    mule->add_child(rig::make_model(
        record_model(*this, "station_shipyard", Color(0.72f, 0.76f, 0.82f, 1.0f), 2.0f)));
    pose_ = pose;
    mule_ = mule;
  });
  wait_frames(1);
  then([this] {
    if (WorldNode* m = mule_.get()) rig::fit(dynamic_cast<WorldNode*>(m->find_child("Model")));
  });
  wait_frames(1);
  then([this] { place_and_write(); });
}

void MakeDockScene::place_and_write() {
  WorldNode *layout = layout_.get(), *station = station_.get(), *pose = pose_.get(),
            *mule = mule_.get();
  if (!layout || !station || !pose || !mule) return;
  const Bounds station_box = rig::world_box(station);
  const Bounds tug_box = rig::world_box(mule);
  // The boxes are in world space and the pose is local to the layout. They can be added because
  // build leaves the layout unmoved and unturned.
  const Vec3 dock = dock_position(station_box, tug_box, pose->position());
  pose->set_position(dock);

  // Stays false when packing or saving fails, so both end the run with 1.
  bool written = false;
  IoResult<std::string> text = rig::pack(*layout);
  if (!text) {
    std::fprintf(stderr, "%s: %s\n", FILE, text.error.c_str());
    say("DOCK_LAYOUT pack FAILED");
  } else {
    std::string why;
    const int code = rig::save(data_root_, FILE, text.value, &why);
    if (code != rig::SAVE_OK) std::fprintf(stderr, "%s: %s\n", FILE, why.c_str());
    written = code == rig::SAVE_OK;
    say("DOCK_LAYOUT -> " + (written ? std::string("ok") : "SAVE ERR " + std::to_string(code)));
  }
  // Printed even if nothing was written. tug_box was taken before the pose moved, so its end is
  // the nose position from before docking that report expects.
  for (const std::string& line : report(dock, station_box, tug_box.end().z)) say(line);
  tree()->quit(written ? 0 : 1);
}

}  // namespace vx
