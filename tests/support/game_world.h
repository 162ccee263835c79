#pragma once
// GameWorld: the one small game the unit tests build on. A tree with its own Os and manual
// clock (opt in: use_os, use_manual_clock), the services a suite asks for in the order it
// adds them (provide, add), a current scene "Mission" (open_mission) and the shared fighter
// record. The suites' presets (ShipWorld, CombatWorld, RockWorld, EffectsWorld, DevTree,
// ProgressWorld) are this world with their services and fakes (tests/support/fakes.h) added;
// none builds a tree of its own.
// The executable's whole service table, headless, on request (start_game); otherwise only the
// services a suite adds. It does not draw: the renderer slot stays empty unless a suite fills
// it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/scene_tree.h"
#include "engine/ext/extensions.h"
#include "engine/os/command_line.h"
#include "engine/os/os.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "src/ai/ai_pilot.h"
#include "src/core/diag.h"
#include "src/core/engine_services.h"
#include "src/core/game_services.h"
#include "src/data/ship_data.h"
#include "src/ship/combat_ship.h"
#include "src/util/space_scene.h"

namespace vx {

// The class-wide switches back at their start-of-mission values (each test starts clean,
// whatever the last one left).
inline void reset_class_switches() {
  CombatShip::switches = {};
  CombatShip::visual_maker = nullptr;
  AIPilot::all.combat_active = true;
  Diag::off.ships = false;
  Diag::PROFILING = false;
  SpaceScene::clear_planets();
}

// The fighter every suite flies: round numbers, so a test's arithmetic reads at a glance.
inline ShipData test_fighter() {
  ShipData f;
  f.id = "test_fighter";
  f.display_name = "Test Fighter";
  f.radius = 4.0f;
  f.max_speed = 70.0f;
  f.afterburner_speed = 120.0f;
  f.accel = 40.0f;
  f.turn_rate = Vec3(2.0f, 1.5f, 3.0f);
  f.hull_hp = 200.0f;
  f.shield_per_sector = 150.0f;
  f.shield_regen = 20.0f;
  f.weapon_energy_max = 100.0f;
  f.weapon_energy_regen = 25.0f;
  f.afterburner_fuel = 100.0f;
  f.ab_recharge = 10.0f;
  f.countermeasures = 3;
  return f;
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

struct GameWorld {
  // The service in the tree's table (under `name`, else its type's name).
  template <class T>
  T* provide(std::unique_ptr<T> service, std::string name = {}) {
    return tree.services().provide(tree, std::move(service), std::move(name));
  }
  template <class T>
  T* add(std::string name = {}) {
    return provide(std::make_unique<T>(), std::move(name));
  }

  // The tree reads this world's Os (arguments, features, folders, data root).
  void use_os() { tree.set_os(&os); }
  // The executable's services, headless and without the native library, in the game's
  // start-up order, over this world's Os with these user arguments and the packed data of the
  // test run; the tree becomes the active one.
  void start_game(std::vector<std::string> user_args = {}) {
    Extensions::clear();
    os.set_headless(true);
    os.set_user_args(std::move(user_args));
    if (os.data_root().empty()) os.set_data_root(find_data_root(""));
    use_os();
    tree.make_active();
    EngineOptions opt;
    opt.headless = true;
    provide_engine_services(tree, opt);
    declare_game_services(tree.services());
    std::string error;
    EXPECT_TRUE(tree.services().create_all(tree, &error)) << error;
  }
  // The tree's clock is this world's manual clock, starting at `start` seconds.
  void use_manual_clock(double start = 1.0) {
    clock.set(start);
    tree.set_clock(&clock);
  }
  // A fresh current scene (the old one is freed at the end of the frame).
  Node* open_mission(const char* name = "Mission") {
    tree.change_scene(std::make_unique<Node>(name));
    tree.advance(0.0);  // the scene change lands at the end of the frame
    scene = tree.current_scene();
    return scene;
  }
  // n frames of one physics step each.
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) tree.advance(tree.physics_dt());
  }
  float dt() const { return float(tree.physics_dt()); }

  // Declared before the tree: the tree may read them until it is gone.
  ManualClock clock;
  Os os;
  SceneTree tree;
  Node* scene = nullptr;
};

}  // namespace vx
