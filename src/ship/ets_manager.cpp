#include "src/ship/ets_manager.h"

#include "engine/input/input_state.h"
#include "src/core/event_bus.h"
#include "src/ship/combat_ship.h"

namespace vx {

CombatShip* ETSManager::ship() const { return dynamic_cast<CombatShip*>(parent()); }

void ETSManager::cycle_preset() {
  preset = (preset + 1) % int(PRESETS.size());
  pips = PRESETS[size_t(preset)];
  apply();
}

void ETSManager::boost(System system) {
  const int s = int(system);
  if (pips[size_t(s)] >= MAXD) return;
  // The other two in system order; the second gives only when it holds strictly more, so a
  // tie leaves the earlier system to give.
  int a = (s + 1) % 3, b = (s + 2) % 3;
  if (a > b) std::swap(a, b);
  if (pips[size_t(b)] > pips[size_t(a)]) std::swap(a, b);
  for (int giver : {a, b}) {
    if (pips[size_t(giver)] > 1) {
      --pips[size_t(giver)];
      ++pips[size_t(s)];
      break;
    }
  }
  apply();
}

void ETSManager::balance() {
  pips = {4, 4, 4};
  apply();
}

void ETSManager::apply() {
  if (CombatShip* s = ship()) {
    s->ets_engine = multiplier(pips[ENGINES]);
    s->ets_shield = multiplier(pips[SHIELDS]);
    s->ets_weapon = multiplier(pips[WEAPONS]);
  }
  if (EventBus* bus = svc<EventBus>())
    bus->ets_changed.emit(pips[ENGINES], pips[SHIELDS], pips[WEAPONS]);
}

void ETSManager::on_start() { apply(); }

void ETSManager::on_frame(double) {
  CombatShip* s = ship();
  InputState* in = svc<InputState>();
  if (!s || !s->is_player || !in) return;
  if (in->was_pressed("ets_cycle")) cycle_preset();
  static constexpr std::pair<const char*, System> BOOSTS[] = {
      {"ets_engines", ENGINES}, {"ets_shields", SHIELDS}, {"ets_weapons", WEAPONS}};
  for (const auto& [action, system] : BOOSTS) {
    if (!in->was_pressed(action)) continue;
    preset = -1;  // the key leaves the preset sequence even when the boost is refused
    boost(system);
  }
  if (in->was_pressed("ets_balance")) {
    preset = -1;
    balance();
  }
}

}  // namespace vx
