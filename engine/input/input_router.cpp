#include "engine/input/input_router.h"

#include <algorithm>

#include "engine/core/node.h"
#include "engine/core/scene_tree.h"

namespace vx {

uint64_t InputRouter::add_raw_handler(const Node* owner, RawInputHandler handler) {
  if (!owner || !handler) return 0;
  const uint64_t id = next_id_++;
  raw_.push_back({id, owner->id(), std::move(handler), true});
  return id;
}

bool InputRouter::remove_raw_handler(uint64_t id) {
  for (RawEntry& r : raw_) {
    if (r.id == id && r.live) {
      r.live = false;
      dead_entries_ = true;
      compact();
      return true;
    }
  }
  return false;
}

void InputRouter::remove_raw_handlers(const Node* owner) {
  if (!owner) return;
  for (RawEntry& r : raw_) {
    if (r.live && r.owner == owner->id()) {
      r.live = false;
      dead_entries_ = true;
    }
  }
  compact();
}

size_t InputRouter::raw_handler_count() const {
  ObjectTable& table = ObjectTable::instance();
  return size_t(std::count_if(raw_.begin(), raw_.end(), [&](const RawEntry& r) {
    return r.live && table.resolve(r.owner) != nullptr;
  }));
}

void InputRouter::compact() {
  if (depth_ > 0 || !dead_entries_) return;
  std::erase_if(raw_, [](const RawEntry& r) { return !r.live; });
  dead_entries_ = false;
}

void InputRouter::set_ui_stage(const Object* owner, UiInputStage* stage) {
  if (!owner || !stage) {
    clear_ui_stage();
    return;
  }
  ui_owner_ = owner->id();
  ui_stage_ = stage;
}

void InputRouter::clear_ui_stage() {
  ui_owner_ = {};
  ui_stage_ = nullptr;
}

bool InputRouter::has_ui_stage() const {
  return ui_stage_ && ObjectTable::instance().resolve(ui_owner_) != nullptr;
}

void InputRouter::route(SceneTree& tree, InputEvent& event) {
  ObjectTable& table = ObjectTable::instance();
  ++depth_;

  // Raw handlers, newest first. Ones added while this runs wait for the next event.
  for (size_t i = raw_.size(); i-- > 0 && !event.handled;) {
    RawEntry& r = raw_[i];
    if (!r.live) continue;
    Object* owner = table.resolve(r.owner);
    if (!owner) {
      r.live = false;  // its node is gone: the handler goes with it
      dead_entries_ = true;
      continue;
    }
    const Node* node = static_cast<const Node*>(owner);
    if (node->tree() != &tree || !node->can_run()) continue;
    r.fn(event);
  }

  // The widget tree.
  if (!event.handled && ui_stage_) {
    if (table.resolve(ui_owner_))
      ui_stage_->offer_input(event);
    else
      clear_ui_stage();
  }

  // on_input, deepest and last-added first: the reverse of pre-order. The order is taken
  // before the first call, so nodes added by a handler first hear the next event, and nodes
  // freed by one are skipped (they resolve to nothing).
  if (!event.handled) {
    std::vector<ObjectId> order;
    order.swap(order_);  // a nested route gets an empty scratch of its own
    order.clear();
    // The walk ends before any handler runs, so a nested route may reuse the stack.
    stack_.clear();
    stack_.push_back(tree.root());
    while (!stack_.empty()) {
      Node* n = stack_.back();
      stack_.pop_back();
      order.push_back(n->id());
      for (size_t c = n->child_count(); c-- > 0;) stack_.push_back(n->child(c));
    }
    for (size_t i = order.size(); i-- > 0 && !event.handled;) {
      Node* n = static_cast<Node*>(table.resolve(order[i]));
      if (!n || n->tree() != &tree || n->is_freeing() || !n->can_run()) continue;
      n->on_input(event);
    }
    order.swap(order_);
  }

  --depth_;
  compact();
}

}  // namespace vx
