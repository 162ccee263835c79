// XR figures: the cost of one failed OpenXR start (the real loader, no runtime: the game pays
// it once a second while it waits for a headset), and the frame time of a lit scene drawn to
// both eyes of the fake headset against the same scene drawn flat, offscreen through GL.
//
//   build/release/bench/xr_bench
// The eyes are 960 x 1080 each; the flat window 1920 x 1080, so both cases fill the same
// pixels. Without a GL context the frame cases report an error.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/scene_tree.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "engine/xr/fake_xr_runtime.h"
#include "engine/xr/head_camera.h"
#include "engine/xr/openxr_runtime.h"
#include "engine/xr/tracking_origin.h"
#include "engine/xr/xr_runtimes.h"

namespace vx {
namespace {

void BM_FailedOpenXrStart(benchmark::State& state) {
  setenv("XR_RUNTIME_JSON", "/nonexistent/vx_bench_runtime.json", 1);
  OpenXrRuntime xr;
  xr.initialise();  // the one line it prints, outside the timing
  for (auto _ : state) benchmark::DoNotOptimize(xr.initialise());
  unsetenv("XR_RUNTIME_JSON");
}
BENCHMARK(BM_FailedOpenXrStart)->Unit(benchmark::kMicrosecond);

void BM_HeadsetFrame(benchmark::State& state) {
  const bool stereo = state.range(0) != 0;
  RendererOptions o;
  o.width = 1920;
  o.height = 1080;
  o.window = WindowMode::OFFSCREEN;
  std::string why;
  std::unique_ptr<GlRenderer> gl = GlRenderer::create(o, &why);
  if (!gl) {
    state.SkipWithError(("no GL context: " + why).c_str());
    return;
  }
  SceneTree tree;
  auto* service = tree.services().provide(tree, std::make_unique<XrRuntimes>());
  auto* fake = static_cast<FakeXrRuntime*>(
      service->add(std::make_unique<FakeXrRuntime>(OPENXR_RUNTIME, FakeXrScript{.initialised = true})));
  fake->set_head_pose(Transform::at(Vec3(0, 1.6f, 0)));
  Node* root = tree.root();
  auto* env = root->make_child<SceneEnvironment>();
  env->ambient_energy = 0.3f;
  root->make_child<SunLight>()->turn_to(Vec3(-0.4f, -0.7f, -0.6f));
  auto* head = root->make_child<TrackingOrigin>()->make_child<HeadCamera>();
  head->make_current();
  auto box = Mesh::from_arrays(make_box({0.5f, 0.5f, 0.5f}));
  auto mat = SurfaceMaterial::make();
  for (int i = 0; i < 200; ++i) {
    auto* m = root->make_child<MeshNode>("Box", box);
    m->set_material_override(mat);
    m->set_position(Vec3(float(i % 20) - 10.0f, float(i / 20) * 0.6f, -6.0f - float(i % 7)));
  }
  gl->set_headset_output(stereo);
  for (auto _ : state) {
    tree.advance(1.0 / 60.0);
    gl->draw(tree);
    gl->present();
    gl->wait_idle();
  }
  state.counters["views"] = gl->views_drawn();
}
BENCHMARK(BM_HeadsetFrame)->Arg(0)->Arg(1)->ArgName("stereo")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vx
