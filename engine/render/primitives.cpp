#include "engine/render/primitives.h"

#include <algorithm>
#include <cmath>

namespace vx {

namespace {

void add_vertex(MeshArrays& m, const Vec3& p, const Vec3& n, const Vec2& uv) {
  m.positions.push_back(p);
  m.normals.push_back(n);
  m.uvs.push_back(uv);
}

// A grid of (cols + 1) x (rows + 1) vertices already added from `first`, row by row, becomes
// two triangles per cell. Rows run in the direction that makes the cells counter-clockwise
// from outside when `flip` is false.
void add_grid(MeshArrays& m, uint32_t first, int cols, int rows, bool flip) {
  uint32_t stride = uint32_t(cols + 1);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      uint32_t a = first + uint32_t(r) * stride + uint32_t(c);
      uint32_t b = a + 1, d = a + stride, e = d + 1;
      if (flip) {
        m.indices.insert(m.indices.end(), {a, b, d, b, e, d});
      } else {
        m.indices.insert(m.indices.end(), {a, d, b, b, d, e});
      }
    }
}

// Drops the triangles whose corners collapsed into one point (the poles of round shapes).
void drop_degenerate(MeshArrays& m) {
  size_t out = 0;
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const Vec3& a = m.positions[m.indices[i]];
    const Vec3& b = m.positions[m.indices[i + 1]];
    const Vec3& c = m.positions[m.indices[i + 2]];
    if (glm::length(glm::cross(b - a, c - a)) < 1e-12f) continue;
    m.indices[out] = m.indices[i];
    m.indices[out + 1] = m.indices[i + 1];
    m.indices[out + 2] = m.indices[i + 2];
    out += 3;
  }
  m.indices.resize(out);
}

// An ellipsoid's normal at p: the gradient of x²/r² + y²/h² + z²/r².
Vec3 ellipsoid_normal(const Vec3& p, float r, float half_h) {
  float rr = r * r, hh = half_h * half_h;
  if (rr <= 0 || hh <= 0) return normalized(p);
  return normalized(Vec3(p.x / rr, p.y / hh, p.z / rr));
}

}  // namespace

MeshArrays make_box(const Vec3& size) {
  MeshArrays m;
  Vec3 h = size * 0.5f;
  // Each face: its normal, and two axes across it (u to the right, v down as seen from
  // outside), so UV (0, 0) is the face's top-left corner.
  struct Face {
    Vec3 n, u, v;
  };
  const Face faces[6] = {
      {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},    {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
      {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},   {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}},
  };
  for (const Face& f : faces) {
    uint32_t first = uint32_t(m.positions.size());
    for (int corner = 0; corner < 4; ++corner) {
      float su = (corner == 1 || corner == 2) ? 1.0f : -1.0f;
      float sv = (corner >= 2) ? 1.0f : -1.0f;
      Vec3 p = (f.n + f.u * su + f.v * sv) * h;
      add_vertex(m, p, f.n, Vec2(su * 0.5f + 0.5f, sv * 0.5f + 0.5f));
    }
    // Corners 0..3 run top-left, top-right, bottom-right, bottom-left; u x v = -n, so this
    // order is clockwise from outside: index it the other way round.
    m.indices.insert(m.indices.end(),
                     {first, first + 3, first + 2, first, first + 2, first + 1});
  }
  return m;
}

MeshArrays make_sphere(float radius, float height, int radial_segments, int rings) {
  MeshArrays m;
  int cols = std::max(radial_segments, 3);
  int rows = std::max(rings, 2);
  float half_h = height * 0.5f;
  for (int r = 0; r <= rows; ++r) {
    float v = float(r) / float(rows);
    float theta = v * PI;  // 0 at the top pole
    float y = std::cos(theta) * half_h;
    float ring_r = std::sin(theta) * radius;
    for (int c = 0; c <= cols; ++c) {
      float u = float(c) / float(cols);
      float phi = u * TAU;
      Vec3 p(std::sin(phi) * ring_r, y, std::cos(phi) * ring_r);
      if (r == 0 || r == rows) p.x = p.z = 0.0f;
      Vec3 n = (r == 0) ? UP : (r == rows ? -UP : ellipsoid_normal(p, radius, half_h));
      add_vertex(m, p, n, Vec2(u, v));
    }
  }
  add_grid(m, 0, cols, rows, false);
  drop_degenerate(m);
  return m;
}

MeshArrays make_capsule(float radius, float height, int radial_segments, int rings) {
  MeshArrays m;
  int cols = std::max(radial_segments, 3);
  int cap_rows = std::max(rings, 1);
  float mid = std::max(height * 0.5f - radius, 0.0f);  // half length of the straight part
  float total = 2.0f * (mid + radius);
  // Rows from the top pole down: cap_rows over the top half sphere, then one across the
  // cylinder (when it has length), then cap_rows over the bottom half sphere.
  std::vector<std::pair<float, float>> rows;  // (angle from the top, y offset)
  for (int r = 0; r <= cap_rows; ++r) rows.push_back({float(r) / cap_rows * PI * 0.5f, mid});
  for (int r = 0; r <= cap_rows; ++r) {
    if (r == 0 && mid <= 0.0f) continue;  // the two equators coincide
    rows.push_back({PI * 0.5f + float(r) / cap_rows * PI * 0.5f, -mid});
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    auto [theta, offset] = rows[r];
    // The poles exactly on the axis, so their triangles collapse and are dropped.
    bool pole = r == 0 || r + 1 == rows.size();
    float ring_r = pole ? 0.0f : std::sin(theta) * radius;
    float y = std::cos(theta) * radius + offset;
    for (int c = 0; c <= cols; ++c) {
      float u = float(c) / float(cols);
      float phi = u * TAU;
      Vec3 n(std::sin(phi) * std::sin(theta), std::cos(theta), std::cos(phi) * std::sin(theta));
      Vec3 p(std::sin(phi) * ring_r, y, std::cos(phi) * ring_r);
      float v = total > 0 ? (total * 0.5f - y) / total : 0.0f;
      add_vertex(m, p, normalized(n), Vec2(u, v));
    }
  }
  add_grid(m, 0, cols, int(rows.size()) - 1, false);
  drop_degenerate(m);
  return m;
}

MeshArrays make_cylinder(const CylinderShape& s) {
  MeshArrays m;
  int cols = std::max(s.radial_segments, 3);
  int rows = std::max(s.rings, 1);
  float half_h = s.height * 0.5f;
  // Side normals lean by the slope of the side, so a cone shades as a cone.
  float slope = s.height > 0 ? (s.bottom_radius - s.top_radius) / s.height : 0.0f;
  for (int r = 0; r <= rows; ++r) {
    float v = float(r) / float(rows);
    float y = half_h - v * s.height;
    float ring_r = s.top_radius + (s.bottom_radius - s.top_radius) * v;
    for (int c = 0; c <= cols; ++c) {
      float u = float(c) / float(cols);
      float phi = u * TAU;
      Vec3 n = normalized(Vec3(std::sin(phi), slope, std::cos(phi)));
      add_vertex(m, Vec3(std::sin(phi) * ring_r, y, std::cos(phi) * ring_r), n, Vec2(u, v));
    }
  }
  add_grid(m, 0, cols, rows, false);
  auto cap = [&](float y, float radius, bool top) {
    if (radius <= 0.0f) return;
    Vec3 n = top ? UP : -UP;
    uint32_t centre = uint32_t(m.positions.size());
    add_vertex(m, Vec3(0, y, 0), n, Vec2(0.5f, 0.5f));
    for (int c = 0; c <= cols; ++c) {
      float phi = float(c) / float(cols) * TAU;
      Vec3 p(std::sin(phi) * radius, y, std::cos(phi) * radius);
      add_vertex(m, p, n, Vec2(0.5f + std::sin(phi) * 0.5f, 0.5f + std::cos(phi) * 0.5f));
    }
    for (int c = 0; c < cols; ++c) {
      uint32_t a = centre + 1 + uint32_t(c), b = a + 1;
      if (top)
        m.indices.insert(m.indices.end(), {centre, a, b});
      else
        m.indices.insert(m.indices.end(), {centre, b, a});
    }
  };
  if (s.cap_top) cap(half_h, s.top_radius, true);
  if (s.cap_bottom) cap(-half_h, s.bottom_radius, false);
  drop_degenerate(m);
  return m;
}

MeshArrays make_torus(float inner_radius, float outer_radius, int rings, int ring_segments) {
  MeshArrays m;
  int cols = std::max(rings, 3);
  int rows = std::max(ring_segments, 3);
  float centre = (inner_radius + outer_radius) * 0.5f;
  float tube = std::fabs(outer_radius - inner_radius) * 0.5f;
  for (int r = 0; r <= rows; ++r) {
    float v = float(r) / float(rows);
    float psi = v * TAU;  // around the tube, 0 at the outer equator, going up first
    for (int c = 0; c <= cols; ++c) {
      float u = float(c) / float(cols);
      float phi = u * TAU;
      Vec3 out(std::sin(phi), 0, std::cos(phi));
      Vec3 n = out * std::cos(psi) + UP * std::sin(psi);
      add_vertex(m, out * centre + n * tube, n, Vec2(u, v));
    }
  }
  add_grid(m, 0, cols, rows, true);
  return m;
}

MeshArrays make_quad(const Vec2& size) {
  MeshArrays m;
  Vec2 h = size * 0.5f;
  Vec3 n(0, 0, 1);
  add_vertex(m, Vec3(-h.x, h.y, 0), n, Vec2(0, 0));
  add_vertex(m, Vec3(h.x, h.y, 0), n, Vec2(1, 0));
  add_vertex(m, Vec3(h.x, -h.y, 0), n, Vec2(1, 1));
  add_vertex(m, Vec3(-h.x, -h.y, 0), n, Vec2(0, 1));
  m.indices = {0, 3, 2, 0, 2, 1};
  return m;
}

}  // namespace vx
