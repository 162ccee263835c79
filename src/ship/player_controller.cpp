// PlayerController, first half: life cycle, pointer modes, input events and the flight
// inputs of each frame. The keys that follow in the same frame are in
// player_controller_keys.cpp.
#include "src/ship/player_controller.h"

#include <cmath>

#include "engine/input/input_event.h"
#include "engine/input/input_state.h"
#include "engine/render/camera.h"
#include "src/combat/weapon_system.h"
#include "src/core/registry.h"
#include "src/core/settings.h"
#include "src/core/touch.h"
#include "src/core/xr_mode.h"
#include "src/data/weapon_data.h"
#include "src/ship/combat_ship.h"
#include "src/ship/target_manager.h"
#include "src/util/lead_calc.h"

namespace vx {

namespace {

float length2(const Vec2& v) { return glm::length(v); }

// Radial dead zone: at or below the zone nothing; beyond it the direction stays and the
// length is rescaled so that the edge of the zone reads as 0.
Vec2 radial_deadzone(const Vec2& v, float zone) {
  const float len = length2(v);
  if (len <= zone) return Vec2(0.0f);
  // With a zone of 0.2 a length of 0.6 becomes (0.6 - 0.2) / 0.8 = 0.5. The cap covers sticks
  // whose diagonals read longer than 1.
  return v / len * std::min((len - zone) / (1.0f - zone), 1.0f);
}

float axis_deadzone(float v, float zone) {
  const float a = std::fabs(v);
  if (a <= zone) return 0.0f;
  return std::copysign((a - zone) / (1.0f - zone), v);
}

// The stick shaping curve: a small deflection gives a much smaller command, so fine aim and
// fast turns share one stick.
Vec2 response(const Vec2& v, float power) {
  const float len = length2(v);
  const float m = std::min(len, 1.0f);
  // Keeps the division below away from a zero length. Above it only the length is shaped: 0.5 with
  // power 2 gives 0.25 in the same direction.
  if (m < 0.0001f) return Vec2(0.0f);
  return v / len * std::pow(m, power);
}

// Callers pass rate times dt as the fraction. The cap makes a long frame land on the target
// instead of overshooting: rate 10 and dt 0.2 give 2, used as 1.
Vec2 toward(const Vec2& from, const Vec2& to, float fraction) {
  return from + (to - from) * std::min(fraction, 1.0f);
}

// Yaw and pitch errors (radians) of a world direction seen from the ship's nose; the forward
// floor keeps a point behind the ship from flipping the signs.
Vec2 nose_errors(const Transform& ship, const Vec3& world_dir) {
  // The inverse basis turns the world direction into ship axes, where the nose is -z. A positive x
  // error lies to the right, a positive y error above.
  const Vec3 local = glm::inverse(ship.basis) * world_dir;
  const float f = std::max(-local.z, PlayerController::FORWARD_FLOOR);
  return Vec2(std::atan2(local.x, f), std::atan2(local.y, f));
}

}  // namespace

void PlayerController::on_attach() {
  auto* s = dynamic_cast<CombatShip*>(parent());
  // Null when the parent is not a CombatShip; on_frame then returns before any steering.
  ship = s;
  if (s) {
    s->is_player = true;
    s->bank_assist = false;
    if (auto* registry = svc<Registry>()) registry->set_player(s);
  }
  reset_controls();
  apply_mouse_mode();
}

void PlayerController::reset_controls() {
  stick_ = Vec2(0.0f);
  if (auto* touch = svc<Touch>()) {
    // The touch values are cleared as well, since in touch mode steer copies touch->throttle into
    // the ship every frame and would undo the reset below.
    touch->move = Vec2(0.0f);
    touch->throttle = 0.0f;
  }
  if (CombatShip* s = ship.get()) {
    s->in_throttle = 0.0f;
    s->in_afterburner = false;
    s->in_overburner = false;
    s->in_turn = Vec3(0.0f);
  }
}

Vec2 PlayerController::screen_centre() const {
  // Without a tree there is no view to measure, so half of 1280 by 720 stands in.
  if (!tree()) return Vec2(640.0f, 360.0f);
  return Vec2(float(tree()->view_width()), float(tree()->view_height())) * 0.5f;
}

// Clears the turn input both ways, but leaves the throttle as it was. Switching off also stops the
// present rotation and shows the pointer; switching on lets apply_mouse_mode choose the cursor
// mode.
void PlayerController::set_active(bool on) {
  enabled = on;
  stick_ = Vec2(0.0f);
  if (CombatShip* s = ship.get()) {
    s->in_turn = Vec3(0.0f);
    if (!on) s->angular = Vec3(0.0f);
  }
  if (on) {
    apply_mouse_mode();
  } else if (auto* in = svc<InputState>()) {
    in->set_cursor_mode(CursorMode::VISIBLE);
  }
}

// Touch comes first, then absolute aim, then the captured mouse. The first two zero the stick, so
// no deflection from the earlier mode carries over.
void PlayerController::apply_mouse_mode() {
  auto* in = svc<InputState>();
  const Touch* touch = svc<Touch>();
  const Settings* settings = svc<Settings>();
  if (touch && touch->active) {
    if (in) in->set_cursor_mode(CursorMode::VISIBLE);
    stick_ = Vec2(0.0f);
  } else if (settings && settings->absolute_aim) {
    // The reference point for steer, which reads the pointer as an offset from it. It must be the
    // same point the pointer is moved to below, or the ship would start turning with the mouse at
    // rest.
    aim_origin_ = screen_centre();
    aim_pos = aim_origin_;
    if (in) {
      in->set_cursor_mode(CursorMode::CONFINED);
      in->move_pointer_to(aim_origin_);
    }
    stick_ = Vec2(0.0f);
  } else if (in) {
    in->set_cursor_mode(CursorMode::CAPTURED);
  }
}

void PlayerController::on_input(InputEvent& event) {
  if (!enabled) return;
  auto* in = svc<InputState>();
  Settings* settings = svc<Settings>();
  const Touch* touch = svc<Touch>();
  const bool absolute = settings && settings->absolute_aim;

  if (event.kind == InputKind::MOUSE_MOTION && event.relative != Vec2(0.0f)) {
    // Mouse movement takes steering away from the pad; steer gives it back once the left stick
    // leaves its dead zone.
    source_pad_ = false;
    if (!absolute && in && in->cursor_mode() == CursorMode::CAPTURED) {
      const float sens = settings ? float(settings->mouse_sensitivity) : 1.0f;
      const float k = MOUSE_FACTOR * REL_GAIN * sens;
      const float invert = settings && settings->invert_pitch ? -1.0f : 1.0f;
      // Subtracted because a positive stick x turns left and a positive y raises the nose, while
      // pointer movement counts right and down as positive.
      stick_.x -= event.relative.x * k;
      stick_.y -= event.relative.y * k * invert;
      const float len = length2(stick_);
      // Holding the stick within length 1 means that moving the mouse back takes effect at once,
      // with no excess to unwind first.
      if (len > 1.0f) stick_ /= len;
    }
  }
  // A click after a menu takes the pointer back.
  if (event.kind == InputKind::MOUSE_BUTTON && event.pressed && !(touch && touch->active) &&
      in && in->cursor_mode() == CursorMode::VISIBLE && tree() && !tree()->is_paused()) {
    apply_mouse_mode();
  }
  if (in && in->is_press_of(event, "toggle_aim_mode") && settings) {
    // Changed before apply_mouse_mode, which reads this setting to choose the cursor mode.
    settings->set_absolute_aim(!settings->absolute_aim);
    stick_ = Vec2(0.0f);
    apply_mouse_mode();
  }
}

void PlayerController::on_frame(double dt) {
  if (!enabled) return;
  CombatShip* s = ship.get();
  if (!s || s->is_dead) return;
  // Runs even without an InputState, where its helpers read as zero or not held; the key handlers
  // below need one.
  steer(float(dt));
  if (auto* in = svc<InputState>()) {
    weapon_keys(*in);
    target_keys(*in);
    subsystem_aim();
    wing_orders(*in);
  }
}

void PlayerController::steer(float dt) {
  CombatShip* s = ship.get();
  auto* in = svc<InputState>();
  Touch* touch = svc<Touch>();
  XRMode* xr = svc<XRMode>();
  const Settings* settings = svc<Settings>();
  const bool vr = xr && xr->active;
  const bool touch_mode = touch && touch->active;
  const bool invert = settings && settings->invert_pitch;
  // The floor of 0.5 keeps a zero or negative setting from flattening or reversing the response
  // curve.
  const float expo = std::max(settings ? float(settings->aim_expo) : 2.0f, 0.5f);
  auto strength = [&](const char* action) { return in ? in->strength(action) : 0.0f; };
  auto held = [&](const char* action) { return in && in->is_held(action); };
  auto pressed = [&](const char* action) { return in && in->was_pressed(action); };

  // Devices.
  Vec2 left(0.0f), right(0.0f);
  bool pad = false;
  if (vr) {
    left = xr->stick_left();
    pad = true;
    // Set every frame in VR, so mouse movement cannot take steering from the controllers there.
    source_pad_ = true;
  } else if (in && !touch_mode) {
    const std::vector<int> pads = in->connected_pads();
    if (!pads.empty()) {
      // Only the first connected pad is read.
      const int id = pads.front();
      left = Vec2(in->pad_axis(id, PadAxis::LEFT_X), in->pad_axis(id, PadAxis::LEFT_Y));
      right = Vec2(in->pad_axis(id, PadAxis::RIGHT_X), in->pad_axis(id, PadAxis::RIGHT_Y));
      pad = true;
    }
  }
  const bool pad_steers = pad && !touch_mode;

  // Pad aim.
  Vec2 left_dz(0.0f);
  if (pad_steers) {
    left_dz = radial_deadzone(left, PAD_AIM_DEADZONE);
    if (left_dz != Vec2(0.0f)) source_pad_ = true;
  }

  // Steering, first match wins.
  float raw = 0.0f;
  if (source_pad_ && pad_steers) {
    // Negated to match the stick's signs, where positive x turns left and positive y raises the
    // nose.
    Vec2 cmd = -left_dz;
    if (invert) cmd.y = -cmd.y;
    if (vr) {
      const float m = std::min(length2(cmd), 1.0f);
      // VR shapes the deflection with its own exponent, so the aim_expo setting has no effect
      // here. The small threshold avoids dividing by zero.
      const Vec2 target = m <= 0.001f ? Vec2(0.0f) : cmd / m * std::pow(m, VR_STEER_EXPO);
      stick_ = toward(stick_, target, VR_STEER_SMOOTH * dt);
    } else {
      const Vec2 target = response(cmd, expo + PAD_AIM_EXPO_BONUS);
      // Growing and shrinking deflections have separate rates, chosen by whether the target is
      // longer than the present stick.
      const float rate = length2(target) > length2(stick_) ? PAD_AIM_RAMP_UP : PAD_AIM_RAMP_DOWN;
      stick_ = toward(stick_, target, rate * dt);
    }
    // Taken before shaping and smoothing, so the aim assist gate below measures how far the player
    // is really pushing.
    raw = length2(left_dz);
  } else if (touch_mode) {
    Vec2 cmd = touch->move;
    if (invert) cmd.y = -cmd.y;
    raw = length2(touch->move);
    stick_ = toward(stick_, response(cmd, expo), SMOOTH_RATE * dt);
  } else if (settings && settings->absolute_aim) {
    if (const Camera* cam = Camera::current_in(tree())) {
      const Vec2 centre = screen_centre();
      const Vec2 view = centre * 2.0f;
      const Vec2 pointer = in ? in->pointer_position() : aim_origin_;
      // The pointer's offset from where it was centred, applied to the present centre, so the aim
      // stays right if the view size has changed since.
      aim_pos = pointer - aim_origin_ + centre;
      // std::clamp needs a lower bound not above the upper one, which the inner max ensures for
      // tiny views: with a margin of 10 and a width of 15, the bound 5 is raised to 10.
      aim_pos.x = std::clamp<float>(aim_pos.x, CURSOR_MARGIN, std::max(view.x - CURSOR_MARGIN, CURSOR_MARGIN));
      aim_pos.y = std::clamp<float>(aim_pos.y, CURSOR_MARGIN, std::max(view.y - CURSOR_MARGIN, CURSOR_MARGIN));
      // A far point on the camera's ray through the cursor. Measuring the error to it from ahead
      // of the ship, not from the camera, allows for the distance between the two.
      const Vec3 aim_point =
          cam->ray_origin(aim_pos) + cam->ray_direction(aim_pos) * CURSOR_AIM_DISTANCE;
      const Transform& g = s->world_transform();
      const float radius = s->data ? s->data->radius : 4.0f;
      const Vec3 gun = g.origin + s->forward_dir() * radius;
      Vec2 err = nose_errors(g, aim_point - gun);
      if (std::fabs(err.x) < AIM_DEADZONE) err.x = 0.0f;
      if (std::fabs(err.y) < AIM_DEADZONE) err.y = 0.0f;
      // The command grows with the error until it reaches full deflection. With a gain of 4, a
      // point 0.1 rad to the right gives x = -0.4, a right turn.
      Vec2 cmd(std::clamp<float>(-err.x * AIM_GAIN, -1.0f, 1.0f), std::clamp<float>(err.y * AIM_GAIN, -1.0f, 1.0f));
      if (invert) cmd.y = -cmd.y;
      raw = length2(cmd);
      stick_ = toward(stick_, response(cmd, expo), SMOOTH_RATE * dt);
    }
  } else {
    // on_input adds mouse movement to the stick and this draws it back to zero, so the ship stops
    // turning when the mouse rests.
    stick_ = toward(stick_, Vec2(0.0f), RECENTER * dt);
    raw = length2(stick_);
  }

  // Aim assist, added into the stick itself so that it carries into the next frame.
  const Vec2 assist = aim_assist(settings);
  if (assist != Vec2(0.0f)) {
    // Zero up to the gate, full once raw is a ramp's width above it. The assist thus adds to
    // steering the player is doing and does not fly the ship hands-off.
    const float w = std::clamp<float>((raw - ASSIST_STEER_GATE) / ASSIST_BLEND_RAMP, 0.0f, 1.0f);
    if (w > 0.0f) {
      stick_.x = std::clamp<float>(stick_.x + assist.x * w, -1.0f, 1.0f);
      stick_.y = std::clamp<float>(stick_.y + assist.y * w, -1.0f, 1.0f);
    }
  }

  // Roll, 7. the turn input.
  float roll = strength("roll_left") - strength("roll_right");
  if (pad_steers) roll -= axis_deadzone(right.x, PAD_DEADZONE);
  roll = std::clamp<float>(roll, -1.0f, 1.0f);
  // The order is pitch, yaw, roll, so the stick's y comes before its x.
  s->in_turn = Vec3(stick_.y, stick_.x, roll);

  // VR gun aim follows the right controller.
  if (vr) {
    const Vec3 dir = xr->vr_gun_pointer();
    // A zero direction has no heading to normalize, so the guns point straight ahead along -z.
    if (dir == Vec3(0.0f)) {
      s->gun_aim_local = Vec3(0.0f, 0.0f, -1.0f);
    } else {
      s->gun_aim_local = normalized(glm::inverse(s->world_transform().basis) * dir);
    }
  }

  // Throttle. Both keys held cancel out exactly (also at either end of the range).
  if (touch_mode) {
    s->in_throttle = touch->throttle;
  } else {
    float delta = 0.0f;
    if (held("throttle_up")) delta += KEY_THROTTLE_RATE * dt;
    if (held("throttle_down")) delta -= KEY_THROTTLE_RATE * dt;
    float t = std::clamp<float>(s->in_throttle + delta, 0.0f, 1.0f);
    if (pressed("throttle_zero")) t = 0.0f;
    // Tested after throttle_zero, so full wins when both are pressed in one frame.
    if (pressed("throttle_full")) t = 1.0f;
    // Subtracted: a negative axis value raises the throttle. The stick sets a rate of change, not
    // a position, so letting go keeps the throttle.
    if (pad && !vr) t -= axis_deadzone(right.y, PAD_DEADZONE) * PAD_THROTTLE_RATE * dt;
    s->in_throttle = std::clamp<float>(t, 0.0f, 1.0f);
  }

  // Match speed: the throttle whose settled speed is the target's, by the flight step's own
  // law (full throttle flies top_speed, not the record's max_speed), as far as the engines
  // reach.
  if (pressed("match_speed")) {
    if (auto* tm = s->find<TargetManager>("TargetManager")) {
      if (const CombatShip* t = tm->target.get()) {
        // The floor avoids dividing by zero. With a top speed of 100, a target at 60 gives 0.6 and
        // one at 150 gives full throttle.
        const float top = std::max(s->top_speed(), 0.001f);
        s->in_throttle = std::clamp<float>(t->current_speed() / top, 0.0f, 1.0f);
        // Without this the next frame would copy the old touch throttle over the matched one.
        if (touch_mode) touch->throttle = s->in_throttle;
      }
    }
  }

  // Glide.
  if (pressed("glide")) {
    s->glide = !s->glide;
    // Entering glide cuts the throttle; leaving it does not bring the earlier setting back.
    if (s->glide) s->in_throttle = 0.0f;
  }

  // Boost: in VR both throttle buttons together light the overburner.
  const bool overburn = vr && held("throttle_up") && held("throttle_down");
  s->in_overburner = overburn;
  // The overburner also sets the afterburner input, so the first is never on without the second.
  s->in_afterburner = held("afterburner") || overburn;
}

// Works out a small stick offset that turns the nose towards the selected enemy's lead point;
// steer weights it by the player's own push. It uses ship without a check, relying on on_frame to
// have tested it. Allies and capital ships get no assist.
Vec2 PlayerController::aim_assist(const Settings* settings) const {
  if (!settings || !settings->aim_assist || settings->aim_assist_strength <= 0.0) {
    return Vec2(0.0f);
  }
  const CombatShip* s = ship.get();
  const auto* tm = s->find<TargetManager>("TargetManager");
  const CombatShip* t = tm ? tm->target.get() : nullptr;
  if (!TargetManager::is_valid(t) || t->faction == s->faction || t->is_capital()) {
    return Vec2(0.0f);
  }

  const Transform& g = s->world_transform();
  Vec3 aim = t->world_position();
  // Without a lead weapon, or with one whose projectile speed is zero, the aim stays on the
  // target's present position.
  if (const auto* ws = s->find<WeaponSystem>("WeaponSystem")) {
    if (const WeaponData* lead = ws->lead_primary(); lead && lead->projectile_speed > 0.0f) {
      aim = LeadCalc::intercept_point(g.origin, aim, t->velocity, lead->projectile_speed,
                                      s->velocity);
    }
  }
  const Vec3 to = aim - g.origin;
  // Closer than a metre the direction is too unsteady to steer by.
  if (glm::length(to) < 1.0f) return Vec2(0.0f);
  const Vec2 err = nose_errors(g, to);
  const float angle = length2(err);
  const float cone = glm::radians(ASSIST_CONE);
  if (angle >= cone || angle < ASSIST_MIN_ANGLE) return Vec2(0.0f);
  // Strongest near the nose and zero at the edge of the cone, so help does not jump as a target
  // crosses it. At a quarter of the cone the factor is 0.75.
  const float fade = 1.0f - angle / cone;

  const Vec3 turn = s->data ? s->data->turn_rate : Vec3(0.0f);
  // The mean of the pitch and yaw rates against a reference, held within limits so that very slow
  // or very quick ships keep a bounded share of help.
  const float agility = std::clamp<float>((turn.x + turn.y) * 0.5f / ASSIST_AGILITY_REF,
                               ASSIST_AGILITY_MIN, ASSIST_AGILITY_MAX);
  const float strength = float(settings->aim_assist_strength) * agility;
  const float k = CombatShip::PLAYER_TURN_MULT * CombatShip::TURN_SCALE;
  // The floor keeps the divisions below valid when the ship has no data and its turn rates are
  // zero.
  const float yaw_rate = std::max(turn.y * k, MIN_TURN_RATE);
  const float pitch_rate = std::max(turn.x * k, MIN_TURN_RATE);

  // A turn rate in proportion to the error, limited, less part of the present rotation, so the
  // pull eases off while the nose is already swinging that way.
  const float want_yaw = std::clamp<float>(-err.x * ASSIST_RATE_GAIN, -ASSIST_MAX_RATE, ASSIST_MAX_RATE) -
                         s->angular.y * ASSIST_DAMP;
  const float want_pitch = std::clamp<float>(err.y * ASSIST_RATE_GAIN, -ASSIST_MAX_RATE, ASSIST_MAX_RATE) -
                           s->angular.x * ASSIST_DAMP;
  // Dividing the wanted rate by the ship's own rate gives a share of full stick. It is capped
  // before fade and strength are applied.
  const float yaw =
      std::clamp<float>(want_yaw / yaw_rate, -ASSIST_MAX_STICK, ASSIST_MAX_STICK) * fade * strength;
  float pitch =
      std::clamp<float>(want_pitch / pitch_rate, -ASSIST_MAX_STICK, ASSIST_MAX_STICK) * fade * strength;
  if (settings->invert_pitch) pitch = -pitch;
  return Vec2(yaw, pitch);
}

}  // namespace vx
