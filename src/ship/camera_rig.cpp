/*
 * Eases a camera around a followed ship and layers zoom, field of view, dust and shake over its
 * pose. A physics step blends the zoom first, since the chase placement and the field of view read
 * it, then sets the pose for the current view, and adds shake last because setting the pose would
 * overwrite it. The frame step handles the view key and the hull's visibility. Bus signals and
 * wheel events move nothing themselves: they change `shake` and `_zoom_depth`, which later physics
 * steps pick up.
 */
#include "src/ship/camera_rig.h"

#include <algorithm>
#include <cmath>

#include "engine/input/input_event.h"
#include "engine/input/input_state.h"
#include "engine/os/os.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/particles.h"
#include "engine/render/primitives.h"
#include "src/core/diag.h"
#include "src/core/event_bus.h"
#include "src/core/registry.h"
#include "src/core/settings.h"
#include "src/core/touch.h"
#include "src/hud/zoom_scope.h"
#include "src/ship/combat_ship.h"

namespace vx {

namespace {

// An S-curve with zero slope at both ends, so the scope starts and stops gently: 0.25 gives about
// 0.16 and 0.5 gives 0.5.
float smooth01(float x) {
  const float t = std::clamp<float>(x, 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// The camera's pose without the ship's scale: eye at `eye`, looking along `dir` with `up`.
Transform pose(const Vec3& eye, const Vec3& dir, const Vec3& up) {
  return Transform(facing(dir, up), eye);
}

}  // namespace

ZoomScope* CameraRig::scope() const { return scope_.get(); }
ParticleEmitter* CameraRig::dust() const { return dust_.get(); }

void CameraRig::on_attach() {
  Camera::on_attach();
  make_current();
  set_fov(BASE_FOV);
  set_far(FAR_PLANE);
  if (auto* bus = svc<EventBus>()) {
    bus->explosion.connect(this, [this](Vec3 pos, float scale, Vec3, Vec3) {
      on_explosion(pos, scale);
    });
    bus->blast_shake.connect(this, [this](Vec3 pos, float strength, float range) {
      on_blast_shake(pos, strength, range);
    });
  }
  // The children stay with the rig when it is detached, so attaching again must not add a second
  // emitter and scope.
  if (!built_) {
    built_ = true;
    build_dust();
    scope_ = make_child<ZoomScope>();
  }
}

// A rig moved elsewhere in the tree attaches again; it listens once.
void CameraRig::on_detach() {
  if (auto* bus = svc<EventBus>()) {
    bus->explosion.disconnect_owner(this);
    bus->blast_shake.disconnect_owner(this);
  }
  Camera::on_detach();
}

void CameraRig::build_dust() {
  auto cube = Mesh::from_arrays(make_box(Vec3(1.0f)));
  auto* d = make_child<ParticleEmitter>("SpeedDust", cube);
  auto mat = SurfaceMaterial::make();
  mat->unshaded = true;
  mat->vertex_color_as_albedo = true;
  mat->state.blend = BlendMode::ALPHA;
  d->set_material_override(mat);
  d->set_position(Vec3(0.0f, 0.0f, -DUST_AHEAD));
  const Touch* touch = svc<Touch>();
  d->amount = touch && touch->active ? 60 : 130;
  d->lifetime = 1.6;
  d->local_coords = false;
  d->emission_shape = EmissionShape::BOX;
  d->emission_box_extents = Vec3(45.0f, 30.0f, 60.0f);
  d->direction = Vec3(0.0f, 0.0f, 1.0f);  // towards the camera
  d->spread = 20.0f;
  d->gravity = Vec3(0.0f);
  d->angular_velocity_min = -240.0f;
  d->angular_velocity_max = 240.0f;
  d->scale_min = 0.1f;
  d->scale_max = 0.3f;
  // Alpha is 0 at both ends so that specks fade in and out instead of popping; the fade-in takes
  // 0.15 of 1.6 s, about a quarter of a second.
  d->color_ramp = Gradient{{{0.0f, rgb(0.78f, 0.74f, 0.66f, 0.0f)},
                            {0.15f, rgb(0.78f, 0.74f, 0.66f, 0.85f)},
                            {0.7f, rgb(0.7f, 0.66f, 0.58f, 0.7f)},
                            {1.0f, rgb(0.6f, 0.56f, 0.5f, 0.0f)}}};
  d->set_emitting(false);
  dust_ = d;
}

void CameraRig::cinematic_side(const Vec3& local, float speed) {
  cinematic = true;
  cinematic_speed = speed;
  if (const CombatShip* t = target.get()) {
    // Orthonormalizing drops the ship's scale, so the offset keeps its length in metres. The
    // result is in world axes and does not turn with the ship afterwards.
    cinematic_offset = orthonormalized(t->world_transform().basis) * local;
  } else {
    cinematic_offset = local;
  }
}

void CameraRig::cinematic_off() {
  cinematic = false;
  // Only the chase branch clears this, so after a return to the cockpit it stays set until the
  // chase view next runs.
  snap = true;
}

void CameraRig::on_frame(double) {
  CombatShip* t = target.get();
  if (external || !t) return;
  if (cinematic) {
    // The side view needs the hull even if the cockpit view had hidden it. Returning here also
    // means the view key is ignored during a cinematic.
    t->set_hull_visible(true);
    return;
  }
  if (const auto* in = svc<InputState>(); in && in->was_pressed("cycle_camera")) {
    mode = mode == Mode::CHASE ? Mode::COCKPIT : Mode::CHASE;
  }
  t->set_hull_visible(mode != Mode::COCKPIT);
}

void CameraRig::on_physics_step(double step) {
  const CombatShip* t = target.get();
  if (external || !t) return;
  const bool timing = Diag::PROFILING;
  const uint64_t start_us = timing ? Os::ticks_usec() : 0;
  const float dt = float(step);

  // Runs in the cinematic view too, where the wanted zoom is 0, so an open scope eases shut.
  update_zoom(dt);
  const Transform g = t->world_transform();
  const Mat3 b = orthonormalized(g.basis);
  const Vec3 fwd = -b[2], up = b[1];
  if (cinematic) {
    const Vec3 want = g.origin + cinematic_offset;
    const Vec3 eye = world_position() + (want - world_position()) *
                                             std::min(1.0f, cinematic_speed * dt);
    set_world_transform(pose(eye, g.origin - eye, UP));
  } else if (mode == Mode::COCKPIT) {
    const float radius = t->data ? t->data->radius : 4.0f;
    const Vec3 eye = g.origin + fwd * (radius * 0.5f) + up * 0.6f;
    set_world_transform(pose(eye, fwd, up));
    update_fov(dt);
  } else {
    // b[2] points backwards. With the default distances this is 14 m back and 4 m up, growing to
    // 76 m and 12 m at full zoom.
    const Vec3 wanted = b[2] * (chase_distance + zoom * ZOOM_BACK) +
                        up * (chase_height + zoom * ZOOM_UP);
    Vec3 offset = world_position() - g.origin;
    if (snap) {
      offset = wanted;
      snap = false;
    } else {
      const float r = lerpf(align_speed, align_speed * 0.5f, zoom);
      // Closes a fraction of the gap: at rate 5 a step of 1/60 s covers about 8%. The cap at 1
      // keeps a long step from overshooting.
      offset += (wanted - offset) * std::min(1.0f, r * dt);
    }
    // Position never lags the ship, only the direction of the offset does.
    const Vec3 eye = g.origin + offset;
    // Moving the aim point out flattens the downward tilt as the camera rises: about 5 degrees
    // without zoom, about 1.4 at full zoom.
    const Vec3 look = g.origin + fwd * lerpf(30.0f, 400.0f, zoom);
    set_world_transform(pose(eye, look - eye, up));
    update_fov(dt);
  }
  apply_shake(dt);

  if (timing) {
    if (auto* diag = svc<Diag>()) diag->prof("cam", double(Os::ticks_usec() - start_us) / 1000.0);
  }
}

// The default depth of 0.55 gives 28 - 0.55 * 19 = 17.55 degrees, which the scope is told is about
// 3.4 times magnification.
float CameraRig::zoom_fov() const {
  return lerpf(ZOOM_FOV_NEAR, ZOOM_FOV_FAR, _zoom_depth);
}

void CameraRig::update_zoom(float dt) {
  const CombatShip* t = target.get();
  const Touch* touch = svc<Touch>();
  float wanted = 0.0f;
  const bool live_player = t && t->is_player && !t->is_dead;
  if (!cinematic && live_player && !(tree() && tree()->is_paused())) {
    if (touch && touch->active) {
      wanted = std::clamp<float>(touch->zoom, 0.0f, 1.0f);
    } else if (const auto* in = svc<InputState>()) {
      wanted = in->is_held("zoom_view") ? 1.0f : 0.0f;
    }
  }
  // Opening is gentler than closing, so letting go gets the wide view back quickly.
  const float rate = wanted > zoom ? ZOOM_IN_RATE : ZOOM_OUT_RATE;
  zoom += (wanted - zoom) * std::min(1.0f, rate * dt);
  // The easing alone would approach 0 without reaching it, so the tail is cut off here.
  if (zoom < 0.002f) zoom = 0.0f;
  // On touch the pinch sets both the blend and the magnification, replacing whatever depth the
  // wheel had chosen.
  if (touch && touch->active) _zoom_depth = std::clamp<float>(touch->zoom, 0.0f, 1.0f);
  if (ZoomScope* s = scope_.get()) s->set_zoom(smooth01(zoom), BASE_FOV / zoom_fov());
}

// Reads the target without a null test, so call it only after on_physics_step has checked it.
// Speed widens the view from 60 degrees at 35 to 64 at 120; boosting replaces that value rather
// than adding to it, and zoom then blends over either.
void CameraRig::update_fov(float dt) {
  const CombatShip* t = target.get();
  const bool boosting = t->in_afterburner && t->ab_fuel > 0.0f;
  const float speed = t->current_speed();
  const float speed_fov =
      BASE_FOV + std::clamp<float>((speed - 35.0f) / 85.0f, 0.0f, 1.0f) * SPEED_FOV_GAIN;
  float want = boosting ? BOOST_FOV : speed_fov;
  if (zoom > 0.001f) want = lerpf(want, zoom_fov(), zoom);
  const float r = lerpf(5.0f, 12.0f, zoom);
  set_fov(fov() + (want - fov()) * std::min(1.0f, r * dt));

  update_dust(speed, boosting);

  // This jitter is separate from `shake`: it lasts as long as the boost and does not build up or
  // decay.
  if (boosting && zoom < 0.3f && shake_allowed()) {
    const float j = 0.5f * (1.0f - zoom);
    translate(Vec3(float(rng_.range(-j, j)), float(rng_.range(-j, j)), float(rng_.range(-j, j))));
  }
}

void CameraRig::update_dust(float speed, bool boosting) {
  ParticleEmitter* d = dust_.get();
  if (!d) return;
  // The duty is the chance that the emitter is on for this step, so the average density follows
  // speed: 55 gives 0.25, or 0.70 while boosting. Below speed 2 it is 0 even in a boost.
  float duty = std::clamp<float>(speed / 110.0f, 0.0f, 1.0f) * 0.5f + (boosting ? 0.45f : 0.0f);
  if (speed < 2.0f) duty = 0.0f;
  d->set_emitting(rng_.uniform() < duty);
  d->velocity_min = 15.0f + speed * 0.5f;
  d->velocity_max = 40.0f + speed * 1.2f;
}

void CameraRig::apply_shake(float dt) {
  if (shake <= 0.001f) {
    shake = 0.0f;
    return;
  }
  // A narrow view magnifies movement, so full zoom keeps only 15% of the shake.
  const float damp = 1.0f - 0.85f * zoom;
  const float amount = shake * 0.55f * damp;
  translate(Vec3(float(rng_.range(-1.0, 1.0)), float(rng_.range(-1.0, 1.0)),
                 float(rng_.range(-1.0, 1.0))) *
            amount);
  rotate_local(Vec3(0.0f, 0.0f, 1.0f), float(rng_.range(-1.0, 1.0)) * shake * 0.012f * damp);
  // Exponential decay makes the fade independent of the step length; from 1.8 it drops under the
  // 0.001 cutoff in about 1.7 s.
  shake *= std::exp(-4.5f * dt);
}

// Shake is allowed when there is no settings service. The check is made when shake is added, so
// switching it off lets shake already under way die out.
bool CameraRig::shake_allowed() const {
  const Settings* settings = svc<Settings>();
  return !settings || settings->camera_shake;
}

void CameraRig::on_explosion(const Vec3& pos, float scale) {
  if (!shake_allowed()) return;
  const float dist = glm::length(pos - world_position());
  // Distances under 6 m count as 6, which also avoids dividing by zero. Scale 1 at 10 m gives
  // 0.22, and beyond 55 m it falls below the 0.04 threshold and is dropped.
  const float kick = std::clamp<float>(scale * 2.2f / std::max(dist, 6.0f), 0.0f, 1.3f);
  if (kick > 0.04f) shake = std::min(shake + kick, EXPLOSION_SHAKE_MAX);
}

void CameraRig::on_blast_shake(const Vec3& pos, float strength, float range) {
  if (!shake_allowed()) return;
  const Registry* registry = svc<Registry>();
  const CombatShip* player = registry ? registry->player() : nullptr;
  // Range is measured from the player's ship, since the camera may trail far behind it. Inside the
  // range the full strength applies, with no falloff.
  const Vec3 from = player ? player->world_position() : world_position();
  if (glm::length(pos - from) > range) return;
  shake = std::min(shake + strength, BLAST_SHAKE_MAX);
}

void CameraRig::on_input(InputEvent& event) {
  // With the zoom view closed the wheel event stays unhandled, leaving it to other listeners.
  // Otherwise each event moves the depth by 0.12 whatever its size, so four steps up take 0.55 to
  // the limit of 1.
  if (event.kind != InputKind::MOUSE_WHEEL || zoom < 0.05f) return;
  if (event.relative.y > 0.0f) _zoom_depth += 0.12f;
  if (event.relative.y < 0.0f) _zoom_depth -= 0.12f;
  _zoom_depth = std::clamp<float>(_zoom_depth, 0.0f, 1.0f);
  event.handled = true;
}

}  // namespace vx
