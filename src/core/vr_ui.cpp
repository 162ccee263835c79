/*
 * Shows flat menu scenes on a panel in VR and turns the right hand into a mouse. on_frame watches
 * for a change of the current scene, wraps the new one unless it is excluded, then on each frame
 * moves in new controls with absorb and feeds pointer events with update_pointer. The nodes it
 * builds are owned by the scene and held here through weak references, so they are checked with
 * live before use. The ray maths stands apart in vr_panel_hit and vr_panel_pixel, which touch no
 * node.
 */
#include "src/core/vr_ui.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/core/canvas_layer.h"
#include "engine/core/scene_tree.h"
#include "engine/os/os.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "engine/render/renderer.h"
#include "engine/render/view.h"
#include "engine/ui/ui_stage.h"
#include "engine/ui/widget.h"
#include "engine/xr/head_camera.h"
#include "engine/xr/tracked_controller.h"
#include "engine/xr/tracking_origin.h"
#include "engine/xr/xr_runtime.h"
#include "src/core/diag.h"
#include "src/core/xr_mode.h"
#include "src/game/battle_scene.h"

namespace vx {

namespace {

const Color POINTER_COLOR(0.45f, 0.8f, 1.0f, 0.8f);

// A weak reference can still yield a node that has left the tree or is about to be freed; both
// count as gone here.
bool live(const Node* n) { return n && n->in_tree() && !n->is_freeing(); }

std::string size_text(Vec2 s) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "(%d, %d)", int(s.x), int(s.y));
  return buf;
}

// Every node below root in tree order, not entering off-screen views: what they hold is
// another picture's, never the scene's own.
template <class F>
void walk(Node* root, const F& f) {
  // The root itself is not passed to f. Callers just collect nodes in f and alter the tree after
  // the walk, so no child list changes while it is being looped over.
  for (const auto& c : root->children()) {
    Node* n = c.get();
    if (dynamic_cast<OffscreenView*>(n)) continue;
    f(n);
    walk(n, f);
  }
}

std::shared_ptr<SurfaceMaterial> pointer_material() {
  auto m = SurfaceMaterial::make();
  m->unshaded = true;
  m->albedo_color = POINTER_COLOR;
  // Without blending the 0.8 alpha of POINTER_COLOR would have no effect.
  m->state.blend = BlendMode::ALPHA;
  return m;
}

// The laser's cylinder stands along +Y: turned onto the hand's -Z, stretched to length and
// pushed half of it ahead so it starts at the hand.
Transform laser_transform(float length) {
  Mat3 stretch(1.0f);
  stretch[1][1] = length;
  // The stretch stands on the right and so acts first, along the cylinder's own Y; in the other
  // order it would thicken the beam instead of lengthening it. For length 3 the centre lies at z =
  // -1.5 and the beam runs from 0 to -3.
  return Transform(basis_from_axis_angle(RIGHT, glm::radians(-90.0f)) * stretch,
                   Vec3(0.0f, 0.0f, -0.5f * length));
}

}  // namespace

// Panel y grows upwards and pixel y downwards, hence the flipped sign. On a 2.2 x 1.2375 panel the
// local point (0.55, 0.309375) gives (0.75 * 1280, 0.25 * 720) = (960, 180).
Vec2 vr_panel_pixel(Vec2 local, Vec2 panel_size) {
  return Vec2((local.x / panel_size.x + 0.5f) * float(VRUI::LOGICAL_W),
              (0.5f - local.y / panel_size.y) * float(VRUI::LOGICAL_H));
}

PanelHit vr_panel_hit(const Vec3& from, const Vec3& dir, const Transform& panel,
                      Vec2 panel_size) {
  PanelHit h;
  h.laser = VRUI::LASER_MISS;
  const Vec3 n = normalized(panel.basis[2]);
  const float denom = glm::dot(dir, n);
  // A ray almost parallel to the panel would divide by nearly zero below, so it counts as a miss.
  if (std::fabs(denom) > VRUI::PARALLEL_EPS) {
    // From (0, 1.45, 0) along -Z to a panel centred at (0, 1.45, -1.8) facing +Z: -1.8 / -1 gives
    // t = 1.8, the panel's centre and pixel (640, 360). A t of zero or less means the panel is not
    // ahead of the hand.
    const float t = glm::dot(panel.origin - from, n) / denom;
    if (t > 0.0f) {
      const Vec3 p = from + dir * t;
      const Vec3 local = panel.apply_inverse(p);
      // Either face: a player behind the panel still points at it.
      if (std::fabs(local.x) <= 0.5f * panel_size.x && std::fabs(local.y) <= 0.5f * panel_size.y) {
        h.on_panel = true;
        h.point = p;
        h.pixel = vr_panel_pixel(Vec2(local.x, local.y), panel_size);
        // t counts in lengths of dir, so this gives metres even when dir is not a unit vector.
        h.laser = t * glm::length(dir);
      }
    }
  }
  // Keeps the laser's stretch above zero when the hand touches the panel; a zero length would
  // flatten the cylinder's transform.
  h.laser = std::max(h.laser, VRUI::LASER_MIN);
  return h;
}

VRUI::VRUI() : Node("VRUI") {}
VRUI::~VRUI() = default;

bool VRUI::is_wrapped() const { return wrapped_; }
TrackingOrigin* VRUI::origin() const { return origin_.get(); }
HeadCamera* VRUI::camera() const { return cam_.get(); }
TrackedController* VRUI::right() const { return right_.get(); }
OffscreenView* VRUI::view() const { return sv_.get(); }
MeshNode* VRUI::panel() const { return quad_.get(); }
MeshNode* VRUI::laser() const { return laser_.get(); }
MeshNode* VRUI::dot() const { return dot_.get(); }

bool VRUI::xr_active() const {
  const XRMode* xr = svc<XRMode>();
  return xr && xr->active;
}

// Falls back to the logical size when there is no tree or the window has no area, so layouts never
// receive a zero or negative size.
Vec2 VRUI::ui_size() const {
  if (xr_active()) return Vec2(LOGICAL_W, LOGICAL_H);
  const SceneTree* t = tree();
  if (!t || t->view_width() <= 0 || t->view_height() <= 0)
    return Vec2(LOGICAL_W, LOGICAL_H);
  return Vec2(float(t->view_width()), float(t->view_height()));
}

void VRUI::on_start() {
  if (started_) return;
  started_ = true;
  // XRMode has started before us: live now, or a headset that may still come up.
  const Os* os = tree() ? tree()->os() : nullptr;
  const bool could_come_up =
      os && os->has_display() && os->running_method() != METHOD_COMPATIBILITY;
  // Decided once, as started_ blocks a second pass. VR that is already live counts even where
  // could_come_up is false.
  runs_ = xr_active() || could_come_up;
}

void VRUI::on_frame(double) {
  if (!runs_ || !xr_active()) return;
  SceneTree* t = tree();
  Node* cur = t ? t->current_scene() : nullptr;
  // scene_ is not updated while VR is off, so when a headset comes up during a menu, that menu
  // differs from scene_ and is wrapped then.
  if (cur != scene_.get()) {
    release();
    // Set before wrap, because absorb reads scene_. It is set for skipped scenes too, so each is
    // judged once and not again on the next frame.
    scene_ = cur;
    const std::string& path = t->current_scene_path();
    Diag* diag = svc<Diag>();
    if (cur && path != MISSION_PATH && path != BattleScene::PATH) {
      if (diag) diag->event("VRUI wrap " + path + " (xr=true)");
      wrap(cur);
    } else if (diag) {
      diag->event("VRUI skip " + (cur ? path : std::string("?")));
    }
  }
  if (!wrapped_) return;
  // release leaves scene_ alone, so a scene that lost its origin is not wrapped a second time
  // while it stays current.
  if (!live(origin_.get()) || !live(scene_.get())) {
    release();
    return;
  }
  // New controls go in before the pointer events, so a control that appeared this frame is already
  // in the view when they are pushed.
  absorb();
  update_pointer();
}

void VRUI::wrap(Node* scene) {
  Renderer* r = svc<Renderer>();
  if (!r) return;  // stays flat; the next scene tries again
  const SceneTree* t = tree();
  const Vec2 win(float(t->view_width()), float(t->view_height()));
  Diag* diag = svc<Diag>();
  if (diag) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "VRUI raw=%s logical=%dx%d", size_text(win).c_str(),
                  LOGICAL_W, LOGICAL_H);
    diag->event(buf);
  }
  std::vector<Camera*> cams;
  walk(scene, [&](Node* n) {
    if (auto* c = dynamic_cast<Camera*>(n)) cams.push_back(c);
  });
  // The scene's cameras are gathered and switched off before VRUICam exists, so the new camera
  // cannot be among them. Cameras inside off-screen views are left as they are, since walk does
  // not enter those.
  for (Camera* c : cams) c->clear_current();

  auto* o = scene->make_child<TrackingOrigin>("VRUIOrigin");
  auto* cam = o->make_child<HeadCamera>("VRUICam");
  cam->set_far(CAMERA_FAR);
  auto* right = o->make_child<TrackedController>("VRUIRight", RIGHT_HAND);
  cam->make_current();
  r->set_headset_output(true);
  origin_ = o;
  cam_ = cam;
  right_ = right;

  // The height follows the logical aspect: 2.2 * 720 / 1280 = 1.2375 m. The same size builds the
  // quad and serves the hit test, so what is drawn and what can be pointed at agree.
  panel_size_ = Vec2(PANEL_W, PANEL_W * float(LOGICAL_H) / float(LOGICAL_W));
  if (diag) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "VRUI size win=%dx%d panel=%.2fx%.2f", int(win.x), int(win.y),
                  panel_size_.x, panel_size_.y);
    diag->event(buf);
  }

  auto* view = o->make_child<OffscreenView>("VRUIViewport", IVec2(LOGICAL_W, LOGICAL_H));
  view->canvas_only = true;
  sv_ = view;
  wrapped_ = true;
  wrapped_ids_.clear();
  // Needs scene_ and sv_ already set, as absorb returns at once without a live scene and view.
  absorb();

  auto pm = SurfaceMaterial::make();
  pm->unshaded = true;
  pm->albedo_texture = view->texture();
  // Drawn from both sides, to match the hit test, which accepts either face.
  pm->state.cull = CullMode::NONE;
  auto* quad = o->make_child<MeshNode>("VRUIPanel",
                                       Mesh::from_arrays(make_quad(panel_size_), pm));
  quad->set_transform(Transform::at(Vec3(0.0f, HEIGHT, -DIST)));
  quad->set_cast_shadow(false);
  quad_ = quad;

  auto pointer = pointer_material();
  CylinderShape shape;
  shape.top_radius = LASER_RADIUS;
  shape.bottom_radius = LASER_RADIUS;
  // One metre high, so the stretch in laser_transform equals the length in metres.
  shape.height = 1.0f;
  // A child of the hand, so its transform is local and it follows the controller; the dot hangs on
  // the origin and is placed in world space.
  auto* laser = right->make_child<MeshNode>("VRUILaser",
                                            Mesh::from_arrays(make_cylinder(shape), pointer));
  laser->set_cast_shadow(false);
  laser->set_transform(laser_transform(LASER_MISS));
  laser_ = laser;
  auto* dot = o->make_child<MeshNode>(
      "VRUIDot", Mesh::from_arrays(make_sphere(DOT_RADIUS, 2.0f * DOT_RADIUS, 16, 8), pointer));
  dot->set_cast_shadow(false);
  dot->set_visible(false);
  dot_ = dot;

  // The panel stands straight ahead of wherever the player faces now.
  if (XrRuntime* rt = runtime_for(*o)) rt->recenter();
}

void VRUI::release() {
  // The nodes belong to the old scene and go with it: only forget them.
  wrapped_ = false;
  origin_.reset();
  cam_.reset();
  right_.reset();
  sv_.reset();
  quad_.reset();
  laser_.reset();
  dot_.reset();
  wrapped_ids_.clear();
  // The next view has received no press, so its trigger state starts as up.
  press_ = false;
}

// Recording the id first makes the move happen once per wrapped scene: a control that is already
// listed is left where it is. fill_view ties the control's edges to those of the view while
// keeping its present rect.
void VRUI::take(Widget* w, bool fill_view) {
  if (!wrapped_ids_.insert(w->id()).second) return;
  w->move_to(sv_.get());
  if (fill_view) w->set_anchors_keep_rect(0.0f, 0.0f, 1.0f, 1.0f);
}

// Gathers the direct widget children of canvas layers below the scene, and those of the scene's
// root if that is a widget itself. The root stays put, since the origin and its view hang below
// it. Deeper widgets are not moved one by one; they go along with their parent.
void VRUI::absorb() {
  Node* scene = scene_.get();
  OffscreenView* view = sv_.get();
  if (!live(scene) || !live(view)) return;
  std::vector<Widget*> from_layers, from_root;
  walk(scene, [&](Node* n) {
    if (!dynamic_cast<CanvasLayer*>(n)) return;
    for (const auto& c : n->children())
      if (auto* w = dynamic_cast<Widget*>(c.get()); w && !wrapped_ids_.count(w->id()))
        from_layers.push_back(w);
  });
  if (dynamic_cast<Widget*>(scene)) {
    for (const auto& c : scene->children())
      if (auto* w = dynamic_cast<Widget*>(c.get()); w && !wrapped_ids_.count(w->id()))
        from_root.push_back(w);
  }
  // Most frames bring nothing new and end here, which spares them a layout pass.
  if (from_layers.empty() && from_root.empty()) return;
  // Placement is kept from the rects as laid out: a control made this frame has none yet.
  if (UiStage* stage = svc<UiStage>()) stage->update_layout();
  for (Widget* w : from_layers) take(w, true);
  for (Widget* w : from_root) take(w, false);
}

// Casts a ray from the hand along its -Z, fits the laser and dot to the result, then sends the
// view a motion and, when the trigger changes state, a button event.
void VRUI::update_pointer() {
  TrackedController* right = right_.get();
  MeshNode* quad = quad_.get();
  OffscreenView* view = sv_.get();
  if (!live(right) || !live(quad) || !live(view)) return;
  const Transform hand = right->world_transform();
  const PanelHit hit =
      vr_panel_hit(hand.origin, normalized(-hand.basis[2]), quad->world_transform(), panel_size_);
  if (MeshNode* laser = laser_.get()) laser->set_transform(laser_transform(hit.laser));
  if (MeshNode* dot = dot_.get()) {
    dot->set_visible(hit.on_panel);
    if (hit.on_panel) dot->set_world_position(hit.point);
  }
  // Off the panel nothing goes in, not even a release: a held trigger lets go when it is back.
  if (!hit.on_panel) return;
  PointerEvent motion;
  motion.kind = PointerEvent::Kind::MOTION;
  motion.position = hit.pixel;
  // Sent on each frame that hits the panel, and ahead of the button event, so the view knows the
  // position before the click arrives.
  view->push_input(motion);
  const bool down = right->input_float("trigger") > TRIGGER_DOWN;
  // Trigger values 0.5, 0.7, 0.8, 0.4 on the panel give a press on the second frame and a release
  // on the fourth, with motion on all four.
  if (down == press_) return;
  press_ = down;
  PointerEvent click;
  click.kind = PointerEvent::Kind::BUTTON;
  click.button = 1;
  click.pressed = down;
  click.position = hit.pixel;
  view->push_input(click);
}

}  // namespace vx
