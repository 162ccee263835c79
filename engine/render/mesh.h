#pragma once
// Mesh: the geometry a MeshNode or InstancedMesh draws, as a list of surfaces. Each surface is
// one MeshArrays (mesh_arrays.h) plus the material it is drawn with unless a node overrides it.
//
// Meshes are shared (std::shared_ptr): many nodes may draw one mesh, and the renderer keeps its
// GPU copy keyed on the mesh, re-uploading a surface only when its version changed.
//
// Rebuilding each step: edit_surface() hands out the arrays to be rewritten in place (clear()
// keeps the vectors' storage) and then commit_surface() recomputes the bounds and bumps the
// version; set_surface() copies new arrays over the old storage the same way. Neither allocates
// once the vectors have grown to the largest size they have held, and the renderer reuses its
// GPU buffer while the new data fits.
//
// Shared indices: many meshes of one layout (the terrain's chunks, every one a grid of the same
// size) may draw with one immutable index list instead of a copy each. The list is held once
// on the CPU and uploaded once; the back end binds that one buffer for every surface sharing
// it. A surface with shared indices leaves its own arrays.indices empty.
//
// What it does not do: validation beyond "optional arrays have one entry per vertex" (a surface
// that breaks it is kept but drawn as empty, with a message); GPU work (the back ends).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/math.h"
#include "engine/math/mesh_arrays.h"

namespace vx {

class Material;

// Bounds of a set of points; an empty set gives a zero box at the origin.
Bounds bounds_of(const std::vector<Vec3>& points);
// Averaged normals of the triangles that share each vertex (indexed vertices share; a plain
// triangle list gets flat normals, since no two triangles share a vertex). Strips are read as
// strips. Replaces arrays.normals.
void generate_smooth_normals(MeshArrays& arrays);
// Why a surface cannot be drawn, or "" when it can: optional arrays of the wrong length,
// indices past the end.
std::string check_arrays(const MeshArrays& arrays);
// Triangles the arrays draw (strips give n - 2; lines and points give 0).
size_t triangle_count(const MeshArrays& arrays);
// Elements the arrays draw: triangles, lines or points.
size_t primitive_count(const MeshArrays& arrays);
// Elements that many vertices (or indices) of this primitive draw.
size_t primitive_count(Primitive primitive, size_t elements);

// An index list that never changes once made, for surfaces that share it (see above). Safe to
// read from any thread; made and dropped wherever its last holder is.
class SharedIndices {
 public:
  explicit SharedIndices(std::vector<uint32_t> indices);
  static std::shared_ptr<const SharedIndices> make(std::vector<uint32_t> indices) {
    return std::make_shared<const SharedIndices>(std::move(indices));
  }

  const std::vector<uint32_t>& indices() const { return indices_; }
  size_t size() const { return indices_.size(); }
  size_t bytes() const { return indices_.size() * sizeof(uint32_t); }
  // The largest index (0 for an empty list): a surface needs more vertices than this.
  uint32_t max_index() const { return max_; }
  // Unique for the life of the process, so back ends keep one GPU copy.
  uint64_t resource_id() const { return rid_; }

 private:
  std::vector<uint32_t> indices_;
  uint32_t max_ = 0;
  uint64_t rid_;
};

class Mesh : public std::enable_shared_from_this<Mesh> {
 public:
  struct Surface {
    MeshArrays arrays;
    std::shared_ptr<const SharedIndices> shared_indices;  // null: arrays.indices, if any
    std::shared_ptr<Material> material;
    Bounds bounds;
    uint64_t version = 1;
    bool valid = true;  // false when check_arrays failed; drawn as empty

    bool is_indexed() const { return shared_indices || arrays.is_indexed(); }
    // The indices drawn: the shared list or the surface's own.
    const std::vector<uint32_t>& index_list() const {
      return shared_indices ? shared_indices->indices() : arrays.indices;
    }
    // Triangles, lines or points the surface draws.
    size_t primitives() const {
      return primitive_count(arrays.primitive, is_indexed() ? index_list().size() : arrays.vertex_count());
    }
  };

  Mesh();
  static std::shared_ptr<Mesh> make() { return std::make_shared<Mesh>(); }
  // A one-surface mesh.
  static std::shared_ptr<Mesh> from_arrays(MeshArrays arrays,
                                           std::shared_ptr<Material> material = nullptr);

  // Unique for the life of the process, so back ends can key GPU copies on it.
  uint64_t resource_id() const { return rid_; }

  int add_surface(MeshArrays arrays, std::shared_ptr<Material> material = nullptr);
  // A surface drawn with a shared index list; arrays.indices should be empty (it is ignored).
  int add_surface(MeshArrays arrays, std::shared_ptr<const SharedIndices> indices,
                  std::shared_ptr<Material> material = nullptr);
  // Copies arrays over the surface's storage (no allocation while it fits).
  void set_surface(int index, const MeshArrays& arrays);
  // Rewrite in place, then commit (null when there is no such surface).
  MeshArrays* edit_surface(int index);
  void commit_surface(int index);
  void remove_surface(int index);
  void clear_surfaces();

  int surface_count() const { return int(surfaces_.size()); }
  const MeshArrays& surface_arrays(int index) const;
  const Surface& surface(int index) const;
  std::shared_ptr<Material> surface_material(int index) const;
  void set_surface_material(int index, std::shared_ptr<Material> material);

  // Union of the surfaces' bounds.
  Bounds bounds() const;
  // Sum over surfaces; bumped on every surface change (for caches that hold the whole mesh).
  uint64_t version() const { return version_; }

 private:
  void refresh(Surface& s);
  uint64_t rid_;
  uint64_t version_ = 1;
  std::vector<Surface> surfaces_;
};

// Shared by the mesh, texture and shader ids: one counter for every renderer resource.
uint64_t next_resource_id();

}  // namespace vx
