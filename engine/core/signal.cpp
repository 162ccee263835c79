#include "engine/core/signal.h"

#include "engine/core/node.h"

namespace vx::signal_detail {

void defer(const Object* owner, std::function<void()> fn) {
  SceneTree* tree = nullptr;
  if (auto* node = dynamic_cast<const Node*>(owner)) tree = node->tree();
  if (!tree) tree = SceneTree::active();
  if (tree)
    tree->call_later(std::move(fn));
  else
    fn();  // nothing will flush a queue: better now than never
}

ConnectionId next_connection_id() {
  static ConnectionId next = 0;
  return ++next;
}

}  // namespace vx::signal_detail
