/*
 * Turns the visual options and the movement of the current camera into shader parameters and
 * letterbox bars. read_options() sets what changes rarely; each physics step then moves the bars,
 * advances the grain and compares the camera's axes, position and forward speed with those of the
 * step before. The differences become raw blur values, which are smoothed into dir_, radial_ and
 * roll_ and sent by push(). A comparison needs a recorded step of the same camera, so the first
 * step after a change of camera only records.
 */
#include "src/flow/cinematic_post.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/ui/controls.h"
#include "src/core/settings.h"
#include "src/core/xr_mode.h"
#include "src/ship/camera_rig.h"
#include "src/ship/combat_ship.h"

namespace vx {

namespace {

// Moves `value` the fraction `rate` of the way to `target`.
float ease_towards(float value, float target, float rate) { return value + (target - value) * rate; }

// The share of the remaining gap to close in this step. At 60 steps a second a rising blur closes
// 28/60, about 0.47, and a fading one 9/60 = 0.15; the limit of 1 keeps a long step from
// overshooting the target.
float rise_or_fall(bool stronger, float dt) {
  return std::clamp<float>(dt * (stronger ? CinematicPost::RISE_RATE : CinematicPost::FALL_RATE), 0.0f, 1.0f);
}

}  // namespace

CinematicPost::CinematicPost() : CanvasLayer("CinematicPost", LAYER) {}

ColorBox* CinematicPost::screen_rect() const { return rect_.get(); }
ColorBox* CinematicPost::top_bar() const { return top_bar_.get(); }
ColorBox* CinematicPost::bottom_bar() const { return bottom_bar_.get(); }

void CinematicPost::on_start() {
  if (const XRMode* xr = svc<XRMode>(); xr && xr->active) {
    set_physics_enabled(false);
    free_later();
    return;
  }
  // Comes before read_options(), which writes into the rectangle and the material made here.
  build();
  if (Settings* s = svc<Settings>()) s->changed.connect(this, [this] { read_options(); });
  read_options();
}

void CinematicPost::build() {
  // built_ also gates on_physics_step, so a layer that left early for VR does no work while it
  // waits to be freed.
  if (built_) return;
  built_ = true;
  material_ = GlslMaterial::load(SHADER);
  auto* rect = make_child<ColorBox>(Color(1.0f), "Screen");
  rect->fill_parent();
  rect->set_pointer_mode(PointerMode::IGNORE);
  rect->set_material(material_);
  rect_ = rect;
  // The bars draw after the rectangle, so the shader never reads them back into the picture.
  auto* top = make_child<ColorBox>(Color(0.0f, 0.0f, 0.0f, 1.0f), "TopBar");
  // Both bars span the full width and start with no height at their own edge; step_letterbox grows
  // them by moving the offset of the inner side.
  top->set_anchors(0.0f, 0.0f, 1.0f, 0.0f);
  top->set_offsets(0.0f, 0.0f, 0.0f, 0.0f);
  top->set_pointer_mode(PointerMode::IGNORE);
  top->hide();
  top_bar_ = top;
  auto* bottom = make_child<ColorBox>(Color(0.0f, 0.0f, 0.0f, 1.0f), "BottomBar");
  bottom->set_anchors(0.0f, 1.0f, 1.0f, 1.0f);
  bottom->set_offsets(0.0f, 0.0f, 0.0f, 0.0f);
  bottom->set_pointer_mode(PointerMode::IGNORE);
  bottom->hide();
  bottom_bar_ = bottom;
}

void CinematicPost::read_options() {
  const Settings* s = svc<Settings>();
  const Renderer* r = svc<Renderer>();
  // "forward_plus" blurs with its compute pass; blurring here as well would blur twice.
  const bool compute_blur = r && r->method() == METHOD_FORWARD_PLUS;
  Options o;
  if (s) {
    o.master = s->cinematic_fx;
    o.blur = s->motion_blur;
    o.grain = s->film_grain;
    o.aberration = s->chromatic_ab;
    o.vignette = s->vignette;
    o.bars = s->cinematic_bars;
    o.high = s->motion_blur_quality == "High";
  }
  o.blur = o.blur && !compute_blur;
  options_ = o;

  // Eight taps for high quality, four for low, one when blur is off. push() may lower this while
  // the view is still.
  base_samples_ = o.blur ? (o.high ? 8 : 4) : 1;
  // Hidden when no shader effect is on. The physics step also reads this visibility to decide
  // whether blur is worth computing; the bars are separate boxes and do not count.
  if (ColorBox* rect = rect_.get())
    rect->set_visible(o.master && (o.blur || o.grain || o.aberration || o.vignette));
  if (!material_) return;
  // Aberration has no quality option of its own and follows the motion blur quality.
  const bool ca = o.master && o.aberration;
  material_->set_param("samples", base_samples_);
  material_->set_param("grain_amount", o.master && o.grain ? GRAIN : 0.0f);
  material_->set_param("ca_amount", ca ? (o.high ? CA_HIGH : CA_LOW) : 0.0f);
  material_->set_param("ca_motion", ca ? (o.high ? CA_MOTION_HIGH : CA_MOTION_LOW) : 0.0f);
  material_->set_param("vignette_amount", o.master && o.vignette ? VIGNETTE : 0.0f);
  material_->set_param("vignette_softness", VIGNETTE_SOFTNESS);
}

// A null camera or one that is not a CameraRig counts as not cinematic, so the bars slide out. A
// full slide takes 1/2.2, about 0.45 s, and in a view 1080 high each bar ends at 118.8.
void CinematicPost::step_letterbox(float dt, Camera* cam) {
  const auto* rig = dynamic_cast<const CameraRig*>(cam);
  const bool wanted = options_.master && options_.bars && rig && rig->cinematic;
  letterbox_ = approach(letterbox_, wanted ? 1.0f : 0.0f, LETTERBOX_RATE * dt);
  bar_height_ = float(tree() ? tree()->view_height() : 0) * BAR_FRAC * letterbox_;
  const bool show = letterbox_ > 0.001f;
  if (ColorBox* top = top_bar_.get()) {
    top->set_visible(show);
    top->set_offsets(0.0f, 0.0f, 0.0f, bar_height_);
  }
  if (ColorBox* bottom = bottom_bar_.get()) {
    bottom->set_visible(show);
    bottom->set_offsets(0.0f, -bar_height_, 0.0f, 0.0f);
  }
}

void CinematicPost::on_physics_step(double delta) {
  if (!built_) return;
  const float dt = float(delta);
  Camera* cam = Camera::current_in(tree());
  // Done ahead of the returns below, so the bars keep moving with blur off or no camera.
  step_letterbox(dt, cam);

  if (material_ && options_.grain) {
    // Only to move the grain from frame to frame; wrapped so the float keeps its precision.
    grain_time_ = std::fmod(grain_time_ + dt, 1000.0f);
    material_->set_param("grain_time", grain_time_);
  }

  const ColorBox* rect = rect_.get();
  if (!rect || !rect->is_visible() || !options_.blur) {
    // Sends the zeros once, so the shader does not keep the last blur, and then stays quiet while
    // they remain zero.
    if (dir_ != Vec2(0.0f) || radial_ != 0.0f || roll_ != 0.0f) {
      dir_ = Vec2(0.0f);
      radial_ = roll_ = 0.0f;
      push();
    }
    return;
  }
  if (!cam) {
    prev_cam_.reset();
    prev_valid_ = false;
    return;
  }
  const Transform& t = cam->world_transform();
  // Normalized so that a scaled camera does not distort the differences. The third axis points
  // backwards, hence the minus here and again where the basis is stored.
  const Vec3 x = normalized(t.basis[0]), y = normalized(t.basis[1]), f = -normalized(t.basis[2]);
  if (!prev_valid_ || prev_cam_.id() != cam->id()) {
    // A cut to another camera is not a turn: the first step only records it.
    prev_cam_ = cam;
    prev_valid_ = true;
    prev_basis_ = Mat3(x, y, -f);
    prev_pos_ = t.origin;
    prev_speed_ = 0.0f;
    return;
  }

  const Vec3 prev_f = -prev_basis_[2];
  const Vec3 prev_up = prev_basis_[1];
  const Vec3 df = f - prev_f;
  // The change of the forward axis, measured along the camera's right and up. A turn of 0.02 rad
  // in one step gives about 0.0124; the cap is reached near 0.045 rad.
  Vec2 raw_dir = Vec2(-glm::dot(df, x), glm::dot(df, y)) * DIR_GAIN;
  const float dir_len = glm::length(raw_dir);
  // Scales the whole vector, so the cap shortens the blur without changing its direction.
  if (dir_len > MAX_DIR) raw_dir *= MAX_DIR / dir_len;
  // The sine of the turn about the forward axis. Pure yaw or pitch adds nothing, as the cross
  // product then has no part along f.
  const float raw_roll = glm::dot(glm::cross(prev_up, y), f) * ROLL_GAIN;
  const float speed = glm::dot(t.origin - prev_pos_, f) / std::max(dt, 0.0001f);
  const float accel = speed - prev_speed_;

  bool boosting = false;
  if (const auto* rig = dynamic_cast<const CameraRig*>(cam))
    if (const CombatShip* ship = rig->target.get())
      boosting = ship->in_afterburner && ship->ab_fuel > 0.0f;
  // The glow takes 0.25 s to fill and 0.4 s to fade, also when the camera has no ship to follow.
  glow_ = approach(glow_, boosting ? 1.0f : 0.0f,
                      (boosting ? GLOW_UP_RATE : GLOW_DOWN_RATE) * dt);
  // Braking adds nothing. Full glow gives 0.03, so a gain of 0.75 m/s in one step is enough to
  // reach the cap of 0.045.
  const float raw_radial =
      std::clamp<float>(std::max(accel, 0.0f) * ACCEL_GAIN + glow_ * AB_RADIAL, 0.0f, MAX_RADIAL);

  // Taken before dir_ changes. Direction and roll compare sizes, not signed values, so a strong
  // turn the other way still counts as rising.
  const float dir_rate = rise_or_fall(glm::length(raw_dir) > glm::length(dir_), dt);
  dir_ += (raw_dir - dir_) * dir_rate;
  radial_ = ease_towards(radial_, raw_radial, rise_or_fall(raw_radial > radial_, dt));
  roll_ = ease_towards(roll_, raw_roll, rise_or_fall(std::fabs(raw_roll) > std::fabs(roll_), dt));

  prev_basis_ = Mat3(x, y, -f);
  prev_pos_ = t.origin;
  prev_speed_ = speed;
  push();
}

void CinematicPost::push() {
  if (!material_) return;
  // Turn or surge at its cap fills this alone, as does a roll of 1/18. Below STILL_MOTION a single
  // tap is used.
  const float m = std::clamp<float>(glm::length(dir_) / MAX_DIR + radial_ / MAX_RADIAL + 18.0f * std::fabs(roll_),
                         0.0f, 1.0f);
  material_->set_param("blur_dir", dir_);
  material_->set_param("blur_radial", radial_);
  material_->set_param("blur_roll", roll_);
  material_->set_param("motion", m);
  material_->set_param("samples", m < STILL_MOTION ? 1 : base_samples_);
}

}  // namespace vx
