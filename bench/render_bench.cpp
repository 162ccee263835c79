// Frame cost of a mixed scene: 100 meshes of 5 kinds (20 of each, sharing mesh and material)
// and 5,000 instanced quads, offscreen at 1280 x 720 through the GL back end, and the same
// scene through the null back end (the front end's own cost: walk, cull, sort, batch).
//
//   build/release/bench/render_bench
// Counters: draw calls, triangles and objects of the last frame. Without a GL context the GL
// cases report an error and the null case still runs.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "engine/render/null_renderer.h"
#include "engine/render/primitives.h"

namespace vx {
namespace {

// The constructor builds the whole scene, and move() later changes only the bases of the meshes.
// The pointers in meshes and quads are borrowed from nodes added under the tree's root, so they
// are good only while this struct lives. Each benchmark declares its renderer before the scene, so
// the scene is destroyed first.
struct BenchScene {
  SceneTree tree;
  std::vector<MeshNode*> meshes;
  InstancedMesh* quads = nullptr;

  BenchScene() {
    Node* root = tree.root();
    auto* env = root->make_child<SceneEnvironment>();
    env->background_color = rgb(0.005f, 0.006f, 0.014f);
    env->ambient_color = rgb(0.3f, 0.36f, 0.52f);
    env->ambient_energy = 0.45f;
    auto* sun = root->make_child<SunLight>();
    sun->turn_to(Vec3(0.45f, -0.25f, 0.86f));
    sun->energy = 1.3f;
    auto* cam = root->make_child<Camera>();
    cam->set_position(Vec3(0, 8, 40));
    cam->turn_to(Vec3(0, 0, 0));

    MeshArrays kinds[5] = {make_box({1.6f, 1.6f, 1.6f}), make_sphere(1, 2, 32, 16),
                           make_capsule(0.6f, 2.4f, 16, 4),
                           make_cylinder({0.0f, 0.9f, 2.0f, 16, 1, true, true}),
                           make_torus(0.5f, 1.1f, 24, 12)};
    for (int k = 0; k < 5; ++k) {
      auto mat = SurfaceMaterial::make();
      mat->albedo_color = rgb(0.3f + 0.15f * k, 0.8f - 0.1f * k, 0.5f);
      mat->metallic = 0.3f;
      mat->roughness = 0.5f;
      auto mesh = Mesh::from_arrays(kinds[k], mat);
      for (int i = 0; i < 20; ++i) {
        auto* n = root->make_child<MeshNode>("Mesh", mesh);
        // One row per kind: x runs from -19 to 19 and y from -6 to 6, so k = 4, i = 19 lands at
        // (19, 6, -5).
        n->set_position(Vec3(-19.0f + i * 2.0f, -6.0f + k * 3.0f, -5.0f));
        meshes.push_back(n);
      }
    }
    auto puff = SurfaceMaterial::make();
    puff->unshaded = true;
    puff->vertex_color_as_albedo = true;
    // Additive blending gives the same sum in whatever order the overlapping quads are drawn, and
    // without depth writes none of them hides another.
    puff->state.blend = BlendMode::ADD;
    puff->state.depth_write = false;
    puff->billboard = BillboardMode::ENABLED;
    quads = root->make_child<InstancedMesh>("Quads", Mesh::from_arrays(make_quad({0.4f, 0.4f})));
    quads->set_material_override(puff);
    quads->set_instance_count(5000);
    for (int i = 0; i < 5000; ++i) {
      // A widening spiral: the last quad, i = 4999, has an angle of about 62.5 rad, almost ten
      // turns, and a radius of about 28, up from 8.
      float a = i * 0.0125f;
      quads->set_instance_transform(i, Transform::at(Vec3(std::cos(a) * (8 + i * 0.004f), std::sin(a * 3.1f) * 4,
                                                          std::sin(a) * (8 + i * 0.004f))));
      quads->set_instance_color(i, rgb(0.2f, 0.4f + 0.1f * (i % 5), 0.9f, 0.5f));
    }
  }

  // The angles come from the frame number, not from the previous pose, so a given frame always
  // gives the same pose. The index is added in radians to set the meshes apart: mesh 3 at frame 50
  // gets 0.5 and 4.0.
  void move(int frame) {
    for (size_t i = 0; i < meshes.size(); ++i)
      meshes[i]->set_basis(basis_from_euler(Vec3(frame * 0.01f, frame * 0.02f + i, 0)));
  }
};

void report(benchmark::State& state, const Renderer& r) {
  state.counters["draw_calls"] = r.stats().draw_calls;
  state.counters["triangles"] = double(r.stats().primitives);
  state.counters["objects"] = r.stats().objects;
}

std::unique_ptr<GlRenderer> offscreen_gl(benchmark::State& state) {
  RendererOptions o;
  o.window = WindowMode::OFFSCREEN;
  o.width = 1280;
  o.height = 720;
  std::string why;
  auto gl = GlRenderer::create(o, &why);
  // The caller gets null here and must return before it uses the renderer.
  if (!gl) state.SkipWithError(("no GL context: " + why).c_str());
  return gl;
}

void BM_GlFrameStatic(benchmark::State& state) {
  auto gl = offscreen_gl(state);
  if (!gl) return;
  BenchScene scene;
  gl->draw(scene.tree);  // first frame uploads and compiles
  gl->wait_idle();
  for (auto _ : state) {
    gl->draw(scene.tree);
    // Waiting inside the loop charges each iteration with its own frame's GPU work, not just with
    // issuing it.
    gl->wait_idle();
  }
  report(state, *gl);
}
// Wall time is used because CPU time can miss the time spent waiting for the GPU.
BENCHMARK(BM_GlFrameStatic)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GlFrameMoving(benchmark::State& state) {
  auto gl = offscreen_gl(state);
  if (!gl) return;
  BenchScene scene;
  gl->draw(scene.tree);
  gl->wait_idle();
  int frame = 0;
  for (auto _ : state) {
    scene.move(++frame);
    // The modulo keeps the index within the 5,000 instances: frame 4999 writes the last one, frame
    // 5000 starts again at 0.
    scene.quads->set_instance_color(frame % 5000, rgb(1, 1, 1, 0.5f));  // a single write
    gl->draw(scene.tree);
    gl->wait_idle();
  }
  report(state, *gl);
}
BENCHMARK(BM_GlFrameMoving)->Unit(benchmark::kMillisecond)->UseRealTime();

// There is no warm-up draw here, so the first frame's extra cost is part of the timing.
void BM_NullFrameMoving(benchmark::State& state) {
  NullRenderer null(IVec2(1280, 720));
  BenchScene scene;
  int frame = 0;
  for (auto _ : state) {
    scene.move(++frame);
    null.draw(scene.tree);
  }
  report(state, null);
}
BENCHMARK(BM_NullFrameMoving)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vx
