#include "src/core/xr_mode.h"

#include <cmath>
#include <cstdio>

#include "engine/core/scene_tree.h"
#include "engine/os/os.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "engine/render/renderer.h"
#include "engine/render/view.h"
#include "engine/render/world_sprite.h"
#include "engine/xr/head_camera.h"
#include "engine/xr/tracked_controller.h"
#include "engine/xr/tracking_origin.h"
#include "engine/xr/xr_runtimes.h"
#include "src/core/diag.h"
#include "src/core/registry.h"
#include "src/core/vr_input.h"
#include "src/hud/vr_hud.h"
#include "src/hud/vr_hud_anchor.h"
#include "src/hud/vr_markers.h"
#include "src/ship/combat_ship.h"

namespace vx {

namespace {

// Below this a cutscene's look is taken as no direction at all.
constexpr float MIN_LOOK = 0.01f;
// Above this |dot(look, up)| world up cannot serve as the shot's up.
constexpr float STEEP_LOOK = 0.985f;
// A forward whose level parts are both below this is vertical: it has no heading.
constexpr float LEVEL_EPS = 0.0001f;

CombatShip* player_ship(const Node& n) {
  const Registry* reg = n.svc<Registry>();
  return reg ? reg->player() : nullptr;
}

// The colour of the gun laser, kept faint so the sights stay readable through it.
const Color LASER_COLOR(1.0f, 0.5f, 0.25f, 0.12f);

}  // namespace

XRMode::XRMode() : Node("XRMode") {}
XRMode::~XRMode() = default;

TrackingOrigin* XRMode::origin() const { return origin_.get(); }
HeadCamera* XRMode::camera() const { return camera_.get(); }
TrackedController* XRMode::xr_left() const { return left_.get(); }
TrackedController* XRMode::xr_right() const { return right_.get(); }
VRMarkers* XRMode::markers() const { return markers_.get(); }
VRHudAnchor* XRMode::hud_anchor() const { return hud_anchor_.get(); }
MeshNode* XRMode::gun_laser() const { return gun_laser_.get(); }

XrRuntime* XRMode::runtime() {
  const XrRuntimes* runtimes = svc<XrRuntimes>();
  return runtimes ? runtimes->find(OPENXR_RUNTIME) : nullptr;
}

void XRMode::set_headset_output(bool on) {
  if (Renderer* r = svc<Renderer>()) r->set_headset_output(on);
}

// --- start and the poll ---

void XRMode::on_start() {
  if (started_) return;
  started_ = true;
  const Os* os = tree() ? tree()->os() : nullptr;
  view_decoupled_ = os && os->has_user_arg("decouple");
  wanted_ = os && (os->has_user_arg("vr") || os->has_feature("android"));
  XrRuntime* r = runtime();
  if (!wanted_) {
    // A headset the platform brought up with the game is let go: this run is flat.
    if (r && r->is_initialised()) r->shut_down();
    set_headset_output(false);
    return;
  }
  if (r && r->is_initialised()) {
    go_live(true);
    return;
  }
  // Headless there is no headset to wait for, and the compatibility method cannot draw the
  // eyes: such a run stays flat.
  polls_ = os->has_display() && os->running_method() != METHOD_COMPATIBILITY;
}

void XRMode::on_frame(double dt) {
  if (!active) {
    if (wanted_ && polls_) poll(dt);
    return;
  }
  update_decoupled_view();
}

void XRMode::poll(double dt) {
  poll_t_ += dt;
  // A small allowance so sixty frames of 1/60 s make a second despite rounding.
  if (poll_t_ + 1e-9 < POLL_EVERY) return;
  poll_t_ = 0.0;
  XrRuntime* r = runtime();
  if (!r) return;
  // Tried again next time on failure, for as long as the run lasts: a headset may be plugged
  // in at any moment, and a failed attempt says so only once (the runtime sees to that).
  if (r->is_initialised() || r->initialise()) go_live(false);
}

void XRMode::go_live(bool at_boot) {
  if (active) return;
  active = true;
  std::printf("%s\n", at_boot ? "XRMode: OpenXR active — VR enabled"
                              : "XRMode: headset connected — VR on the fly");
  std::fflush(stdout);
  // A ship in flight gets its cockpit now; the flat HUD the mission built stays where it is.
  if (CombatShip* p = player_ship(*this)) {
    attach(p);
    ensure_vr_hud();
  }
}

// --- the rig ---

void XRMode::attach(Node* ship, const Vec3& seat) {
  auto* s = dynamic_cast<WorldNode*>(ship);
  if (!active || !s || !s->in_tree() || s->is_freeing()) return;
  auto made = std::make_unique<TrackingOrigin>("XROrigin");
  made->set_transform(Transform::at(seat));
  seat_ = seat;
  auto* cam = made->make_child<HeadCamera>("XRCamera");
  cam->set_far(CAMERA_FAR);
  TrackingOrigin* o = s->add_child(std::move(made));
  origin_ = o;
  camera_ = cam;
  // A new rig starts bare: its panel and laser come when asked for.
  hud_anchor_.reset();
  gun_laser_.reset();
  recenter_view();
  cam->make_current();
  set_headset_output(true);

  auto* left = o->make_child<TrackedController>("LeftHand", LEFT_HAND);
  auto* right = o->make_child<TrackedController>("RightHand", RIGHT_HAND);
  left_ = left;
  right_ = right;
  auto* input = o->make_child<VRInput>();
  input->setup(left, right);
  vr_input_ = input;

  if (!markers_.get()) {
    if (Node* scene = s->tree()->current_scene()) {
      auto* m = scene->make_child<VRMarkers>();
      m->setup(dynamic_cast<CombatShip*>(s), cam);
      markers_ = m;
    }
  }
}

bool XRMode::ensure_vr_hud() {
  if (!active) return false;
  if (hud_anchor_.get()) return true;
  return build_hud(std::make_unique<VRHud>());
}

bool XRMode::build_hud(std::unique_ptr<Widget> hud) {
  TrackingOrigin* o = origin_.get();
  if (!active || !o || !hud) return false;
  auto anchor = std::make_unique<VRHudAnchor>();
  anchor->cam = camera_.get();
  auto* view = anchor->make_child<OffscreenView>("HUDViewport", IVec2(HUD_VIEW_W, HUD_VIEW_H));
  view->canvas_only = true;  // a transparent picture of 2D only, drawn every frame
  Widget* w = view->add_child(std::move(hud));
  w->fill_parent();
  auto m = SurfaceMaterial::make();
  m->unshaded = true;
  m->albedo_texture = view->texture();
  m->state.blend = BlendMode::ALPHA;
  m->state.cull = CullMode::NONE;
  // The seat sits inside the hull's mesh, which would hide a depth-tested panel below the
  // eyes: like the world markers, the panel is drawn over everything.
  m->state.depth_test = false;
  m->state.depth_write = false;
  m->render_priority = OVERLAY_PRIORITY;
  anchor->make_child<MeshNode>(
      "HUDPanel", Mesh::from_arrays(make_quad({HUD_PANEL_W, HUD_PANEL_H}), m));
  hud_anchor_ = o->add_child(std::move(anchor));
  return true;
}

void XRMode::set_hud_visible(bool on) {
  if (VRHudAnchor* a = hud_anchor_.get()) a->set_visible(on);
  if (VRMarkers* m = markers_.get()) m->set_visible(on);
}

// --- the hands ---

Vec2 XRMode::stick_left() const {
  const TrackedController* l = left_.get();
  if (!l) return Vec2(0.0f);
  const Vec2 v = l->input_vec2("primary");
  return Vec2(v.x, -v.y);
}

Vec3 XRMode::right_aim_dir() const {
  const TrackedController* r = right_.get();
  // A hand the headset has lost keeps its last place: pointing from there would aim the guns
  // somewhere stale, so it counts as no controller and the guns fire straight ahead.
  if (!r || !r->is_tracked()) return Vec3(0.0f);
  return normalized(r->world_transform().forward());
}

Vec3 XRMode::vr_gun_pointer() {
  TrackedController* r = right_.get();
  if (!r || !r->is_tracked()) return Vec3(0.0f);
  if (!gun_laser_.get()) build_gun_laser(*r);
  if (MeshNode* laser = gun_laser_.get()) laser->set_visible(true);
  return right_aim_dir();
}

void XRMode::build_gun_laser(TrackedController& right) {
  CylinderShape shape;
  shape.top_radius = LASER_RADIUS;
  shape.bottom_radius = LASER_RADIUS;
  shape.height = 1.0f;
  auto m = SurfaceMaterial::make();
  m->unshaded = true;
  m->albedo_color = LASER_COLOR;
  m->state.blend = BlendMode::ALPHA;
  m->state.cull = CullMode::NONE;
  m->emission_enabled = true;
  m->emission_color = Color(LASER_COLOR.r, LASER_COLOR.g, LASER_COLOR.b, 1.0f);
  m->emission_energy = 1.0f;
  auto* laser = right.make_child<MeshNode>("VRGunLaser", Mesh::from_arrays(make_cylinder(shape), m));
  laser->set_cast_shadow(false);
  // The cylinder stands along +Y: turned -90 degrees about X it lies along the hand's -Z,
  // stretched to the laser's length and pushed half of it ahead, so it starts at the hand.
  Mat3 stretch(1.0f);
  stretch[1][1] = AIM_DIST;
  laser->set_transform(Transform(basis_from_axis_angle(RIGHT, glm::radians(-90.0f)) * stretch,
                                 Vec3(0.0f, 0.0f, -0.5f * AIM_DIST)));
  gun_laser_ = laser;
}

// --- views ---

void XRMode::recenter_view() {
  const CombatShip* p = player_ship(*this);
  if (!p) return;
  const Vec3 f = p->world_transform().forward();
  if (std::fabs(f.x) >= LEVEL_EPS || std::fabs(f.z) >= LEVEL_EPS) ref_yaw_ = std::atan2(-f.x, -f.z);
  have_view_ = true;
}

void XRMode::update_decoupled_view() {
  if (cine_ || !view_decoupled_) return;
  TrackingOrigin* o = origin_.get();
  const CombatShip* p = player_ship(*this);
  if (!o || !p) return;
  if (!have_view_) recenter_view();
  const Mat3 level = basis_from_axis_angle(UP, ref_yaw_);
  o->set_world_transform(
      Transform(level, p->world_position() + level * Vec3(0.0f, VIEW_UP, VIEW_BACK)));
  if (!logged_first_) {
    logged_first_ = true;
    if (Diag* diag = svc<Diag>()) diag->event("XR decouple first-frame ok");
  }
}

void XRMode::cutscene_pose(const Vec3& pos, const Vec3& look) {
  cine_ = true;
  TrackingOrigin* o = origin_.get();
  if (!o) return;
  Vec3 dir = look - pos;
  if (glm::length(dir) < MIN_LOOK) dir = FORWARD;
  const Vec3 up = std::fabs(glm::dot(normalized(dir), UP)) > STEEP_LOOK ? FORWARD : UP;
  o->set_world_transform(Transform(facing(dir, up), pos));
}

void XRMode::cutscene_end() {
  cine_ = false;
  recenter_view();
  if (TrackingOrigin* o = origin_.get()) o->set_transform(Transform::at(seat_));
}

}  // namespace vx
