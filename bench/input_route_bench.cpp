// What one input event costs on its road: action matching over the game's ~50 actions, then
// raw handlers, the UI stage and on_input over every node of a tree of the given size.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/scene_tree.h"
#include "engine/input/input_state.h"

namespace {

struct Sink : vx::Node {
  using Node::Node;
  void on_input(vx::InputEvent& e) override { seen += e.pressed; }
  int seen = 0;
};

void BM_DeliverKeyEvent(benchmark::State& state) {
  vx::SceneTree tree;
  auto* input = tree.services().provide(tree, std::make_unique<vx::InputState>());
  for (int i = 0; i < 46; ++i) {
    const std::string name = "action_" + std::to_string(i);
    input->actions().add_action(name);
    input->actions().add_event(name, vx::key_binding(vx::key_from_code(4 + i)));
    input->actions().add_event(name, vx::pad_button_binding(i % vx::PAD_BUTTON_COUNT));
  }
  // A tree of the given size, eight children per node.
  std::vector<vx::Node*> nodes{tree.root()};
  for (int i = 1; i < state.range(0); ++i)
    nodes.push_back(nodes[size_t(i - 1) / 8]->make_child<Sink>("n"));
  bool down = false;
  for (auto _ : state) {
    down = !down;
    input->inject(vx::key_event(vx::Key::SPACE, down));
    input->flush_events();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeliverKeyEvent)->Arg(100)->Arg(1000)->Arg(5000);

void BM_MergeMotion(benchmark::State& state) {
  vx::SceneTree tree;
  auto* input = tree.services().provide(tree, std::make_unique<vx::InputState>());
  for (auto _ : state) {
    for (int i = 0; i < 16; ++i) input->inject(vx::mouse_motion_event({float(i), 0}, {1, 0}));
    input->flush_events();
  }
  state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_MergeMotion);

}  // namespace
