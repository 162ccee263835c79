/*
 * Reports which detail tier of a spawned ship is showing while the frames go by. build reads the
 * arguments, spawns the ship and queues one wait and one watch step per frame, with the picture
 * last. watch advances the nominal clock, lets reports decide whether the frame is due, and prints
 * the line that report makes from the ship's visual. The ship is held weakly and looked up again
 * at each report, so one that is destroyed during the run yields the vis=NULL line.
 */
#include "src/dev/lod_probe.h"

#include <cmath>

#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "src/dev/dev_setups.h"
#include "src/dev/move_test.h"
#include "src/game/ship_spawner.h"
#include "src/ship/combat_ship.h"
#include "src/ship/ship_lod.h"

namespace vx {

namespace {

// Triangles of the meshes under node that are shown with every ancestor up to the visual.
long long visible_triangles(Node* node) {
  if (!node) return 0;
  // A hidden node ends the descent, so its whole subtree counts 0 even where the children's own
  // flags are on. This keeps a hidden tier's meshes out of the sum.
  if (auto* w = node->as_world(); w && !w->is_visible()) return 0;
  long long total = 0;
  if (auto* m = dynamic_cast<MeshNode*>(node); m && m->mesh())
    for (int i = 0; i < m->mesh()->surface_count(); ++i) {
      const Mesh::Surface& s = m->mesh()->surface(i);
      // An indexed surface has three indices per triangle, whatever its vertex count: a box with
      // 24 vertices and 36 indices counts 12, not 8. Without indices, every three vertices make
      // one triangle.
      total += (long long)((s.is_indexed() ? s.index_list().size() : s.arrays.vertex_count()) / 3);
    }
  for (size_t i = 0; i < node->child_count(); ++i) total += visible_triangles(node->child(i));
  return total;
}

}  // namespace

void LodProbe::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<LodProbe>(); });
}

LodProbe::Args LodProbe::parse(const DevArgs& args) {
  Args a;
  a.ship = args.text("ship=", a.ship);
  // Only the exact word "friendly" selects that side; any other value given means hostile, and
  // without the argument the default stands.
  if (auto f = args.value("faction=")) a.friendly = *f == "friendly";
  a.dist = args.number("dist=", a.dist);
  a.frames = args.integer("frames=", a.frames);
  a.out = args.text("out=", "");
  return a;
}

// last_report is written only when the frame reports, so the interval runs from report to report.
// Frame 1 reports at 0.016; frame 32 is 0.496 later and does not; frame 33 is 0.512 later and
// does. The default 200 frames give 7 reports.
bool LodProbe::reports(int frame, double clock, double* last_report) {
  // A hair under the half second: 32 frames of 0.016 s add up to 0.512 whatever the rounding.
  if (frame == 1 || clock - *last_report >= REPORT_EVERY - 1e-9) {
    *last_report = clock;
    return true;
  }
  return false;
}

std::string LodProbe::report(const std::string& ship, double distance, WorldNode* visual) {
  char buf[240];
  const int d = int(std::lround(distance));
  if (!visual) {
    std::snprintf(buf, sizeof buf, "LODPROBE %s d=%d  vis=NULL", ship.c_str(), d);
    return buf;
  }
  // A visual that is not a ShipLOD leaves all three pointers null: the line then reads tier=NONE,
  // skel=? and med=null, while its triangles are still counted.
  auto* lod = dynamic_cast<ShipLOD*>(visual);
  WorldNode* skel = lod ? lod->skeleton() : nullptr;
  WorldNode* med = lod ? lod->medium() : nullptr;
  // The skeleton is tested first, so with both tiers shown the line says "skeleton" although
  // vis_tris counts both.
  const char* tier = skel && skel->is_visible() ? "skeleton" : med && med->is_visible() ? "medium" : "NONE";
  const std::string skel_text = !lod ? "?" : fmt_bool(skel && skel->is_visible());
  const std::string med_text = !med ? "null" : fmt_bool(med->is_visible());
  std::snprintf(buf, sizeof buf, "LODPROBE %s d=%d tier=%s vis_tris=%lld skel=%s med=%s", ship.c_str(), d,
                tier, visible_triangles(visual), skel_text.c_str(), med_text.c_str());
  return buf;
}

void LodProbe::build() {
  args_ = parse(args());
  const std::string out = args_.out.empty() ? dev::capture_file(*this, PICTURE) : args_.out;
  const float dist = float(args_.dist);

  dev::build_space(this, dev::SpaceSetup{});
  dev::add_directional(this, dev::StudioLight{2.4f, -40.0f, 35.0f}, "KeyLight");
  dev::add_camera(this, 55.0f, 30000.0f, Vec3(0.0f), Vec3(0.0f, 0.0f, -dist));

  Dict opts = Dict::object();
  opts["name"] = "T";
  const Faction side = args_.friendly ? Faction::FRIENDLY : Faction::HOSTILE;
  ship_ = Weak<CombatShip>(Spawner::spawn(this, args_.ship, side, Vec3(0.0f, 0.0f, -dist), opts));

  // f is captured by value, as the loop has long ended when the steps run. With frames=0 nothing
  // is watched and only the picture is taken.
  for (int f = 1; f <= args_.frames; ++f) {
    wait_frames(1);
    then([this, f] { watch(f); });
  }
  capture(4, out, "LODPROBE", "LODPROBE WROTE " + out);
  then([this] { tree()->quit(0); });
}

void LodProbe::watch(int frame) {
  clock_ += FRAME_SECONDS;
  if (!reports(frame, clock_, &last_report_)) return;
  CombatShip* ship = ship_.get();
  auto* visual = ship ? dynamic_cast<WorldNode*>(ship->find_child("Visual")) : nullptr;
  const Camera* cam = Camera::current_in(tree());
  const double distance =
      ship && cam ? double(glm::length(ship->world_position() - cam->world_position())) : args_.dist;
  say(report(args_.ship, distance, visual));
}

}  // namespace vx
