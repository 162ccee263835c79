// A cockpit instrument panel: a 1024 x 520 2D view that keeps no widgets and redraws some
// twenty texts and bars every frame, shown on a quad in the world. Reports the CPU time of a
// frame headless (recording, collecting and the world's walk; no device), and of a whole frame
// on the offscreen GL back end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "engine/canvas/canvas_node.h"
#include "engine/canvas/font.h"
#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/material.h"
#include "engine/render/null_renderer.h"
#include "engine/render/primitives.h"
#include "engine/render/view.h"

namespace vx {
namespace {

struct Instruments : CanvasNode {
  Instruments() : CanvasNode("Instruments") { set_redraw_every_frame(true); }
  int frame = 0;
  void draw(Canvas& c) override {
    auto font = Font::default_font();
    ++frame;
    const float w = 1024, h = 520;
    c.draw_rect({0, 0}, {w, h}, Color(0.02f, 0.04f, 0.06f, 0.42f));
    char text[64];
    for (int i = 0; i < 10; ++i) {
      // Ten labelled bars with a value, and ten lines of text: about what the panel shows.
      float x = i < 5 ? 30.0f : 590.0f, y = 30.0f + float(i % 5) * 40.0f;
      float f = float((frame * 7 + i * 13) % 100) / 100.0f;
      c.draw_string(font, {x, y + 24}, "HULL", 20, Color(0.45f, 1, 0.55f, 0.9f));
      c.draw_rect({x + 110, y}, {300, 24}, Color(0.45f, 1, 0.55f, 0.18f));
      c.draw_rect({x + 110, y}, {300 * f, 24}, Color(0.45f, 1, 0.55f, 1));
      std::snprintf(text, sizeof text, "%d%%", int(f * 100));
      c.draw_string(font, {x + 416, y + 24}, text, 20, Color(0.45f, 1, 0.55f, 1));
      std::snprintf(text, sizeof text, "Alpha %d: form on my wing   %dm", i, 100 + frame % 900);
      c.draw_string(font, {30, 260 + float(i) * 24}, text, 22, Color(0.78f, 0.86f, 0.92f, 1));
    }
  }
};

void build(SceneTree& tree) {
  tree.set_view_size(1280, 720);
  tree.root()->make_child<Camera>();
  auto* view = tree.root()->make_child<OffscreenView>("HUDViewport", IVec2(1024, 520));
  view->canvas_only = true;
  view->make_child<Instruments>();
  auto m = SurfaceMaterial::make();
  m->unshaded = true;
  m->albedo_texture = view->texture();
  m->state.blend = BlendMode::ALPHA;
  m->state.cull = CullMode::NONE;
  auto* quad = tree.root()->make_child<MeshNode>("HUDPanel", Mesh::from_arrays(make_quad({0.86f, 0.437f}), m));
  quad->set_position({0, -0.3f, -0.8f});
}

void BM_PanelFrameHeadless(benchmark::State& state) {
  SceneTree tree;
  build(tree);
  NullRenderer r({1280, 720});
  for (auto _ : state) {
    tree.advance(1.0 / 60.0);
    r.draw(tree);
  }
  const FrameData* f = r.offscreen_frame(*tree.root()->find<OffscreenView>("HUDViewport"));
  state.counters["panel_triangles"] = f ? double(f->canvas.indices.size() / 3) : 0.0;
  state.counters["panel_batches"] = f ? double(f->canvas.batches.size()) : 0.0;
}
BENCHMARK(BM_PanelFrameHeadless)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_PanelFrameGl(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  RendererOptions o;
  o.window = WindowMode::OFFSCREEN;
  std::string why;
  auto gl = GlRenderer::create(o, &why);
  if (!gl) {
    state.SkipWithError(("no GL: " + why).c_str());
    return;
  }
  SceneTree tree;
  build(tree);
  for (auto _ : state) {
    tree.advance(1.0 / 60.0);
    gl->draw(tree);
    gl->wait_idle();
  }
  state.counters["draw_calls"] = double(gl->stats().draw_calls);
}
BENCHMARK(BM_PanelFrameGl)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace vx
