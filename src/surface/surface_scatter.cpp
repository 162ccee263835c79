#include "src/surface/surface_scatter.h"

#include <cassert>
#include <thread>

#include "engine/core/rng.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/primitives.h"

namespace vx {

namespace {

// The right shift of the hash acts on the signed value, so its high bits copy the sign bit.
uint64_t shift_signed(uint64_t n, int bits) { return uint64_t(int64_t(n) >> bits); }

double lerp(double a, double b, double k) { return a + (b - a) * k; }

bool is(std::string_view preset, const char* name) { return preset == name; }

// Items sit a little into the ground so that no gap shows under them on a slope.
constexpr double SINK = 0.15;
constexpr double SINK_BIG = 0.3;

// The shared resources are made once, on the main thread: the renderer's resources are not
// made for other threads. The first maker's thread stands for the main thread.
void check_maker_thread() {
  static const std::thread::id maker = std::this_thread::get_id();
  assert(std::this_thread::get_id() == maker && "surface scatter resources are made on the main thread");
  (void)maker;
}

Color darkened(const Color& c, float k) { return Color(Vec3(c) * (1.0f - k), c.a); }

void add_triangle(MeshArrays& m, const Vec3& a, const Vec3& b, const Vec3& c, const Color& col) {
  const Vec3 n = normalized(glm::cross(b - a, c - a));
  for (const Vec3& p : {a, b, c}) {
    m.positions.push_back(p);
    m.normals.push_back(n);
    m.colors.push_back(col);
  }
}

Vec3 on_circle(const Vec3& centre, float radius, int i, int segments) {
  const float a = TAU * float(i) / float(segments);
  return centre + Vec3(radius * std::cos(a), 0.0f, radius * std::sin(a));
}

constexpr int CONE_SEGMENTS = 7;
constexpr int TRUNK_SEGMENTS = 6;

// A cone of flat triangles: the sides in the colour, the base 20 % darker.
void add_cone(MeshArrays& m, const Vec3& base, float radius, float height, const Color& col) {
  const Vec3 apex = base + Vec3(0.0f, height, 0.0f);
  const Color under = darkened(col, 0.2f);
  for (int i = 0; i < CONE_SEGMENTS; ++i) {
    const Vec3 p0 = on_circle(base, radius, i, CONE_SEGMENTS);
    const Vec3 p1 = on_circle(base, radius, i + 1, CONE_SEGMENTS);
    add_triangle(m, apex, p1, p0, col);
    add_triangle(m, base, p0, p1, under);
  }
}

// An open cylinder standing on base: sides only (a trunk's ends are hidden in ground and crown).
void add_cylinder(MeshArrays& m, const Vec3& base, float radius, float height, const Color& col) {
  const Vec3 up(0.0f, height, 0.0f);
  for (int i = 0; i < TRUNK_SEGMENTS; ++i) {
    const Vec3 b0 = on_circle(base, radius, i, TRUNK_SEGMENTS);
    const Vec3 b1 = on_circle(base, radius, i + 1, TRUNK_SEGMENTS);
    add_triangle(m, b0, b1, b0 + up, col);
    add_triangle(m, b1, b1 + up, b0 + up, col);
  }
}

}  // namespace

double SurfaceScatter::_h(int64_t ix, int64_t iz, int64_t salt) {
  uint64_t n = (uint64_t(ix) * 73856093u) ^ (uint64_t(iz) * 19349663u) ^ (uint64_t(salt) * 83492791u);
  n = (n ^ shift_signed(n, 13)) * 1274126177u;
  return double((n ^ shift_signed(n, 16)) & 16777215u) / 16777216.0;
}

double SurfaceScatter::fill_threshold(int l, std::string_view preset) {
  if (l == 0) return is(preset, "mars") ? 0.75 : is(preset, "ice") ? 0.3 : 0.6;
  if (l == 1) return is(preset, "mars") ? 0.35 : 0.22;
  return -1.0;
}

bool SurfaceScatter::has_vegetation(std::string_view preset) {
  return !is(preset, "mars") && !is(preset, "ice");
}

SurfaceScatter::Item SurfaceScatter::choose_item(std::string_view preset, const CellSample& s) {
  if (is(preset, "mars")) return {Kind::ROCK, lerp(0.7, 3.2, s.size) * (1.0 + 1.5 * s.slope)};
  if (is(preset, "ice")) {
    if (s.pick < 0.7) return {Kind::ROCK, lerp(0.8, 2.6, s.size) * (1.0 + s.slope)};
    return {};
  }
  const bool tree_ground = s.slope < 0.22 && s.h < s.snow_line && s.h > s.sea_level + 3.0;
  if (s.level == 0 && tree_ground) {
    if (s.forest > 0.52 && s.pick < s.forest) return {Kind::TREE, lerp(0.8, 1.9, s.size)};
    if (s.forest > 0.42 && s.pick < 0.45) return {Kind::BUSH, lerp(0.6, 1.2, s.jx)};
  }
  const double rock = lerp(0.6, 2.6, s.size) * (1.0 + 0.8 * s.slope);
  return {Kind::ROCK, s.level == 1 ? rock * 1.8 : rock};
}

void SurfaceScatter::add_item(ChunkScatter& out, const CellSample& s, const Item& item, double lx,
                              double lz) {
  if (item.kind == Kind::NONE) return;
  const bool big = item.kind == Kind::ROCK && s.level == 1;
  const double sink = (big ? SINK_BIG : SINK) * item.scale;
  const Transform t(basis_from_axis_angle(UP, float(s.rot)) * float(item.scale),
                    Vec3(float(lx), float(s.h - sink), float(lz)));
  switch (item.kind) {
    case Kind::ROCK: out.rock.push_back(t); break;
    case Kind::TREE: out.tree.push_back(t); break;
    case Kind::BUSH: out.bush.push_back(t); break;
    case Kind::NONE: break;
  }
}

// ---- Shared meshes and materials ----

MeshArrays SurfaceScatter::rock_arrays() {
  MeshArrays m = make_sphere(1.0f, 1.7f, 7, 5);
  // The draws run in vertex order, so every run gets the same lumpy rock.
  Rng rng(12345);
  m.colors.resize(m.positions.size());
  for (size_t i = 0; i < m.positions.size(); ++i) {
    Vec3& p = m.positions[i];
    p.x += float((rng.uniform() - 0.5) * 0.34);
    p.y += float((rng.uniform() - 0.5) * 0.34);
    p.z += float((rng.uniform() - 0.5) * 0.34);
    // Squashed and lifted: a rock sits on its flat side, mostly above the ground.
    p.y = 0.7f * p.y + 0.15f;
    const float shade = 0.3f + 0.22f * std::clamp(p.y + 0.5f, 0.0f, 1.0f) + 0.06f * float(rng.uniform());
    m.colors[i] = rgb(shade, 0.97f * shade, 0.92f * shade);
  }
  // The sphere's own normals stay: the lumps read as shading on a round stone.
  return m;
}

MeshArrays SurfaceScatter::tree_arrays() {
  MeshArrays m;
  add_cylinder(m, Vec3(0.0f), 0.22f, 2.4f, rgb(0.28f, 0.19f, 0.11f));
  add_cone(m, Vec3(0.0f, 1.6f, 0.0f), 1.6f, 2.6f, rgb(0.1f, 0.24f, 0.1f));
  add_cone(m, Vec3(0.0f, 3.3f, 0.0f), 1.1f, 2.4f, rgb(0.18f, 0.34f, 0.14f));
  return m;
}

MeshArrays SurfaceScatter::bush_arrays() {
  MeshArrays m;
  const Color leaf = rgb(0.16f, 0.3f, 0.13f);
  add_cone(m, Vec3(0.0f), 0.9f, 1.3f, leaf);
  add_cone(m, Vec3(0.3f, 0.1f, 0.15f), 0.7f, 1.0f, darkened(leaf, 0.12f));
  return m;
}

std::shared_ptr<SurfaceMaterial> SurfaceScatter::rock_material() {
  static const std::shared_ptr<SurfaceMaterial> mat = [] {
    check_maker_thread();
    auto m = SurfaceMaterial::make();
    m->vertex_color_as_albedo = true;
    m->roughness = 1.0f;
    m->metallic = 0.0f;
    return m;
  }();
  return mat;
}

std::shared_ptr<SurfaceMaterial> SurfaceScatter::foliage_material() {
  static const std::shared_ptr<SurfaceMaterial> mat = [] {
    check_maker_thread();
    auto m = SurfaceMaterial::make();
    m->vertex_color_as_albedo = true;
    m->roughness = 0.9f;
    m->metallic = 0.0f;
    // Thin crowns seen from below or through a gap show their inner faces.
    m->state.cull = CullMode::NONE;
    return m;
  }();
  return mat;
}

std::shared_ptr<Mesh> SurfaceScatter::rock_mesh() {
  static const std::shared_ptr<Mesh> mesh = [] {
    check_maker_thread();
    return Mesh::from_arrays(rock_arrays(), rock_material());
  }();
  return mesh;
}

std::shared_ptr<Mesh> SurfaceScatter::tree_mesh() {
  static const std::shared_ptr<Mesh> mesh = [] {
    check_maker_thread();
    return Mesh::from_arrays(tree_arrays(), foliage_material());
  }();
  return mesh;
}

std::shared_ptr<Mesh> SurfaceScatter::bush_mesh() {
  static const std::shared_ptr<Mesh> mesh = [] {
    check_maker_thread();
    return Mesh::from_arrays(bush_arrays(), foliage_material());
  }();
  return mesh;
}

}  // namespace vx
