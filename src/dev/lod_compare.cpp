/*
 * Shows two detail levels of one model next to each other and photographs them. build places the
 * left model at once and asks the loader for the right one, whose answer reaches arrive through a
 * callback. arrive sets answered_, the flag that the queued wait in build polls. The camera and
 * the picture come only after that wait, so both models and both counts are settled by then or the
 * frame limit has passed.
 */
#include "src/dev/lod_compare.h"

#include <cmath>

#include "engine/core/scene_tree.h"
#include "src/dev/dev_measures.h"
#include "src/dev/dev_setups.h"
#include "src/dev/model_capture.h"
#include "src/ship/model_loader.h"
#include "src/util/proc_mesh.h"

namespace vx {

namespace {

// Multiplies the node's scale so that its longest side, as it stands (its own scale counted),
// becomes `side`: the medium model arrives already scaled to a unit side.
void fit_side(WorldNode* node, float side) {
  const float longest = dev::world_bounds(node).longest_axis();
  // The factor multiplies the present scale: a longest side of 2.5 fitted to 10 gives 4. A model
  // with almost no extent keeps its scale, since the division would give a huge or infinite one.
  if (longest > 0.0001f) node->set_scale(node->transform().scale() * (side / longest));
}

}  // namespace

void LodCompare::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<LodCompare>(); });
}

int LodCompare::wait_frame_limit() {
  // 8.0 / 0.016 is 500 but reads as 499.99... in double precision.
  return int(std::ceil(WAIT_LIMIT / FRAME_SECONDS - 1e-9));
}

std::string LodCompare::result_line(const std::string& path, long long left, long long right) {
  return "LODCOMPARE WROTE " + path + "  | LEFT skeleton tris=" + std::to_string(left) +
         "  RIGHT medium tris=" + std::to_string(right);
}

void LodCompare::build() {
  const std::string key = args().text("key=", DEFAULT_KEY);
  const std::string out = args().text("out=", dev::capture_path(*this, PICTURE));

  dev::StudioSetup studio;
  studio.background = Color(0.06f, 0.07f, 0.1f, 1.0f);
  studio.ambient_color = Color(0.55f, 0.55f, 0.6f, 1.0f);
  studio.ambient_energy = 1.1f;
  studio.lights = {dev::StudioLight{2.6f, -40.0f, 35.0f}};
  dev::build_studio(this, studio);

  if (std::unique_ptr<WorldNode> skel = dev::load_skel(*this, key)) {
    skel->set_name("Skeleton");
    WorldNode* left = add_child(std::move(skel));
    fit_side(left, SIDE);
    left->set_position(Vec3(-9.0f, 0.0f, 0.0f));
    left_tris_ = dev::triangle_count(left);
  } else {
    say("LODCOMPARE: no skel " + dev::data_path(*this, dev::skel_file(key)));
  }

  if (auto* loader = svc<ModelLoader>()) {
    // The answer may come after the scene has gone, so the callback holds a weak reference and
    // lets the model go if the scene no longer exists.
    Weak<LodCompare> self(this);
    loader->request_medium(key, [self](std::unique_ptr<WorldNode> model) {
      if (LodCompare* scene = self.get()) scene->arrive(std::move(model));
    });
  } else {
    answered_ = true;  // nothing will ever answer
  }

  // The result line is built inside the callback because right_tris_ is filled in by arrive; built
  // before the wait, it could still show 0.
  dev::wait_until(this, [this] { return answered_; }, wait_frame_limit(), [this, out] {
    dev::add_camera(this, 45.0f, 5000.0f, Vec3(0.0f, 4.0f, 26.0f), Vec3(0.0f));
    capture(8, out, "LODCOMPARE", result_line(out, left_tris_, right_tris_));
    then([this] { tree()->quit(0); });
  });
}

void LodCompare::arrive(std::unique_ptr<WorldNode> model) {
  // Set before the null test, since a null model is an answer too; otherwise a failed request
  // would hold the picture back until the frame limit.
  answered_ = true;
  if (!model) return;
  model->set_name("Medium");
  WorldNode* right = add_child(std::move(model));
  ProcMesh::_fit_to_unit(right);
  // Comes after the unit fit because it sets the final size; a unit fit made later would undo it.
  fit_side(right, SIDE);
  right->set_position(Vec3(9.0f, 0.0f, 0.0f));
  right_tris_ = dev::triangle_count(right);
}

}  // namespace vx
