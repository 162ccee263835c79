#pragma once
// The effects suites' preset of the shared game world: active (the kit asks the active tree for its touch
// mode), with the bus, Touch, Settings (kept away from any real settings file) and Effects,
// and a current scene "Mission".
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "engine/core/node.h"
#include "engine/core/scene_tree.h"
#include "src/core/event_bus.h"
#include "src/core/settings.h"
#include "src/core/touch.h"
#include "src/effects/effects.h"
#include "src/effects/fx/fx.h"
#include "tests/support/game_world.h"

namespace vx::fx_test {

struct EffectsWorld : GameWorld {
  explicit EffectsWorld(bool touch_on = false, bool rich = true, bool with_scene = true) {
    tree.make_active();
    bus = add<EventBus>();
    touch = add<Touch>();
    touch->active = touch_on;
    auto s = std::make_unique<Settings>();
    s->set_user_folder((std::filesystem::temp_directory_path() /
                        ("vx_effects_none_" + std::to_string(getpid())))
                           .string());
    settings = provide(std::move(s));
    settings->rich_fx = rich;
    effects = add<Effects>();
    effects->reseed(1);  // the same sprays every run
    if (with_scene) new_scene();
  }
  ~EffectsWorld() { Fx::low_end = false; }

  // Replaces the current scene (the old one is freed at the end of the frame).
  Node* new_scene(const char* name = "Mission") { return open_mission(name); }
  void run(double seconds, double dt = 1.0 / 60.0) {
    int n = int(seconds / dt + 0.5);
    for (int i = 0; i < n; ++i) tree.advance(dt);
  }

  EventBus* bus = nullptr;
  Touch* touch = nullptr;
  Settings* settings = nullptr;
  Effects* effects = nullptr;
};

}  // namespace vx::fx_test
