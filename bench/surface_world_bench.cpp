// The flat surface world: the time to enter it (build() until it returns complete: the zone,
// the 256^2 and 96^3 noise tiles (64^3 on touch), the materials, the streamer's start) at
// desktop and touch sizes, and the frame time over the ground at 1280 x 720 on "forward_plus"
// and "gl_compatibility" once every chunk is built (camera 35 m above a shore, looking out),
// and on "forward_plus" without the clouds.
//
//   build/release/bench/surface_world_bench
// Without a GL context the frame cases report an error.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/scene_tree.h"
#include "engine/os/os.h"
#include "engine/render/camera.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/null_renderer.h"
#include "src/core/touch.h"
#include "src/surface/surface_world.h"
#include "src/surface/terrain_gen.h"
#include "src/surface/terrain_streamer.h"
#include "src/util/space_scene.h"
#include "tests/support/surface_shore.h"

namespace vx {
namespace {

void enter(benchmark::State& state, bool touch) {
  Os os;
  SceneTree tree;
  tree.set_os(&os);
  tree.make_active();
  tree.services().provide<Renderer>(tree, std::make_unique<NullRenderer>(), "Renderer");
  if (touch) tree.services().provide(tree, std::make_unique<Touch>())->active = true;
  for (auto _ : state) {
    SurfaceWorld* w = SurfaceWorld::build(tree.root());
    benchmark::DoNotOptimize(w);
    state.PauseTiming();
    tree.root()->remove_child(w);  // joins the streamer's workers
    state.ResumeTiming();
  }
  SpaceScene::zone = {};
  SpaceScene::scene = {};
}

void frame(benchmark::State& state, const char* method, bool clouds = true) {
  RendererOptions o;
  o.method = method;
  o.window = WindowMode::OFFSCREEN;
  o.width = 1280;
  o.height = 720;
  std::string why;
  auto made = GlRenderer::create(o, &why);
  if (!made) return state.SkipWithError(("no GL context: " + why).c_str());
  Os os;
  SceneTree tree;
  tree.set_os(&os);
  tree.make_active();
  GlRenderer* gl = made.get();
  tree.services().provide<Renderer>(tree, std::move(made), "Renderer");
  tree.set_view_size(1280, 720);
  auto* cam = tree.root()->make_child<Camera>();
  cam->set_fov(70.0f);
  cam->set_near(0.5f);
  cam->set_far(24000.0f);
  const TerrainGen g(1, "earth");
  const test_support::ShoreView view = test_support::find_shore(g);
  const Vec3 eye = view.point + Vec3(0.0f, std::max(g.ground_height(view.point.x, view.point.z), 0.0f) + 35.0f, 0.0f);
  cam->set_position(eye);
  cam->turn_to(eye + view.look * 1000.0f + Vec3(0.0f, 40.0f, 0.0f));
  SurfaceWorld* w = SurfaceWorld::build(tree.root());
  TerrainStreamer* s = w->streamer.get();
  for (int i = 0; i < 60000; ++i) {
    tree.advance(1.0 / 60.0);
    if (s->wanted_count() && s->built_count() == s->wanted_count() && s->pending_count() == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!clouds) w->clouds()->hide();
  gl->draw(tree);  // uploads and compiles
  gl->wait_idle();
  for (auto _ : state) {
    tree.advance(1.0 / 60.0);
    gl->draw(tree);
    gl->wait_idle();
  }
  state.counters["draw_calls"] = gl->stats().draw_calls;
  state.counters["chunks"] = double(s->built_count());
  tree.root()->remove_child(w);
  SpaceScene::zone = {};
  SpaceScene::scene = {};
}

void BM_EnterDesktop(benchmark::State& s) { enter(s, false); }
void BM_EnterTouch(benchmark::State& s) { enter(s, true); }
void BM_FrameForwardPlus(benchmark::State& s) { frame(s, METHOD_FORWARD_PLUS); }
void BM_FrameCompatibility(benchmark::State& s) { frame(s, METHOD_COMPATIBILITY); }
// What the cloud march costs: the same view without it.
void BM_FrameForwardPlusNoClouds(benchmark::State& s) { frame(s, METHOD_FORWARD_PLUS, false); }
BENCHMARK(BM_EnterDesktop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EnterTouch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameForwardPlus)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FrameCompatibility)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FrameForwardPlusNoClouds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace vx
