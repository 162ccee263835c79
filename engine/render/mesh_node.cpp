/*
 * Settles what geometry nodes draw, with which material and within which bounds. Setters that
 * affect the bounds raise settings_version_, and bounds_key() mixes it with the mesh's id and
 * version, so cached bounds can be checked by comparing one number. InstancedMesh also keeps a
 * range of changed instances, which its setters widen through touch() and mark_uploaded() empties.
 * Material setters leave these versions alone.
 */
#include "engine/render/mesh_node.h"

#include <algorithm>

#include "engine/render/material.h"

namespace vx {

void GeometryNode::set_material_override(std::shared_ptr<Material> material) {
  override_ = std::move(material);
}

void GeometryNode::set_material_overlay(std::shared_ptr<Material> material) {
  overlay_ = std::move(material);
}

void GeometryNode::set_extra_cull_margin(float metres) {
  cull_margin_ = std::max(metres, 0.0f);
  ++settings_version_;
}

void GeometryNode::set_custom_bounds(const Bounds& bounds) {
  custom_bounds_ = bounds;
  ++settings_version_;
}

void GeometryNode::clear_custom_bounds() {
  custom_bounds_.reset();
  ++settings_version_;
}

uint64_t GeometryNode::bounds_key() const { return settings_version_; }

// --- MeshNode ---

MeshNode::MeshNode(std::string name, std::shared_ptr<Mesh> mesh)
    : GeometryNode(std::move(name)), mesh_(std::move(mesh)) {}

void MeshNode::set_mesh(std::shared_ptr<Mesh> mesh) {
  mesh_ = std::move(mesh);
  ++settings_version_;
}

void MeshNode::set_surface_material(int surface, std::shared_ptr<Material> material) {
  if (surface < 0) return;
  // The list grows only for a real material: setting surface 2 on an empty list leaves null
  // entries at 0 and 1. Clearing an entry beyond the end needs nothing, since surface_material()
  // already returns null there.
  if (size_t(surface) >= surface_overrides_.size()) {
    if (!material) return;
    surface_overrides_.resize(size_t(surface) + 1);
  }
  surface_overrides_[surface] = std::move(material);
}

std::shared_ptr<Material> MeshNode::surface_material(int surface) const {
  if (surface < 0 || size_t(surface) >= surface_overrides_.size()) return nullptr;
  return surface_overrides_[surface];
}

// The first match wins: the override for the whole node, then this node's entry for the surface,
// then the mesh's own material. The result may be null.
std::shared_ptr<Material> MeshNode::active_material(int surface) const {
  if (material_override()) return material_override();
  if (auto m = surface_material(surface)) return m;
  return mesh_ ? mesh_->surface_material(surface) : nullptr;
}

Bounds MeshNode::local_bounds() const {
  if (custom_bounds()) return *custom_bounds();
  return mesh_ ? mesh_->bounds() : Bounds{};
}

uint64_t MeshNode::bounds_key() const {
  // Mixes the mesh's identity and version with the node's settings: any of them changing
  // changes the key.
  uint64_t k = settings_version_ * 0x9E3779B97F4A7C15ull;
  // The shift keeps id and version apart while the version fits in 32 bits. A plain sum would make
  // id 1 at version 3 equal to id 2 at version 2.
  if (mesh_) k ^= (mesh_->version() + (mesh_->resource_id() << 32)) * 0xC2B2AE3D27D4EB4Full;
  return k ? k : 1;
}

// --- InstancedMesh ---

InstancedMesh::InstancedMesh(std::string name, std::shared_ptr<Mesh> mesh)
    : GeometryNode(std::move(name)), mesh_(std::move(mesh)) {}

void InstancedMesh::set_mesh(std::shared_ptr<Mesh> mesh) {
  mesh_ = std::move(mesh);
  ++settings_version_;
}

// The range is half-open and there is only one: touching instances 2 and 9 marks 2 up to 10,
// including those between. Equal ends mean that nothing is pending.
void InstancedMesh::touch(int begin, int end) {
  if (dirty_begin_ == dirty_end_) {
    dirty_begin_ = begin;
    dirty_end_ = end;
  } else {
    dirty_begin_ = std::min(dirty_begin_, begin);
    dirty_end_ = std::max(dirty_end_, end);
  }
  ++data_version_;
}

// Empties the range and notes the data version it was emptied at, so later changes build a new
// range from that version on.
void InstancedMesh::mark_uploaded() const {
  dirty_since_ = data_version_;
  dirty_begin_ = dirty_end_ = 0;
}

void InstancedMesh::set_instance_count(int count) {
  count = std::max(count, 0);
  int old = instance_count();
  if (count == old) return;
  instances_.resize(size_t(count));
  // A resize may move the storage: every back end uploads all of it again.
  dirty_since_ = 0;
  touch(0, count);
}

// Any negative count is stored as -1 and draws all instances. A count above the number of
// instances is kept as given; drawn_count() limits it at each call, so instances added later can
// still fill it.
void InstancedMesh::set_visible_count(int count) {
  visible_ = count < 0 ? -1 : count;
  ++settings_version_;
}

int InstancedMesh::drawn_count() const {
  int n = instance_count();
  return visible_ < 0 ? n : std::min(visible_, n);
}

void InstancedMesh::set_instance_transform(int i, const Transform& t) {
  if (i < 0 || i >= instance_count()) return;
  InstanceData& d = instances_[i];
  // The basis is indexed by column, while each stored row takes one component of all three columns
  // plus the origin. A pure move by (5, 6, 7) gives (1, 0, 0, 5) as the first row.
  for (int r = 0; r < 3; ++r) d.rows[r] = Vec4(t.basis[0][r], t.basis[1][r], t.basis[2][r], t.origin[r]);
  touch(i, i + 1);
}

Transform InstancedMesh::instance_transform(int i) const {
  if (i < 0 || i >= instance_count()) return Transform();
  const InstanceData& d = instances_[i];
  Transform t;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) t.basis[c][r] = d.rows[r][c];
    t.origin[r] = d.rows[r].w;
  }
  return t;
}

void InstancedMesh::set_instance_color(int i, const Color& c) {
  if (i < 0 || i >= instance_count()) return;
  instances_[i].color = c;
  touch(i, i + 1);
}

Color InstancedMesh::instance_color(int i) const {
  return i >= 0 && i < instance_count() ? instances_[i].color : Color(1.0f);
}

void InstancedMesh::set_instance_custom(int i, const Vec4& v) {
  if (i < 0 || i >= instance_count()) return;
  instances_[i].custom = v;
  touch(i, i + 1);
}

Vec4 InstancedMesh::instance_custom(int i) const {
  return i >= 0 && i < instance_count() ? instances_[i].custom : Vec4(0.0f);
}

void InstancedMesh::set_instance(int i, const InstanceData& data) {
  if (i < 0 || i >= instance_count()) return;
  instances_[i] = data;
  touch(i, i + 1);
}

Bounds InstancedMesh::local_bounds() const {
  if (custom_bounds()) return *custom_bounds();
  uint64_t key = bounds_key();
  // Without this early return, every call would transform the mesh's box once per drawn instance.
  if (key == bounds_for_) return bounds_;
  bounds_for_ = key;
  bounds_ = Bounds{};
  if (!mesh_) return bounds_;
  Bounds mb = mesh_->bounds();
  // Instances past the visible count add nothing to the bounds. set_visible_count() raises
  // settings_version_, so changing it also renews this result.
  int n = drawn_count();
  for (int i = 0; i < n; ++i) {
    Bounds b = mb.transformed(instance_transform(i));
    // The first box replaces the default one, since merging with that would pull the origin into
    // the union.
    bounds_ = i == 0 ? b : bounds_.merged(b);
  }
  return bounds_;
}

uint64_t InstancedMesh::bounds_key() const {
  // Moving an instance changes the bounds, so data_version_ is part of the key. Colour and custom
  // data raise it as well, so editing them also causes a recompute.
  uint64_t k = settings_version_ * 0x9E3779B97F4A7C15ull ^ data_version_ * 0xD6E8FEB86659FD93ull;
  if (mesh_) k ^= (mesh_->version() + (mesh_->resource_id() << 32)) * 0xC2B2AE3D27D4EB4Full;
  return k ? k : 1;
}

// --- Subtree helpers ---

int set_overlay_in_subtree(Node* root, const std::shared_ptr<Material>& overlay) {
  // The nodes reached share this one material, and passing null removes their overlays.
  return for_each_geometry(root, [&](GeometryNode& g) { g.set_material_overlay(overlay); });
}

int set_override_in_subtree(Node* root, const std::shared_ptr<Material>& material) {
  return for_each_geometry(root, [&](GeometryNode& g) { g.set_material_override(material); });
}

}  // namespace vx
