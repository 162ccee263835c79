/*
 * Each physics step, the ribbon points of the living ships are flattened into float arrays and
 * handed, with the camera position, to the native builder, whose vertices are copied into the
 * single surface of one mesh. Nothing happens unless set_native supplied a builder before
 * on_attach, which creates the mesh node and claims the ships' switch. Ships own their trails; the
 * field only reads them.
 */
#include "src/combat/trail_field.h"

#include "engine/core/clock.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "src/core/diag.h"
#include "src/core/native_ext.h"
#include "src/core/registry.h"
#include "src/data/ship_data.h"
#include "src/ship/combat_ship.h"

namespace vx {

TrailField::TrailField() : Node("TrailField") { set_physics_priority(90); }

// Defaulted here because the header only forward-declares NativeMathApi, and destroying the
// unique_ptr needs the complete type.
TrailField::~TrailField() = default;

void TrailField::set_native(std::unique_ptr<NativeMathApi> native) { native_ = std::move(native); }

void TrailField::on_attach() {
  // Not the registered extension by itself: the ships' own ribbons cost less (trail_field.h).
  if (!native_) return;  // idle: every ship draws its own ribbons
  // Entering a tree again keeps the first mesh node and only renews the claim below.
  if (!node_) {
    material_ = GlslMaterial::exists("shaders/engine_ribbon")
                    ? GlslMaterial::load("shaders/engine_ribbon")
                    : nullptr;
    auto made = std::make_unique<MeshNode>("Ribbons", Mesh::make());
    made->set_cast_shadow(false);
    made->set_extra_cull_margin(100000.0f);  // its bounds change every step
    if (material_) made->set_material_override(material_);
    node_ = add_child(std::move(made));  // under a plain node: placed in world space
  }
  CombatShip::switches.trail_field = Weak<TrailField>(this);
}

void TrailField::on_detach() {
  // A field attached later may have taken the claim over; clearing it blindly would cut that one
  // off.
  if (CombatShip::switches.trail_field.get() == this) CombatShip::switches.trail_field = Weak<TrailField>();
}

int TrailField::vertex_count() const {
  const Mesh* m = node_ ? node_->mesh().get() : nullptr;
  return m && m->surface_count() > 0 ? int(m->surface_arrays(0).vertex_count()) : 0;
}

void TrailField::clear_mesh() {
  Mesh* m = node_ ? node_->mesh().get() : nullptr;
  if (m && m->surface_count() > 0) {
    // The arrays are emptied but the surface stays, so the next build can refill it.
    MeshArrays* a = m->edit_surface(0);
    a->positions.clear();
    a->uvs.clear();
    a->colors.clear();
    a->uv2s.clear();
    m->commit_surface(0);
  }
}

void TrailField::on_physics_step(double step) {
  (void)step;
  if (!native_ || !node_) return;
  Diag* diag = Diag::PROFILING ? svc<Diag>() : nullptr;
  const double t0 = diag ? steady_ms() : 0.0;
  // Clearing matters here: a bare return would leave the last ribbons hanging in space.
  if (Diag::off.trails) {
    clear_mesh();
    return;
  }
  const Camera* cam = Camera::current_in(tree());
  if (!cam) return;
  // Every living ship's ribbons of two points or more.
  points_.clear();
  // Ribbons lie back to back in points_, so counts_ alone tells where each ends. Ribbons of 3 and
  // 5 points give counts {3, 5}, 24 floats in points_ and 8 in tints_.
  counts_.clear();
  widths_.clear();
  ab_.clear();
  seeds_.clear();
  tints_.clear();
  if (const Registry* reg = svc<Registry>()) {
    for (CombatShip* s : reg->ships()) {
      if (s->is_dead || s->_trails.empty()) continue;
      const float radius = s->data ? s->data->radius : 6.0f;
      // A radius of 6 gives 0.78 m at level 0 and about 1.48 m at level 1.
      const float w0 = radius * 0.13f * (1.0f + 0.9f * s->_ab_level);
      for (const CombatShip::Trail& t : s->_trails) {
        // One point spans no segment. The test precedes every push, which keeps the per-ribbon
        // arrays parallel.
        if (t.pts.size() < 2) continue;
        for (const Vec3& p : t.pts) points_.insert(points_.end(), {p.x, p.y, p.z});
        counts_.push_back(int(t.pts.size()));
        widths_.push_back(w0);
        ab_.push_back(s->_ab_level);
        seeds_.push_back(s->_trail_seed);
        tints_.insert(tints_.end(), {s->_trail_tint.x, s->_trail_tint.y, s->_trail_tint.z, 1.0f});
      }
    }
  }
  if (counts_.empty()) {
    clear_mesh();
    return;
  }
  const Vec3 eye = cam->world_position();
  const float camera[3] = {eye.x, eye.y, eye.z};
  native_->trail_field_build(points_.data(), counts_.data(), widths_.data(), ab_.data(),
                             seeds_.data(), tints_.data(), int(counts_.size()), camera, out_pos_,
                             out_uv_, out_col_, out_uv2_);
  // One surface of triangles, rewritten in place.
  const size_t n = out_pos_.size() / 3;
  // The copy loop indexes all four outputs by n, so a short one must be caught before it is read
  // past its end.
  if (n == 0 || out_uv_.size() < 2 * n || out_col_.size() < 4 * n || out_uv2_.size() < 2 * n) {
    clear_mesh();
    return;
  }
  Mesh* m = node_->mesh().get();
  if (m->surface_count() == 0) m->add_surface(MeshArrays{});
  MeshArrays* a = m->edit_surface(0);
  a->primitive = Primitive::TRIANGLES;
  a->positions.resize(n);
  a->uvs.resize(n);
  a->colors.resize(n);
  a->uv2s.resize(n);
  for (size_t i = 0; i < n; ++i) {
    a->positions[i] = Vec3(out_pos_[3 * i], out_pos_[3 * i + 1], out_pos_[3 * i + 2]);
    a->uvs[i] = Vec2(out_uv_[2 * i], out_uv_[2 * i + 1]);
    a->colors[i] = Color(out_col_[4 * i], out_col_[4 * i + 1], out_col_[4 * i + 2], out_col_[4 * i + 3]);
    a->uv2s[i] = Vec2(out_uv2_[2 * i], out_uv2_[2 * i + 1]);
  }
  m->commit_surface(0);
  if (diag) diag->prof("trail", steady_ms() - t0);
}

}  // namespace vx
