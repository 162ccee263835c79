/*
 * Supplies the visuals of ships, stations and turrets, and measures their geometry. A kind is
 * mapped to a model key, and the build tries a skeleton with detail levels, then a plain model
 * file, then a body put together from boxes and cones. Loaded visuals carry a "fit_len" entry that
 * fit_model later turns into a scale, so building comes before fitting. The measuring half walks
 * the mesh nodes for bounds, triangles, ray hits and hull points. The file source, the recipe
 * cache of procedural meshes, the normal map and the material counter are shared by all callers.
 */
#include "src/util/proc_mesh.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include "engine/core/rng.h"
#include "engine/io/gltf.h"
#include "engine/noise/noise_texture.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "engine/render/texture.h"
#include "src/core/faction.h"
#include "src/ship/model_loader.h"
#include "src/ship/ship_lod.h"

namespace vx {

// Counts calls of material(), so a procedural body served from the recipe cache leaves it
// unchanged.
std::atomic<int> ProcMesh::material_count_{0};

namespace {

// Keys that are the same for both sides. _model_key looks here before SHIP_TYPE, so a kind listed
// in both would lose its faction prefix.
const std::map<std::string, std::string> UTIL_TYPE = {
    {"cargo", "cargo"},
    {"drone", "spacemine"},
    {"support", "fuelcell"},
    {"transport", "supplypod"},
    {"hangar", "terran_hangar"},
    {"factory", "terran_factory"},
    {"defturret", "terran_turret"},
    {"powergen", "terran_powergen"},
    {"radar", "terran_radar"},
    {"drumstation", "station_drum"},
    {"shipyard", "station_shipyard"},
};
// Only the second half of the key; _model_key puts the side in front. Assault and heavy share one
// model name.
const std::map<std::string, std::string> SHIP_TYPE = {
    {"interceptor", "interceptor"}, {"assault", "fighter"},      {"heavy", "fighter"},
    {"bomber", "bomber"},           {"corvette", "corvette"},    {"destroyer", "mothership"},
};
// Second choice, used when no skeleton could be built. A kind without an entry, such as heavy,
// goes straight on to the procedural body.
const std::map<std::string, std::string> MODELS = {
    {"interceptor", "models/interceptor.glb"},
    {"assault", "models/fighter.glb"},
    {"bomber", "models/bomber.glb"},
};
const std::map<std::string, float> MODEL_FIT = {
    {"interceptor", 9.0f}, {"assault", 9.0f}, {"bomber", 13.0f}};
// Turn about the up axis in degrees, by kind. capital_yaw reads it only when MODEL_YAW_KEY has no
// entry for the key.
const std::map<std::string, float> MODEL_YAW = {
    {"interceptor", 180.0f}, {"assault", 180.0f}, {"bomber", 180.0f},
    {"corvette", 90.0f},     {"destroyer", 90.0f}};
const std::map<std::string, float> MODEL_YAW_KEY = {
    {"terran_corvette", 90.0f},    {"corvane_corvette", 180.0f}, {"terran_cruiser", 90.0f},
    {"corvane_cruiser", 0.0f},     {"terran_mothership", 0.0f},  {"corvane_mothership", 180.0f},
    {"station_shipyard", 0.0f}};

// Appends three points per triangle, so the output can be walked in steps of three. The scale is
// applied per axis after the transform. Primitives other than triangle lists and strips add
// nothing.
void append_triangles(const MeshArrays& a, const Transform& t, const Vec3& scale,
                      std::vector<Vec3>& out) {
  const size_t n = a.is_indexed() ? a.indices.size() : a.positions.size();
  auto index = [&](size_t k) { return a.is_indexed() ? a.indices[k] : uint32_t(k); };
  auto push = [&](uint32_t i0, uint32_t i1, uint32_t i2) {
    const size_t np = a.positions.size();
    // One bad index drops the whole triangle; pushing only its valid corners would shift the
    // grouping of all that follow.
    if (i0 >= np || i1 >= np || i2 >= np) return;
    out.push_back(t.xform(a.positions[i0]) * scale);
    out.push_back(t.xform(a.positions[i1]) * scale);
    out.push_back(t.xform(a.positions[i2]) * scale);
  };
  if (a.primitive == Primitive::TRIANGLES) {
    for (size_t k = 0; k + 2 < n; k += 3) push(index(k), index(k + 1), index(k + 2));
  } else if (a.primitive == Primitive::TRIANGLE_STRIP) {
    for (size_t k = 0; k + 2 < n; ++k) {
      uint32_t i0 = index(k), i1 = index(k + 1);
      if (k & 1) std::swap(i0, i1);  // a strip's odd triangles keep the winding
      push(i0, i1, index(k + 2));
    }
  }
}

Color lightened(const Color& c, float by) {
  return Color(c.r + (1.0f - c.r) * by, c.g + (1.0f - c.g) * by, c.b + (1.0f - c.b) * by, c.a);
}

Mat3 yaw_basis(float degrees) { return basis_from_axis_angle(UP, glm::radians(degrees)); }

// One fixed-seed generator for all glows, so the values depend only on the order in which glows
// are made.
Rng& glow_rng() {
  static Rng rng(0x61017);
  return rng;
}

}  // namespace

// --- files ---

void ProcMesh::set_files(const PackedFiles& files) {
  model_files_.files = files;
  model_files_.set = true;
}

void ProcMesh::reset_files() {
  model_files_ = {};
}

// Null stands for each way this can fail: no source set, no such file, an unreadable or empty one,
// a parse error, or nothing to pack. Callers take it as the sign to try their next choice.
std::unique_ptr<WorldNode> ProcMesh::load_model(const std::string& path) {
  if (!model_files_.set || !model_files_.files.exists(path)) return nullptr;
  IoResult<std::vector<uint8_t>> bytes = model_files_.files.read_bytes(path);
  if (!bytes || bytes.value.empty()) return nullptr;
  GltfResult r = load_glb(bytes.value);
  if (!r.ok()) return nullptr;
  auto packed = ModelLoader::pack(r.model);
  return packed ? ModelLoader::instance_of(*packed) : nullptr;
}

// --- tables ---

std::string ProcMesh::_model_key(const std::string& kind, int faction) {
  // For example "cargo" gives "cargo" for either side, while "assault" gives "corvane_fighter"
  // when hostile and "terran_fighter" for any other faction. An unknown kind gives an empty key,
  // which skips the skeleton step.
  if (auto it = UTIL_TYPE.find(kind); it != UTIL_TYPE.end()) return it->second;
  if (auto it = SHIP_TYPE.find(kind); it != SHIP_TYPE.end()) {
    const char* side = faction == int(Faction::HOSTILE) ? "corvane" : "terran";
    return std::string(side) + "_" + it->second;
  }
  return {};
}

float ProcMesh::capital_yaw(const std::string& key, const std::string& kind) {
  // The key wins over the kind, since the sides' models face different ways: "corvane_corvette"
  // turns 180 although its kind says 90. With neither entry the turn is 180.
  if (auto it = MODEL_YAW_KEY.find(key); it != MODEL_YAW_KEY.end()) return it->second;
  if (auto it = MODEL_YAW.find(kind); it != MODEL_YAW.end()) return it->second;
  return 180.0f;
}

Color ProcMesh::faction_color_for(const std::string& key) {
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  return key.rfind("corvane", 0) == 0 ? rgb(1.0f, 0.55f, 0.4f) : rgb(0.5f, 0.75f, 1.0f);
}

float ProcMesh::model_fit(const std::string& kind) {
  auto it = MODEL_FIT.find(kind);
  return it != MODEL_FIT.end() ? it->second : 9.0f;
}

// --- choosing a visual ---

std::unique_ptr<WorldNode> ProcMesh::build_ship_visual(const std::string& kind,
                                                       const Color& color, float scale,
                                                       int faction) {
  // Only the procedural body takes the scale argument here, and only it uses the colour. The other
  // two results leave their size to fit_model through "fit_len".
  const std::string key = _model_key(kind, faction);
  // The file being there is not enough: build_ship_lod still returns null when it cannot be
  // loaded, and the choice then falls through to the next step.
  if (!key.empty() && model_files_.set &&
      model_files_.files.exists("models/" + key + "_skel.glb"))
    if (auto lod = build_ship_lod(key, kind)) return lod;
  if (auto it = MODELS.find(kind); it != MODELS.end())
    if (auto model = load_model(it->second)) {
      // The model goes under a wrapper so that its yaw and the scale fit_model sets sit on
      // different nodes.
      auto vis = std::make_unique<WorldNode>("Visual");
      auto yaw = MODEL_YAW.find(kind);
      model->set_basis(yaw_basis(yaw != MODEL_YAW.end() ? yaw->second : 180.0f));
      vis->add_child(std::move(model));
      vis->meta()["fit_len"] = model_fit(kind);
      return vis;
    }
  auto body = _procedural_body(kind, color);
  body->set_scale(Vec3(scale));
  return body;
}

std::unique_ptr<WorldNode> ProcMesh::build_ship_lod(const std::string& key,
                                                    const std::string& kind) {
  std::unique_ptr<WorldNode> skel = load_model("models/" + key + "_skel.glb");
  if (!skel) return nullptr;
  const float yaw = capital_yaw(key, kind);
  // Turn first, fit second: _fit_to_unit multiplies the scale the node has at that moment, so a
  // basis set afterwards could undo it.
  skel->set_basis(yaw_basis(yaw));
  _fit_to_unit(skel.get());
  // A skeleton with too little surface is swapped for the procedural body, given the same yaw and
  // unit size so that ShipLOD gets the same kind of input either way. Its colour comes from the
  // key, because the caller's colour is not passed down.
  if (is_degenerate(skel.get())) {
    skel = _procedural_body(kind, faction_color_for(key));
    skel->set_basis(yaw_basis(yaw));
    _fit_to_unit(skel.get());
  }
  auto lod = std::make_unique<ShipLOD>("Visual");
  lod->setup(std::move(skel), key, yaw);
  lod->meta()["fit_len"] = model_fit(kind);
  return lod;
}

std::unique_ptr<WorldNode> ProcMesh::build_turret_lod(const std::string& key, float target_len) {
  if (key.empty()) return nullptr;
  std::unique_ptr<WorldNode> skel = load_model("models/" + key + "_skel.glb");
  if (!skel) return nullptr;
  _fit_to_unit(skel.get());
  auto lod = std::make_unique<ShipLOD>("TurretVisual");
  lod->setup(std::move(skel), key, 0.0f);
  // Distances follow the turret's length: a length of 2 gives 18 and 26.
  lod->set_lod_distance(9.0f * target_len, 13.0f * target_len);
  lod->meta()["fit_len"] = target_len;
  return lod;
}

// --- fitting and measuring ---

Bounds ProcMesh::node_aabb(WorldNode* root, bool* found) {
  Bounds out;
  bool any = false;
  if (root)
    for_each_mesh_node(root, [&](const MeshNode& m, const Transform& t) {
      const Bounds b = m.mesh()->bounds().transformed(t);
      // The first box is taken as it is; merging it with the default one could pull in a point no
      // mesh covers. Without meshes the default box comes back, and only the found flag tells that
      // apart from a real one.
      out = any ? out.merged(b) : b;
      any = true;
    });
  if (found) *found = any;
  return out;
}

void ProcMesh::_fit_to_unit(WorldNode* inst) {
  if (!inst) return;
  const float longest = node_aabb(inst).longest_axis();
  // Brings the longest side to 1: a side of 4 multiplies the scale by 0.25. A node with no mesh or
  // no extent keeps its scale, which also avoids dividing by zero.
  if (longest > 0.0001f) inst->set_scale(inst->transform().scale() * (1.0f / longest));
}

void ProcMesh::fit_model(WorldNode* vis, float target_len) {
  // Without "fit_len" nothing happens, even for a positive target_len. That is how most procedural
  // bodies keep the scale build_ship_visual gave them.
  if (!vis || !dict_has(vis->meta(), "fit_len")) return;
  const float longest = node_aabb(vis).longest_axis();
  if (longest <= 0.0001f) return;
  // A positive target_len overrides the stored length. With a longest side of 4.5 and a stored 9,
  // the scale becomes 2; it replaces the old scale and is not multiplied into it.
  const float t = target_len > 0.0f ? target_len : float(dict_number(vis->meta(), "fit_len"));
  vis->set_scale(Vec3(t / longest));
}

// Compares the total triangle area with the largest face of the bounding box. A closed 2 x 1 x 1
// box has area 10 against a face of 2, a ratio of 5; scattered slivers spanning the same box fall
// below 0.5 and count as degenerate. The ratio stays at -1 when there was nothing to measure.
bool ProcMesh::is_degenerate(WorldNode* root, float* ratio) {
  if (ratio) *ratio = -1.0f;
  Bounds box;
  bool any = false;
  double area = 0.0;
  // Each mesh in its own coordinates: node transforms are left out on purpose, the test asks
  // what the geometry itself is like.
  for_each_mesh_node(root, [&](const MeshNode& m, const Transform&) {
    const Bounds b = m.mesh()->bounds();
    box = any ? box.merged(b) : b;
    any = true;
    std::vector<Vec3> tri;
    for (int i = 0; i < m.mesh()->surface_count(); ++i)
      append_triangles(m.mesh()->surface_arrays(i), Transform(), Vec3(1.0f), tri);
    for (size_t k = 0; k + 2 < tri.size(); k += 3)
      area += 0.5 * glm::length(glm::cross(tri[k + 1] - tri[k], tri[k + 2] - tri[k]));
  });
  if (!any) return false;
  const Vec3 s = box.size;
  const float face = std::max({s.x * s.y, s.y * s.z, s.x * s.z});
  // A box with no face, such as a line or a point, cannot give a ratio and is reported as not
  // degenerate.
  if (face <= 0.0f) return false;
  if (ratio) *ratio = float(area / face);
  return area < 0.5 * face;
}

// Triangle corners, three per face, with the node's own scale multiplied in. Fit the visual before
// calling this, since a later change of scale does not reach the returned points.
std::vector<Vec3> ProcMesh::local_faces(WorldNode* vis) {
  std::vector<Vec3> faces;
  if (!vis) return faces;
  const Vec3 scale = vis->transform().scale();
  for_each_mesh_node(vis, [&](const MeshNode& m, const Transform& t) {
    for (int i = 0; i < m.mesh()->surface_count(); ++i)
      append_triangles(m.mesh()->surface_arrays(i), t, scale, faces);
  });
  return faces;
}

// Möller-Trumbore test against each triangle, keeping the nearest hit. The ray must be in the same
// coordinates as the faces. The direction need not be unit length: t then counts in lengths of
// dir, and the position still comes out right.
FaceHit ProcMesh::ray_hull_hit(const std::vector<Vec3>& faces, const Vec3& from,
                               const Vec3& dir) {
  FaceHit best;
  float best_t = std::numeric_limits<float>::infinity();
  for (size_t i = 0; i + 2 < faces.size(); i += 3) {
    const Vec3& a = faces[i];
    const Vec3 e1 = faces[i + 1] - a, e2 = faces[i + 2] - a;
    const Vec3 p = glm::cross(dir, e2);
    const float det = glm::dot(e1, p);
    // A determinant near zero means the ray runs along the triangle's plane or the triangle has no
    // area. The sign is not looked at, so faces are hit from behind too.
    if (std::fabs(det) < 1e-7f) continue;
    const float inv = 1.0f / det;
    const Vec3 s = from - a;
    const float u = glm::dot(s, p) * inv;
    if (u < 0.0f || u > 1.0f) continue;
    const Vec3 q = glm::cross(s, e1);
    const float v = glm::dot(dir, q) * inv;
    if (v < 0.0f || u + v > 1.0f) continue;
    const float t = glm::dot(e2, q) * inv;
    // The small lower bound drops hits behind the start and on the surface the ray starts from.
    if (t > 0.0001f && t < best_t) {
      best_t = t;
      best.hit = true;
      // Follows the triangle's winding and is not turned toward the ray.
      best.normal = normalized(glm::cross(e1, e2));
    }
  }
  if (best.hit) best.pos = from + dir * best_t;
  return best;
}

std::optional<Shape> ProcMesh::convex_hull_from_points(const std::vector<Vec3>& verts) {
  // Twelve points are four triangles, the fewest that can enclose a volume.
  if (verts.size() < 12) return std::nullopt;
  // The kind and point count are checked as well as ok, so a result that is not a true hull ends
  // as nullopt.
  ShapeResult r = Shape::convex_hull(verts);
  if (!r.ok || r.shape.kind() != ShapeKind::CONVEX_HULL || r.shape.points().size() < 4)
    return std::nullopt;
  return r.shape;
}

// --- looks ---

std::unique_ptr<MeshNode> ProcMesh::engine_glow(const Color& color, const Vec3& pos, float size) {
  auto mat = GlslMaterial::load("shaders/engine_glow");
  const Color glow = lightened(color, 0.18f);
  mat->set_param("glow_color", Vec4(glow.r, glow.g, glow.b, glow.a));
  // Each glow gets its own value from 0 to 10, so glows sharing the shader need not look alike.
  mat->set_param("seed", float(glow_rng().range(0.0, 10.0)));
  auto node = std::make_unique<MeshNode>(
      "EngineGlow", Mesh::from_arrays(make_quad(Vec2(2.4f * size)), mat));
  node->set_position(pos);
  node->set_cast_shadow(false);
  node->set_extra_cull_margin(4.0f * size);
  return node;
}

std::shared_ptr<Texture> ProcMesh::hull_normal_texture() {
  // Built on the first call and shared from then on. Callers arriving at the same time wait until
  // the one build is done.
  static std::once_flag once;
  static std::shared_ptr<Texture> tex;
  std::call_once(once, [] {
    NoiseSettings ns;
    ns.type = NoiseType::OPEN_SIMPLEX_2S;
    ns.frequency = 0.045;
    ns.fractal = FractalType::FBM;
    ns.octaves = 3;
    TextureOptions o;  // a normal map holds directions, not colours: linear, repeating
    tex = Texture::from_image(seamless_normal_map(Noise(ns), 256, 256, 5.0f), o);
  });
  return tex;
}

std::shared_ptr<SurfaceMaterial> ProcMesh::material(const Color& color, float emit, bool bump) {
  // Relaxed order is enough because the number guards no other data.
  material_count_.fetch_add(1, std::memory_order_relaxed);
  auto m = SurfaceMaterial::make();
  m->albedo_color = color;
  m->emission_enabled = true;
  m->emission_color = color;
  m->emission_energy = emit;
  m->metallic = 0.3f;
  m->roughness = 0.5f;
  // Replaces the plain metallic and roughness values set above. Triplanar mapping projects the
  // normal map by position, so it does not depend on the part's texture coordinates.
  if (bump) {
    m->metallic = 0.55f;
    m->roughness = 0.42f;
    m->normal_texture = hull_normal_texture();
    m->normal_strength = 0.7f;
    m->triplanar = true;
    m->triplanar_scale = Vec3(0.35f);
  }
  return m;
}

// --- procedural bodies ---

std::unique_ptr<WorldNode> ProcMesh::_procedural_body(const std::string& kind,
                                                      const Color& color) {
  auto vis = std::make_unique<WorldNode>("Visual");
  // A recipe met before hands out its meshes in the order they were built; the first build
  // makes them (and its materials) and keeps them.
  char key[96];
  // %a writes each float exactly, so colours that differ only in the last bit get separate recipes
  // where rounded decimals could merge them. Scale is not in the key because it is set on the
  // node, not in the mesh.
  std::snprintf(key, sizeof key, "%s#%a,%a,%a,%a", kind.c_str(), color.r, color.g, color.b,
                color.a);
  // Looking the key up creates an empty list the first time, and an empty list is what marks a
  // first build.
  std::vector<std::shared_ptr<Mesh>>& kept = body_meshes_.by_recipe[key];
  const bool reuse = !kept.empty();
  size_t next = 0;
  // Meshes are matched by position alone, so a kind must ask for its parts in the same order on
  // each build. Nodes are new each time; meshes, along with their materials, are shared between
  // bodies of one recipe.
  auto part = [&](auto build) -> std::shared_ptr<Mesh> {
    if (reuse && next < kept.size()) return kept[next++];
    std::shared_ptr<Mesh> m = build();
    if (!reuse) kept.push_back(m);
    return m;
  };
  // Both stay null on reuse. The builders that take them do not run then, as each part comes from
  // the kept list.
  std::shared_ptr<SurfaceMaterial> body, accent;
  if (!reuse) {
    body = material(color, 0.5f, true);
    accent = material(lightened(color, 0.3f), 0.8f, true);
  }
  auto box = [&](Vec3 size, Vec3 at, const std::shared_ptr<SurfaceMaterial>& m) {
    auto* n = vis->make_child<MeshNode>(
        "Part", part([&] { return Mesh::from_arrays(make_box(size), m); }));
    n->set_position(at);
  };
  auto cone = [&](float top, float bottom, float height, Vec3 at,
                  const std::shared_ptr<SurfaceMaterial>& m) {
    CylinderShape c;
    c.top_radius = top;
    c.bottom_radius = bottom;
    c.height = height;
    c.radial_segments = 8;
    auto* n = vis->make_child<MeshNode>(
        "Part", part([&] { return Mesh::from_arrays(make_cylinder(c), m); }));
    // Cylinders stand along Y; this turn lays them along Z with the top end toward -Z. A top
    // radius of 0 therefore makes a nose pointing forward.
    n->set_transform(Transform(basis_from_axis_angle(RIGHT, glm::radians(-90.0f)), at));
  };
  if (kind == "interceptor") {
    box({1.0f, 0.7f, 5.0f}, {0, 0, 0}, body);
    // Spans z -4 to -2 while the fuselage ends at -2.5, so the two overlap and leave no gap.
    cone(0.0f, 0.6f, 2.0f, {0, 0, -3.0f}, accent);
    box({5.5f, 0.2f, 1.4f}, {0, 0, 0.6f}, body);
    box({0.4f, 1.4f, 1.0f}, {0, 0.6f, 2.0f}, accent);
  } else if (kind == "assault") {
    box({1.6f, 1.0f, 6.0f}, {0, 0, 0}, body);
    box({7.0f, 0.3f, 2.2f}, {0, 0, 0.5f}, body);
    box({0.8f, 0.8f, 1.6f}, {2.4f, 0, 1.5f}, accent);
    box({0.8f, 0.8f, 1.6f}, {-2.4f, 0, 1.5f}, accent);
    cone(0.0f, 0.9f, 1.8f, {0, 0, -3.4f}, accent);
  } else if (kind == "heavy") {
    box({2.4f, 1.6f, 7.0f}, {0, 0, 0}, body);
    box({9.0f, 0.5f, 3.0f}, {0, 0, 0.8f}, body);
    box({1.0f, 1.0f, 2.0f}, {3.8f, 0, 1.6f}, accent);
    box({1.0f, 1.0f, 2.0f}, {-3.8f, 0, 1.6f}, accent);
    box({1.2f, 1.2f, 1.6f}, {0, -1.0f, -2.0f}, accent);
  } else if (kind == "bomber") {
    box({2.0f, 2.0f, 9.0f}, {0, 0, 0}, body);
    box({2.6f, 1.0f, 4.0f}, {0, -1.2f, 1.0f}, accent);
    box({6.0f, 0.4f, 2.4f}, {0, 0.5f, 1.5f}, body);
  } else if (kind == "drone") {
    vis->make_child<MeshNode>(
        "Part", part([&] { return Mesh::from_arrays(make_sphere(1.4f, 2.8f, 6, 4), accent); }));
    box({4.0f, 0.2f, 0.8f}, {0, 0, 0}, body);
  } else if (kind == "corvette") {
    box({14, 10, 110}, {0, 0, 0}, body);
    box({10, 6, 30}, {0, 7, -10}, accent);
    box({20, 4, 24}, {0, 0, 48}, body);
    for (float x : {10.0f, -10.0f})
      for (float z : {-20.0f, 20.0f}) box({3, 3, 3}, {x, 6, z}, accent);
  } else if (kind == "destroyer") {
    box({28, 22, 240}, {0, 0, 0}, body);
    box({18, 12, 70}, {0, 15, -20}, accent);
    box({40, 8, 50}, {0, 0, 110}, body);
    box({46, 6, 120}, {0, -6, -10}, body);
    for (float x : {16.0f, -16.0f})
      for (float z : {-50.0f, 0.0f, 55.0f}) box({5, 5, 6}, {x, 10, z}, accent);
  } else if (kind == "cargo") {
    box({4, 4, 6}, {0, 0, 0}, body);
    box({4, 4, 6}, {4.2f, 0, 0}, accent);
    box({4, 4, 6}, {-4.2f, 0, 0}, accent);
    box({4, 4, 6}, {0, 4.2f, 0}, accent);
  } else if (kind == "support") {
    box({2.4f, 2.4f, 8.0f}, {0, 0, 0}, body);
    box({5.5f, 0.5f, 2.4f}, {0, 0, 0.5f}, body);
    // The green part needs a third material, made only on the first build so that reuse creates
    // none.
    box({1.4f, 1.4f, 1.4f}, {0, 1.4f, -1.0f},
        reuse ? nullptr : material(rgb(0.4f, 1.0f, 0.6f), 1.2f));
  } else if (kind == "drumstation") {
    // The drum foundry at its record's size (radius 60): a wide drum on a long spine, spokes
    // and rims, a docking hub at each end. Fitted like a model, so a spawn's "scale" holds.
    cone(46.0f, 46.0f, 60.0f, {0, 0, 0}, body);
    // With z at 28 the rim lies just inside the drum's end at 30, the spokes at 44.8 and the hub
    // at 58.8, reaching 64.8.
    for (float z : {-28.0f, 28.0f}) {
      cone(50.0f, 50.0f, 5.0f, {0, 0, z}, accent);
      box({104, 4, 4}, {0, 0, z * 1.6f}, body);
      box({4, 104, 4}, {0, 0, z * 1.6f}, body);
      cone(14.0f, 14.0f, 12.0f, {0, 0, z * 2.1f}, accent);
    }
    box({10, 10, 124}, {0, 0, 0}, body);
    auto lit = reuse ? nullptr : material(rgb(1.0f, 0.85f, 0.55f), 2.0f);
    for (float a = 0.0f; a < 6.28f; a += 0.785f)
      box({3, 3, 40}, {47.0f * std::cos(a), 47.0f * std::sin(a), 0}, lit);
    // The parts span 129.6 along Z, so fit_model without a target length scales the station by
    // about 0.93.
    vis->meta()["fit_len"] = 120.0;
  } else {
    // Any kind without a recipe still gets a visible body.
    box({2, 2, 4}, {0, 0, 0}, body);
  }
  return vis;
}

}  // namespace vx
