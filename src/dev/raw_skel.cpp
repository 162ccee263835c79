/*
 * Loads one model by key, measures it as it stands and takes a single picture with the figures on
 * its line. The camera distance comes from the measured bounds, so the model must be in the scene
 * and measured before the camera gets its final place.
 */
#include "src/dev/raw_skel.h"

#include <algorithm>

#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "src/dev/dev_measures.h"
#include "src/dev/dev_setups.h"
#include "src/dev/model_capture.h"

namespace vx {

void RawSkel::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<RawSkel>(); });
}

// The distance follows the half diagonal: a size of (6, 8, 0) has diagonal 10, reach 5, and the
// camera stands 11 m from the centre. The minimum reach of 1 keeps it 2.2 m away from a tiny or
// empty model.
Vec3 RawSkel::camera_position(const Bounds& bounds) {
  const float reach = std::max(0.5f * glm::length(bounds.size), 1.0f);
  return bounds.center() + glm::normalize(FRAME_DIR) * (FRAME_MULTIPLE * reach);
}

std::string RawSkel::wrote_line(const std::string& path, const std::string& key, long long tris,
                                const Vec3& size) {
  return "RAWSKEL WROTE " + path + "  key=" + key + " tris=" + std::to_string(tris) +
         " bbox=" + fmt_vec(size);
}

void RawSkel::build() {
  const std::string key = args().text("key=", DEFAULT_KEY);
  const std::string out = args().text("out=", dev::capture_path(*this, PICTURE));

  // Checked before anything is added to the scene, so a missing file leaves no picture behind.
  std::unique_ptr<WorldNode> model = dev::load_skel(*this, key);
  if (!model) {
    say("RAWSKEL: missing " + dev::data_path(*this, dev::skel_file(key)));
    tree()->quit(1);
    return;
  }

  dev::StudioSetup studio;
  studio.background = Color(0.1f, 0.11f, 0.14f, 1.0f);
  studio.ambient_color = Color(0.7f, 0.7f, 0.75f, 1.0f);
  studio.ambient_energy = 1.4f;
  studio.lights = {dev::StudioLight{2.0f, -35.0f, 40.0f}, dev::StudioLight{1.2f, 30.0f, -130.0f}};
  dev::build_studio(this, studio);

  // One plain material for every mesh, both faces drawn.
  auto plain = SurfaceMaterial::make();
  plain->albedo_color = Color(0.8f, 0.85f, 0.9f, 1.0f);
  plain->state.cull = CullMode::NONE;
  model->set_name("RawModel");
  // Ownership passes to the scene here; model is empty afterwards and m is used instead.
  WorldNode* m = add_child(std::move(model));
  dev::each_mesh_node(m, [&](MeshNode* mesh) { mesh->set_material_override(plain); });

  const long long tris = dev::triangle_count(m);
  const Bounds bounds = dev::world_bounds(m);
  Camera* camera = dev::add_camera(this, 45.0f, 100000.0f, Vec3(0.0f, 0.0f, 10.0f), Vec3(0.0f));
  camera->set_position(camera_position(bounds));
  camera->turn_to(bounds.center());

  capture(8, out, "RAWSKEL", wrote_line(out, key, tris, bounds.size));
  // Queued behind the capture, so the run ends only after the picture step.
  then([this] { tree()->quit(0); });
}

}  // namespace vx
