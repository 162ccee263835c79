#pragma once
// InputRouter: the road an event takes through one SceneTree.
//
//   1. raw handlers, newest registration first: code that must see events before any widget
//      (the on-screen touch controls, the first-press detector of the music);
//   2. the UI stage: the widget tree, which takes what its widgets use (clicks on buttons,
//      focus moves by the menu actions);
//   3. Node::on_input of every node that can run now (so also while paused, for nodes whose
//      pause mode lets them), deepest and last-added first: children before their parent,
//      later siblings before earlier ones.
// Whoever marks the event handled ends the road there.
//
// Raw handlers and the UI stage are bound to an owner: they are skipped while the owner
// cannot run (a raw handler) and dropped once the owner is freed, so nothing dangles.
//
// What it does not do: decide what a widget takes (the UI stage does), queue or merge
// events, or update action state (InputState does both before it routes).
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "engine/core/object.h"
#include "engine/input/input_event.h"

namespace vx {

class Node;
class SceneTree;

// Implemented by the widget tree. offer_input looks at the event and marks it handled when a
// widget takes it.
class UiInputStage {
 public:
  virtual ~UiInputStage() = default;
  virtual void offer_input(InputEvent& event) = 0;
};

using RawInputHandler = std::function<void(InputEvent& event)>;

class InputRouter {
 public:
  // The handler runs only while owner is in a tree and can run; it goes with the owner.
  uint64_t add_raw_handler(const Node* owner, RawInputHandler handler);
  bool remove_raw_handler(uint64_t id);
  void remove_raw_handlers(const Node* owner);
  size_t raw_handler_count() const;

  // One UI stage at a time; a new one replaces the old. The stage is not owned: it is used
  // only while owner lives (the stage is normally the owner itself, or one of its members).
  void set_ui_stage(const Object* owner, UiInputStage* stage);
  void clear_ui_stage();
  bool has_ui_stage() const;

  void route(SceneTree& tree, InputEvent& event);

 private:
  struct RawEntry {
    uint64_t id = 0;
    ObjectId owner;
    RawInputHandler fn;
    bool live = true;
  };
  void compact();

  // A deque, so a handler that registers another while it runs does not move the entry that
  // is running; removals only mark entries until the outermost route ends.
  std::deque<RawEntry> raw_;
  uint64_t next_id_ = 1;
  int depth_ = 0;
  bool dead_entries_ = false;

  ObjectId ui_owner_;
  UiInputStage* ui_stage_ = nullptr;

  // Scratch reused across events: the tree in pre-order, and the walk's stack.
  std::vector<ObjectId> order_;
  std::vector<Node*> stack_;
};

}  // namespace vx
