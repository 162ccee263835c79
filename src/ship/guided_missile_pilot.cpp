/*
 * Flies a launched missile in the player's place, from the launch to a short closing shot of where
 * it ended. begin() checks its inputs, gets the missile and takes over the camera rig; physics
 * steps then run fly_step until the missile ends and cine_step until the shot is over.
 * on_missile_end switches between the two, and finish() gives the rig back and calls the callback.
 * Ship, rig, missile and overlay are held weakly, so each may vanish in mid-flight and is looked
 * up again at each use.
 */
#include "src/ship/guided_missile_pilot.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/input/input_event.h"
#include "engine/input/input_state.h"
#include "src/combat/bullets.h"
#include "src/combat/projectile.h"
#include "src/core/registry.h"
#include "src/core/settings.h"
#include "src/core/touch.h"
#include "src/data/weapon_data.h"
#include "src/hud/missile_cam_hud.h"
#include "src/ship/camera_rig.h"
#include "src/ship/combat_ship.h"

namespace vx {

namespace {

bool is_live(const CombatShip* s) { return s && !s->is_dead; }

float smooth01(float x) {
  const float t = std::clamp<float>(x, 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

}  // namespace

GuidedMissilePilot::GuidedMissilePilot() : Node("GuidedMissilePilot") {
  // Steps are switched on by begin() and off again by finish(), so an idle pilot costs no physics
  // work.
  set_physics_enabled(false);
}

CombatShip* GuidedMissilePilot::target() const { return target_.get(); }
CombatShip* GuidedMissilePilot::locked_ship() const { return locked_.get(); }
Projectile* GuidedMissilePilot::missile() const { return missile_.get(); }
MissileCamHUD* GuidedMissilePilot::overlay() const { return overlay_.get(); }

void GuidedMissilePilot::drop_references() {
  ship_.reset();
  rig_.reset();
  scene_.reset();
  weapon_ = nullptr;
  target_.reset();
  locked_.reset();
  lock_ = false;
  missile_.reset();
  overlay_.reset();
  on_end_ = nullptr;
}

bool GuidedMissilePilot::begin(CombatShip* ship, Camera* cam, Node* scene,
                               const WeaponData* weapon, Vec3 launch_dir, CombatShip* target,
                               std::function<void()> on_end) {
  auto* rig = dynamic_cast<CameraRig*>(cam);
  // A refusal here changes nothing, so a second begin() cannot disturb a flight in progress.
  if (active_ || !rig || !ship || ship->is_freeing() || !scene || !weapon) return false;

  // 1-2. Direction and muzzle, just under the nose.
  const Transform g = ship->world_transform();
  const Mat3 b = orthonormalized(g.basis);
  Vec3 dir = glm::length(launch_dir) > 0.0f ? normalized(launch_dir) : ship->forward_dir();
  const float radius = ship->data ? ship->data->radius : 4.0f;
  const Vec3 muzzle = g.origin + b * Vec3(0.0f, -0.4f, -0.4f * radius);
  // Within about 11 degrees of vertical, UP is too close to the flight direction to define a roll,
  // so RIGHT is used instead.
  const Vec3 ref = std::fabs(glm::dot(dir, UP)) > 0.98f ? RIGHT : UP;
  const Transform launch(facing(dir, ref), muzzle);

  // The missile.
  Projectile* m = nullptr;
  if (make_missile) {
    m = make_missile(weapon, ship, launch, ship->velocity);
  } else if (auto* bullets = svc<Bullets>()) {
    m = bullets->spawn(weapon, ship, launch, ship->velocity);
  }
  // The missile is obtained before the rig and cursor are touched, so a failed launch leaves the
  // view as it was.
  if (!m) {
    drop_references();
    return false;
  }
  m->player_piloted = true;
  m->pilot_ctrl = this;
  m->set_body_visible(false);

  ship_ = ship;
  rig_ = rig;
  scene_ = scene;
  weapon_ = weapon;
  target_ = target;
  on_end_ = std::move(on_end);
  missile_ = m;

  // 4-5. The rig lets go; the pointer steers unless touch does.
  rig->external = true;
  const Touch* touch = svc<Touch>();
  touch_ = touch && touch->active;
  read_pointer_ = !touch_;
  if (!touch_) {
    if (auto* in = svc<InputState>()) in->set_cursor_mode(CursorMode::CAPTURED);
  }

  // Overlay and state.
  overlay_ = scene->make_child<MissileCamHUD>();
  stick_ = Vec2(0.0f);
  elapsed_ = 0.0f;
  locked_.reset();
  lock_ = false;
  // Seeded now so that a missile lost before the first step still leaves a position and velocity
  // for the closing shot.
  last_pos_ = m->world_position();
  last_vel_ = m->velocity;
  phase_ = Phase::FLY;
  active_ = true;
  set_physics_enabled(true);

  // At the nose at once, with the full flight field of view.
  place_camera(1.0f);
  return true;
}

void GuidedMissilePilot::on_input(InputEvent& event) {
  if (phase_ != Phase::FLY || !read_pointer_ || event.kind != InputKind::MOUSE_MOTION) return;
  const auto* in = svc<InputState>();
  if (in && in->cursor_mode() != CursorMode::CAPTURED) return;
  const Settings* settings = svc<Settings>();
  const float sens = settings ? float(settings->mouse_sensitivity) : 1.0f;
  const bool invert = settings && settings->invert_pitch;
  Vec2 motion = event.relative;
  const float len = glm::length(motion);
  // An oversized mouse jump is shortened but keeps its direction.
  if (len > MOTION_LIMIT) motion *= MOTION_LIMIT / len;
  const float k = STICK_GAIN * sens;
  stick_.x += motion.x * k;
  stick_.y += (invert ? motion.y : -motion.y) * k;
  const float s = glm::length(stick_);
  // The stick stays inside the unit circle, so a diagonal push is no stronger than a straight one.
  if (s > 1.0f) stick_ /= s;
}

void GuidedMissilePilot::on_physics_step(double step) {
  const float dt = float(step);
  if (!active_) return;
  elapsed_ += dt;
  if (phase_ == Phase::FLY) {
    fly_step(dt);
  } else if (phase_ == Phase::CINE) {
    cine_step(dt);
  }
}

void GuidedMissilePilot::fly_step(float dt) {
  // A missile shot down or recycled ends the flight where it was last seen.
  Projectile* m = missile_.get();
  if (!m || !m->active) {
    on_missile_end(last_pos_);
    return;
  }

  // 2-3. The stick and its shaped turn.
  if (touch_) {
    const Touch* touch = svc<Touch>();
    // Touch pitch ignores invert_pitch: pushing the stick up raises the nose.
    if (touch) stick_ = Vec2(-touch->move.x, touch->move.y);
  } else {
    // The mouse gives movements and not positions, so the stick has to drift back to centre by
    // itself. The cap keeps a long step from throwing it past the centre.
    stick_ -= stick_ * std::min(1.0f, STICK_RECENTER * dt);
  }
  Vec2 shaped = stick_;
  const float len = glm::length(stick_);
  // Only the length is reshaped and the direction is kept. The check above avoids dividing by zero
  // at rest.
  if (len >= 0.0001f) shaped = stick_ / len * std::pow(len, STICK_EXPO);
  float yaw = shaped.x * YAW_RATE * dt;
  float pitch = shaped.y * PITCH_RATE * dt;

  // The lock while the trigger is held.
  const auto* in = svc<InputState>();
  if (in && in->is_held("fire_primary")) {
    // A lock is kept while its ship lives and the trigger is held, even if the ship leaves the
    // cone. With no candidate, the stick goes on steering.
    if (!is_live(locked_.get())) locked_ = best_candidate(normalized(m->world_transform().forward()));
    if (const CombatShip* l = locked_.get()) {
      const Transform mg = m->world_transform();
      const Vec3 local = glm::inverse(mg.basis) * (l->world_position() - mg.origin);
      // The forward distance is kept positive, so a target beside or behind the missile asks for a
      // turn of nearly 90 degrees at most, which the limit then cuts to this step's share.
      const float f = std::max(-local.z, 0.05f);
      const float limit = LOCK_TURN * dt;
      yaw = std::clamp<float>(std::atan2(local.x, f), -limit, limit);
      pitch = std::clamp<float>(std::atan2(local.y, f), -limit, limit);
    }
  } else {
    locked_.reset();
  }

  // Turn about the missile's own axes; the speed stays.
  const float speed = std::max(glm::length(m->velocity), 1.0f);
  m->rotate_local(RIGHT, pitch);
  // Positive yaw means right here, while a positive turn about UP goes left, hence the minus sign.
  m->rotate_local(UP, -yaw);
  const Vec3 fwd = normalized(m->world_transform().forward());
  m->velocity = fwd * speed;

  // Lock flag and the overlay's target.
  lock_ = locked_.get() != nullptr;
  // Without a lock this only marks the ship that pulling the trigger would pick; it does not
  // steer.
  target_ = lock_ ? locked_.get() : best_candidate(fwd);

  // The camera follows last, from the missile's final pose this frame.
  last_pos_ = m->world_position();
  last_vel_ = m->velocity;
  place_camera(std::min(1.0f, 8.0f * dt));
  update_overlay();
}

CombatShip* GuidedMissilePilot::best_candidate(const Vec3& dir) const {
  const CombatShip* ship = ship_.get();
  const Projectile* m = missile_.get();
  // Without a ship or missile there is nothing to measure from, so the present target is kept.
  if (!ship || !m) return target_.get();
  const Registry* registry = svc<Registry>();
  if (!registry) return nullptr;
  const Vec3 from = m->world_position();
  CombatShip* best = nullptr;
  float best_cos = LOCK_CONE;
  for (CombatShip* s : registry->ships()) {
    if (!is_live(s) || s == ship || s->faction == ship->faction) continue;
    const Vec3 to = s->world_position() - from;
    const float d = glm::length(to);
    if (d < LOCK_MIN_RANGE || d > LOCK_MAX_RANGE) continue;
    const float c = glm::dot(dir, to / d);
    // The largest cosine wins, meaning the ship nearest the line of flight and not the nearest in
    // distance. On a tie the earlier one in the registry stays.
    if (c > best_cos) {
      best_cos = c;
      best = s;
    }
  }
  return best;
}

void GuidedMissilePilot::place_camera(float fov_blend) {
  CameraRig* rig = rig_.get();
  const Projectile* m = missile_.get();
  if (!rig || !m) return;
  const Transform mg = m->world_transform();
  const Mat3 b = orthonormalized(mg.basis);
  const Vec3 fwd = -b[2];
  rig->set_world_transform(Transform(facing(fwd, b[1]), mg.origin + fwd * NOSE_AHEAD));
  rig->set_fov(lerpf(rig->fov(), FLY_FOV, fov_blend));
}

void GuidedMissilePilot::update_overlay() {
  MissileCamHUD* hud = overlay_.get();
  const Projectile* m = missile_.get();
  const CameraRig* rig = rig_.get();
  if (!hud || !m) return;
  const float speed = glm::length(m->velocity);
  const Vec3 pos = m->world_position();
  std::optional<Vec3> target_pos;
  float screen_radius = 0.0f, range = 0.0f, tti = 0.0f;
  if (const CombatShip* t = target_.get(); is_live(t)) {
    const Vec3 tp = t->world_position();
    target_pos = tp;
    // A point behind the camera has no usable screen position, so the radius stays 0. Otherwise it
    // is the screen distance between the target's centre and a point one radius to its right.
    if (rig && !rig->is_behind(tp)) {
      const float r = t->data ? t->data->radius : 0.0f;
      const Vec3 right = normalized(rig->world_transform().right());
      screen_radius = glm::length(rig->to_screen(tp + right * r) - rig->to_screen(tp));
    }
    range = glm::length(tp - pos);
    tti = range / std::max(speed, 1.0f);
  }
  // A weapon without a lifetime shows a full gauge.
  float fuel = 1.0f;
  if (weapon_ && weapon_->projectile_life > 0.0f) {
    fuel = std::clamp<float>(m->life / weapon_->projectile_life, 0.0f, 1.0f);
  }
  hud->set_state(rig, pos, m->velocity, target_pos, screen_radius, speed, range, tti, elapsed_,
                 true, lock_, fuel);
}

void GuidedMissilePilot::on_missile_end(const Vec3& pos) {
  // Only the first report counts, so a repeated one cannot restart the closing shot.
  if (phase_ != Phase::FLY) return;
  missile_.reset();
  phase_ = Phase::CINE;
  shot_time_ = 0.0f;
  read_pointer_ = false;

  const CameraRig* rig = rig_.get();
  Vec3 v = glm::length(last_vel_) > 0.1f ? normalized(last_vel_)
                                          : (rig ? rig->forward() : FORWARD);
  Vec3 side = glm::cross(v, UP);
  // For a nearly vertical flight the cross product with UP almost vanishes, so RIGHT supplies the
  // sideways direction.
  if (glm::length(side) < 0.1f) side = glm::cross(v, RIGHT);
  side = normalized(side);
  shot_look_ = pos;
  shot_start_ = rig ? rig->world_position() : pos;
  // The camera will glide from where it is now to a point beside, above and behind the end of the
  // flight.
  shot_end_ = pos + side * CINE_SIDE + UP * CINE_UP - v * CINE_BACK;
}

void GuidedMissilePilot::cine_step(float dt) {
  shot_time_ += dt;
  const float u = smooth01(shot_time_ / CINE_DUR);
  // The time runs on even when the rig is gone, so finish() is still reached.
  if (CameraRig* rig = rig_.get()) {
    const Vec3 eye = shot_start_ + (shot_end_ - shot_start_) * u;
    const Vec3 to = shot_look_ - eye;
    // With the eye on the point it looks at there is no direction to face, so the old orientation
    // is kept.
    if (glm::length(to) > 0.001f) {
      rig->set_world_transform(Transform(facing(to, UP), eye));
    } else {
      rig->set_world_position(eye);
    }
    rig->set_fov(lerpf(rig->fov(), CINE_FOV, std::min(1.0f, 3.0f * dt)));
  }
  if (MissileCamHUD* hud = overlay_.get()) {
    hud->set_state(rig_.get(), shot_look_, Vec3(0.0f), std::nullopt, 0.0f, 0.0f, 0.0f, 0.0f,
                   elapsed_, false);
  }
  if (shot_time_ >= CINE_DUR) finish();
}

void GuidedMissilePilot::finish() {
  active_ = false;
  phase_ = Phase::NONE;
  read_pointer_ = false;
  set_physics_enabled(false);
  if (CameraRig* rig = rig_.get()) {
    rig->external = false;
    rig->snap = true;
  }
  if (MissileCamHUD* hud = overlay_.get()) hud->free_later();
  // The callback is moved out before the references are dropped, since that clears on_end_, and is
  // called last. It may therefore call begin() again without the new flight being wiped.
  std::function<void()> done = std::move(on_end_);
  drop_references();
  if (done) done();
}

}  // namespace vx
