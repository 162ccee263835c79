/*
 * Holds a low-detail model and, once wanted, a medium one as children of one node and switches
 * their visibility. setup adds the low tier; from then on the frame step drives check, which
 * settles _med_on from distance or projected size, calls request if the medium is missing and ends
 * in show_tiers. The loader answers through arrive in its own time, so _med_on can be true while
 * the low tier is still on display. Log lines and a request made before the services can be
 * reached wait for on_attach.
 */
#include "src/ship/ship_lod.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/texture.h"
#include "src/core/diag.h"
#include "src/ship/model_loader.h"
#include "src/util/proc_mesh.h"

namespace vx {

namespace {

// The first random check time of each holder; holders made in one frame spread over 0.2 s.
Rng& start_rng() {
  static Rng rng(0x10D);
  return rng;
}

// Walks the tree with an explicit stack, root included, and stops at the first mesh node with a
// surface; meshes without surfaces do not count.
bool holds_geometry(Node* root) {
  std::vector<Node*> stack{root};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (auto* m = dynamic_cast<MeshNode*>(n); m && m->surface_count() > 0) return true;
    for (const auto& c : n->children()) stack.push_back(c.get());
  }
  return false;
}

// Linear filtering with mipmaps and anisotropy on every standard material of the model; a
// texture without mipmaps is replaced by one that has them, once per pass.
void repair_textures(Node* root) {
  std::map<const Texture*, std::shared_ptr<Texture>> done;
  auto fix = [&](std::shared_ptr<Texture>& tex) {
    if (!tex) return;
    if (auto it = done.find(tex.get()); it != done.end()) {
      tex = it->second;
      return;
    }
    std::shared_ptr<Texture> out = tex;
    // Rebuilding needs the pixels, so a texture without bytes stays in its slot as it is, like one
    // that already has mipmaps.
    if (!tex->bytes().empty() && !tex->options().mipmaps) {
      TextureOptions o = tex->options();
      o.mipmaps = true;
      o.linear_filter = true;
      o.anisotropy = 16.0f;
      out = Texture::from_bytes(tex->width(), tex->height(), tex->format(), tex->bytes(), o);
    }
    done[tex.get()] = out;
    tex = out;
  };
  std::vector<Node*> stack{root};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (auto* m = dynamic_cast<MeshNode*>(n))
      for (int i = 0; i < m->surface_count(); ++i) {
        auto sm = std::dynamic_pointer_cast<SurfaceMaterial>(m->active_material(i));
        if (!sm) continue;
        sm->sampling = TextureSampling::LINEAR_MIPMAPS_ANISOTROPIC;
        fix(sm->albedo_texture);
        fix(sm->emission_texture);
        fix(sm->normal_texture);
      }
    for (const auto& c : n->children()) stack.push_back(c.get());
  }
}

const char* yes_no(bool b) { return b ? "true" : "false"; }

}  // namespace

ShipLOD::ShipLOD(std::string name) : WorldNode(std::move(name)) {
  timer_ = float(start_rng().range(0.0, 0.2));
}

void ShipLOD::log(const std::string& line) {
  if (Diag* diag = svc<Diag>()) diag->event(line);
  else pending_log_.push_back(line);
}

void ShipLOD::on_attach() {
  // setup runs before the holder joins a scene: its line and its request wait for the tree.
  std::vector<std::string> lines = std::move(pending_log_);
  // The lines were moved out first because log pushes into pending_log_ again while Diag is
  // unreachable, which would change the vector during the loop. A moved-from vector has no
  // guaranteed content, hence the clear.
  pending_log_.clear();
  for (const std::string& l : lines) log(l);
  if (skel_bad_ && !key_.empty() && !requested_) request();
}

void ShipLOD::setup(std::unique_ptr<WorldNode> skel, const std::string& key, float yaw) {
  key_ = key;
  yaw_ = yaw;
  if (skel) {
    skel->show();
    skeleton_ = Weak<WorldNode>(add_child(std::move(skel)));
  }
  // Without a low tier the test is skipped: skel_bad_ is false and ratio_ keeps its initial -1.
  skel_bad_ = skeleton() && ProcMesh::is_degenerate(skeleton(), &ratio_);
  char line[200];
  std::snprintf(line, sizeof line, "LOD setup %s skel_bad=%s ratio=%.3f", key.c_str(),
                yes_no(skel_bad_), ratio_);
  log(line);
  if (skel_bad_ && !key_.empty()) {
    _med_on = true;
    request();
  }
}

void ShipLOD::set_lod_distance(float near, float far) {
  dist_mode_ = true;
  near_ = near;
  far_ = far;
}

void ShipLOD::request() {
  requested_ = true;
  ModelLoader* loader = svc<ModelLoader>();
  if (!loader) {
    // Not in a tree yet (setup runs before the holder joins a scene): ask once it is.
    requested_ = false;
    return;
  }
  // The callback holds a weak handle, so a holder freed during the load is not touched and the
  // model dies with its unique_ptr.
  const Weak<ShipLOD> self(this);
  loader->request_medium(key_, [self](std::unique_ptr<WorldNode> model) {
    if (ShipLOD* h = self.get()) h->arrive(std::move(model));
  });
}

void ShipLOD::arrive(std::unique_ptr<WorldNode> model) {
  if (!model) return;  // a failed load: the request flag stays, it is not asked again
  if (!holds_geometry(model.get())) {
    char line[200];
    std::snprintf(line, sizeof line, "LOD medium EMPTY for %s \xE2\x80\x94 keeping skeleton",
                  key_.c_str());
    log(line);
    return;  // freed here; the flag stays set like any failed load
  }
  // The yaw multiplies from the left, so it turns the model about the holder's up axis after the
  // model's own basis. It comes before the fit, which therefore works on the turned model.
  model->set_basis(basis_from_axis_angle(UP, glm::radians(yaw_)) * model->basis());
  ProcMesh::_fit_to_unit(model.get());
  repair_textures(model.get());
  medium_ = Weak<WorldNode>(add_child(std::move(model)));
  med_has_geo_ = true;
  show_tiers();
}

void ShipLOD::show_tiers() {
  WorldNode* med = medium();
  // While the medium is loading, or after its load failed, this is false and the low tier stays
  // visible, even with _med_on set.
  const bool show_med = _med_on && med && med_has_geo_;
  if (med) med->set_visible(show_med);
  if (WorldNode* s = skeleton()) s->set_visible(!show_med);
}

ShipLOD::Metrics ShipLOD::_screen_metrics(const Camera& cam) {
  if (!have_bounds_) {
    // The bounds are measured on the first call only and kept in the holder's own space; later
    // movement enters through the world transform below.
    have_bounds_ = true;
    Bounds b;
    bool any = false;
    for (const auto& c : children()) {
      WorldNode* w = c->as_world();
      if (!w) continue;
      bool found = false;
      Bounds cb = ProcMesh::node_aabb(w, &found);
      if (!found) continue;
      cb = cb.transformed(w->transform());
      b = any ? b.merged(cb) : cb;
      any = true;
    }
    bounds_ = b;
  }
  const Vec2 vp = cam.viewport_size();
  if (vp.x <= 0.0f || vp.y <= 0.0f) return {};
  const Transform g = world_transform();
  Vec2 lo(1e30f), hi(-1e30f);
  for (int i = 0; i < 8; ++i) {
    const Vec3 corner = bounds_.position + bounds_.size * Vec3(float(i & 1), float((i >> 1) & 1),
                                                               float((i >> 2) & 1));
    const Vec3 w = g.xform(corner);
    // A corner behind the camera has no usable screen position. These values exceed both NEAR and
    // PX_NEAR, so the medium is wanted.
    if (cam.is_behind(w)) return {1.0f, 1e9f};
    const Vec2 s = cam.to_screen(w);
    lo = glm::min(lo, s);
    hi = glm::max(hi, s);
  }
  const float w = hi.x - lo.x, h = hi.y - lo.y;
  // A box of 160 by 45 pixels in a 1600 by 900 view gives shares of 0.1 and 0.05, so the result is
  // 0.1 and 160.
  return {std::max(w / vp.x, h / vp.y), std::max(w, h)};
}

void ShipLOD::check(float dt) {
  if (dict_has(meta(), "pin_skel")) {
    if (WorldNode* m = medium()) m->hide();
    if (WorldNode* s = skeleton()) s->show();
    return;
  }
  timer_ -= dt;
  if (timer_ > 0.0f) return;
  // Restarted before the tree and camera tests, so a holder without a camera tries again after a
  // full period, not in the next frame.
  timer_ = CHECK_PERIOD;
  if (!in_tree()) return;
  const Camera* cam = Camera::current_in(tree());
  if (!cam) return;
  Diag* diag = Diag::PROFILING ? svc<Diag>() : nullptr;
  const auto t0 = std::chrono::steady_clock::now();

  if (dist_mode_) {
    // Distance mode takes precedence over skel_bad_. With near 300 and far 400, a holder at 350
    // keeps the tier it has.
    const float d = std::max(0.1f, glm::length(cam->world_position() - world_position()));
    if (!_med_on && d < near_) _med_on = true;
    else if (_med_on && d > far_) _med_on = false;
  } else if (skel_bad_) {
    _med_on = true;
  } else {
    const Metrics m = _screen_metrics(*cam);
    // Either measure can switch the medium on, but both must fall below their lower limits to
    // switch it off. At 0.045 of the view and 100 pixels neither branch runs, so the tier does not
    // flicker around one threshold.
    if (!_med_on && (m.fraction > NEAR || m.pixels > PX_NEAR)) _med_on = true;
    else if (_med_on && m.fraction < FAR && m.pixels < PX_FAR) _med_on = false;
  }
  if (_med_on && !medium() && !requested_ && !key_.empty()) request();
  show_tiers();
  if (!logged_show_) {
    logged_show_ = true;
    const bool med_shown = medium() && medium()->is_visible() && _med_on;
    char line[200];
    std::snprintf(line, sizeof line, "LOD show %s tier=%s skel_bad=%s", key_.c_str(),
                  med_shown ? "medium" : "skeleton", yes_no(skel_bad_));
    log(line);
  }
  if (diag)
    diag->prof("lod", std::chrono::duration<double, std::milli>(
                          std::chrono::steady_clock::now() - t0).count());
}

}  // namespace vx
