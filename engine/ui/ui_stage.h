#pragma once
// UiStage: the GUI's side of a tree, or of one CanvasRoot in it. Each frame it lays out every
// top-level widget it serves against that picture's size; it takes pointer events (topmost
// widget first, by layer and tree order), tracks hover, the pressed widget and the cursor shape, and moves focus with the menu actions
// ui_up, ui_down, ui_left, ui_right (ui_accept goes to the focused widget). While a Modal
// (modal.h) is shown, focus stays among the controls below the topmost one.
// The window's stage lives in the tree's service table (svc<UiStage>()); it serves every widget
// that no CanvasRoot holds. A stage made for a CanvasRoot (an offscreen 2D view makes its own
// as a child) serves only the widgets below that root, lays them out at the root's size and
// takes pointer events only as the root hands them over (push_input of the view): the window's
// events never reach it, and the window's stage never sees the root's widgets.
// UiStage::serving(widget) finds the stage a widget belongs to.
// The top-level widgets (those whose parent is not a widget) are kept in a list as nodes come
// and go (it watches its tree once it starts or first lays out): a frame searches nothing.
#include <string_view>

#include "engine/core/node.h"
#include "engine/input/input_router.h"
#include "engine/ui/widget.h"

namespace vx {

class CanvasRoot;
class Modal;

class UiStage : public Node, public UiInputStage, public TreeWatcher {
 public:
  // root null: the window's stage; else the stage of that root (which outlives it as its
  // ancestor).
  explicit UiStage(CanvasRoot* root = nullptr);
  ~UiStage() override;

  // The stage a node's widgets belong to: its CanvasRoot's, else the tree's service.
  static UiStage* serving(const Node* node);
  // The root served: the CanvasRoot, or the tree's root for the window's stage (null outside a
  // tree or once the root is gone).
  Node* served_root() const;
  bool serves_window() const { return !for_root_; }
  // What its top-level widgets lay out against: the root's size or the window's.
  Vec2 layout_size() const;

  // The window's stage joins the input road of the tree's InputState (when there is one).
  void on_start() override;
  // Pointer events become PointerEvents; presses of the menu actions move focus or go to the
  // focused widget. Whatever the UI takes is marked handled.
  void offer_input(InputEvent& event) override;

  // Lays out all widgets now (it also runs every frame, late).
  void update_layout();
  void on_frame(double dt) override;
  void on_detach() override;
  void node_entered(Node& node) override;
  void node_exiting(Node& node) override;

  // True when a widget took the event (the game does not see it then).
  bool handle_pointer(PointerEvent& e);
  // True when the UI used the action (focus moved, or the focused widget took it).
  bool handle_action(std::string_view action, bool pressed);

  Widget* focused() const { return focus_.get(); }
  // Refused (nothing changes) for a widget that cannot take focus or lies outside the topmost
  // shown Modal. The focused widget's ancestors up to the nearest canvas layer hear of it
  // (Widget::descendant_focused).
  void set_focus(Widget* w);
  // The topmost shown Modal (last in draw order), or null.
  Modal* top_modal() const;
  Widget* hovered() const { return hover_.get(); }
  CursorShape cursor() const;

  // The topmost widget under a screen point that takes pointer events.
  Widget* widget_at(Vec2 screen) const;

 private:
  // Runs the subtree watchers of target and its widget ancestors; true when one took it.
  bool watched(Widget* target, PointerEvent& e) const;
  void collect(Node* n, int layer, std::vector<std::pair<int, Widget*>>& out) const;
  // Every visible widget, lowest layer first, tree order within a layer.
  std::vector<Widget*> widgets_in_draw_order() const;
  Widget* next_in_direction(Widget* from, int side) const;
  std::vector<Widget*> focusable() const;
  // Starts keeping the top-level list: one walk of the tree, then the watcher calls.
  void watch();
  void unwatch();

  // Whether a top-level widget that entered the tree is this stage's.
  bool is_mine(const Node& node) const;

  Weak<CanvasRoot> root_;
  bool for_root_ = false;
  SceneTree* watched_tree_ = nullptr;
  std::vector<Widget*> tops_;       // in the order they entered
  std::vector<ObjectId> laying_;    // scratch: tops_ as ids while they lay out

  Weak<Widget> focus_;
  Weak<Widget> hover_;
  Weak<Widget> pressed_;
};

}  // namespace vx
