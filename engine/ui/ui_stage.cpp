/*
 * Turns input events into pointer events and menu actions for the widgets of one CanvasRoot, or of
 * the main tree outside any such root. offer_input() is the entry: pointer kinds go to
 * handle_pointer(), the rest to handle_action(). Hit testing, focus search and modality all read
 * one list, widgets_in_draw_order(), from its end when the topmost widget matters. Layout instead
 * uses tops_, which is filled by watch() and kept current by the tree's enter and exit calls.
 * pressed_, hover_ and focus_ carry the state from one event to the next.
 */
#include "engine/ui/ui_stage.h"

#include <algorithm>
#include <cfloat>

#include "engine/canvas/canvas_root.h"
#include "engine/core/canvas_layer.h"
#include "engine/core/scene_tree.h"
#include "engine/input/input_event.h"
#include "engine/input/input_state.h"
#include "engine/ui/modal.h"

namespace vx {

// for_root_ is fixed here, so a stage whose root_ later reads null serves nothing rather than
// falling back to the main tree.
UiStage::UiStage(CanvasRoot* root) : Node("UiStage"), root_(root), for_root_(root != nullptr) {
  // Layout has to go on while the game is paused, as a pause menu needs it too.
  set_pause_mode(PauseMode::ALWAYS);
  set_frame_priority(1 << 20);  // after everything that may change widgets this frame
  set_physics_enabled(false);
}

UiStage::~UiStage() { unwatch(); }

void UiStage::on_frame(double) { update_layout(); }

void UiStage::on_detach() { unwatch(); }

void UiStage::on_start() {
  watch();
  if (for_root_) return;  // a root's stage hears only what its root hands it
  if (auto* input = svc<InputState>()) input->router().set_ui_stage(this, this);
}

// Under a CanvasRoot only a stage that is a direct child of that root, and made for it, counts. If
// there is none the answer is null, not the main tree's stage.
UiStage* UiStage::serving(const Node* node) {
  if (!node) return nullptr;
  if (CanvasRoot* r = canvas_root_above(node)) {
    for (const auto& c : r->children())
      if (auto* s = dynamic_cast<UiStage*>(c.get()); s && s->root_.get() == r) return s;
    return nullptr;
  }
  return node->svc<UiStage>();
}

Node* UiStage::served_root() const {
  if (for_root_) return root_.get();
  return tree() ? tree()->root() : nullptr;
}

Vec2 UiStage::layout_size() const {
  if (for_root_) {
    CanvasRoot* r = root_.get();
    return r ? r->canvas_size() : Vec2(0);
  }
  return tree() ? Vec2(float(tree()->view_width()), float(tree()->view_height())) : Vec2(0);
}

// A main stage owns just the nodes with no CanvasRoot above them, so no widget belongs to two
// stages.
bool UiStage::is_mine(const Node& node) const {
  CanvasRoot* r = canvas_root_above(&node);
  return for_root_ ? r && r == root_.get() : r == nullptr;
}

void UiStage::offer_input(InputEvent& ev) {
  PointerEvent p;
  p.position = ev.position;
  switch (ev.kind) {
    case InputKind::MOUSE_MOTION:
      p.kind = PointerEvent::Kind::MOTION;
      p.relative = ev.relative;
      break;
    case InputKind::MOUSE_BUTTON:
      p.kind = PointerEvent::Kind::BUTTON;
      p.button = ev.button;
      p.pressed = ev.pressed;
      break;
    case InputKind::MOUSE_WHEEL:
      p.kind = PointerEvent::Kind::WHEEL;
      p.wheel = ev.relative;
      break;
    case InputKind::TOUCH:
      p.kind = PointerEvent::Kind::TOUCH;
      p.pressed = ev.pressed;
      p.finger = ev.finger;
      break;
    case InputKind::DRAG:
      p.kind = PointerEvent::Kind::DRAG;
      p.relative = ev.relative;
      p.finger = ev.finger;
      break;
    case InputKind::PAN:
      p.kind = PointerEvent::Kind::PAN;
      p.relative = ev.relative;
      break;
    default: {
      // Keys, pad buttons, sticks and action events: only the menu actions matter here.
      auto* input = svc<InputState>();
      static constexpr const char* MENU[] = {"ui_up",    "ui_down",   "ui_left",
                                             "ui_right", "ui_accept", "ui_cancel"};
      // One event may match several actions, so the loop does not stop at the first. Without an
      // InputState only ACTION events carrying the exact name count.
      for (const char* action : MENU) {
        bool press = input ? input->is_press_of(ev, action, true)
                           : (ev.kind == InputKind::ACTION && ev.action == action && ev.pressed);
        bool release = input ? input->is_release_of(ev, action)
                             : (ev.kind == InputKind::ACTION && ev.action == action && !ev.pressed);
        if ((press || release) && handle_action(action, press)) ev.handled = true;
      }
      return;
    }
  }
  // handled is set but never cleared, so a mark made earlier stays.
  if (handle_pointer(p)) ev.handled = true;
}

namespace {
// Top-level widgets: those whose parent is not a widget. Another CanvasRoot below is another
// stage's business.
void top_level(Node* n, std::vector<Widget*>& out) {
  if (auto* w = dynamic_cast<Widget*>(n)) {
    if (!dynamic_cast<Widget*>(n->parent())) out.push_back(w);
    return;  // its own children are its business
  }
  for (size_t i = 0; i < n->child_count(); ++i)
    if (!dynamic_cast<CanvasRoot*>(n->child(i))) top_level(n->child(i), out);
}
}  // namespace

// Returns at once while the tree is unchanged, so update_layout() can call it every frame. On a
// new tree it scans once; from then on node_entered() and node_exiting() keep tops_ right.
void UiStage::watch() {
  if (watched_tree_ == tree()) return;
  unwatch();
  if (!tree()) return;
  watched_tree_ = tree();
  watched_tree_->add_watcher(this);
  if (Node* r = served_root())
    for (size_t i = 0; i < r->child_count(); ++i)
      if (!dynamic_cast<CanvasRoot*>(r->child(i))) top_level(r->child(i), tops_);
}

// Works from the stored pointer, not tree(), so the stage leaves the tree it joined even if its
// own has changed. A second call does nothing, which lets both on_detach() and the destructor use
// it.
void UiStage::unwatch() {
  if (watched_tree_) watched_tree_->remove_watcher(this);
  watched_tree_ = nullptr;
  tops_.clear();
}

// Widgets under another widget are left to their parent's layout. One inside a CanvasLayer counts
// as top-level even when that layer hangs under a widget, which is how an open choice list's veil
// gets the whole view.
void UiStage::node_entered(Node& node) {
  auto* w = dynamic_cast<Widget*>(&node);
  if (w && !dynamic_cast<Widget*>(node.parent()) && is_mine(node)) tops_.push_back(w);
}

void UiStage::node_exiting(Node& node) {
  if (tops_.empty()) return;
  // tops_ holds raw pointers, so an entry must go before its widget does. Erasing one that was
  // never listed is harmless.
  if (auto* w = dynamic_cast<Widget*>(&node)) std::erase(tops_, w);
}

void UiStage::update_layout() {
  if (!tree()) return;
  watch();
  // By id: laying one out may add or free widgets.
  laying_.clear();
  for (Widget* w : tops_) laying_.push_back(w->id());
  Vec2 view = layout_size();
  for (ObjectId id : laying_)
    if (auto* w = static_cast<Widget*>(ObjectTable::instance().resolve(id)))
      if (w->in_tree() && w->is_visible()) w->layout_in(view);
}

// Parents are added before their children, so later entries lie on top. A hidden layer or canvas
// node cuts off everything beneath it, and a nested layer's number replaces the inherited one
// rather than adding to it.
void UiStage::collect(Node* n, int layer, std::vector<std::pair<int, Widget*>>& out) const {
  if (auto* l = dynamic_cast<CanvasLayer*>(n)) {
    if (!l->is_visible()) return;
    layer = l->layer();
  }
  if (auto* c = dynamic_cast<CanvasNode*>(n); c && !c->is_visible()) return;
  if (auto* w = dynamic_cast<Widget*>(n)) out.push_back({layer, w});
  for (size_t i = 0; i < n->child_count(); ++i)
    if (!dynamic_cast<CanvasRoot*>(n->child(i))) collect(n->child(i), layer, out);
}

std::vector<Widget*> UiStage::widgets_in_draw_order() const {
  std::vector<Widget*> out;
  if (!tree()) return out;
  Node* root = served_root();
  if (!root) return out;
  std::vector<std::pair<int, Widget*>> all;
  collect(root, 0, all);
  // Stability keeps tree order within a layer: layers 0, 4096, 0 become 0, 0, 4096, with the two
  // zeros in their old order.
  std::stable_sort(all.begin(), all.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  out.reserve(all.size());
  for (auto& [layer, w] : all) out.push_back(w);
  return out;
}

Widget* UiStage::widget_at(Vec2 screen) const {
  std::vector<Widget*> all = widgets_in_draw_order();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    Widget* w = *it;
    if (w->pointer_mode() != PointerMode::IGNORE && w->has_point(screen)) return w;
  }
  return nullptr;
}

// Lets ancestors see an event before the target does, outermost first, until one handles it. The
// climb ends at the first parent that is not a widget, so watchers around a choice list do not
// hear events from its popup layer.
bool UiStage::watched(Widget* target, PointerEvent& e) const {
  std::vector<Widget*> chain;
  for (Node* n = target; n; n = n->parent()) {
    auto* w = dynamic_cast<Widget*>(n);
    if (!w) break;
    chain.push_back(w);
  }
  for (auto it = chain.rbegin(); it != chain.rend() && !e.handled; ++it) {
    Widget* w = *it;
    if (w->subtree_pointer_event.listener_count() == 0) continue;
    // Recomputed per listener, because local coordinates differ from widget to widget.
    e.local = w->global_xform().inverse().apply(e.position);
    w->subtree_pointer_event.emit(e);
  }
  return e.handled;
}

bool UiStage::handle_pointer(PointerEvent& e) {
  if (!tree()) return false;
  // A pressed widget keeps the pointer until the button comes up. (A wheel goes on to the
  // widget under the pointer below, whose watchers hear it there.)
  if (Widget* held = pressed_.get()) {
    bool wheel = e.kind == PointerEvent::Kind::WHEEL;
    if (wheel || !watched(held, e)) held->deliver_pointer(e);
    if (e.kind == PointerEvent::Kind::BUTTON && !e.pressed) pressed_.reset();
    // Returns whatever the pointer is over, so a drag that leaves the widget still reaches it, and
    // hover stays as it was until the release.
    if (e.kind != PointerEvent::Kind::WHEEL) return true;
  }
  std::vector<Widget*> all = widgets_in_draw_order();
  Widget* top = nullptr;
  bool taken = false;
  std::vector<Widget*> delivered;
  for (auto it = all.rbegin(); it != all.rend() && !e.handled; ++it) {
    Widget* w = *it;
    if (w->pointer_mode() == PointerMode::IGNORE || !w->has_point(e.position)) continue;
    // An ancestor reached by the climb below turns up again later in this loop; without the check
    // it would get the event twice.
    if (std::find(delivered.begin(), delivered.end(), w) != delivered.end()) continue;
    taken = true;
    if (!top) {
      top = w;
      if (watched(w, e)) break;  // a watcher above took it: the widget never saw the press
    }
    // Set before delivery and only if empty, so the topmost widget keeps the hold even when the
    // press goes on to others beneath. Touches never set it.
    if (e.kind == PointerEvent::Kind::BUTTON && e.pressed && !pressed_.get()) pressed_ = w;
    // The widget first, then up its ancestors while nobody took it (a wheel over a list
    // item reaches the scroll view around it).
    for (Node* n = w; n && !e.handled; n = n->parent()) {
      auto* target = dynamic_cast<Widget*>(n);
      if (!target) break;
      if (target->pointer_mode() == PointerMode::IGNORE) continue;
      target->deliver_pointer(e);
      delivered.push_back(target);
    }
    // STOP ends the search even if nobody handled the event, which shields the widgets behind.
    if (w->pointer_mode() == PointerMode::STOP) break;
  }
  if (e.kind == PointerEvent::Kind::MOTION || e.kind == PointerEvent::Kind::DRAG ||
      e.kind == PointerEvent::Kind::TOUCH) {
    Widget* was = hover_.get();
    // With nothing under the pointer top is null, and the old widget just loses its hover.
    if (was != top) {
      if (was) was->set_hovered(false);
      hover_ = top;
      if (top) top->set_hovered(true);
    }
  }
  // True if any widget was hit, handled or not, so offer_input() marks the event even when a plain
  // panel merely covers the spot.
  return taken;
}

CursorShape UiStage::cursor() const {
  Widget* h = hover_.get();
  return h ? h->cursor() : CursorShape::ARROW;
}

// A refused request leaves the old focus in place. Null skips both refusals, so clearing always
// works.
void UiStage::set_focus(Widget* w) {
  Widget* old = focus_.get();
  if (old == w) return;
  if (w && !w->can_take_focus()) return;
  if (Modal* m = top_modal(); w && m && !m->holds(w)) return;
  if (old) old->set_focused_flag(false);
  focus_ = w;
  if (!w) return;
  w->set_focused_flag(true);
  // Up to the nearest canvas layer: a widget on a layer of its own (an open choice list)
  // is drawn apart from the widgets it hangs under, so a scroll area there must not chase it.
  for (Node* n = w->parent(); n && !dynamic_cast<CanvasLayer*>(n); n = n->parent())
    if (auto* up = dynamic_cast<Widget*>(n)) up->descendant_focused(w);
}

Modal* UiStage::top_modal() const {
  std::vector<Widget*> all = widgets_in_draw_order();
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (auto* m = dynamic_cast<Modal*>(*it)) return m;
  return nullptr;
}

std::vector<Widget*> UiStage::focusable() const {
  std::vector<Widget*> out;
  std::vector<Widget*> all = widgets_in_draw_order();
  Modal* modal = nullptr;
  // Stops at the topmost Modal, so with two dialogs shown only the upper one's controls are
  // offered.
  for (auto it = all.rbegin(); it != all.rend() && !modal; ++it) modal = dynamic_cast<Modal*>(*it);
  for (Widget* w : all)
    if (w->can_take_focus() && (!modal || modal->holds(w))) out.push_back(w);
  return out;
}

Widget* UiStage::next_in_direction(Widget* from, int side) const {
  // A neighbour set by hand beats geometry and is not checked against the Modal here; set_focus()
  // does that.
  if (Widget* n = from->neighbour(side); n && n->can_take_focus()) return n;
  // Nearest focusable widget whose centre lies that way, favouring those straight ahead.
  Vec2 dir = side == 0 ? Vec2(-1, 0) : side == 1 ? Vec2(0, -1) : side == 2 ? Vec2(1, 0) : Vec2(0, 1);
  Vec2 c = from->global_xform().apply(from->size() * 0.5f);
  Widget* best = nullptr;
  float best_score = FLT_MAX;
  for (Widget* w : focusable()) {
    if (w == from) continue;
    Vec2 d = w->global_xform().apply(w->size() * 0.5f) - c;
    float along = glm::dot(d, dir);
    // Drops widgets that are level with this one or behind it.
    if (along <= 0.5f) continue;
    float across = std::fabs(glm::dot(d, Vec2(-dir.y, dir.x)));
    // Sideways distance counts double: a widget 100 ahead and 40 aside scores 180 and loses to one
    // 150 straight ahead. On a tie the earlier in draw order wins.
    float score = along + across * 2.0f;
    if (score < best_score) best_score = score, best = w;
  }
  return best;
}

bool UiStage::handle_action(std::string_view action, bool pressed) {
  Widget* f = focus_.get();
  Modal* modal = f ? top_modal() : nullptr;
  if (f && (!f->can_take_focus() || (modal && !modal->holds(f)))) {
    // Gone, hidden, or left behind a dialog that opened over it: a menu action starts afresh
    // among the controls the player can reach.
    set_focus(nullptr);
    f = nullptr;
  }
  // The focused widget has first say, which is how a slider keeps ui_left and ui_right for itself.
  if (f && f->on_focus_action(action, pressed)) return true;
  int side = action == "ui_left" ? 0 : action == "ui_up" ? 1 : action == "ui_right" ? 2
           : action == "ui_down" ? 3 : -1;
  // Accept, cancel and all releases that the widget left alone stay unhandled, free for others to
  // answer.
  if (side < 0 || !pressed) return false;
  if (!f) {
    std::vector<Widget*> all = focusable();
    if (all.empty()) return false;
    // The first direction press only lands the focus on the first control in draw order; moving
    // starts with the next one.
    set_focus(all.front());
    return true;
  }
  if (Widget* next = next_in_direction(f, side)) {
    set_focus(next);
    return true;
  }
  return false;
}

}  // namespace vx
