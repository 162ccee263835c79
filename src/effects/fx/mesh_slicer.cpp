#include "src/effects/fx/mesh_slicer.h"

#include <limits>

#include "engine/core/rng.h"

namespace vx {

std::vector<SlicePiece> MeshSlicer::slice(const std::shared_ptr<const Mesh>& mesh, int chunks,
                                          uint32_t seed, bool axis_mode) {
  std::vector<SlicePiece> out;
  if (!mesh || mesh->surface_count() == 0) return out;
  const MeshArrays& a = mesh->surface_arrays(0);
  const size_t nv = a.positions.size();
  const bool has_normals = nv > 0 && a.normals.size() == nv;
  const bool has_uvs = nv > 0 && a.uvs.size() == nv;
  const bool indexed = a.is_indexed();
  const size_t tris = (indexed ? a.indices.size() : nv) / 3;
  if (tris == 0) return out;
  // An index past the vertices would read outside the arrays: such a surface is broken and
  // gives no pieces rather than garbage.
  if (indexed)
    for (size_t i = 0; i < tris * 3; ++i)
      if (a.indices[i] >= nv) return out;
  auto vid = [&](size_t t, int c) -> size_t { return indexed ? a.indices[t * 3 + c] : t * 3 + c; };

  if (chunks < 1) chunks = 1;
  if (size_t(chunks) > tris) chunks = int(tris);

  std::vector<Vec3> centroids(tris);
  for (size_t t = 0; t < tris; ++t)
    centroids[t] = (a.positions[vid(t, 0)] + a.positions[vid(t, 1)] + a.positions[vid(t, 2)]) / 3.0f;

  std::vector<Vec3> seeds(static_cast<size_t>(chunks));
  if (axis_mode) {
    Vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    for (const Vec3& p : a.positions) lo = glm::min(lo, p), hi = glm::max(hi, p);
    Vec3 ext = hi - lo;
    // Equal extents favour X, then Y.
    int axis = 0;
    if (ext.y > ext.x && ext.y >= ext.z)
      axis = 1;
    else if (ext.z > ext.x && ext.z > ext.y)
      axis = 2;
    Vec3 centre = (lo + hi) * 0.5f;
    for (int k = 0; k < chunks; ++k) {
      seeds[k] = centre;
      seeds[k][axis] = lo[axis] + (hi[axis] - lo[axis]) * (float(k) + 0.5f) / float(chunks);
    }
  } else {
    Rng rng(seed);
    for (int k = 0; k < chunks; ++k) seeds[k] = centroids[rng.next_u32() % tris];
  }

  // Nearest seed by squared distance; strict comparison keeps the lowest index on ties, so a
  // repeated seed wins nothing.
  std::vector<int> owner(tris);
  for (size_t t = 0; t < tris; ++t) {
    int best = 0;
    float best_d = std::numeric_limits<float>::max();
    for (int k = 0; k < chunks; ++k) {
      Vec3 d = centroids[t] - seeds[k];
      float dd = glm::dot(d, d);
      if (dd < best_d) best_d = dd, best = k;
    }
    owner[t] = best;
  }

  for (int k = 0; k < chunks; ++k) {
    MeshArrays p;
    for (size_t t = 0; t < tris; ++t) {
      if (owner[t] != k) continue;
      for (int c = 0; c < 3; ++c) {
        size_t v = vid(t, c);
        p.positions.push_back(a.positions[v]);
        if (has_normals) p.normals.push_back(a.normals[v]);
        if (has_uvs) p.uvs.push_back(a.uvs[v]);
      }
    }
    if (p.positions.empty()) continue;
    // Summed in double so a large piece still averages to zero after the shift.
    glm::dvec3 sum(0.0);
    for (const Vec3& q : p.positions) sum += glm::dvec3(q);
    Vec3 centroid = Vec3(sum / double(p.positions.size()));
    for (Vec3& q : p.positions) q -= centroid;
    out.push_back({Mesh::from_arrays(std::move(p)), centroid});
  }
  return out;
}

}  // namespace vx
