/*
 * Builds a missile lock frame by frame: step looks up the selected secondary weapon and the
 * current target, tests them with in_envelope, then either clears the lock or adds to progress.
 * progress_target_ remembers which ship the progress belongs to, so a switch of target is noticed
 * even while the envelope holds. Sounds and the buzz are for the player, while the bus events do
 * not ask who flies the ship.
 */
#include "src/combat/lock_system.h"

#include <algorithm>

#include "engine/audio/sound_sink.h"
#include "engine/core/clock.h"
#include "src/combat/weapon_system.h"
#include "src/core/diag.h"
#include "src/core/event_bus.h"
#include "src/core/touch.h"
#include "src/core/xr_mode.h"
#include "src/data/weapon_data.h"
#include "src/ship/combat_ship.h"
#include "src/ship/target_manager.h"

namespace vx {

namespace {

}  // namespace

void LockSystem::on_attach() {
  // Looked up once: TargetManager has to be a child of the ship already, since a later attach with
  // ship_ set does not search again.
  if (!ship_.get()) {
    ship_ = dynamic_cast<CombatShip*>(parent());
    if (const CombatShip* s = ship_.get()) tm_ = s->find<TargetManager>("TargetManager");
  }
}

float LockSystem::lock_range(const WeaponData* w) {
  if (w->max_range > 0.0f) return w->max_range;
  // A shot of 300 m/s living 5 s reaches 1500 m; one of 100 m/s living 4 s reaches 400 m and gets
  // the 1200 m floor.
  return std::max(w->projectile_speed * w->projectile_life, DEFAULT_RANGE);
}

bool LockSystem::in_envelope(const WeaponData* w, const CombatShip* t) const {
  const CombatShip* s = ship_.get();
  if (!s || !w || !t) return false;
  const Vec3 to = t->world_position() - s->world_position();
  const float d = glm::length(to);
  // The lower bound also keeps the division by d below away from zero.
  if (d > lock_range(w) || d < MIN_RANGE) return false;
  const Vec3 los = to / d;
  Vec3 forward = s->forward_dir();
  if (s->is_player) {
    if (const XRMode* xr = svc<XRMode>(); xr && xr->active) {
      const Vec3 aim = xr->right_aim_dir();
      // A zero aim direction falls back on the ship's nose.
      if (aim != Vec3(0.0f)) forward = normalized(aim);
    }
  }
  if (glm::dot(forward, los) < CONE_COS) return false;
  // Heat seekers need the tail: the target must be flying away from the shooter.
  if (w->lock_type == WeaponData::LockType::HEAT && glm::dot(t->forward_dir(), los) < HEAT_TAIL_COS)
    return false;
  return true;
}

void LockSystem::play(const char* key, double pitch, double volume_db) const {
  play_sound(this, key, pitch, volume_db);
}

void LockSystem::reset_lock() {
  // step comes here on every frame without a valid target, so the guard keeps lock_lost to
  // complete locks.
  if (locked)
    if (EventBus* bus = svc<EventBus>()) bus->lock_lost.emit();
  locked = false;
  locked_target.reset();
  progress_target_.reset();
  progress = 0.0f;  // the tick timer keeps its value
}

void LockSystem::on_frame(double dt) {
  Diag* diag = Diag::PROFILING ? svc<Diag>() : nullptr;
  const double t0 = diag ? steady_ms() : 0.0;
  step(dt);
  if (diag) diag->prof("lock", steady_ms() - t0);
}

void LockSystem::step(double dt) {
  CombatShip* s = ship_.get();
  if (!s || s->is_dead) return;
  const WeaponSystem* ws = s->find<WeaponSystem>("WeaponSystem");
  const WeaponData* w = ws ? ws->active_secondary() : nullptr;
  const TargetManager* tm = tm_.get();
  CombatShip* t = tm ? tm->target.get() : nullptr;
  // Any gap in weapon, target or envelope loses the lock at once; it never pauses.
  if (!w || w->lock_type == WeaponData::LockType::NONE || !t || t->is_dead || !in_envelope(w, t)) {
    reset_lock();
    return;
  }
  EventBus* bus = svc<EventBus>();
  // A new target starts from nothing; a complete lock on the old one ends.
  if (progress_target_.get() != t) {
    progress_target_ = t;
    progress = 0.0f;
    if (locked) {
      locked = false;
      locked_target.reset();
      if (bus) bus->lock_lost.emit();
    }
  }
  // A lock_time of 2 s fills in about 120 frames at 60 per second; a zero lock_time counts as 0.1
  // s, which avoids a division by zero.
  progress = std::min(1.0f, progress + float(dt / std::max(double(w->lock_time), 0.1)));
  if (bus) bus->lock_progress.emit(Weak<CombatShip>(t), progress);
  // The tick rises in pitch as the lock builds.
  if (s->is_player && !locked) {
    tick_timer_ += dt;
    if (tick_timer_ >= TICK_INTERVAL) {
      tick_timer_ = 0.0;
      play("lock_tick", 0.8 + 0.8 * double(progress), -16.0);
    }
  }
  if (progress >= 1.0f && !locked) {
    locked = true;
    locked_target = t;
    if (s->is_player) {
      play("lock_done", 1.0, -8.0);
      if (Touch* touch = svc<Touch>()) touch->buzz(DONE_BUZZ_MS);
    }
    if (bus) bus->lock_acquired.emit(Weak<CombatShip>(t));
  }
}

}  // namespace vx
