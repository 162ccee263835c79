/*
 * Builds a row of structures, prints a mesh count for each and takes one picture of them all. For
 * each kind build() queues a step that makes and places the visual, a frame's wait, and a step
 * that fits and reports it. The picture is queued last, when every kind has had its turn.
 */
#include "src/dev/model_check.h"

#include "engine/core/scene_tree.h"
#include "engine/render/mesh_node.h"
#include "src/core/faction.h"
#include "src/dev/dev_setups.h"
#include "src/dev/model_capture.h"
#include "src/util/proc_mesh.h"

namespace vx {

void ModelCheck::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<ModelCheck>(); });
}

// Walks the whole tree: a node without a mesh adds nothing itself, but its children are still
// searched. A bare root over two filled mesh nodes gives 2.
int ModelCheck::mesh_count(Node* root) {
  if (!root) return 0;
  int n = 0;
  if (auto* m = dynamic_cast<MeshNode*>(root)) n += m->mesh() ? 1 : 0;
  for (size_t i = 0; i < root->child_count(); ++i) n += mesh_count(root->child(i));
  return n;
}

std::string ModelCheck::kind_line(const std::string& kind, const Node& root, int meshes) {
  return "MODELCHK " + kind + " root=" + root.type_name() + " meshes=" + std::to_string(meshes);
}

void ModelCheck::build() {
  set_window_size(WINDOW);
  dev::SpaceSetup space;
  space.with_planet = false;
  dev::build_space(this, space);
  dev::add_directional(this, dev::StudioLight{2.2f, -35.0f, 40.0f}, "CheckLight");
  // x 72 is the middle of the row, as seven kinds 24 m apart run from 0 to 144. A change to KINDS
  // or SPACING moves that middle.
  dev::add_camera(this, 50.0f, 20000.0f, Vec3(72.0f, 26.0f, 92.0f), Vec3(72.0f, 0.0f, 0.0f));
  dev::use_model_files(*this);

  for (size_t i = 0; i < KINDS.size(); ++i) {
    const std::string kind = KINDS[i];
    // Shared by the two steps of one kind: the first fills it, the second reads it a frame later.
    // It stays empty when nothing was built, which leads to the "<null>" line.
    auto vis = std::make_shared<Weak<WorldNode>>();
    then([this, kind, i, vis] {
      std::unique_ptr<WorldNode> built = ProcMesh::build_ship_visual(
          kind, Color(0.72f, 0.78f, 0.9f, 1.0f), 1.0f, int(Faction::FRIENDLY));
      if (!built) return;
      built->set_name("Check_" + kind);
      WorldNode* v = add_child(std::move(built));
      v->set_position(Vec3(SPACING * float(i), 0.0f, 0.0f));
      *vis = Weak<WorldNode>(v);
    });
    wait_frames(1);
    then([kind, vis] {
      WorldNode* v = vis->get();
      if (!v) {
        say("MODELCHK " + kind + " root=<null> meshes=0");
        return;
      }
      ProcMesh::fit_model(v, FIT);
      say(kind_line(kind, *v, mesh_count(v)));
    });
  }
  dev::capture_quiet(this, 24, dev::capture_path(*this, PICTURE), "MODELCHK");
  finish("MODELCHK done");
}

}  // namespace vx
