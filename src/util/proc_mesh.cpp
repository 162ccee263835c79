#include "src/util/proc_mesh.h"

namespace vx {

std::atomic<int> ProcMesh::material_count_{0};

std::shared_ptr<SurfaceMaterial> ProcMesh::material(const Color& color, float emit, bool bump) {
  (void)bump;  // the bumped hull look comes with the ship visuals
  material_count_.fetch_add(1, std::memory_order_relaxed);
  auto m = SurfaceMaterial::make();
  m->albedo_color = color;
  m->emission_enabled = true;
  m->emission_color = color;
  m->emission_energy = emit;
  m->metallic = 0.3f;
  m->roughness = 0.5f;
  return m;
}

}  // namespace vx
