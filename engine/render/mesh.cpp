/*
 * Keeps the CPU side of drawable geometry and lets readers notice when it changed. New, copied and
 * edited arrays pass through refresh(), which checks them, recomputes the bounds and raises the
 * version of both surface and mesh. Arrays that fail the check stay stored, with valid set to
 * false. Edits made through edit_surface() go unnoticed until commit_surface() runs. The free
 * functions work out bounds, normals and element counts from plain arrays.
 */
#include "engine/render/mesh.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace vx {

// Incrementing before the return makes the first id 1, so 0 is not an early id; the atomic counter
// keeps ids distinct when several threads create resources.
uint64_t next_resource_id() {
  static std::atomic<uint64_t> counter{0};
  return ++counter;
}

Bounds bounds_of(const std::vector<Vec3>& points) {
  if (points.empty()) return Bounds{};
  Vec3 lo = points[0], hi = points[0];
  for (const Vec3& p : points) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  // A box is an origin and a size: points at x = 1 and x = 4 give origin 1 and size 3.
  return Bounds{lo, hi - lo};
}

namespace {

// Calls fn(a, b, c) for every triangle of the arrays, as vertex indices.
template <class Fn>
void for_each_triangle(const MeshArrays& m, Fn fn) {
  size_t n = m.is_indexed() ? m.indices.size() : m.vertex_count();
  auto at = [&](size_t i) { return m.is_indexed() ? m.indices[i] : uint32_t(i); };
  if (m.primitive == Primitive::TRIANGLES) {
    // Testing i + 2 < n drops an incomplete last triangle (7 vertices give 2), and unlike i < n -
    // 2 it cannot wrap around when n is below 2.
    for (size_t i = 0; i + 2 < n; i += 3) fn(at(i), at(i + 1), at(i + 2));
  } else if (m.primitive == Primitive::TRIANGLE_STRIP) {
    // Every other strip triangle is wound the other way; swap to keep faces consistent.
    for (size_t i = 0; i + 2 < n; ++i) {
      // The strip 0 1 2 3 gives (0, 1, 2) and then (2, 1, 3).
      if (i & 1)
        fn(at(i + 1), at(i), at(i + 2));
      else
        fn(at(i), at(i + 1), at(i + 2));
    }
  }
}

}  // namespace

void generate_smooth_normals(MeshArrays& m) {
  m.normals.assign(m.vertex_count(), Vec3(0.0f));
  size_t count = m.vertex_count();
  for_each_triangle(m, [&](uint32_t a, uint32_t b, uint32_t c) {
    // The arrays may not have been through check_arrays() yet, so a triangle with an index out of
    // range is skipped rather than read past the positions.
    if (a >= count || b >= count || c >= count) return;
    // Not normalised: larger triangles weigh more, which keeps slivers from tilting a vertex.
    Vec3 n = glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
    m.normals[a] += n;
    m.normals[b] += n;
    m.normals[c] += n;
  });
  for (Vec3& n : m.normals) n = normalized(n);
}

// Stops at the first mismatch, and empty optional arrays pass. Shared index lists are not visible
// here; refresh() tests those.
std::string check_arrays(const MeshArrays& m) {
  size_t n = m.vertex_count();
  char buf[160];
  auto bad = [&](const char* what, size_t got) {
    std::snprintf(buf, sizeof buf, "%s: %zu entries for %zu vertices", what, got, n);
    return std::string(buf);
  };
  if (!m.normals.empty() && m.normals.size() != n) return bad("normals", m.normals.size());
  if (!m.tangents.empty() && m.tangents.size() != n) return bad("tangents", m.tangents.size());
  if (!m.uvs.empty() && m.uvs.size() != n) return bad("uvs", m.uvs.size());
  if (!m.uv2s.empty() && m.uv2s.size() != n) return bad("uv2s", m.uv2s.size());
  if (!m.colors.empty() && m.colors.size() != n) return bad("colors", m.colors.size());
  for (size_t i = 0; i < m.indices.size(); ++i)
    if (m.indices[i] >= n) {
      std::snprintf(buf, sizeof buf, "indices[%zu]: %u is past the %zu vertices", i,
                    m.indices[i], n);
      return buf;
    }
  return {};
}

size_t triangle_count(const MeshArrays& m) {
  size_t n = m.is_indexed() ? m.indices.size() : m.vertex_count();
  if (m.primitive == Primitive::TRIANGLES) return n / 3;
  if (m.primitive == Primitive::TRIANGLE_STRIP) return n >= 3 ? n - 2 : 0;
  return 0;
}

size_t primitive_count(const MeshArrays& m) {
  return primitive_count(m.primitive, m.is_indexed() ? m.indices.size() : m.vertex_count());
}

// Leftover elements are dropped: 7 elements make 2 triangles as a list, 5 as a strip, 3 separate
// lines or 6 joined ones. The strip cases test n first because n - 2 on an unsigned size would
// wrap.
size_t primitive_count(Primitive primitive, size_t n) {
  switch (primitive) {
    case Primitive::TRIANGLES: return n / 3;
    case Primitive::TRIANGLE_STRIP: return n >= 3 ? n - 2 : 0;
    case Primitive::LINES: return n / 2;
    case Primitive::LINE_STRIP: return n >= 2 ? n - 1 : 0;
    case Primitive::POINTS: return n;
  }
  return 0;
}

SharedIndices::SharedIndices(std::vector<uint32_t> indices)
    : indices_(std::move(indices)), rid_(next_resource_id()) {
  // Found once here, since the list never changes, so refresh() needs one comparison per surface
  // instead of a walk over the list.
  for (uint32_t i : indices_) max_ = std::max(max_, i);
}

Mesh::Mesh() : rid_(next_resource_id()) {}

std::shared_ptr<Mesh> Mesh::from_arrays(MeshArrays arrays, std::shared_ptr<Material> material) {
  auto mesh = make();
  mesh->add_surface(std::move(arrays), std::move(material));
  return mesh;
}

void Mesh::refresh(Surface& s) {
  std::string why = check_arrays(s.arrays);
  // Vertices count from 0, so a largest index of 3 needs at least 4 vertices. An empty list is let
  // through first, because its max_index() of 0 would otherwise fail a surface without vertices.
  if (why.empty() && s.shared_indices && !s.shared_indices->indices().empty() &&
      s.shared_indices->max_index() >= s.arrays.vertex_count()) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "shared indices: %u is past the %zu vertices",
                  s.shared_indices->max_index(), s.arrays.vertex_count());
    why = buf;
  }
  s.valid = why.empty();
  if (!s.valid) std::fprintf(stderr, "render: mesh surface not drawn: %s\n", why.c_str());
  // Bounds and versions are updated for an invalid surface too, so a cache keyed on the version
  // also notices when a surface stops being drawable.
  s.bounds = bounds_of(s.arrays.positions);
  ++s.version;
  ++version_;
}

int Mesh::add_surface(MeshArrays arrays, std::shared_ptr<Material> material) {
  return add_surface(std::move(arrays), nullptr, std::move(material));
}

int Mesh::add_surface(MeshArrays arrays, std::shared_ptr<const SharedIndices> indices,
                      std::shared_ptr<Material> material) {
  Surface s;
  s.arrays = std::move(arrays);
  s.shared_indices = std::move(indices);
  // index_list() prefers the shared list, so the surface's own indices would only hold memory and
  // could fail check_arrays() without ever being drawn.
  if (s.shared_indices) s.arrays.indices.clear();
  s.material = std::move(material);
  refresh(s);
  surfaces_.push_back(std::move(s));
  return int(surfaces_.size()) - 1;
}

// The surface keeps its material and its shared index list; only the arrays are replaced.
void Mesh::set_surface(int index, const MeshArrays& arrays) {
  if (index < 0 || index >= surface_count()) return;
  MeshArrays& dst = surfaces_[index].arrays;
  // Member-wise assignment reuses each vector's storage when it is large enough.
  dst.primitive = arrays.primitive;
  dst.positions = arrays.positions;
  dst.normals = arrays.normals;
  dst.tangents = arrays.tangents;
  dst.uvs = arrays.uvs;
  dst.uv2s = arrays.uv2s;
  dst.colors = arrays.colors;
  dst.indices = arrays.indices;
  if (surfaces_[index].shared_indices) dst.indices.clear();
  refresh(surfaces_[index]);
}

// The pointer leads into surfaces_, so adding or removing a surface can leave it dangling. Finish
// the edit and commit before doing either.
MeshArrays* Mesh::edit_surface(int index) {
  if (index < 0 || index >= surface_count()) return nullptr;
  return &surfaces_[index].arrays;
}

void Mesh::commit_surface(int index) {
  if (index < 0 || index >= surface_count()) return;
  refresh(surfaces_[index]);
}

// Later surfaces move down by one: after removing surface 1 of three, the old surface 2 answers to
// index 1, so indices held by callers must be adjusted.
void Mesh::remove_surface(int index) {
  if (index < 0 || index >= surface_count()) return;
  surfaces_.erase(surfaces_.begin() + index);
  ++version_;
}

void Mesh::clear_surfaces() {
  surfaces_.clear();
  ++version_;
}

const Mesh::Surface& Mesh::surface(int index) const {
  // Lives for the whole process, so a bad index still yields a valid reference, with empty arrays
  // and a null material.
  static const Surface empty;
  if (index < 0 || index >= surface_count()) return empty;
  return surfaces_[index];
}

const MeshArrays& Mesh::surface_arrays(int index) const { return surface(index).arrays; }

std::shared_ptr<Material> Mesh::surface_material(int index) const {
  return surface(index).material;
}

void Mesh::set_surface_material(int index, std::shared_ptr<Material> material) {
  if (index < 0 || index >= surface_count()) return;
  surfaces_[index].material = std::move(material);
}

Bounds Mesh::bounds() const {
  bool any = false;
  Bounds b;
  for (const Surface& s : surfaces_) {
    // A surface without positions has a zero box at the origin, which would stretch the union
    // toward the origin when the other geometry lies elsewhere.
    if (s.arrays.positions.empty()) continue;
    b = any ? b.merged(s.bounds) : s.bounds;
    any = true;
  }
  return b;
}

}  // namespace vx
