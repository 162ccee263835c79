#pragma once
// A small mission for the ship tests: a tree with the services a ship reaches (bus, registry,
// progress, debug switch, and recording stand-ins in the "Audio" and "Effects" slots), a
// current scene to fly in, a fighter record with round numbers, and a box-shaped visual maker
// for ships that need a model. Every test starts from the class-wide defaults and leaves them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/render/decal.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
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

namespace vx {

// Whatever the ship plays, in order.
class RecordingAudio : public Node, public UIKit::SoundSink {
 public:
  struct Played {
    std::string key;
    double pitch, db;
  };
  RecordingAudio() : Node("Audio") {}
  void play(const std::string& key, double pitch, double volume_db) override {
    played.push_back({key, pitch, volume_db});
  }
  int count(const std::string& key) const {
    int n = 0;
    for (const Played& p : played) n += p.key == key;
    return n;
  }
  std::vector<Played> played;
};

class RecordingEffects : public Node, public ShipEffects {
 public:
  struct Call {
    Vec3 pos, dir;
  };
  RecordingEffects() : Node("Effects") {}
  void hull_spark(const Vec3& pos, const Vec3& dir) override { sparks.push_back({pos, dir}); }
  void hull_spark_source(CombatShip*, const Vec3& pos, const Vec3& normal) override {
    sources.push_back({pos, normal});
  }
  void magma_plume(const Vec3& pos, const Vec3& up) override { plumes.push_back({pos, up}); }
  bool use_cinematic_fx() const override { return cinematic; }
  // A decal under the ship for each scorch, as the hit effects make them.
  Node* laser_hit(CombatShip* ship, const Vec3& pos, const Vec3&, float scale) override;
  void damage_trail(const Vec3& pos, const Vec3&, float severity) override {
    smoke.push_back({pos, Vec3(severity)});
  }
  // Capital parts and deaths.
  void _on_explosion(const Vec3& pos, float scale, const Vec3& dir, const Vec3&) override {
    explosions.push_back({pos, Vec3(scale)});
  }
  void ship_chunks(const Vec3& pos, float scale, const Vec3&) override {
    chunks.push_back({pos, Vec3(scale)});
  }
  bool ship_debris(WorldNode*, const Vec3& pos, const Vec3&, float, float, bool) override {
    debris.push_back({pos, Vec3(0.0f)});
    return debris_ok;
  }
  void hull_fire(Node*, float) override { ++fires; }
  void shield_impact(const Vec3& pos, const Vec3& n, const Color&) override {
    shield_impacts.push_back({pos, n});
  }
  WorldNode* beam_charge(Node* parent, const Color&, float dur) override {
    charges.push_back(dur);
    return parent->make_child<WorldNode>("Charge");
  }
  void beam_scorch(const Vec3& pos, const Color&, float) override { scorches.push_back({pos, Vec3(0)}); }
  std::vector<Call> explosions, chunks, debris, shield_impacts, scorches;
  std::vector<float> charges;
  int fires = 0;
  bool debris_ok = false;
  std::vector<Call> sparks, sources, plumes, smoke;
  std::vector<float> scorch_scales;
  bool cinematic = false;
};

inline Node* RecordingEffects::laser_hit(CombatShip* ship, const Vec3& pos, const Vec3&,
                                         float scale) {
  scorch_scales.push_back(scale);
  auto* d = ship->make_child<Decal>();
  d->set_world_position(pos);
  return d;
}

inline void reset_class_switches() {
  CombatShip::reset_for_mission();
  CombatShip::visual_maker = nullptr;
  AIPilot::combat_active = true;
  Diag::off.ships = false;
  Diag::PROFILING = false;
  SpaceScene::clear_planets();
}

// A box visual of the given edge lengths, its mesh shifted by offset inside the visual and the
// visual scaled by scale (as fitting a model to its length would).
inline CombatShip::VisualMaker box_visual(Vec3 size, Vec3 offset = Vec3(0.0f),
                                          float scale = 1.0f) {
  return [=](const CombatShip&) {
    auto vis = std::make_unique<WorldNode>("Visual");
    vis->set_scale(Vec3(scale));
    auto* mesh = vis->make_child<MeshNode>("Hull", Mesh::from_arrays(make_box(size)));
    mesh->set_position(offset);
    return std::unique_ptr<WorldNode>(std::move(vis));
  };
}

struct ShipWorld {
  ShipWorld() {
    reset_class_switches();
    bus = tree.services().provide(tree, std::make_unique<EventBus>());
    registry = tree.services().provide(tree, std::make_unique<Registry>());
    state = tree.services().provide(tree, std::make_unique<GameState>());
    dbg = tree.services().provide(tree, std::make_unique<Dbg>());
    audio = tree.services().provide(tree, std::make_unique<RecordingAudio>(), "Audio");
    effects = tree.services().provide(tree, std::make_unique<RecordingEffects>(), "Effects");
    tree.change_scene(std::make_unique<Node>("Mission"));
    tree.advance(0.0);  // the scene change lands at the end of the frame
    scene = tree.current_scene();
    fighter.id = "test_fighter";
    fighter.display_name = "Test Fighter";
    fighter.radius = 4.0f;
    fighter.max_speed = 70.0f;
    fighter.afterburner_speed = 120.0f;
    fighter.accel = 40.0f;
    fighter.turn_rate = Vec3(2.0f, 1.5f, 3.0f);
    fighter.hull_hp = 200.0f;
    fighter.shield_per_sector = 150.0f;
    fighter.shield_regen = 20.0f;
    fighter.weapon_energy_max = 100.0f;
    fighter.weapon_energy_regen = 25.0f;
    fighter.afterburner_fuel = 100.0f;
    fighter.ab_recharge = 10.0f;
    fighter.countermeasures = 3;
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

  void step(int n = 1) {
    for (int i = 0; i < n; ++i) tree.advance(tree.physics_dt());
  }
  float dt() const { return float(tree.physics_dt()); }

  SceneTree tree;
  EventBus* bus = nullptr;
  Registry* registry = nullptr;
  GameState* state = nullptr;
  Dbg* dbg = nullptr;
  RecordingAudio* audio = nullptr;
  RecordingEffects* effects = nullptr;
  Node* scene = nullptr;
  ShipData fighter;
};

}  // namespace vx
