/*
 * Sizes, frames and marks up subjects for the developer scenes, and loads one kind of model for
 * them. The mesh functions go down the tree from a node and pick out mesh nodes with dynamic_cast,
 * so a plain node adds nothing itself but its children are still reached. A null node, ship or
 * camera is accepted throughout and gives an empty result or no action.
 */
#include "src/dev/dev_measures.h"

#include <algorithm>

#include "engine/core/node.h"
#include "engine/core/world_node.h"
#include "engine/io/gltf.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "src/core/packed_sound.h"
#include "src/ship/combat_ship.h"
#include "src/ship/model_loader.h"
#include "src/util/proc_mesh.h"

namespace vx::dev {

namespace {

template <class Fn>
void walk(Node* node, Fn&& fn) {
  // A null start node ends the walk at once, which is why world_bounds and triangle_count need no
  // null test of their own.
  if (!node) return;
  fn(node);
  for (size_t i = 0; i < node->child_count(); ++i) walk(node->child(i), fn);
}

// The explicit ranges keep the answer independent of the locale. Capitals, dots and slashes are
// refused, so "hull_2" passes while "Hull" and "a/b" do not.
bool is_plain_key(const std::string& key) {
  if (key.empty()) return false;
  return std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

}  // namespace

Bounds local_bounds(WorldNode* node, bool* found) { return ProcMesh::node_aabb(node, found); }

bool fit_to_length(WorldNode* node, float length, float floor, bool multiply) {
  if (!node) return false;
  const float longest = local_bounds(node).longest_axis();
  // The negated test also refuses a NaN length, which a plain "longest <= floor" would let through
  // to the division.
  if (!(longest > floor)) return false;
  const float k = length / longest;
  // With a longest side of 4 and a length of 10, k is 2.5. Since the measure leaves out the node's
  // own scale, replacing gives exactly 10; multiplying a present scale of 2 gives 5, so 20.
  node->set_scale(multiply ? node->transform().scale() * k : Vec3(k));
  return true;
}

Bounds world_bounds(WorldNode* node, bool visible_only, bool* found) {
  Bounds out;
  bool any = false;
  walk(node, [&](Node* n) {
    auto* m = dynamic_cast<MeshNode*>(n);
    if (!m || !m->mesh() || m->mesh()->surface_count() == 0) return;
    if (visible_only && !m->is_shown()) return;
    const Bounds b = m->mesh()->bounds().transformed(m->world_transform());
    // The first box is taken as it is. Merging it with the default Bounds could stretch the result
    // by a box that belongs to no mesh.
    out = any ? out.merged(b) : b;
    any = true;
  });
  if (found) *found = any;
  return any ? out : Bounds{};
}

void each_mesh_node(Node* node, const std::function<void(MeshNode*)>& fn) {
  if (!node) return;
  if (auto* m = dynamic_cast<MeshNode*>(node)) fn(m);
  for (size_t i = 0; i < node->child_count(); ++i) each_mesh_node(node->child(i), fn);
}

long long triangle_count(Node* node) {
  long long total = 0;
  walk(node, [&](Node* n) {
    auto* m = dynamic_cast<MeshNode*>(n);
    if (!m || !m->mesh()) return;
    for (int i = 0; i < m->mesh()->surface_count(); ++i) {
      const MeshArrays& a = m->mesh()->surface(i).arrays;
      // An indexed surface is counted by its indices: 24 positions with 36 indices are 12
      // triangles, not 8.
      total += (long long)((a.is_indexed() ? a.indices.size() : a.positions.size()) / 3);
    }
  });
  return total;
}

void frame_by_bounds(Camera* camera, const Bounds& bounds, const Vec3& dir, float multiple) {
  if (!camera) return;
  const Vec3 center = bounds.center();
  const float dist = std::max(1.0f, glm::length(bounds.size) * multiple);
  const float len = glm::length(dir);
  // A zero direction cannot be normalised without NaN, so the camera then goes to the +Z side.
  const Vec3 d = len > 0.0f ? dir / len : Vec3(0.0f, 0.0f, 1.0f);
  camera->set_position(center + d * dist);
  // Straight up or down the usual up axis has no facing: take -Z as up there.
  const Vec3 up = std::abs(d.y) > 0.999f ? Vec3(0.0f, 0.0f, -1.0f) : Vec3(0.0f, 1.0f, 0.0f);
  camera->turn_to(center, up);
}

MeshNode* add_marker_dot(WorldNode* ship, const Vec3& pos, float radius, const Color& color) {
  if (!ship) return nullptr;
  auto mat = SurfaceMaterial::make();
  mat->unshaded = true;
  mat->albedo_color = color;
  auto* dot = ship->make_child<MeshNode>(
      "MarkerDot", Mesh::from_arrays(make_sphere(radius, 2.0f * radius, 12, 6), mat));
  dot->set_position(pos);
  return dot;
}

void hold_still(CombatShip* ship, bool zero_velocity) {
  if (!ship) return;
  ship->set_position(Vec3(0.0f));
  if (zero_velocity) ship->velocity = Vec3(0.0f);
}

std::unique_ptr<WorldNode> load_med(const Node& context, const std::string& key) {
  // The key becomes part of a path, so it is checked before the path is built and nothing is read
  // for a refused one.
  if (!is_plain_key(key)) return nullptr;
  auto read = packed_files_of(context).read_bytes("models/" + key + "_med.glbdata");
  if (!read || read.value.empty()) return nullptr;
  GltfResult parsed = load_glb(read.value);
  if (!parsed.ok()) return nullptr;
  // The loader's own packing, so the model is drawn with the game's meshes and materials.
  auto packed = ModelLoader::pack(parsed.model);
  return packed ? ModelLoader::instance_of(*packed) : nullptr;
}

}  // namespace vx::dev
