/*
 * Plays a ship through the input system: each call of fly() reads the ship and its target, then
 * injects stick positions and action presses into InputState, without writing to the ship. Taps
 * are pressed in one call and released at the start of the next, while the gun trigger is held for
 * as long as the aim is good. let_go() gives everything back.
 */
#include "src/game/player_robot.h"

#include <algorithm>
#include <cmath>

#include "engine/core/node.h"
#include "engine/input/input_event.h"
#include "engine/input/input_state.h"
#include "src/combat/lock_system.h"
#include "src/combat/weapon_system.h"
#include "src/data/weapon_data.h"
#include "src/ship/combat_ship.h"
#include "src/ship/target_manager.h"

namespace vx {

namespace {

// The aim: full stick beyond this many radians off the nose, less inside.
constexpr float AIM_FULL = 0.35f;
constexpr float FIRE_CONE = 0.08f;      // radians off the nose within which it fires
constexpr float FIRE_RANGE = 700.0f;    // m
constexpr float RETARGET_EVERY = 2.0f;  // s between target checks
constexpr float MISSILE_EVERY = 3.0f;   // s between launches on a lock

}  // namespace

InputState* PlayerRobot::input() const { return owner_ ? owner_->svc<InputState>() : nullptr; }

void PlayerRobot::tap(const char* action) {
  InputState* in = input();
  // A refused press is not queued, so no release follows it.
  if (!in || !in->press_action(action)) return;
  release_next_.emplace_back(action);
}

void PlayerRobot::fly(CombatShip* p, float dt) {
  InputState* in = input();
  if (!in) return;
  // Comes before any new tap, so an action tapped in two successive calls is released in between.
  for (const std::string& a : release_next_) in->release_action(a);
  release_next_.clear();
  if (!p || p->is_dead) {
    let_go();
    return;
  }
  // Connects on the first call with a live ship, and again after let_go() has reset pad_.
  if (pad_ < 0) {
    pad_ = in->connect_pad("Battle robot");
    tap("throttle_full");
  }

  auto* tm = p->find<TargetManager>("TargetManager");
  CombatShip* target = tm ? tm->target.get() : nullptr;
  retarget_t_ -= dt;
  if (!target || target->is_dead || retarget_t_ <= 0.0f) {
    retarget_t_ = RETARGET_EVERY;
    tap("target_nearest_enemy");
  }

  // Steer the nose at the target's lead point through the left stick.
  Vec2 stick(0.0f);
  bool on_target = false;
  if (target && !target->is_dead) {
    const Transform g = p->world_transform();
    const WeaponSystem* ws = p->find<WeaponSystem>("WeaponSystem");
    const WeaponData* gun = ws ? ws->lead_primary() : nullptr;
    const float speed = gun ? std::max(gun->projectile_speed, 1.0f) : 400.0f;
    const Vec3 to = target->world_position() - g.origin;
    const float dist = glm::length(to);
    // Lead by flight time: at 350 m and 700 m/s the bolt needs 0.5 s, so a relative speed of 20
    // m/s moves the aim point 10 m.
    const Vec3 lead = to + (target->velocity - p->velocity) * (dist / speed);
    const Vec3 local = glm::inverse(g.basis) * lead;
    // Forward is -Z. The floor keeps the angle large for a target behind, so the stick stays hard
    // over towards its side.
    const float f = std::max(-local.z, 0.05f);
    const Vec2 err(std::atan2(local.x, f), std::atan2(local.y, f));
    // The stick's x turns the nose right when positive, its y pitches down.
    stick = Vec2(std::clamp(err.x / AIM_FULL, -1.0f, 1.0f), std::clamp(-err.y / AIM_FULL, -1.0f, 1.0f));
    on_target = local.z < 0.0f && std::abs(err.x) < FIRE_CONE && std::abs(err.y) < FIRE_CONE &&
                dist < FIRE_RANGE;
  }
  in->inject(pad_axis_event(pad_, PadAxis::LEFT_X, stick.x));
  in->inject(pad_axis_event(pad_, PadAxis::LEFT_Y, stick.y));

  if (on_target) {
    in->press_action("fire_primary");
  } else {
    in->release_action("fire_primary");
  }

  missile_t_ -= dt;
  const auto* lock = p->find<LockSystem>("LockSystem");
  if (lock && lock->locked && missile_t_ <= 0.0f) {
    missile_t_ = MISSILE_EVERY;
    tap("fire_secondary");
  }
  // The warning is used up by one tap, however many arrived since the last call.
  if (incoming_) {
    incoming_ = false;
    tap("countermeasure");
  }
}

// Can be called repeatedly: the list is emptied and pad_ is -1 afterwards.
void PlayerRobot::let_go() {
  InputState* in = input();
  if (!in) return;
  in->release_action("fire_primary");
  for (const std::string& a : release_next_) in->release_action(a);
  release_next_.clear();
  if (pad_ >= 0) in->disconnect_pad(pad_);
  pad_ = -1;
}

}  // namespace vx
