#pragma once
// The ship world plus what the player's controls read: input with the game's default
// bindings, settings in a scratch folder, touch and VR stand-ins, a player ship with its
// TargetManager, WeaponSystem and LockSystem, and a camera rig following it. Frames are one
// physics step each, so a press shows in exactly one frame.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/input/input_state.h"
#include "src/combat/lock_system.h"
#include "src/combat/weapon_system.h"
#include "src/core/input_setup.h"
#include "src/core/settings.h"
#include "src/core/touch.h"
#include "src/core/xr_mode.h"
#include "src/ship/camera_rig.h"
#include "src/ship/player_controller.h"
#include "src/core/game_data.h"
#include "src/ship/target_manager.h"
#include "tests/support/ship_world.h"

namespace vx {

struct ControlsWorld : ShipWorld {
  explicit ControlsWorld(bool with_rig = true, bool with_weapons = true) {
    dir = std::filesystem::temp_directory_path() /
          ("vx_controls_" + std::to_string(getpid()) + "_" +
           testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    input = tree.services().provide(tree, std::make_unique<InputState>());
    auto setup = std::make_unique<InputSetup>();
    setup->set_user_folder(dir.string());
    tree.services().provide(tree, std::move(setup));
    touch = tree.services().provide(tree, std::make_unique<Touch>());
    auto s = std::make_unique<Settings>();
    s->set_user_folder(dir.string());
    settings = tree.services().provide(tree, std::move(s));
    xr = tree.services().provide(tree, std::make_unique<XRMode>());
    tree.services().provide(tree, std::make_unique<GameData>());  // the weapon table

    player = spawn(Faction::FRIENDLY);
    tm = player->make_child<TargetManager>();
    if (with_weapons) {
      weapons = player->make_child<WeaponSystem>();
      lock = player->make_child<LockSystem>();
    }
    controls = player->make_child<PlayerController>();
    if (with_rig) {
      rig = scene->make_child<CameraRig>();
      rig->target = player;
      rig->snap = true;
    }
    step();
  }
  ~ControlsWorld() { std::filesystem::remove_all(dir); }

  void key(Key k, bool down) { input->inject(key_event(k, down)); }
  // One frame with the key going down at its start (it stays held).
  void press(Key k) {
    key(k, true);
    step();
  }
  void tap(Key k) {
    key(k, true);
    step();
    key(k, false);
    step();
  }
  void motion(Vec2 rel, Vec2 pos = Vec2(640.0f, 360.0f)) {
    input->inject(mouse_motion_event(pos, rel));
  }

  std::filesystem::path dir;
  InputState* input = nullptr;
  Touch* touch = nullptr;
  Settings* settings = nullptr;
  XRMode* xr = nullptr;
  CombatShip* player = nullptr;
  TargetManager* tm = nullptr;
  WeaponSystem* weapons = nullptr;
  LockSystem* lock = nullptr;
  PlayerController* controls = nullptr;
  CameraRig* rig = nullptr;
};

}  // namespace vx
