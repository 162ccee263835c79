// Frame cost of a compositor pass: the same moving scene offscreen at 1280 x 720 through the GL
// back end, without a pass and with a full-screen pass of eight taps along the velocity (which
// also makes the frame render motion vectors).
//
//   build/release/bench/compositor_bench
// Without a GL context (or without compute) the cases report an error.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "engine/render/compositor.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"

namespace vx {
namespace {

class TapsPass : public CompositorPass {
 public:
  TapsPass() : CompositorPass("tests/fixtures/render/taps8_comp", CompositorPoint::AFTER_TRANSPARENT, true) {}
  void render(PassFrame& f) override {
    PassConstants c{float(f.render_size().x), float(f.render_size().y), 1.0f, 8};
    // A view lacking colour or velocity is skipped. The group count comes from the render size,
    // the same size the constants carry.
    for (int v = 0; v < f.view_count(); ++v)
      if (f.has_color(v) && f.has_velocity(v)) f.dispatch(v, c, PassFrame::groups_for(f.render_size()));
  }
};

// The raw pointers refer to nodes made under the tree's root, so they are valid only as long as
// the tree is.
struct Scene {
  SceneTree tree;
  SceneEnvironment* env;
  Camera* cam;
  std::vector<MeshNode*> boxes;
  Scene() {
    Node* root = tree.root();
    env = root->make_child<SceneEnvironment>();
    env->background_color = rgb(0.005f, 0.006f, 0.014f);
    env->ambient_color = rgb(0.3f, 0.36f, 0.52f);
    env->ambient_energy = 0.45f;
    auto* sun = root->make_child<SunLight>();
    sun->turn_to(Vec3(0.45f, -0.25f, 0.86f));
    cam = root->make_child<Camera>();
    cam->set_position(Vec3(0, 6, 30));
    cam->turn_to(Vec3(0, 0, 0));
    auto mat = SurfaceMaterial::make();
    mat->albedo_color = rgb(0.6f, 0.6f, 0.65f);
    auto mesh = Mesh::from_arrays(make_box({1.5f, 1.5f, 1.5f}), mat);
    for (int i = 0; i < 200; ++i) {
      auto* n = root->make_child<MeshNode>("Box", mesh);
      // Twenty columns by ten rows: the integer division i / 20 gives the row. Box 45 is in column
      // 5, row 2, at x = -10, y = -4.4.
      n->set_position(Vec3(-20.0f + (i % 20) * 2.0f, -8.0f + (i / 20) * 1.8f, -5.0f));
      boxes.push_back(n);
    }
  }
  // The pose depends on the frame number alone, not on the clock, so both benchmarks draw the same
  // motion however fast they run. Adding i turns each box differently.
  void step(int frame) {
    for (size_t i = 0; i < boxes.size(); ++i)
      boxes[i]->set_basis(basis_from_euler(Vec3(frame * 0.02f, frame * 0.03f + float(i), 0)));
    cam->set_position(Vec3(std::sin(frame * 0.01f) * 3.0f, 6, 30));
    // Aimed again after the move, since the direction to the origin changes with the position.
    cam->turn_to(Vec3(0, 0, 0));
  }
};

void run(benchmark::State& state, bool with_pass) {
  RendererOptions o;
  o.window = WindowMode::OFFSCREEN;
  o.width = 1280;
  o.height = 720;
  std::string why;
  auto gl = GlRenderer::create(o, &why);
  if (!gl) return state.SkipWithError(("no GL context: " + why).c_str());
  // Checked for both cases, so the one without the pass is skipped too.
  if (!gl->compute_available()) return state.SkipWithError("no compute");
  // Declared after the renderer, so it is destroyed first, while the renderer still exists.
  Scene scene;
  if (with_pass) {
    scene.env->compositor = std::make_shared<Compositor>();
    scene.env->compositor->add(std::make_shared<TapsPass>());
  }
  gl->draw(scene.tree);  // uploads and compiles
  gl->wait_idle();
  int frame = 0;
  for (auto _ : state) {
    scene.step(++frame);
    gl->draw(scene.tree);
    // Waiting inside the loop makes each iteration include the finished drawing, not just its
    // submission.
    gl->wait_idle();
  }
  // Counts the last frame's dispatches, not the run's total.
  state.counters["dispatches"] = double(gl->last_frame().dispatches.size());
}

void BM_FrameWithoutPass(benchmark::State& state) { run(state, false); }
void BM_FrameWithTapsPass(benchmark::State& state) { run(state, true); }
// Wall time is used because time spent blocked on the GPU may not show up as CPU time.
BENCHMARK(BM_FrameWithoutPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameWithTapsPass)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vx
