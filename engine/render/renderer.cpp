#include "engine/render/renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_tree.h"
#include "engine/io/image.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"

namespace vx {

bool is_known_method(std::string_view m) {
  return m == METHOD_FORWARD_PLUS || m == METHOD_COMPATIBILITY || m == METHOD_MOBILE ||
         m == METHOD_HEADLESS;
}

// One surface of one node (or its overlay) waiting to become part of a draw call.
struct Renderer::Item {
  GeometryNode* node = nullptr;
  const Mesh* mesh = nullptr;
  int surface = 0;
  const Material* material = nullptr;
  const ParamTable* params = nullptr;
  const InstancedMesh* instanced = nullptr;
  uint32_t count = 1;  // instances
  DrawPass pass = DrawPass::OPAQUE;
  bool overlay = false;
  float depth = 0.0f;
  int priority = 0;
  bool batchable() const { return !instanced && !params; }
};

// A compositor pass this renderer has met: set up (ready) or inert for good.
struct Renderer::PassSlot {
  std::weak_ptr<CompositorPass> pass;
  const CompositorPass* key = nullptr;
  std::shared_ptr<const Shader> shader;
  bool ready = false;
};

Renderer::Renderer(Capabilities caps, std::string name)
    : Node(std::move(name)), caps_(std::move(caps)), default_material_(SurfaceMaterial::make()) {}

Renderer::~Renderer() = default;

bool Renderer::is_high_end() const {
  return caps_.method == METHOD_FORWARD_PLUS || caps_.method == METHOD_MOBILE;
}

bool Renderer::prepare_compute(const Shader& shader) { return shader.ok() && shader.is_compute(); }

bool Renderer::pass_ready(const std::shared_ptr<CompositorPass>& pass) {
  for (PassSlot& s : pass_slots_)
    if (s.key == pass.get() && s.pass.lock() == pass) return s.ready;
  // A pass not met before (or a new one at a freed one's address): forget dead ones, set up.
  pass_slots_.erase(std::remove_if(pass_slots_.begin(), pass_slots_.end(),
                                   [](const PassSlot& s) { return s.pass.expired(); }),
                    pass_slots_.end());
  PassSlot slot;
  slot.pass = pass;
  slot.key = pass.get();
  ShaderLibrary& lib = pass->library();
  // Quietly: a pass that cannot run is inert and says nothing.
  if (lib.exists(pass->shader_path())) slot.shader = lib.load(pass->shader_path(), false, true);
  slot.ready = slot.shader && slot.shader->ok() && slot.shader->is_compute() &&
               prepare_compute(*slot.shader);
  if (!slot.ready) slot.shader.reset();
  pass_slots_.push_back(std::move(slot));
  return pass_slots_.back().ready;
}

void Renderer::run_passes() {
  IVec2 size = frame_.view.render_size;
  if (size.x <= 0 || size.y <= 0) return;
  for (auto& [pass, shader] : frame_passes_) {
    PassFrame f(*pass, *shader, size, 1, frame_.motion_vectors, frame_.dispatches);
    pass->render(f);
  }
}

namespace {

InstanceData instance_from(const Mat4& m) {
  InstanceData d;
  for (int r = 0; r < 3; ++r) d.rows[r] = Vec4(m[0][r], m[1][r], m[2][r], m[3][r]);
  return d;
}

// The six planes of the view volume (Gribb and Hartmann), normals pointing inward.
void frustum_planes(const Mat4& vp, Vec4 out[6]) {
  Vec4 row[4];
  for (int i = 0; i < 4; ++i) row[i] = Vec4(vp[0][i], vp[1][i], vp[2][i], vp[3][i]);
  out[0] = row[3] + row[0];
  out[1] = row[3] - row[0];
  out[2] = row[3] + row[1];
  out[3] = row[3] - row[1];
  out[4] = row[3] + row[2];
  out[5] = row[3] - row[2];
  for (int i = 0; i < 6; ++i) {
    float l = glm::length(Vec3(out[i]));
    if (l > 0) out[i] /= l;
  }
}

bool box_in_frustum(const Bounds& b, const Vec4 planes[6]) {
  Vec3 lo = b.position, hi = b.end();
  for (int i = 0; i < 6; ++i) {
    const Vec4& p = planes[i];
    // The corner farthest along the plane's normal: if even it is outside, all are.
    Vec3 c(p.x >= 0 ? hi.x : lo.x, p.y >= 0 ? hi.y : lo.y, p.z >= 0 ? hi.z : lo.z);
    if (glm::dot(Vec3(p), c) + p.w < 0) return false;
  }
  return true;
}

}  // namespace

void Renderer::walk(Node* node) {
  for (const auto& child : node->children()) {
    Node* c = child.get();
    if (auto* w = dynamic_cast<WorldNode*>(c)) {
      if (!w->is_visible()) continue;  // hides the whole subtree
      if (auto* g = dynamic_cast<GeometryNode*>(w)) {
        geometry_.push_back(g);
      } else if (auto* cam = dynamic_cast<Camera*>(w)) {
        cameras_.push_back(cam);
      } else if (auto* sun = dynamic_cast<SunLight*>(w)) {
        if (!sun_) sun_ = sun;
      }
    } else if (auto* env = dynamic_cast<SceneEnvironment*>(c)) {
      if (!environment_) environment_ = env;
    }
    walk(c);
  }
}

void Renderer::collect(SceneTree& tree) {
  frame_.number = stats_.frame + 1;
  frame_.draws.clear();
  frame_.instances.clear();
  frame_.draw_nodes.clear();
  frame_.prev_instances.clear();
  frame_.dispatches.clear();
  frame_.globals = &globals_;
  geometry_.clear();
  cameras_.clear();
  items_.clear();
  sun_ = nullptr;
  environment_ = nullptr;
  if (tree.root()) walk(tree.root());

  IVec2 raw = viewport_size();
  IVec2 size = IVec2(std::max(raw.x, 1), std::max(raw.y, 1));
  // Cameras learn the view size even when hidden, so to_screen works for all of them.
  for (Camera* c : cameras_) c->set_viewport_size(Vec2(size));
  Camera* cam = Camera::current_in(&tree);
  if (cam) cam->set_viewport_size(Vec2(size));

  FrameView& v = frame_.view;
  v.size = size;
  v.render_size = IVec2(std::max(raw.x, 0), std::max(raw.y, 0));
  v.time = tree.seconds_since_start();
  v.has_camera = cam != nullptr;
  if (cam) {
    v.view = cam->view_matrix();
    v.projection = cam->projection_matrix();
    v.camera_position = cam->global_position();
    v.camera_forward = cam->forward();
    v.near_plane = cam->near_plane();
    v.far_plane = cam->far_plane();
    v.fov = cam->fov();
  }
  FrameLights& l = frame_.lights;
  l = FrameLights{};
  if (sun_) {
    l.has_sun = true;
    l.sun_direction = sun_->direction();
    l.sun_color = sun_->color;
    l.sun_energy = sun_->energy;
  }
  if (environment_) {
    l.background = environment_->background_color;
    l.ambient = environment_->ambient_color;
    l.ambient_energy = environment_->ambient_energy;
  }

  // Compositor passes: set up on first sight, only where compute runs.
  frame_passes_.clear();
  frame_.motion_vectors = false;
  if (environment_ && environment_->compositor && compute_available()) {
    for (const auto& p : environment_->compositor->passes()) {
      if (!p || p->point() != CompositorPoint::AFTER_TRANSPARENT || !pass_ready(p)) continue;
      for (const PassSlot& s : pass_slots_)
        if (s.key == p.get()) frame_passes_.emplace_back(p.get(), s.shader.get());
      if (p->needs_motion_vectors()) frame_.motion_vectors = true;
    }
  }

  Mat4 vp = v.projection * v.view;
  frame_.prev_view_projection = had_camera_ ? last_view_projection_ : vp;
  had_camera_ = cam != nullptr;
  if (cam) last_view_projection_ = vp;
  if (!cam) return;  // nothing to see from; the background still clears
  frustum_planes(vp, frustum_);
  for (GeometryNode* g : geometry_) add_geometry(*g);
}

void Renderer::add_geometry(GeometryNode& node) {
  NodeRenderCache& c = node.render_cache();
  uint64_t tv = node.transform_version();
  uint64_t bk = node.bounds_key();
  // What the node was at the last frame that saw it; a node not seen then has not moved.
  bool seen_last = c.seen_frame != 0 && c.seen_frame + 1 == frame_.number;
  Mat4 before = c.world;
  if (c.transform_version != tv) {
    c.world = node.global_transform().to_mat4();
  }
  c.prev_world = seen_last ? before : c.world;
  c.moved = c.prev_world != c.world;
  if (const auto* im = dynamic_cast<const InstancedMesh*>(&node)) {
    if (seen_last && c.seen_data_version != im->data_version()) c.moved = true;
    c.seen_data_version = im->data_version();
  }
  c.seen_frame = frame_.number;
  if (c.transform_version != tv || c.bounds_key != bk) {
    c.world_bounds = node.local_bounds().transformed(node.global_transform());
    c.transform_version = tv;
    c.bounds_key = bk;
  }
  Bounds test = c.world_bounds.grown(node.extra_cull_margin());
  if (!box_in_frustum(test, frustum_)) return;

  const Mesh* mesh = nullptr;
  const InstancedMesh* inst = dynamic_cast<const InstancedMesh*>(&node);
  const MeshNode* mn = inst ? nullptr : static_cast<const MeshNode*>(&node);
  if (inst) {
    mesh = inst->mesh().get();
    if (inst->drawn_count() == 0) return;
  } else {
    mesh = mn->mesh().get();
  }
  if (!mesh) return;

  const FrameView& v = frame_.view;
  float depth = glm::dot(c.world_bounds.center() - v.camera_position, v.camera_forward);
  float sort_depth = depth - node.sorting_offset();
  const ParamTable* params = node.instance_params().empty() ? nullptr : &node.instance_params();
  for (int s = 0; s < mesh->surface_count(); ++s) {
    const Mesh::Surface& surf = mesh->surface(s);
    if (!surf.valid || surf.arrays.positions.empty()) continue;
    std::shared_ptr<Material> mat = inst ? node.material_override() : mn->active_material(s);
    if (inst && !mat) mat = mesh->surface_material(s);
    const Material* m = mat ? mat.get() : default_material_.get();
    if (m->kind() == Material::Kind::GLSL && !static_cast<const GlslMaterial*>(m)->has_shader())
      continue;  // a material whose shader file is missing draws nothing
    Item it;
    it.node = &node;
    it.mesh = mesh;
    it.surface = s;
    it.material = m;
    it.params = params;
    it.instanced = inst;
    it.count = inst ? uint32_t(inst->drawn_count()) : 1;
    it.pass = m->is_transparent() ? DrawPass::TRANSPARENT : DrawPass::OPAQUE;
    it.depth = sort_depth;
    it.priority = m->render_priority;
    items_.push_back(it);
    if (const Material* ov = node.material_overlay().get()) {
      if (ov->kind() == Material::Kind::GLSL && !static_cast<const GlslMaterial*>(ov)->has_shader())
        continue;
      Item o = it;
      o.material = ov;
      o.overlay = true;
      o.pass = DrawPass::TRANSPARENT;
      o.priority = ov->render_priority;
      items_.push_back(o);
    }
  }
}

void Renderer::build_draws() {
  // Opaque first, batched by what a back end switches most slowly (material, then mesh);
  // then transparent ones by priority and back to front. Stable, so equal keys keep tree order.
  order_.resize(items_.size());
  for (uint32_t i = 0; i < order_.size(); ++i) order_[i] = i;
  auto key_less = [&](uint32_t ia, uint32_t ib) {
    const Item& a = items_[ia];
    const Item& b = items_[ib];
    if (a.pass != b.pass) return a.pass == DrawPass::OPAQUE;
    if (a.priority != b.priority) return a.priority < b.priority;
    if (a.pass == DrawPass::TRANSPARENT) {
      if (a.depth != b.depth) return a.depth > b.depth;
      // At one depth an overlay comes right after its surface.
      return false;
    }
    if (a.material != b.material) return a.material->resource_id() < b.material->resource_id();
    if (a.mesh != b.mesh) return a.mesh->resource_id() < b.mesh->resource_id();
    if (a.surface != b.surface) return a.surface < b.surface;
    // Nodes with values of their own go after the ones that batch, so they do not split them.
    return a.batchable() && !b.batchable();
  };
  std::stable_sort(order_.begin(), order_.end(), key_less);

  const uint64_t frame_no = frame_.number;
  int objects = 0;
  for (size_t k = 0; k < order_.size();) {
    const Item& first = items_[order_[k]];
    DrawCall d;
    d.pass = first.pass;
    d.mesh = first.mesh;
    d.surface = first.surface;
    d.material = first.material;
    d.instance_params = first.params;
    d.overlay = first.overlay;
    d.depth = first.depth;
    d.priority = first.priority;
    d.first_node = uint32_t(frame_.draw_nodes.size());
    size_t end = k + 1;
    if (first.instanced) {
      d.instanced = first.instanced;
      d.instance_count = first.count;
      d.base = first.node->render_cache().world;
      d.prev_base = first.node->render_cache().prev_world;
    } else {
      d.first_instance = uint32_t(frame_.instances.size());
      if (first.batchable()) {
        // Neighbours in the sorted order that draw the same thing join this call.
        while (end < order_.size()) {
          const Item& n = items_[order_[end]];
          if (!n.batchable() || n.mesh != first.mesh || n.surface != first.surface ||
              n.material != first.material || n.overlay != first.overlay ||
              n.pass != first.pass)
            break;
          ++end;
        }
      }
      for (size_t j = k; j < end; ++j)
        frame_.instances.push_back(instance_from(items_[order_[j]].node->render_cache().world));
      if (frame_.motion_vectors)
        for (size_t j = k; j < end; ++j)
          frame_.prev_instances.push_back(instance_from(items_[order_[j]].node->render_cache().prev_world));
      d.instance_count = uint32_t(end - k);
    }
    for (size_t j = k; j < end; ++j) {
      GeometryNode* g = items_[order_[j]].node;
      frame_.draw_nodes.push_back(g->id());
      NodeRenderCache& c = g->render_cache();
      if (c.moved) d.moved = true;
      if (c.counted_frame != frame_no) {
        c.counted_frame = frame_no;
        ++objects;
      }
    }
    d.node_count = uint32_t(end - k);
    frame_.draws.push_back(d);
    k = end;
  }
  stats_objects_ = objects;
}

bool Renderer::draw(SceneTree& tree) {
  collect(tree);
  build_draws();
  run_passes();
  FrameStats s;
  s.frame = stats_.frame + 1;
  s.draw_calls = int(frame_.draws.size());
  for (const DrawCall& d : frame_.draws)
    s.primitives += int64_t(primitive_count(d.mesh->surface_arrays(d.surface))) * d.instance_count;
  s.objects = stats_objects_;
  bool ok = submit(frame_, s);
  stats_ = s;
  for (const DrawCall& d : frame_.draws)
    if (d.instanced) d.instanced->mark_uploaded();
  if (ok) frame_drawn.emit();
  return ok;
}

Image Renderer::screenshot(SceneTree& tree) {
  Image img;
  if (!draw(tree) || !read_color(img)) return Image{};
  return img;
}

int Renderer::save_screenshot(SceneTree& tree, const std::string& path) {
  Image img = screenshot(tree);
  if (img.is_empty()) return 3;
  return save_png(img, path);
}

}  // namespace vx
