// The flight HUD in a crowded view: 200 ships (half of them in front of the camera, the rest
// around and behind it), the player's target a capital ship 250 m ahead with eight
// subsystems and a lock half built. Every mission row is up as well: four directives, two
// escorts, a dozen ships to destroy, three clusters of containers to scan, an incoming missile
// with its tone, banner, warning, docking timer, resupply status and six radio lines. The same
// crowd with only one radio line and no other mission row is the baseline beside it. One iteration is one frame of the HUD: its per-frame step
// and the redraw it asks for (recording the canvas, as the frame builder would). Reports µs per
// frame and heap allocations per frame after warm-up (counted by the operator new hook below).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/alloc_counter.h"
#include "engine/canvas/canvas.h"
#include "engine/core/canvas_layer.h"
#include "engine/core/rng.h"
#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "src/combat/projectile.h"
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
  explicit HudScene(bool every_row = true) {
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
    if (every_row)
      mission_rows();
    else
      bus->radio_message.emit("Alpha 2", "On your wing.", Color(1.0f));
  }

  void mission_rows() {
    int n = 0;
    std::vector<Weak<CombatShip>> escorts;
    for (CombatShip* s : reg->ships()) {
      if (s == player) continue;
      if (s->faction == Faction::HOSTILE && n < 12) {
        s->is_objective_target = true;
        s->pilot_name = "Raider " + std::to_string(++n);
      } else if (s->faction == Faction::FRIENDLY && escorts.size() < 2) {
        s->pilot_name = "Hauler " + std::to_string(escorts.size() + 1);
        escorts.emplace_back(s);
      }
    }
    bus->escort_set.emit(escorts);
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 5; ++i) {
        CombatShip* box = ship(&fighter, Faction::NEUTRAL,
                               Vec3(float(c) * 600.0f - 600.0f, 0.0f, -800.0f - 150.0f * float(i)));
        box->scannable = true;
      }
    Dict list = Dict::array();
    list.push_back({{"text", "Destroy the raiders before they reach the convoy"},
                    {"state", 0}, {"progress", "3/12"}});
    list.push_back({{"text", "Protect the haulers"}, {"state", 0}});
    list.push_back({{"text", "Scan the containers"}, {"state", 1}});
    list.push_back({{"text", "Keep the gate open"}, {"state", 2}});
    bus->directive_updated.emit(list);
    auto* m = scene->make_child<Projectile>();
    m->active = true;
    m->homing_target = player;
    m->set_position(Vec3(0, 0, -600));
    bus->incoming_missile.emit(Weak<Projectile>(m));
    bus->hud_banner.emit("WAVE 2");
    bus->hud_warn.emit("PROXIMITY ALERT");
    bus->dock_timer.emit(24.0f, 40.0f);
    bus->support_status.emit("Resupply inbound");
    for (int i = 0; i < 6; ++i)
      bus->radio_message.emit("Alpha 2", "Raiders closing on the convoy, breaking left.",
                              Color(1.0f));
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
    // Radio lines leave after 9 s of HUD clock: keep them young, so every frame draws them.
    for (CombatHUD::Message& m : hud->_messages) m.t = hud->_time;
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

void run_frames(benchmark::State& state, bool every_row) {
  HudScene s(every_row);
  s.tree.advance(FRAME);  // everything enters; the HUD takes its font and signals
  for (int i = 0; i < 30; ++i) s.frame();  // every scratch list at its high-water mark
  const Canvas& warm = s.frame();
  const uint64_t before = g_allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(s.frame().vertices().data());
  state.counters["allocs_per_frame"] =
      double(g_allocations.load() - before) / double(state.iterations());
  state.counters["triangles"] = double(warm.indices().size() / 3);
}

void BM_HudFrame200ShipsCapitalTarget(benchmark::State& state) { run_frames(state, true); }
BENCHMARK(BM_HudFrame200ShipsCapitalTarget)->Unit(benchmark::kMicrosecond);

// The baseline: the same crowd without the mission rows.
void BM_HudFrameNoMissionRows(benchmark::State& state) { run_frames(state, false); }
BENCHMARK(BM_HudFrameNoMissionRows)->Unit(benchmark::kMicrosecond);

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
