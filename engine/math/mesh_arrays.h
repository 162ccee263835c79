#pragma once
// MeshArrays: one surface of a mesh as plain arrays, the form every mesh is built from
// (procedural generators, glTF templates, physics outlines) before the renderer takes it.
// Empty optional arrays mean "not given"; given ones have one entry per vertex.
#include <cstdint>
#include <vector>

#include "engine/math/math.h"

namespace vx {

enum class Primitive { TRIANGLES, TRIANGLE_STRIP, LINES, LINE_STRIP, POINTS };

struct MeshArrays {
  Primitive primitive = Primitive::TRIANGLES;
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;    // optional
  std::vector<Vec4> tangents;   // optional (xyz, w = handedness)
  std::vector<Vec2> uvs;        // optional
  std::vector<Vec2> uv2s;       // optional
  std::vector<Color> colors;    // optional
  std::vector<uint32_t> indices;  // optional: none means the vertices in order

  size_t vertex_count() const { return positions.size(); }
  bool is_indexed() const { return !indices.empty(); }
  void clear() {
    positions.clear(), normals.clear(), tangents.clear(), uvs.clear(), uv2s.clear();
    colors.clear(), indices.clear();
  }
};

}  // namespace vx
