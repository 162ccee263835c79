// The on-foot overlay with 20 marks, half of them off the screen (so drawn as edge arrows):
// the own ship, nine other boardable ships and ten points of interest of the three kinds,
// on foot with the footer's altitude over an analytic ground and a prompt. One iteration is
// one frame of the overlay: its per-frame step and the redraw it asks for. Reports µs per
// frame and heap allocations per frame after the first frames (operator new hook below).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/alloc_counter.h"
#include "engine/canvas/canvas.h"
#include "engine/core/canvas_layer.h"
#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "src/core/registry.h"
#include "src/hud/on_foot_hud.h"
#include "src/ship/combat_ship.h"
#include "src/util/space_scene.h"

namespace vx {
namespace {

constexpr double FRAME = 1.0 / 60.0;

struct OverlayScene {
  OverlayScene() {
    tree.set_view_size(1920, 1080);
    reg = tree.services().provide(tree, std::make_unique<Registry>());
    scene = tree.root()->make_child<Node>("Scene");
    record.display_name = "Scout Wing";
    SpaceScene::zone.active = true;
    SpaceScene::zone.center = Vec3(0.0f, -1000.0f, 0.0f);

    auto* cam = scene->make_child<Camera>("Cam");
    cam->set_position(Vec3(0.0f, 2.3f, 0.0f));
    cam->make_current();
    hud = scene->make_child<CanvasLayer>("HUDLayer", 1)->make_child<OnFootHUD>();
    hud->set_ground([](const glm::dvec3&) { return 1000.0; });
    // Mark i lies ahead for even i, behind or beside for odd i.
    auto at = [](int i) {
      const float x = float(i % 5) * 6.0f - 12.0f;
      return i % 2 == 0 ? Vec3(x, 0.0f, -40.0f - float(i)) : Vec3(x, 0.0f, 30.0f + float(i));
    };
    auto* own = ship(at(0));
    hud->ship = Weak<WorldNode>(own);
    hud->boardables.emplace_back(own);  // listed twice, drawn once
    for (int i = 1; i < 10; ++i) hud->boardables.emplace_back(ship(at(i)));
    const char* kinds[] = {"factory", "hangar", "outpost"};
    for (int i = 10; i < 20; ++i)
      hud->pois.push_back({at(i), kinds[i % 3], "Site " + std::to_string(i)});
    hud->prompt_text = "[E] Board Scout Wing";
  }
  ~OverlayScene() { SpaceScene::zone = AtmosphereZone(); }

  CombatShip* ship(Vec3 p) {
    CombatShip* s = scene->make_child<CombatShip>("Ship");
    s->data = &record;
    s->set_position(p);
    return s;
  }
  const Canvas& frame() {
    hud->on_frame(FRAME);
    return hud->recorded();
  }

  SceneTree tree;
  Registry* reg = nullptr;
  Node* scene = nullptr;
  ShipData record;
  OnFootHUD* hud = nullptr;
};

void BM_OnFootHud20MarksHalfOffScreen(benchmark::State& state) {
  OverlayScene s;
  s.tree.advance(FRAME);  // everything enters; the overlay takes its font
  const uint64_t first = g_allocations.load();
  s.frame();
  state.counters["allocs_first_frame"] = double(g_allocations.load() - first);
  for (int i = 0; i < 10; ++i) s.frame();
  const Canvas& warm = s.frame();
  const uint64_t before = g_allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(s.frame().vertices().data());
  state.counters["allocs_per_frame"] =
      double(g_allocations.load() - before) / double(state.iterations());
  state.counters["triangles"] = double(warm.indices().size() / 3);
}
BENCHMARK(BM_OnFootHud20MarksHalfOffScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vx
