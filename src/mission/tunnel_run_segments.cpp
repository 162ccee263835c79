// The segments of the tunnel: their node, the geometry of each kind they hold and the shared
// materials. All of it is baked in the tunnel's own frame from frame_at and radius_at, so a
// segment node sits at the tunnel's origin and needs no transform of its own.
#include <cmath>
#include <cstdio>

#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "src/core/net_game.h"
#include "src/mission/tunnel_run.h"
#include "src/mission/tunnel_run_textures.h"

namespace vx {

namespace {

// The angle of the tube's corner s: the octagon has flat faces at 0, 90, 180 and 270 degrees.
float corner_angle(int s) { return (float(s) + 0.5f) / float(TunnelRun::SIDES) * TAU; }

void add_quad(MeshArrays& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
}

std::shared_ptr<SurfaceMaterial> unshaded(const Color& color, CullMode cull) {
  auto m = SurfaceMaterial::make();
  m->unshaded = true;
  m->albedo_color = color;
  m->state.cull = cull;
  return m;
}

}  // namespace

void TunnelRun::make_materials() {
  _wall_mats.clear();
  for (int k = 0; k < TunnelWalls::KINDS; ++k) {
    // White times the vertex colour: the texture carries the pattern, the colours the light.
    auto m = unshaded(Color(1.0f), CullMode::BACK);  // drawn from inside the tube only
    m->albedo_texture = TunnelWalls::make(TunnelWalls::Kind(k));
    m->vertex_color_as_albedo = true;
    _wall_mats.push_back(m);
  }
  _machine_mat = unshaded(rgb(0.42f, 0.42f, 0.46f), CullMode::BACK);
  _machine_mat->albedo_texture = _wall_mats[0]->albedo_texture;
  // Components above 1 glow under the scene's bloom.
  _strip_mat = unshaded(rgb(0.3f, 1.8f, 0.8f), CullMode::NONE);
  _strip_mat_red = unshaded(rgb(2.0f, 0.45f, 0.25f), CullMode::NONE);
  _lamp_mat = unshaded(rgb(1.9f, 1.15f, 0.5f), CullMode::NONE);
  _reactor_mat = unshaded(rgb(3.0f, 1.4f, 0.4f), CullMode::BACK);
  _barrier_mat = unshaded(rgb(1.4f, 0.3f, 0.2f, 0.5f), CullMode::NONE);
  _barrier_mat->state.blend = BlendMode::ADD;
  _barrier_mat->state.depth_write = false;
  _greeble_mesh = Mesh::from_arrays(make_box(Vec3(1.0f)));
}

MeshNode* TunnelRun::add_mesh(WorldNode* seg, const char* name, MeshArrays arrays,
                              std::shared_ptr<Material> material) {
  auto* node = seg->make_child<MeshNode>(name, Mesh::from_arrays(std::move(arrays), std::move(material)));
  node->set_cast_shadow(false);
  return node;
}

void TunnelRun::_build_segment(int i) {
  if (i < 0 || i >= _segs || _active.count(i)) return;
  char name[32];
  std::snprintf(name, sizeof name, "Seg%d", i);
  auto* seg = make_child<WorldNode>(name);
  _active[i] = seg;
  const double o0 = i * _seg_len;
  const double o1 = std::min(o0 + _seg_len, _total);

  MeshArrays arrays;
  tube_arrays(i, arrays);
  const int wall = int(std::floor(o0 / SECTION_LEN)) % TunnelWalls::KINDS;
  add_mesh(seg, "Tube", std::move(arrays), _wall_mats[size_t(wall)]);
  if (has_vista(i)) {
    grate_arrays(i, arrays);
    add_mesh(seg, "Grate", std::move(arrays), _machine_mat);
    for (int edge = 0; edge < 2; ++edge) {
      vista_edge_arrays(i, edge, arrays);
      add_mesh(seg, edge == 0 ? "VistaEdge0" : "VistaEdge1", std::move(arrays),
               unshaded(rgb(0.4f, 1.4f, 2.0f), CullMode::NONE));
    }
  }
  guide_strip_arrays(i, arrays);
  add_mesh(seg, "GuideStrips", std::move(arrays), is_near_hazard(i) ? _strip_mat_red : _strip_mat);
  if (lamp_arrays(i, arrays)) add_mesh(seg, "Lamps", std::move(arrays), _lamp_mat);

  _place_hazards(i, seg, o0, o1);
  const NetGame* net = svc<NetGame>();
  if (!net || net->simulates()) _place_wall_foes(i, o0, o1);
  if (i == _reactor_seg && !reactor_destroyed) _build_reactor(seg);

  if (i == _segs - 1) {
    const float r = float(_radius);
    auto* iris = seg->make_child<MeshNode>(
        "ExitIris", Mesh::from_arrays(make_torus(0.92f * r, 1.1f * r, 48, 12), _strip_mat));
    iris->set_cast_shadow(false);
    // The torus stands along +Y; a quarter turn about X lays its axis along the course.
    const Transform f = frame_at(_total - 2.0);
    iris->set_transform(Transform(f.basis * basis_from_axis_angle(RIGHT, PI * 0.5f), f.origin));
  }
}

// --- the geometry ---

void TunnelRun::tube_arrays(int segment, MeshArrays& out) const {
  out.clear();
  const int steps = ring_steps(segment);
  const bool vista = has_vista(segment);
  const int s0 = vista ? vista_side(segment) : -1;
  const int s1 = (s0 + 1) % SIDES;
  // SIDES + 1 vertices a ring: the seam's corner twice, so u runs 0 to 3 without folding back.
  constexpr int PER_RING = SIDES + 1;
  const size_t verts = size_t(steps + 1) * PER_RING;
  out.positions.reserve(verts), out.colors.reserve(verts), out.uvs.reserve(verts);
  for (int k = 0; k <= steps; ++k) {
    const double off = ring_offset(segment, k);
    const Transform f = frame_at(off);
    const float r = float(radius_at(off));
    const float lph = float(std::fmod(off, double(LAMP_SPACING)));
    const float offf = float(off);
    for (int s = 0; s <= SIDES; ++s) {
      const float a = corner_angle(s % SIDES);
      const float w = 1.0f + 0.03f * std::sin(4.0f * a + 0.11f * offf);
      out.positions.push_back(f.xform(Vec3(std::cos(a) * r * w, std::sin(a) * r * w, 0.0f)));
      // Lighter above; each 52 m the wall dims just before a lamp band and glows warm round it.
      float b = 0.3f + 0.3f * std::max(std::sin(a), 0.0f) + 0.14f * std::sin(0.045f * offf + 2.0f * a);
      if (lph < 9.0f) b *= 0.45f;
      const float g = (lph - 13.0f) / 9.0f;
      const Vec3 c = Vec3(0.21f, 0.17f, 0.13f) * (2.2f * b) + Vec3(0.3f, 0.19f, 0.08f) * std::exp(-g * g);
      out.colors.push_back(Color(c, 1.0f));
      out.uvs.push_back(Vec2(float(s) / float(SIDES) * 3.0f, 0.05f * offf));
    }
  }
  out.indices.reserve(size_t(steps) * SIDES * 6);
  for (int k = 0; k < steps; ++k)
    for (int s = 0; s < SIDES; ++s) {
      if (vista && k >= VISTA_FROM && k < VISTA_TO && (s == s0 || s == s1)) continue;
      const uint32_t a = uint32_t(k * PER_RING + s), n = uint32_t(PER_RING);
      // Wound so that the faces point into the tube: back-face culling hides the outside.
      add_quad(out, a, a + 1, a + 1 + n, a + n);
    }
  generate_smooth_normals(out);
}

void TunnelRun::ribbon(const std::vector<double>& offsets, float a, float width, float scale,
                       MeshArrays& out) const {
  const uint32_t base = uint32_t(out.positions.size());
  for (double off : offsets) {
    const Transform f = frame_at(off);
    const float r = scale * float(radius_at(off));
    for (float ang : {a, a + width}) {
      out.positions.push_back(f.xform(Vec3(std::cos(ang) * r, std::sin(ang) * r, 0.0f)));
      out.uvs.push_back(Vec2(ang == a ? 0.0f : 1.0f, 0.05f * float(off)));
    }
  }
  for (uint32_t k = 0; k + 1 < offsets.size(); ++k) {
    const uint32_t p = base + 2 * k;
    add_quad(out, p, p + 1, p + 3, p + 2);
  }
}

void TunnelRun::guide_strip_arrays(int segment, MeshArrays& out) const {
  out.clear();
  std::vector<double> offsets;
  for (int k = 0; k <= ring_steps(segment); ++k) offsets.push_back(ring_offset(segment, k));
  ribbon(offsets, 0.0f, 0.05f, 0.93f, out);  // the course's right
  ribbon(offsets, PI, 0.05f, 0.93f, out);    // and its left
  generate_smooth_normals(out);
}

bool TunnelRun::lamp_arrays(int segment, MeshArrays& out) const {
  out.clear();
  const double o0 = segment * _seg_len;
  const double o1 = std::min(o0 + _seg_len, _total);
  int n = std::max(0, int(std::ceil((o0 - LAMP_FIRST) / LAMP_SPACING)));
  for (;; ++n) {
    const double off = LAMP_FIRST + double(LAMP_SPACING) * n;
    if (off >= o1) break;
    if (off < o0) continue;
    const Transform f = frame_at(off);
    const float r = 0.965f * float(radius_at(off));
    const uint32_t base = uint32_t(out.positions.size());
    // Corners at multiples of 45 degrees, half a side turned against the tube's corners.
    for (int s = 0; s <= SIDES; ++s) {
      const float a = float(s) / float(SIDES) * TAU;
      const Vec3 rim(std::cos(a) * r, std::sin(a) * r, 0.0f);
      out.positions.push_back(f.xform(rim + Vec3(0.0f, 0.0f, 0.6f)));   // behind
      out.positions.push_back(f.xform(rim + Vec3(0.0f, 0.0f, -0.6f)));  // ahead
      out.uvs.push_back(Vec2(float(s) / float(SIDES), 0.0f));
      out.uvs.push_back(Vec2(float(s) / float(SIDES), 1.0f));
    }
    for (uint32_t s = 0; s < uint32_t(SIDES); ++s) {
      const uint32_t p = base + 2 * s;
      add_quad(out, p, p + 2, p + 3, p + 1);
    }
  }
  if (out.positions.empty()) return false;
  generate_smooth_normals(out);
  return true;
}

void TunnelRun::grate_arrays(int segment, MeshArrays& out) const {
  out.clear();
  const int s0 = vista_side(segment);
  const float m = (float(s0) + 1.5f) / float(SIDES) * TAU;  // the window's middle
  const double from = ring_offset(segment, VISTA_FROM), to = ring_offset(segment, VISTA_TO);
  // Length along the ring's tangent, height along the radius, depth along the course.
  const Vec3 tangent(-std::sin(m), std::cos(m), 0.0f), radial(std::cos(m), std::sin(m), 0.0f);
  const Mat3 across(tangent, radial, glm::cross(tangent, radial));
  for (int b = 0; b < GRATE_BARS; ++b) {
    const double off = from + (to - from) * (b + 0.5) / GRATE_BARS;
    const Transform f = frame_at(off);
    const float r = 0.99f * float(radius_at(off));
    // The arc of the two open sides plus 5 %.
    const MeshArrays box = make_box(Vec3(r * PI * 0.5f * 1.05f, 1.1f, 1.1f));
    const Transform place = f * Transform(across, radial * r);
    const uint32_t base = uint32_t(out.positions.size());
    for (size_t v = 0; v < box.positions.size(); ++v) {
      out.positions.push_back(place.xform(box.positions[v]));
      out.normals.push_back(place.basis * box.normals[v]);
      out.uvs.push_back(box.uvs[v]);
    }
    for (uint32_t idx : box.indices) out.indices.push_back(base + idx);
  }
}

void TunnelRun::vista_edge_arrays(int segment, int edge, MeshArrays& out) const {
  out.clear();
  const int s0 = vista_side(segment);
  const float e = (float(s0) + (edge == 0 ? 0.5f : 2.5f)) / float(SIDES) * TAU;
  std::vector<double> offsets;
  for (int k = VISTA_FROM; k <= VISTA_TO; ++k) offsets.push_back(ring_offset(segment, k));
  ribbon(offsets, e, 0.03f, 0.985f, out);
  generate_smooth_normals(out);
}

}  // namespace vx
