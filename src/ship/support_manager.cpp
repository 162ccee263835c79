/*
 * Runs the resupply call as a small state machine: request() spawns the pod and enters WAITING,
 * and on_physics_step() then moves between WAITING and CHARGING until the pod goes. Every way out
 * ends in remove_pod(), which returns the state to IDLE and starts the cooldown. Ship and pod are
 * held weakly, so each use fetches the pointer again and copes with null.
 */
#include "src/ship/support_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/audio/sound_sink.h"

#include "src/combat/weapon_system.h"
#include "src/core/event_bus.h"
#include "src/core/registry.h"
#include "src/data/ship_data.h"
#include "src/game/ship_spawner.h"
#include "src/ship/combat_ship.h"

namespace vx {

void SupportManager::on_attach() { ship_ = Weak<CombatShip>(dynamic_cast<CombatShip*>(parent())); }

CombatShip* SupportManager::pod() const { return pod_.get(); }

void SupportManager::status(const std::string& text) {
  if (EventBus* bus = svc<EventBus>()) bus->support_status.emit(text);
}

void SupportManager::radio(const std::string& text) {
  if (EventBus* bus = svc<EventBus>()) bus->radio_message.emit("Logistics", text, RADIO_COLOR);
}

void SupportManager::request() {
  if (cooldown_ > 0.0f) {
    char text[64];
    // Rounded up, so 0.2 s left reads as 1s and the line cannot show 0s while the call is still
    // refused.
    std::snprintf(text, sizeof text, "Resupply not ready (%ds)", int(std::ceil(cooldown_)));
    status(text);
    return;
  }
  if (pod_) {
    status("Supply pod's already out — dock and hold");
    return;
  }
  CombatShip* s = ship_.get();
  Node* scene = tree() ? tree()->current_scene() : nullptr;
  if (!s || !scene) return;
  // The pod appears ahead of and above the ship, where the pilot can see it arrive.
  const Transform& x = s->world_transform();
  const Vec3 at = x.origin + glm::normalize(x.forward()) * CALL_DIST + Vec3(0.0f, CALL_RISE, 0.0f);
  const Dict opts = {{"name", "Supply Pod"}, {"inert", true}};
  CombatShip* p = Spawner::spawn(scene, "cargo_container", Faction::NEUTRAL, at, opts);
  // A failed spawn leaves state and cooldown untouched, so the player can call again at once.
  if (!p) return;
  pod_ = Weak<CombatShip>(p);
  p->invulnerable = true;
  if (EventBus* bus = svc<EventBus>()) bus->emit_explosion(p->world_position(), FLASH_SCALE, Vec3(0.0f));
  play_sound(this, "warp", 1.0, -6.0);
  status("Supply pod inbound — dock and hold to resupply");
  radio("Pod's on your nose, Alpha — pull up alongside and hold station.");
  // Only a new pod zeroes the count, so charge() keeps its last value after a pod has gone.
  charge_steps_ = 0;
  wait_ = WAIT_TIMEOUT;
  state_ = St::WAITING;
}

bool SupportManager::docked() const {
  const CombatShip* s = ship_.get();
  const CombatShip* p = pod_.get();
  return s && p && glm::distance(s->world_position(), p->world_position()) < DOCK_DIST &&
         s->current_speed() < STOP_SPEED;
}

void SupportManager::on_physics_step(double step) {
  const float dt = float(step);
  // Counted down before the idle return, because the cooldown runs mostly while no pod is out.
  if (cooldown_ > 0.0f) cooldown_ = std::max(0.0f, cooldown_ - dt);  // 1.
  if (state_ == St::IDLE) return;                                     // 2.
  CombatShip* s = ship_.get();
  if (!pod_ || !s || s->is_dead) {  // 3.
    remove_pod();
    return;
  }
  if (state_ == St::WAITING) {  // 4.
    wait_ -= dt;
    // Docking is tested before the timeout, so a ship that docks in the very step the wait runs
    // out still gets its charge.
    if (docked()) {
      state_ = St::CHARGING;
      status("Docked — resupplying…");
    } else if (wait_ <= 0.0f) {
      status("Supply pod recalled");
      depart();
    }
    return;
  }
  // Charging.
  if (!docked()) {
    state_ = St::WAITING;
    wait_ = WAIT_TIMEOUT;
    status("Hold station to resume resupply");
    return;
  }
  ++charge_steps_;
  step_ = step;
  // With 1/60 s steps this is 300. The minimum of 1 keeps the percentage below from dividing by
  // zero on a very long step.
  const long full = std::max(std::lround(CHARGE_TIME / step), 1L);
  // Repair is gradual, so undocking early keeps what was gained: a hull_max of 200 gains 40 per
  // second.
  s->hull = std::min(s->hull_max, s->hull + s->hull_max / CHARGE_TIME * dt);
  char text[48];
  const long pct = std::min(charge_steps_ * 100L / full, 100L);
  std::snprintf(text, sizeof text, "Resupplying… %ld%%", pct);
  status(text);
  if (charge_steps_ >= full) {
    s->hull = s->hull_max;
    if (auto* ws = s->find<WeaponSystem>("WeaponSystem")) ws->rearm();
    s->cm_count = s->data ? s->data->countermeasures : s->cm_count;
    status("Resupply complete — topped off");
    radio("You're full up, Alpha — pod's pulling out. Good hunting.");
    if (EventBus* bus = svc<EventBus>()) bus->resupplied.emit();
    depart();
  }
}

// The flash needs the pod's position, so it comes before remove_pod() drops the pointer.
void SupportManager::depart() {
  if (CombatShip* p = pod_.get()) {
    if (EventBus* bus = svc<EventBus>()) bus->emit_explosion(p->world_position(), FLASH_SCALE, Vec3(0.0f));
    play_sound(this, "warp", 1.0, -6.0);
  }
  remove_pod();
}

// Also runs when the pod is already gone; then only the state, the cooldown and the HUD line are
// reset.
void SupportManager::remove_pod() {
  if (CombatShip* p = pod_.get()) {
    if (Registry* reg = svc<Registry>()) reg->unregister(p);
    p->free_later();
  }
  pod_ = Weak<CombatShip>();
  state_ = St::IDLE;
  cooldown_ = COOLDOWN;
  status("");
}

}  // namespace vx
