// A HUD's worth of 2D on one layer: 2,000 primitives (lines, rects, circles, arcs) and 200 text
// runs, redrawn every frame. Reports the 2D draw calls and the frame time on the offscreen GL
// back end, and the cost of building the batches alone.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "engine/canvas/canvas_frame.h"
#include "engine/canvas/canvas_node.h"
#include "engine/canvas/font.h"
#include "engine/core/canvas_layer.h"
#include "engine/core/scene_tree.h"
#include "engine/render/gl_renderer.h"

namespace vx {
namespace {

struct Hud : CanvasNode {
  Hud() : CanvasNode("Hud") { set_redraw_every_frame(true); }
  void draw(Canvas& c) override {
    auto font = Font::default_font();
    for (int i = 0; i < 500; ++i) {
      float x = float((i * 37) % 1200), y = float((i * 53) % 680);
      c.draw_line({x, y}, {x + 30, y + 10}, Color(0.3f, 1, 0.5f, 0.8f), 2);
      c.draw_rect({x, y + 20}, {12, 6}, Color(1, 0.6f, 0.2f, 0.7f));
      c.draw_circle({x + 40, y}, 4, Color(0.8f, 0.9f, 1, 0.9f), 10);
      c.draw_arc({x + 60, y}, 12, 0, 3, Color(1, 1, 1, 0.6f), 1.5f, 12);
    }
    for (int i = 0; i < 200; ++i)
      c.draw_string(font, {float((i * 61) % 1180), float(20 + (i * 29) % 690)}, "TGT 1250m  87%", 14,
                    Color(0.6f, 1, 0.7f, 1));
  }
};

void build_scene(SceneTree& tree) {
  tree.set_view_size(1280, 720);
  tree.root()->make_child<CanvasLayer>("HUDLayer", 1)->make_child<Hud>();
}

void BM_CanvasBatches(benchmark::State& state) {
  SceneTree tree;
  build_scene(tree);
  CanvasFrame frame;
  for (auto _ : state) {
    collect_canvas(tree, frame);
    benchmark::DoNotOptimize(frame.vertices.data());
  }
  state.counters["batches"] = double(frame.batches.size());
  state.counters["triangles"] = double(frame.indices.size() / 3);
}
BENCHMARK(BM_CanvasBatches)->Unit(benchmark::kMicrosecond);

void BM_CanvasGlFrame(benchmark::State& state) {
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
  build_scene(tree);
  for (auto _ : state) {
    gl->draw(tree);
    gl->wait_idle();
  }
  state.counters["draw_calls_2d"] = double(gl->stats().canvas_draw_calls);
}
BENCHMARK(BM_CanvasGlFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace vx
