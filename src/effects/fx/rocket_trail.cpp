/*
 * Keeps a queue of ageing points behind a moving node and turns it into a triangle strip only when
 * something wants to draw it. The frame step adds and drops points and marks the strip stale; the
 * draw step, or strip(), does the rebuild, so several undrawn frames cost at most one. Once the
 * source is gone and fewer than two points remain, the ribbon goes to its keeper or frees itself.
 * Reusing a kept one takes reset(), then the new fields, then restart(), in that order.
 */
#include "src/effects/fx/rocket_trail.h"

#include <algorithm>
#include <bit>

#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "src/effects/fx/fx.h"

namespace vx {

void RocketTrail::on_attach() {
  if (entered_) return;
  entered_ = true;
  apply_fields();
}

void RocketTrail::apply_fields() {
  set_cast_shadow(false);
  if (!material_) material_ = std::make_shared<GlslMaterial>();
  material_->set_shader(trail_shader ? trail_shader : ShaderLibrary::shared().load(DEFAULT_SHADER));
  material_->render_priority = render_prio;
  set_material_override(material_);
  // This rewrites the fields themselves, so each run needs fresh values, which reset() supplies:
  // the defaults 64 and 0.12 become 32 points and 0.18 metres.
  if (Fx::low_end) {
    max_points = std::max(LOW_END_MIN_POINTS, int(float(max_points) * 0.5f));
    min_dist *= 1.5f;
  }
  // To a power of two: a kept trail that changes style (a longer smoke trail) keeps its storage.
  points_.reserve(std::bit_ceil(size_t(std::max(max_points, 0)) + 1));
}

void RocketTrail::reset() {
  // The defaults of the header's fields.
  source.reset();
  emit_offset = Vec3(0.0f, 0.0f, 1.4f);
  width = 0.5f;
  life = 0.55f;
  min_dist = 0.12f;
  max_points = 64;
  trail_shader.reset();
  render_prio = 0;
  points_.clear();
  strip_stale_ = false;
  retired_ = false;
  set_frame_idle(false);
  if (mesh()) set_mesh(nullptr);
  set_transform(Transform());
  show();
}

void RocketTrail::restart() {
  if (entered_) apply_fields();
}

const MeshArrays* RocketTrail::strip() {
  before_draw();
  return mesh() && mesh()->surface_count() > 0 ? &mesh()->surface_arrays(0) : nullptr;
}

void RocketTrail::on_frame(double dt) {
  if (retired_) return;
  WorldNode* src = source.get();
  if (src) {
    const Vec3 at = src->world_transform().xform(emit_offset);
    if (points_.empty() || glm::distance(points_.back().pos, at) >= min_dist) {
      points_.push_back({at, 0.0f});
      // At most one point is added per frame, so dropping one is enough to hold the limit.
      if (int(points_.size()) > max_points) points_.erase(points_.begin());
    }
  }
  for (Point& p : points_) p.age += float(dt);
  // Points are appended at age 0 and age together, so ages never rise from front to back and the
  // first one young enough ends the expired run.
  auto alive = std::find_if(points_.begin(), points_.end(),
                            [this](const Point& p) { return p.age <= life; });
  points_.erase(points_.begin(), alive);

  // A single point has no direction, and rebuild_strip() divides by n - 1.
  if (points_.size() < 2) {
    if (mesh()) set_mesh(nullptr);
    strip_stale_ = false;
    if (!src) {
      auto* k = dynamic_cast<FxKeeper*>(keeper.get());
      retired_ = k && k->take_back(this);
      if (!retired_) free_later();
      set_frame_idle(retired_);  // a kept ribbon does nothing until reset()
    }
    return;
  }
  strip_stale_ = true;
}

void RocketTrail::before_draw() {
  if (strip_stale_) rebuild_strip();
}

void RocketTrail::rebuild_strip() {
  strip_stale_ = false;
  Vec3 eye(0.0f, 0.0f, 10.0f);
  if (Camera* cam = Camera::current_in(tree())) eye = cam->world_position();

  // One mesh for the ribbon's life, rewritten in place: its vectors keep their storage, so a
  // ribbon in flight stops allocating once it has held its longest strip.
  if (!strip_mesh_) {
    MeshArrays a;
    a.primitive = Primitive::TRIANGLE_STRIP;
    strip_mesh_ = Mesh::from_arrays(std::move(a));
  }
  MeshArrays& a = *strip_mesh_->edit_surface(0);
  a.clear();
  a.primitive = Primitive::TRIANGLE_STRIP;
  const size_t n = points_.size();
  for (size_t i = 0; i < n; ++i) {
    const Vec3& p = points_[i].pos;
    // An end point stands in for its own missing neighbour, so its direction comes from one
    // segment instead of two.
    const Vec3& prev = points_[i == 0 ? i : i - 1].pos;
    const Vec3& next = points_[i + 1 == n ? i : i + 1].pos;
    Vec3 dir = next - prev;
    if (glm::dot(dir, dir) < 0.000001f) dir = Vec3(0.0f, 1.0f, 0.0f);
    const Vec3 side = normalized(glm::cross(dir, eye - p));
    const float along = float(i) / float(n - 1);
    // With width 0.5 the half-width runs from 0.06 at the oldest point to 0.5 at the newest.
    const float half = width * (0.12f + 0.88f * along);
    const float bright = std::clamp<float>(1.0f - points_[i].age / life, 0.0f, 1.0f);
    a.positions.push_back(p - side * half);
    a.positions.push_back(p + side * half);
    a.uvs.push_back(Vec2(0.0f, along));
    a.uvs.push_back(Vec2(1.0f, along));
    a.colors.push_back(Color(1.0f, 1.0f, 1.0f, bright));
    a.colors.push_back(Color(1.0f, 1.0f, 1.0f, bright));
  }
  strip_mesh_->commit_surface(0);
  if (mesh() != strip_mesh_) set_mesh(strip_mesh_);
}

}  // namespace vx
