// The first figures: what an idle frame of the tree costs, and what one signal emit costs.
// Targets: an idle headless frame with 1,000 nodes under 20 us; an emit to 10 listeners
// under 200 ns.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/node.h"
#include "engine/core/scene_tree.h"
#include "engine/core/signal.h"

namespace {

// 1,000 nodes in a tree of the usual shape: a scene, 27 groups of 36 plain nodes each.
std::unique_ptr<vx::Node> make_scene() {
  auto scene = std::make_unique<vx::Node>("Scene");
  for (int g = 0; g < 27; ++g) {
    vx::Node* group = scene->make_child<vx::Node>("Group");
    for (int i = 0; i < 36; ++i) group->make_child<vx::Node>("Item");
  }
  return scene;
}

void BM_IdleFrame1000Nodes(benchmark::State& state) {
  vx::SceneTree tree;
  tree.change_scene(make_scene());
  tree.advance(0.0);  // the scene goes in at the end of the first frame
  const double dt = 1.0 / 60.0;  // one physics step per frame, as at 60 fps
  for (auto _ : state) benchmark::DoNotOptimize(tree.advance(dt));
}
BENCHMARK(BM_IdleFrame1000Nodes);

void BM_SignalEmit10Listeners(benchmark::State& state) {
  vx::Signal<int> signal;
  long long sum = 0;
  for (int i = 0; i < 10; ++i) signal.connect([&sum, i](int v) { sum += v + i; });
  int v = 0;
  for (auto _ : state) {
    signal.emit(++v);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_SignalEmit10Listeners);

}  // namespace
