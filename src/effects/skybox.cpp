/*
 * Keeps a sky sphere centred on the camera that views it and derives the atmosphere's look from
 * that camera's position. setup has to come first, since on_frame does nothing until the material
 * exists. Each frame then finds the camera, moves the sphere, and turns the camera's depth in the
 * zone into a wash for the sky and a fill for the render scale. The zone is shared state read from
 * SpaceScene, and on_detach restores the view that was scaled last.
 */
#include "src/effects/skybox.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/primitives.h"
#include "engine/render/renderer.h"
#include "engine/render/view.h"
#include "src/core/touch.h"
#include "src/util/planet_noise.h"
#include "src/util/space_scene.h"

namespace vx {

namespace {

// The first camera in a subtree (an offscreen view without a named camera draws from it).
Camera* first_camera(Node* node) {
  // Depth first: a child is tested before its own subtree, and that subtree before the next
  // sibling. The starting node itself is not tested.
  for (const auto& c : node->children()) {
    if (auto* cam = dynamic_cast<Camera*>(c.get())) return cam;
    if (Camera* cam = first_camera(c.get())) return cam;
  }
  return nullptr;
}

// A null owner or a node of another type gives null, which on_detach relies on when its view is
// already gone.
ViewSettings* settings_of(Node* owner) {
  if (auto* v = dynamic_cast<OffscreenView*>(owner)) return &v->settings();
  if (auto* r = dynamic_cast<Renderer*>(owner)) return &r->view();
  return nullptr;
}

// How deep a camera at d is between the zone's top (0) and sea level (1), smoothed.
float sea_depth(const Vec3& cam_pos) {
  const float d = glm::length(cam_pos - SpaceScene::zone.center);
  // The span is at least 1, so a zone whose top and surface coincide does not divide by zero. With
  // surface 1000 and top 1200, a camera 1100 from the centre is at 0.5 before smoothing.
  const float span = std::max(SpaceScene::zone.top - SpaceScene::zone.surface, 1.0f);
  return planet_noise::smooth(std::clamp<float>((SpaceScene::zone.top - d) / span, 0.0f, 1.0f));
}

}  // namespace

Skybox::Skybox() : MeshNode("Skybox") {
  set_physics_enabled(false);
  set_frame_priority(FRAME_PRIORITY);
}

void Skybox::setup(const Vec3& sun_dir, const Dict& space) {
  const Touch* touch = svc<Touch>();
  // The node may not be in a tree yet when setup is called, so the active tree is asked as well.
  if (!touch)
    if (SceneTree* t = SceneTree::active()) touch = t->svc<Touch>();
  material_ = GlslMaterial::load(SHADER, touch && touch->active);
  set_mesh(Mesh::from_arrays(make_sphere(RADIUS, HEIGHT, RADIAL_SEGMENTS, RINGS), material_));
  set_cast_shadow(false);
  set_extra_cull_margin(CULL_MARGIN);

  GlslMaterial& m = *material_;
  m.set_param("sun_dir", sun_dir);
  if (const Dict* v = dict_find(space, "tint"))
    m.set_param("space_color", SpaceScene::_col(*v, rgb(0.006f, 0.008f, 0.018f)));
  if (const Dict* v = dict_find(space, "nebula_a"))
    m.set_param("nebula_a", SpaceScene::_col(*v, rgb(0.3f, 0.1f, 0.55f)));
  if (const Dict* v = dict_find(space, "nebula_b"))
    m.set_param("nebula_b", SpaceScene::_col(*v, rgb(0.05f, 0.35f, 0.55f)));
  if (const Dict* v = dict_find(space, "nebula_strength"); v && v->is_number())
    m.set_param("nebula_strength", v->get<float>());
  if (dict_string(space, "nebula_style") == "dusty") m.set_param("nebula_style", 1.0f);
  if (const Dict* v = dict_find(space, "nebula_scale"); v && v->is_number())
    m.set_param("nebula_scale", v->get<float>());
}

float Skybox::wash_at(const Vec3& cam_pos, bool high_end) {
  if (!SpaceScene::zone.active || SpaceScene::zone.sky_strength <= 0.01f) return 0.0f;
  // The factor 1.3 brings the depth term to its full value early, at a smoothed depth of about
  // 0.77 rather than at sea level.
  float wash = std::clamp<float>(1.3f * sea_depth(cam_pos), 0.0f, 1.0f) * SpaceScene::zone.sky_strength *
               SpaceScene::atmo_daylight(cam_pos);
  // Style is a float, so it is matched within 0.01. On the high-end renderer a wash of 0.8 becomes
  // 0.12.
  if (std::fabs(SpaceScene::zone.style - 1.0f) < 0.01f && high_end) wash *= GAS_GIANT_WASH;
  return wash;
}

float Skybox::fill_at(const Vec3& cam_pos) {
  return SpaceScene::zone.active ? sea_depth(cam_pos) : 0.0f;
}

Camera* Skybox::view_camera() const {
  // Inside an offscreen view its assigned camera wins, then the first one found beneath it. The
  // tree's current camera is not used there, as it would centre the sky on the wrong viewpoint.
  if (OffscreenView* v = offscreen_view_of(this)) {
    if (Camera* c = v->camera.get()) return c;
    return first_camera(v);
  }
  return Camera::current_in(tree());
}

void Skybox::on_frame(double) {
  Camera* cam = view_camera();
  if (!cam || !material_) return;
  const Vec3 cp = cam->world_position();
  set_world_position(cp);

  Renderer* renderer = svc<Renderer>();
  const float wash = wash_at(cp, renderer && renderer->method() == METHOD_FORWARD_PLUS);
  if (SpaceScene::zone.active && SpaceScene::zone.sky_strength > 0.01f)
    material_->set_param("sky_atmo_color", SpaceScene::sky_wash_color());
  // Written even when it is 0, so that leaving a zone clears the last wash.
  material_->set_param("sky_atmo", wash);
  if (renderer) renderer->set_global("atmo_sky_wash", wash);

  SpaceScene::update_atmo_fog(cp, renderer);

  Node* owner = offscreen_view_of(this);
  if (!owner) owner = renderer;
  // Remembered because on_detach needs the view whose scale was changed, and it may not be
  // reachable from the node by then.
  if (owner) scaled_view_ = owner;
  const Touch* touch = svc<Touch>();
  SpaceScene::update_render_scale(settings_of(owner), fill_at(cp), touch && touch->active);
}

void Skybox::on_detach() {
  if (ViewSettings* view = settings_of(scaled_view_.get())) view->render_scale = 1.0f;
  scaled_view_.reset();
  SpaceScene::scene.rs_applied = -1.0f;
}

}  // namespace vx
