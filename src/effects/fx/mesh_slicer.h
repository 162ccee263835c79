#pragma once
// MeshSlicer: cuts a mesh into pieces for a wreck's debris, following whole triangles (none is
// split, so the pieces are open shells of the source surface). Two ways:
// - Voronoi: irregular chunks, each triangle going to the nearest of `chunks` seed triangles
//   picked by a generator seeded with `seed`;
// - axis mode: evenly spaced slabs along the mesh's longest axis (a capital ship's sections).
// Each piece is re-centred on its own centroid so it can spin about its middle. The same
// arguments always give the same pieces; callers cache the result per mesh.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/math.h"
#include "engine/render/mesh.h"

namespace vx {

// One cut piece: a one-surface plain triangle list (no indices, no material) whose positions
// are relative to `centroid`, the piece's centre in the source mesh's frame.
struct SlicePiece {
  std::shared_ptr<Mesh> mesh;
  Vec3 centroid{0.0f};
};

class MeshSlicer {
 public:
  MeshSlicer() = delete;

  // Pieces in seed order; fewer than `chunks` when seeds win no triangle or the mesh has fewer
  // triangles. Only the first surface is read; normals and UVs are kept only when every vertex
  // has them. An absent mesh, no surface, or no whole triangle gives none.
  static std::vector<SlicePiece> slice(const std::shared_ptr<const Mesh>& mesh, int chunks,
                                       uint32_t seed = 0, bool axis_mode = false);
};

}  // namespace vx
