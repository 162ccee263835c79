#include "src/core/scene_census.h"

#include <vector>

#include "engine/core/node.h"

namespace vx {

namespace {

// The node classes the census knows. Drawn meshes, lights, emitters, bodies and shapes are
// the engine's render and physics nodes; each joins here, in this order, as its class does.
void classify(Node*, SceneCensus&) {}

}  // namespace

SceneCensus take_scene_census(Node* root) {
  SceneCensus census;
  if (!root) return census;
  std::vector<Node*> stack{root};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    classify(n, census);
    // Reversed, so the walk meets the children in tree order.
    for (size_t i = n->child_count(); i-- > 0;) stack.push_back(n->child(i));
  }
  return census;
}

}  // namespace vx
