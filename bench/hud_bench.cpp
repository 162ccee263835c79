// The flight HUD in a crowded view: 200 ships (half of them in front of the camera, the rest
// around and behind it), the player's target a capital ship 250 m ahead with eight
// subsystems and a lock half built. One iteration is one frame of the HUD: its per-frame step
// and the redraw it asks for (recording the canvas, as the frame builder would). Reports µs per
// frame and heap allocations per frame after warm-up (counted by the operator new hook below).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/alloc_counter.h"
#include "engine/canvas/canvas.h"
#include "engine/core/canvas_layer.h"
#include "engine/core/rng.h"
#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "src/combat/weapon_system.h"
#include "src/core/event_bus.h"
#include "src/core/game_data.h"
#include "src/core/registry.h"
#include "src/hud/combat_hud.h"
#include "src/ship/combat_ship.h"
#include "src/ship/ship_part.h"
#include "src/ship/target_manager.h"

namespace vx {
namespace {

constexpr int SHIPS = 200;
constexpr double FRAME = 1.0 / 60.0;

struct HudScene {
  HudScene() {
    tree.set_view_size(1280, 720);
    bus = tree.services().provide(tree, std::make_unique<EventBus>());
    reg = tree.services().provide(tree, std::make_unique<Registry>());
    tree.services().provide(tree, std::make_unique<GameData>());
    scene = tree.root()->make_child<Node>("Scene");
    fighter.radius = 6.0f;
    capital = fighter;
    capital.is_capital = true;
    capital.radius = 60.0f;

    auto* cam = scene->make_child<Camera>("Cam");
    cam->set_position(Vec3(0, 4, 14));
    cam->make_current();
    player = ship(&fighter, Faction::FRIENDLY, Vec3(0.0f));
    player->is_player = true;
    reg->set_player(player);
    auto* tm = player->make_child<TargetManager>();
    player->make_child<WeaponSystem>()->setup({"pulse_cannon"}, {});

    Rng rng(11);
    for (int i = 0; i < SHIPS; ++i) {
      // Half ahead within the view's cone, the rest anywhere round the player.
      const bool ahead = i % 2 == 0;
      const Vec3 at = ahead ? Vec3(float(rng.range(-400, 400)), float(rng.range(-220, 220)),
                                   float(rng.range(-1500, -150)))
                            : Vec3(float(rng.range(-1500, 1500)), float(rng.range(-600, 600)),
                                   float(rng.range(-1500, 1500)));
      CombatShip* s = ship(&fighter, i % 3 == 0 ? Faction::FRIENDLY : Faction::HOSTILE, at);
      s->velocity = Vec3(float(rng.range(-80, 80)), 0.0f, float(rng.range(-80, 80)));
    }
    CombatShip* cap = ship(&capital, Faction::HOSTILE, Vec3(0, -10, -250));
    const char* types[] = {"engine", "engine", "turret", "turret", "reactor", "power", "sensor",
                           "shield_gen"};
    for (int i = 0; i < 8; ++i) {
      auto* p = cap->make_child<ShipPart>("Part");
      p->ship = cap;
      p->sub_type = types[i];
      p->is_beam_turret = i == 3;
      p->set_position(Vec3(float(i % 4) * 18.0f - 27.0f, float(i / 4) * 12.0f - 6.0f, 0.0f));
      cap->_parts.push_back(p);
    }
    tm->set_target(cap);

    hud = scene->make_child<CanvasLayer>("HUDLayer", 1)->make_child<CombatHUD>();
    bus->lock_progress.emit(Weak<CombatShip>(cap), 0.5f);
    bus->radio_message.emit("Alpha 2", "On your wing.", Color(1.0f));
  }

  CombatShip* ship(const ShipData* data, Faction side, Vec3 at) {
    CombatShip* s = scene->make_child<CombatShip>("Ship");
    s->data = data;
    s->faction = side;
    s->set_position(at);
    reg->register_(s);
    return s;
  }

  // One HUD frame: the step, then the redraw it asked for.
  const Canvas& frame() {
    hud->on_frame(FRAME);
    return hud->recorded();
  }

  SceneTree tree;
  EventBus* bus = nullptr;
  Registry* reg = nullptr;
  Node* scene = nullptr;
  ShipData fighter, capital;
  CombatShip* player = nullptr;
  CombatHUD* hud = nullptr;
};

void BM_HudFrame200ShipsCapitalTarget(benchmark::State& state) {
  HudScene s;
  s.tree.advance(FRAME);  // everything enters; the HUD takes its font and signals
  for (int i = 0; i < 30; ++i) s.frame();  // every scratch list at its high-water mark
  const Canvas& warm = s.frame();
  const uint64_t before = g_allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(s.frame().vertices().data());
  state.counters["allocs_per_frame"] =
      double(g_allocations.load() - before) / double(state.iterations());
  state.counters["triangles"] = double(warm.indices().size() / 3);
}
BENCHMARK(BM_HudFrame200ShipsCapitalTarget)->Unit(benchmark::kMicrosecond);

// The step alone (no redraw): what a hidden layer costs.
void BM_HudStepOnly(benchmark::State& state) {
  HudScene s;
  s.tree.advance(FRAME);
  const uint64_t before = g_allocations.load();
  for (auto _ : state) s.hud->on_frame(FRAME);
  state.counters["allocs_per_frame"] =
      double(g_allocations.load() - before) / double(state.iterations());
}
BENCHMARK(BM_HudStepOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vx
