#pragma once
// The nodes that put geometry in the world:
// - MeshNode: one Mesh at the node's transform;
// - InstancedMesh: one Mesh drawn many times in one draw call, each instance with its own
//   transform (any basis: shaders may read a column as data, such as a velocity), colour and
//   four floats of custom data.
// Both share GeometryNode's drawing options. The renderer finds them by walking the tree
// (renderer.h); visibility follows WorldNode (a hidden node hides its subtree).
//
// Materials, from strongest: the node's material override, its per-surface override, the
// mesh surface's own material. The overlay is drawn a second time over every surface (a glow,
// a scan shimmer) with the overlay material's blending.
//
// Batching: MeshNodes that draw the same mesh surface with the same material, without
// instance parameters of their own, are drawn as one instanced draw call.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/world_node.h"
#include "engine/render/mesh.h"
#include "engine/render/params.h"

namespace vx {

class Material;
struct FrameView;

// What the renderer remembers of a node between frames (world matrix and bounds), so nodes
// whose transform_version() and bounds did not change are not recomputed. The renderer's own.
struct NodeRenderCache {
  uint64_t transform_version = 0;
  uint64_t bounds_key = 0;
  Mat4 world{1.0f};
  Bounds world_bounds;
  uint64_t counted_frame = 0;  // the last frame that counted this node as drawn
  // For motion vectors: the world matrix at the last frame that saw the node, and that frame.
  Mat4 prev_world{1.0f};
  uint64_t seen_frame = 0;
  uint64_t seen_data_version = 0;  // an InstancedMesh's data version then
  bool moved = false;              // this frame against the last
};

class GeometryNode : public WorldNode {
 public:
  using WorldNode::WorldNode;

  void set_material_override(std::shared_ptr<Material> material);
  const std::shared_ptr<Material>& material_override() const { return override_; }
  void set_material_overlay(std::shared_ptr<Material> material);
  const std::shared_ptr<Material>& material_overlay() const { return overlay_; }

  // The render layers this node is on (bits; layer 1 by default): a camera draws it only
  // when its render mask shares one of them.
  void set_layers(uint32_t layers) { layers_ = layers; }
  uint32_t layers() const { return layers_; }

  // Kept for the shadow work; shadows are not drawn yet.
  void set_cast_shadow(bool on) { cast_shadow_ = on; }
  bool casts_shadow() const { return cast_shadow_; }

  // Metres added on every side of the bounds before the view test (things a shader moves
  // beyond their mesh, such as billboards and puffs).
  void set_extra_cull_margin(float metres);
  float extra_cull_margin() const { return cull_margin_; }
  // Bounds in the node's own frame that replace the mesh's for the view test.
  void set_custom_bounds(const Bounds& bounds);
  void clear_custom_bounds();
  const std::optional<Bounds>& custom_bounds() const { return custom_bounds_; }

  // Shifts the node in the back-to-front order of transparent draws: a positive offset draws it
  // as if that much nearer (over transparent things around it), a negative one as if farther
  // (behind nearer transparent things).
  void set_sorting_offset(float metres) { sorting_offset_ = metres; }
  float sorting_offset() const { return sorting_offset_; }

  // Values this node alone gives its (shared) GLSL material's uniforms; see params.h.
  template <class V>
  void set_instance_param(std::string_view name, V&& value) {
    instance_params_.set(name, std::forward<V>(value));
  }
  const UniformValue* instance_param(std::string_view name) const {
    return instance_params_.get(name);
  }
  void clear_instance_param(std::string_view name) { instance_params_.erase(name); }
  const ParamTable& instance_params() const { return instance_params_; }

  // Bounds in the node's own frame (custom bounds, else the geometry's).
  virtual Bounds local_bounds() const = 0;
  // Changes when local_bounds() may have changed.
  virtual uint64_t bounds_key() const;

  NodeRenderCache& render_cache() const { return cache_; }

  // Called by a drawing renderer on each geometry node its walk takes (shown, in the world it
  // draws), before bounds and the view test: a node whose look follows state that changes
  // every step (particles, ribbons) writes it here, so no step writes it for nobody.
  virtual void before_draw() {}

  // A node drawn with a transform of its own in each view (one that faces the camera, or keeps
  // its size on screen) says so once (set_placed_per_view); the renderer then asks it for that
  // transform, in world space, every frame: false draws it at its world transform after all.
  bool is_placed_per_view() const { return per_view_; }
  virtual bool transform_for_view(const FrameView& view, Transform& out) const { return false; }

 protected:
  void set_placed_per_view(bool on) { per_view_ = on; }
  uint64_t settings_version_ = 1;

 private:
  std::shared_ptr<Material> override_;
  std::shared_ptr<Material> overlay_;
  bool cast_shadow_ = true;
  uint32_t layers_ = 1;
  float cull_margin_ = 0.0f;
  std::optional<Bounds> custom_bounds_;
  float sorting_offset_ = 0.0f;
  bool per_view_ = false;
  ParamTable instance_params_;
  mutable NodeRenderCache cache_;
};

class MeshNode : public GeometryNode {
 public:
  explicit MeshNode(std::string name = "MeshNode", std::shared_ptr<Mesh> mesh = nullptr);

  void set_mesh(std::shared_ptr<Mesh> mesh);
  const std::shared_ptr<Mesh>& mesh() const { return mesh_; }
  int surface_count() const { return mesh_ ? mesh_->surface_count() : 0; }

  // Per-surface override (null clears it).
  void set_surface_material(int surface, std::shared_ptr<Material> material);
  std::shared_ptr<Material> surface_material(int surface) const;
  // What surface i is drawn with: override, surface override, the mesh's own (may be null:
  // drawn with the renderer's plain white material).
  std::shared_ptr<Material> active_material(int surface) const;

  Bounds local_bounds() const override;
  uint64_t bounds_key() const override;

 private:
  std::shared_ptr<Mesh> mesh_;
  std::vector<std::shared_ptr<Material>> surface_overrides_;
};

// One instance as the GPU reads it: the transform's three rows (basis columns in x, y, z of
// each row's first three floats, origin in w), then colour, then custom data. 80 bytes.
struct InstanceData {
  Vec4 rows[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  Color color{1.0f};
  Vec4 custom{0.0f};
};
static_assert(sizeof(InstanceData) == 80, "instance layout is read by shaders");

class InstancedMesh : public GeometryNode {
 public:
  explicit InstancedMesh(std::string name = "InstancedMesh", std::shared_ptr<Mesh> mesh = nullptr);

  void set_mesh(std::shared_ptr<Mesh> mesh);
  const std::shared_ptr<Mesh>& mesh() const { return mesh_; }

  // Resizes; the first min(old, new) instances keep their data, new ones get identity,
  // white and zero custom data.
  void set_instance_count(int count);
  // Room for `count` instances without a new buffer; the count itself is unchanged.
  void reserve_instances(int count) { instances_.reserve(size_t(std::max(count, 0))); }
  int instance_count() const { return int(instances_.size()); }
  // Draws only the first n instances; -1 draws all.
  void set_visible_count(int count);
  int visible_count() const { return visible_; }
  int drawn_count() const;

  // Out-of-range indices are ignored (reads give the defaults).
  void set_instance_transform(int index, const Transform& t);
  Transform instance_transform(int index) const;
  void set_instance_color(int index, const Color& c);
  Color instance_color(int index) const;
  void set_instance_custom(int index, const Vec4& v);
  Vec4 instance_custom(int index) const;
  // Everything of one instance in one write.
  void set_instance(int index, const InstanceData& data);

  const std::vector<InstanceData>& instances() const { return instances_; }
  // Bumped by every write; back ends upload again when it changed.
  uint64_t data_version() const { return data_version_; }
  // The instances written since the data version `since`: [begin, end). A back end that
  // uploaded version `since` needs only this range; any other needs all of it.
  uint64_t dirty_since() const { return dirty_since_; }
  int dirty_begin() const { return dirty_begin_; }
  int dirty_end() const { return dirty_end_; }
  // Called by the renderer once it has sent the current data.
  void mark_uploaded() const;

  Bounds local_bounds() const override;
  uint64_t bounds_key() const override;

 private:
  void touch(int begin, int end);
  std::shared_ptr<Mesh> mesh_;
  std::vector<InstanceData> instances_;
  int visible_ = -1;
  uint64_t data_version_ = 1;
  mutable uint64_t dirty_since_ = 0;
  mutable int dirty_begin_ = 0, dirty_end_ = 0;
  mutable uint64_t bounds_for_ = 0;
  mutable Bounds bounds_;
};

// Calls fn(node) for every GeometryNode in the subtree of root, root included; answers how
// many. Depth first; allocates its walk stack.
template <class Fn>
int for_each_geometry(Node* root, Fn&& fn) {
  if (!root) return 0;
  int n = 0;
  std::vector<Node*> stack{root};
  while (!stack.empty()) {
    Node* node = stack.back();
    stack.pop_back();
    if (auto* g = dynamic_cast<GeometryNode*>(node)) {
      fn(*g);
      ++n;
    }
    for (const auto& c : node->children()) stack.push_back(c.get());
  }
  return n;
}

// Calls fn(mesh_node, to_root) for every MeshNode with a mesh in the subtree of root, root
// included, where to_root carries the node's frame into root's own frame through the nodes in
// between (root's own transform left out). Depth first; allocates its walk stack.
template <class Fn>
void for_each_mesh_node(WorldNode* root, Fn&& fn) {
  struct Item {
    Node* node;
    Transform to_root;
  };
  std::vector<Item> stack{{root, Transform()}};
  while (!stack.empty()) {
    Item it = stack.back();
    stack.pop_back();
    if (auto* m = dynamic_cast<MeshNode*>(it.node); m && m->mesh()) fn(*m, it.to_root);
    for (const auto& c : it.node->children()) {
      WorldNode* w = c->as_world();
      stack.push_back({c.get(), w ? it.to_root * w->transform() : it.to_root});
    }
  }
}

// Sets the overlay (null removes it) on every geometry node in the subtree of root, root
// included; returns how many nodes it set.
int set_overlay_in_subtree(Node* root, const std::shared_ptr<Material>& overlay);
// The same for the material override.
int set_override_in_subtree(Node* root, const std::shared_ptr<Material>& material);

}  // namespace vx
