// Binary glTF from bytes (ship models, downloaded medium-detail models).
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/core/world_node.h"
#include "engine/io/gltf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vx::GltfResult r = vx::load_glb(data, size);
  if (!r.ok()) {
    if (r.message.empty()) std::abort();
    return 0;
  }
  // What loads is finite and instances.
  for (const vx::ModelMesh& mesh : r.model->meshes)
    for (const vx::ModelSurface& s : mesh.surfaces)
      for (const vx::Vec3& p : s.arrays->positions)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) std::abort();
  if (!r.model->instantiate()) std::abort();
  return 0;
}
