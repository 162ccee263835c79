// Frame cost of the environment scene (the scene builder's settings: shadows, SSAO, 4x MSAA,
// TAA, glow, fog, a point light, a decal, particles) offscreen at 1280 x 720 on each method,
// and on "forward_plus" with shadows and SSAO off.
//
//   build/release/bench/environment_bench
// Without a GL context the cases report an error.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/render/gl_renderer.h"
#include "tests/engine/render/environment_scene.h"

namespace vx {
namespace {

void run(benchmark::State& state, const char* method, bool shadows, bool ssao) {
  RendererOptions o;
  o.method = method;
  o.window = WindowMode::OFFSCREEN;
  o.width = 1280;
  o.height = 720;
  std::string why;
  auto gl = GlRenderer::create(o, &why);
  if (!gl) return state.SkipWithError(("no GL context: " + why).c_str());
  test_scene::EnvironmentScene scene;
  scene.build(*gl, shadows, ssao);
  gl->draw(scene.tree);  // uploads and compiles
  gl->wait_idle();
  for (auto _ : state) {
    scene.burst->advance(1.0 / 60.0);
    gl->draw(scene.tree);
    gl->wait_idle();
  }
  state.counters["draw_calls"] = gl->stats().draw_calls;
}

void BM_ForwardPlus(benchmark::State& s) { run(s, METHOD_FORWARD_PLUS, true, true); }
void BM_ForwardPlusNoShadowsNoSsao(benchmark::State& s) { run(s, METHOD_FORWARD_PLUS, false, false); }
void BM_Compatibility(benchmark::State& s) { run(s, METHOD_COMPATIBILITY, true, true); }
BENCHMARK(BM_ForwardPlus)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ForwardPlusNoShadowsNoSsao)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Compatibility)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vx
