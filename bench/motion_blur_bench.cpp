// Frame cost of the motion-blur pass: a panning camera over 200 turning boxes, offscreen at
// 1280 x 720 through the GL back end ("forward_plus"), without the pass and with it at the
// builder's two tap counts (4 for "Low", 8 for "High").
//
//   build/release/bench/motion_blur_bench
// Without a GL context (or without compute) the cases report an error.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "src/effects/motion_blur_effect.h"

namespace vx {
namespace {

struct PanScene {
  SceneTree tree;
  SceneEnvironment* env;
  Camera* cam;
  std::vector<MeshNode*> boxes;
  PanScene() {
    Node* root = tree.root();
    env = root->make_child<SceneEnvironment>();
    env->background_color = rgb(0.02f, 0.03f, 0.06f);
    env->ambient_color = rgb(0.3f, 0.36f, 0.52f);
    env->ambient_energy = 0.45f;
    root->make_child<SunLight>()->turn_to(Vec3(0.45f, -0.25f, 0.86f));
    cam = root->make_child<Camera>();
    cam->set_position(Vec3(0, 6, 30));
    auto mat = SurfaceMaterial::make();
    mat->albedo_color = rgb(0.6f, 0.6f, 0.65f);
    auto mesh = Mesh::from_arrays(make_box({1.5f, 1.5f, 1.5f}), mat);
    for (int i = 0; i < 200; ++i) {
      auto* n = root->make_child<MeshNode>("Box", mesh);
      n->set_position(Vec3(-20.0f + (i % 20) * 2.0f, -8.0f + (i / 20) * 1.8f, -5.0f));
      boxes.push_back(n);
    }
  }
  void step(int frame) {
    for (size_t i = 0; i < boxes.size(); ++i)
      boxes[i]->set_basis(basis_from_euler(Vec3(frame * 0.02f, frame * 0.03f + float(i), 0)));
    // A fast sweep back and forth: every pixel moves.
    cam->turn_to(Vec3(std::sin(frame * 0.2f) * 12.0f, 0, 0));
  }
};

void run(benchmark::State& state, int samples) {
  RendererOptions o;
  o.window = WindowMode::OFFSCREEN;
  o.width = 1280;
  o.height = 720;
  std::string why;
  auto gl = GlRenderer::create(o, &why);
  if (!gl) return state.SkipWithError(("no GL context: " + why).c_str());
  if (!gl->compute_available()) return state.SkipWithError("no compute");
  PanScene scene;
  if (samples > 0) {
    auto pass = std::make_shared<MotionBlurEffect>();
    pass->samples = samples;
    scene.env->compositor = std::make_shared<Compositor>();
    scene.env->compositor->add(pass);
  }
  gl->draw(scene.tree);  // uploads and compiles
  gl->wait_idle();
  int frame = 0;
  for (auto _ : state) {
    scene.step(++frame);
    gl->draw(scene.tree);
    gl->wait_idle();
  }
  state.counters["dispatches"] = double(gl->last_frame().dispatches.size());
}

void BM_PanWithoutBlur(benchmark::State& state) { run(state, 0); }
void BM_PanWithBlur(benchmark::State& state) { run(state, int(state.range(0))); }
BENCHMARK(BM_PanWithoutBlur)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PanWithBlur)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vx
