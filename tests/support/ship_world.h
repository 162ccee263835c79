#pragma once
// The ship suites' preset of the shared game world: the services a ship reaches (bus,
// registry, progress, debug switch, and recording fakes in the "Audio" and "Effects" slots),
// a current scene to fly in and the shared fighter record. Every test starts from the
// class-wide defaults and leaves them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/scene_tree.h"
#include "src/ai/ai_pilot.h"
#include "src/core/dbg.h"
#include "src/core/diag.h"
#include "src/core/event_bus.h"
#include "src/core/game_state.h"
#include "src/core/registry.h"
#include "src/ship/combat_ship.h"
#include "src/ship/ship_effects.h"
#include "src/ui/ui_kit.h"
#include "src/util/space_scene.h"
#include "tests/support/fakes.h"
#include "tests/support/game_world.h"

namespace vx {

struct ShipWorld : GameWorld {
  ShipWorld() {
    effects = add_ship_services(std::make_unique<RecordingEffects>(), true);
    open_mission();
  }
  ~ShipWorld() { reset_class_switches(); }

  // A ship of the record built into the scene at pos; setup runs before it enters (as the
  // factory sets the spawn options).
  CombatShip* spawn(Faction faction = Faction::HOSTILE, Vec3 pos = Vec3(0.0f),
                    const std::function<void(CombatShip&)>& setup = {},
                    const ShipData* record = nullptr) {
    std::unique_ptr<CombatShip> s = CombatShip::create(record ? record : &fighter, faction);
    s->set_position(pos);
    if (setup) setup(*s);
    return scene->add_child(std::move(s));
  }
  CombatShip* spawn_player(Vec3 pos = Vec3(0.0f)) {
    CombatShip* p = spawn(Faction::FRIENDLY, pos);
    p->is_player = true;
    registry->set_player(p);
    return p;
  }

  // As the difficulty menu sets it, without writing a save.
  void set_difficulty(const std::string& name) {
    state->difficulty = name;
    state->enemy_scale = GameState::DIFFICULTY_SCALE.at(name);
  }

  // A preset built on this one (CombatWorld) adds the services itself and opens the scene.
  struct Bare {};
  explicit ShipWorld(Bare) {}
  // From the class-wide defaults, the services every ship reaches, with fx in the "Effects"
  // slot and (with_dbg) the debug switch; returns fx.
  template <class Fx>
  Fx* add_ship_services(std::unique_ptr<Fx> fx, bool with_dbg) {
    reset_class_switches();
    bus = add<EventBus>();
    registry = add<Registry>();
    state = add<GameState>();
    if (with_dbg) dbg = add<Dbg>();
    audio = provide(std::make_unique<RecordingAudio>(), "Audio");
    return provide(std::move(fx), "Effects");
  }

  EventBus* bus = nullptr;
  Registry* registry = nullptr;
  GameState* state = nullptr;
  Dbg* dbg = nullptr;
  RecordingAudio* audio = nullptr;
  RecordingEffects* effects = nullptr;
  ShipData fighter = test_fighter();
};

}  // namespace vx
