#pragma once
// The rock suites' preset of the shared game world: bus, registry, recording stand-ins in the "Audio" and
// "Effects" slots, a current scene, and a player's ship that stands still outside the tree (it
// is only a position here). Rock bodies live in the tree's real physics space.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/scene_tree.h"
#include "src/core/event_bus.h"
#include "src/core/registry.h"
#include "src/effects/asteroid.h"
#include "src/effects/asteroid_manager.h"
#include "src/ship/combat_ship.h"
#include "src/ship/ship_effects.h"
#include "tests/support/fakes.h"
#include "tests/support/game_world.h"

namespace vx {

struct RockWorld : GameWorld {
  RockWorld() {
    reset_class_switches();
    bus = add<EventBus>();
    registry = add<Registry>();
    audio = provide(std::make_unique<RecordingAudio>(), "Audio");
    effects = provide(std::make_unique<RockEffects>(), "Effects");
    open_mission();
    record.id = "rock_test_ship";
    record.radius = 30.0f;
  }
  ~RockWorld() { reset_class_switches(); }

  // The player's ship at pos (made on first call, then moved).
  CombatShip* place_player(const Vec3& pos) {
    if (!player) {
      player = std::make_unique<CombatShip>("Player");
      player->data = &record;
      player->is_player = true;
      registry->set_player(player.get());
    }
    player->set_position(pos);
    return player.get();
  }

  // A rock body under parent (the scene by default), set up as the field sets one up.
  Asteroid* rock(float radius, const Vec3& pos = Vec3(0.0f), AsteroidManager* field = nullptr,
                 Node* parent = nullptr, Color color = rgb(0.4f, 0.3f, 0.2f)) {
    Asteroid* a = (parent ? parent : scene)->make_child<Asteroid>();
    a->setup(radius, color, field, rng);
    a->set_position(pos);
    return a;
  }

  // Every Asteroid directly under node.
  static std::vector<Asteroid*> rocks_under(const Node* node) {
    std::vector<Asteroid*> out;
    for (const auto& c : node->children())
      if (auto* a = dynamic_cast<Asteroid*>(c.get())) out.push_back(a);
    return out;
  }

  // One drawn frame with one physics step in it.
  void frame() { tree.advance(tree.physics_dt()); }

  EventBus* bus = nullptr;
  Registry* registry = nullptr;
  RecordingAudio* audio = nullptr;
  RockEffects* effects = nullptr;
  Rng rng{77};
  ShipData record;
  std::unique_ptr<CombatShip> player;
};

}  // namespace vx
