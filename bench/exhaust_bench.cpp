// The exhaust field with its ring full (8,192 live puffs), headless through the null renderer.
//
// BM_ExhaustFrame/N  one frame of a busy fight: N puffs emitted (40 missiles at 5 a step give
//                    200), the tree's step (the field sets u_now) and the renderer's walk and
//                    batching. Reported: draw calls of the frame (the field alone: 1), the
//                    puffs drawn by them, and the frame's CPU time. N = 0 is the field's own
//                    per-frame cost with the ring full.
// BM_ExhaustEmit     one emit: the slot write at the cursor.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "engine/render/null_renderer.h"
#include "src/core/event_bus.h"
#include "src/core/settings.h"
#include "src/core/touch.h"
#include "src/effects/effects.h"
#include "src/effects/exhaust_field.h"

namespace vx {
namespace {

constexpr double DT = 1.0 / 60.0;

struct World {
  World() {
    tree.make_active();
    auto& t = tree.services();
    t.provide(tree, std::make_unique<EventBus>());
    t.provide(tree, std::make_unique<Touch>());
    auto s = std::make_unique<Settings>();
    s->set_user_folder((std::filesystem::temp_directory_path() / "vx_exhaust_bench_none").string());
    t.provide(tree, std::move(s));
    t.provide(tree, std::make_unique<Effects>());
    renderer = t.provide<Renderer>(tree, std::make_unique<NullRenderer>(), "Renderer");
    tree.change_scene(std::make_unique<Node>("Mission"));
    tree.advance(0.0);
    Node* scene = tree.current_scene();
    auto* cam = scene->make_child<Camera>();
    cam->set_position(Vec3(0.0f, 0.0f, 60.0f));
    field = scene->make_child<ExhaustField>("Exhaust");
    tree.advance(DT);
    for (int i = 0; i < ExhaustField::CAP; ++i) emit(i);
    frame(0);
  }
  void emit(int i) {
    const float x = float(i % 128) - 64.0f, y = float((i / 128) % 64) - 32.0f;
    field->emit(Vec3(x, y, 0.0f), Vec3(0.0f, 0.0f, 12.0f), 30.0f, 0.6f, 1.9f,
                rgb(1.0f, 0.6f, 0.3f, 0.3f));
  }
  void frame(int puffs) {
    for (int i = 0; i < puffs; ++i) emit(serial_++);
    tree.advance(DT);
    renderer->draw(tree);
  }
  SceneTree tree;
  Renderer* renderer = nullptr;
  ExhaustField* field = nullptr;
  int serial_ = 0;
};

void BM_ExhaustFrame(benchmark::State& state) {
  World w;
  const int puffs = int(state.range(0));
  for (auto _ : state) w.frame(puffs);
  const FrameStats& s = w.renderer->stats();
  state.counters["draw_calls"] = double(s.draw_calls);
  state.counters["objects"] = double(s.objects);
  state.counters["puffs_drawn"] = double(w.field->puffs()->drawn_count());
  state.counters["quads_x2_triangles"] = double(s.primitives);
}
BENCHMARK(BM_ExhaustFrame)->Arg(0)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_ExhaustEmit(benchmark::State& state) {
  World w;
  int i = 0;
  for (auto _ : state) w.emit(i++);
}
BENCHMARK(BM_ExhaustEmit)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace vx
