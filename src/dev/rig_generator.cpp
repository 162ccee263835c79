/*
 * Turns a list of rig descriptions into saved scene files, one at a time. build queues the steps
 * for each rig, write_rig does the fitting, packing and saving, and current_ hands the root from
 * one step to the next. failures_ gathers over the whole run and decides the exit code.
 */
#include "src/dev/rig_generator.h"

#include <cstdio>

#include "engine/core/scene_tree.h"
#include "src/core/game_data.h"
#include "src/core/packed_sound.h"
#include "src/util/proc_mesh.h"

namespace vx {

const ShipData* rig_record(const Node& scene, const std::string& id) {
  const GameData* data = scene.svc<GameData>();
  return data ? data->get_ship(id) : nullptr;
}

void RigGenerator::build() {
  data_root_ = packed_files_of(*this).root();
  // The models come from the same data the rigs go to.
  if (!ProcMesh::has_files() && has_packed_files(*this)) ProcMesh::set_files(packed_files_of(*this));
  if (IoStatus made = rig::ensure_folder(data_root_, FOLDER); !made)
    std::fprintf(stderr, "%s: %s\n", FOLDER, made.error.c_str());

  for (const Rig& rig : rigs()) {
    // rig is captured by value because the list from rigs() is gone when the steps run.
    then([this, rig] {
      auto* root = make_child<WorldNode>("ShipRig");
      rig::mark_group(root);
      root->add_child(rig::make_model(rig.model));
      current_ = root;
    });
    wait_frames(1);  // the visual completes itself in its first frame
    then([this, rig] {
      if (WorldNode* root = current_.get()) write_rig(rig, root);
    });
    if (frees_each_rig()) {
      then([this] {
        if (WorldNode* root = current_.get()) root->free_later();
      });
      wait_frames(1);
    }
  }
  // Queued after all the rigs, so the failure count is final here.
  then([this] {
    say(closing_line());
    tree()->quit(failures_ > 0 ? 1 : 0);
  });
}

void RigGenerator::write_rig(const Rig& rig, WorldNode* root) {
  auto* model = dynamic_cast<WorldNode*>(root->find_child("Model"));
  rig::fit(model);
  // Markers hang on the root beside the model, in the root's own units.
  for (const Marker& m : rig.markers) rig::add_marker(root, m.name, m.pos);
  IoResult<std::string> text = rig::pack(*root, "ShipRig");
  if (!text) {
    std::fprintf(stderr, "%s: %s\n", rig.file.c_str(), text.error.c_str());
    say(pack_failed_line(rig));
    ++failures_;
    // Returning before the save means a rig adds at most one failure.
    return;
  }
  std::string why;
  const int code =
      rig::save(data_root_, std::string(FOLDER) + "/" + rig.file + ".json", text.value, &why);
  if (code != rig::SAVE_OK) {
    std::fprintf(stderr, "%s: %s\n", rig.file.c_str(), why.c_str());
    ++failures_;
  }
  say(saved_line(rig, code == rig::SAVE_OK ? "ok" : "SAVE ERR " + std::to_string(code)));
}

}  // namespace vx
