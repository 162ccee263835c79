#include "engine/core/scene_tree.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "engine/core/node.h"

namespace vx {

namespace {
thread_local SceneTree* g_active = nullptr;
// Deferred calls that queue more deferred calls run in rounds; this many rounds per flush
// keeps a call that re-queues itself from hanging the frame.
constexpr int MAX_DEFERRED_ROUNDS = 16;
}  // namespace

// --- SceneRegistry ---

SceneRegistry& SceneRegistry::instance() {
  static SceneRegistry registry;
  return registry;
}

void SceneRegistry::add(std::string path, Factory factory) {
  factories_[std::move(path)] = std::move(factory);
}

void SceneRegistry::remove(std::string_view path) {
  auto it = factories_.find(path);
  if (it != factories_.end()) factories_.erase(it);
}

bool SceneRegistry::has(std::string_view path) const {
  return factories_.find(path) != factories_.end();
}

std::unique_ptr<Node> SceneRegistry::make(std::string_view path) const {
  auto it = factories_.find(path);
  return it == factories_.end() ? nullptr : it->second();
}

std::vector<std::string> SceneRegistry::paths() const {
  std::vector<std::string> out;
  for (const auto& [path, f] : factories_) out.push_back(path);
  return out;
}

// --- SceneTree ---

SceneTree::SceneTree() {
  start_time_ = clock_->now();
  g_active = this;
  root_ = std::make_unique<Node>("root");
  root_->enter_tree(this);
  root_->run_start();
}

SceneTree::~SceneTree() {
  if (g_active != this) g_active = this;  // services tearing down still find their tree
  if (Node* scene = current_scene()) {
    std::unique_ptr<Node> owned = root_->remove_child(scene);
    owned.reset();
  }
  pending_scene_.reset();
  services_.destroy_all(*this);
  root_->exit_tree();
  root_.reset();
  timers_.clear();
  tweens_.clear();
  if (g_active == this) g_active = nullptr;
}

SceneTree* SceneTree::active() { return g_active; }
void SceneTree::make_active() { g_active = this; }

Node* SceneTree::current_scene() const {
  Node* n = static_cast<Node*>(ObjectTable::instance().resolve(scene_id_));
  return n && n->parent() == root_.get() ? n : nullptr;
}

void SceneTree::change_scene(std::unique_ptr<Node> scene) {
  pending_scene_ = std::move(scene);
  pending_scene_path_.clear();
  scene_change_pending_ = true;
}

bool SceneTree::go_to_scene(std::string_view path) {
  std::unique_ptr<Node> scene = SceneRegistry::instance().make(path);
  if (!scene) {
    std::fprintf(stderr, "SceneTree: no scene registered at '%.*s'\n", int(path.size()),
                 path.data());
    return false;
  }
  change_scene(std::move(scene));
  pending_scene_path_ = std::string(path);
  return true;
}

void SceneTree::apply_scene_change() {
  if (!scene_change_pending_) return;
  scene_change_pending_ = false;
  if (Node* old = current_scene()) {
    std::unique_ptr<Node> owned = root_->remove_child(old);
    owned.reset();
  }
  scene_id_ = {};
  scene_path_ = std::move(pending_scene_path_);
  pending_scene_path_.clear();
  if (pending_scene_) {
    // Current before it enters: a scene builds itself as it enters (a mission sets up its
    // pools there), and what it builds hangs under the current scene.
    scene_id_ = pending_scene_->id();
    root_->add_child(std::move(pending_scene_));
  }
}

void SceneTree::set_ticks_per_second(int ticks) { ticks_per_second_ = std::max(1, ticks); }
void SceneTree::set_max_steps_per_frame(int steps) { max_steps_per_frame_ = std::max(1, steps); }

void SceneTree::set_paused(bool paused) { paused_ = paused; }

int SceneTree::advance(double frame_dt) {
  using wall = std::chrono::steady_clock;
  const auto t0 = wall::now();
  g_active = this;
  if (!(frame_dt >= 0.0)) frame_dt = 0.0;  // NaN and negative frames count as nothing
  flush_posted();

  const double step = physics_dt();
  // A small tolerance so that frames of exactly one step never lose a step to rounding.
  const double eps = step * 1e-6;
  accumulator_ += frame_dt;
  int steps = 0;
  while (accumulator_ + eps >= step && steps < max_steps_per_frame_) {
    accumulator_ -= step;
    ++steps;
    run_physics_step(step);
    flush_deferred();
  }
  const auto t1 = wall::now();
  if (accumulator_ + eps >= step) accumulator_ = std::fmod(accumulator_, step);
  if (accumulator_ < 0.0) accumulator_ = 0.0;

  run_frame_step(frame_dt);
  flush_deferred();
  apply_scene_change();
  free_queued();
  last_physics_s_ = std::chrono::duration<double>(t1 - t0).count();
  last_process_s_ = std::chrono::duration<double>(wall::now() - t0).count();
  return steps;
}

namespace node_detail {
// Where a node stands among its siblings: a smaller rank comes first (engine/core/node.cpp).
uint64_t sibling_rank(const Node* n);
}  // namespace node_detail

namespace {

int depth_of(const Node* n) {
  int d = 0;
  for (; n->parent(); n = n->parent()) ++d;
  return d;
}

// Whether a comes before b depth first, parent before children (both in one tree).
bool comes_before(const Node* a, const Node* b) {
  if (a == b) return false;
  const int da = depth_of(a), db = depth_of(b);
  const Node* x = a;
  const Node* y = b;
  for (int d = da; d > db; --d) x = x->parent();
  for (int d = db; d > da; --d) y = y->parent();
  if (x == y) return da < db;  // one holds the other: the holder comes first
  while (x->parent() != y->parent()) {
    x = x->parent();
    y = y->parent();
  }
  return node_detail::sibling_rank(x) < node_detail::sibling_rank(y);
}

bool runs_before(const Node* a, const Node* b, bool physics) {
  const int pa = physics ? a->physics_priority() : a->frame_priority();
  const int pb = physics ? b->physics_priority() : b->frame_priority();
  return pa != pb ? pa < pb : comes_before(a, b);
}

}  // namespace

void SceneTree::relist(Node* node, bool physics) {
  bool& pending = physics ? node->physics_pending_ : node->frame_pending_;
  if (pending) return;
  pending = true;
  StepList& list = physics ? physics_list_ : frame_list_;
  list.incoming.push_back(node->id());
  if (physics ? node->physics_listed_ : node->frame_listed_) list.stale = true;
}

void SceneTree::step_lists_changed(Node* node) {
  relist(node, false);
  relist(node, true);
}

void SceneTree::frame_idle_changed(Node* node) {
  // Woken by a node's frame step, it takes its place at once when that place is still ahead,
  // so it runs in this frame as it would have had it stayed listed.
  if (node->no_frame_step_ || frame_cursor_ < 0 || node->frame_listed_ || node->frame_pending_ ||
      node->tree_ != this || !node->is_frame_enabled()) {
    relist(node, false);
    return;
  }
  ObjectTable& table = ObjectTable::instance();
  std::vector<ObjectId>& order = frame_list_.order;
  auto pos = order.begin() + frame_cursor_;
  if (const Node* at = static_cast<Node*>(table.resolve(*pos)); at && runs_before(node, at, false)) {
    relist(node, false);  // its place went by: it runs from the next frame, as before
    return;
  }
  for (++pos; pos != order.end(); ++pos)
    if (const Node* m = static_cast<Node*>(table.resolve(*pos)); m && runs_before(node, m, false)) break;
  order.insert(pos, node->id());
  node->frame_listed_ = true;
}

void SceneTree::settle(StepList& list, bool physics) {
  if (list.incoming.empty()) return;
  ObjectTable& table = ObjectTable::instance();
  if (list.stale) {
    // Nodes that left or changed are taken out here and, when they still run, put back below.
    std::erase_if(list.order, [&](ObjectId id) {
      Node* n = static_cast<Node*>(table.resolve(id));
      if (!n) return true;
      if (!(physics ? n->physics_pending_ : n->frame_pending_)) return false;
      (physics ? n->physics_listed_ : n->frame_listed_) = false;
      return true;
    });
    list.stale = false;
  }
  scratch_.clear();
  for (ObjectId id : list.incoming) {
    Node* n = static_cast<Node*>(table.resolve(id));
    if (!n) continue;  // freed before it ever ran
    bool& pending = physics ? n->physics_pending_ : n->frame_pending_;
    if (!pending) continue;
    pending = false;
    const bool runs = n->tree_ == this &&
                      (physics ? n->is_physics_enabled() && !n->no_physics_step_
                               : n->is_frame_enabled() && !n->no_frame_step_);
    if (runs) scratch_.push_back(n);
  }
  list.incoming.clear();
  std::sort(scratch_.begin(), scratch_.end(),
            [physics](const Node* a, const Node* b) { return runs_before(a, b, physics); });
  // Most newcomers go last among their priority (a child added to the scene, say): compare
  // with the end first, and search only when that fails.
  auto later = [&](Node* n, ObjectId id) {
    return runs_before(n, static_cast<Node*>(table.resolve(id)), physics);
  };
  size_t from = 0;
  for (Node* n : scratch_) {
    auto pos = list.order.end();
    if (!list.order.empty() && later(n, list.order.back()))
      pos = std::upper_bound(list.order.begin() + std::ptrdiff_t(from), list.order.end(), n, later);
    from = size_t(pos - list.order.begin()) + 1;
    list.order.insert(pos, n->id());
    (physics ? n->physics_listed_ : n->frame_listed_) = true;
  }
}

void SceneTree::run_physics_step(double dt) {
  settle(physics_list_, true);
  in_physics_ = true;
  ++physics_steps_;
  ObjectTable& table = ObjectTable::instance();
  const std::vector<ObjectId>& list = physics_list_.order;
  for (size_t i = 0; i < list.size(); ++i) {
    const ObjectId id = list[i];
    Node* n = static_cast<Node*>(table.resolve(id));
    if (!n || !n->in_tree() || !n->is_physics_enabled() || !n->can_run()) continue;
    n->on_physics_step(dt);
    // A class without a step of its own leaves the list at the next settle. Looked up again:
    // a step may free nodes.
    if (Node* m = static_cast<Node*>(table.resolve(id)); m && m->no_physics_step_)
      relist(m, true);
  }
  tick_timers(dt, true);
  tick_tweens(dt, true);
  in_physics_ = false;
}

void SceneTree::run_frame_step(double dt) {
  settle(frame_list_, false);
  ++frames_;
  ObjectTable& table = ObjectTable::instance();
  const std::vector<ObjectId>& list = frame_list_.order;
  for (size_t i = 0; i < list.size(); ++i) {
    const ObjectId id = list[i];
    Node* n = static_cast<Node*>(table.resolve(id));
    if (!n || !n->in_tree() || !n->is_frame_enabled() || !n->can_run()) continue;
    frame_cursor_ = std::ptrdiff_t(i);
    n->on_frame(dt);
    if (Node* m = static_cast<Node*>(table.resolve(id)); m && m->no_frame_step_) relist(m, false);
  }
  frame_cursor_ = -1;
  tick_timers(dt, false);
  tick_tweens(dt, false);
}

void SceneTree::tick_timers(double dt, bool physics) {
  if (timers_.empty()) return;
  // Timers made by a timeout listener join the list and first count on the next tick.
  const size_t count = timers_.size();
  for (size_t i = 0; i < count; ++i) {
    std::shared_ptr<TreeTimer> t = timers_[i];
    if (!t || t->is_done() || t->in_physics() != physics) continue;
    if (paused_ && t->is_pausable()) continue;
    t->tick(dt);
  }
  // An empty slot is a restarted timer's old place.
  std::erase_if(timers_, [](const std::shared_ptr<TreeTimer>& t) {
    if (t && !t->is_done()) return false;
    if (t) t->listed_ = false;
    return true;
  });
}

void SceneTree::tick_tweens(double dt, bool physics) {
  if (tweens_.empty()) return;
  const size_t count = tweens_.size();
  for (size_t i = 0; i < count; ++i) {
    std::shared_ptr<Tween> tw = tweens_[i];
    if (!tw->is_running() || tw->in_physics() != physics) continue;
    bool runs;
    if (tw->is_bound()) {
      Node* n = tw->bound_node();
      if (!n) {
        tw->kill();  // its node is gone: it ends here and touches nothing
        continue;
      }
      PauseMode mode = tw->pause_mode() == PauseMode::INHERIT ? n->effective_pause_mode()
                                                              : tw->pause_mode();
      runs = mode == PauseMode::ALWAYS || (mode == PauseMode::WHEN_PAUSED && paused_) ||
             ((mode == PauseMode::PAUSABLE || mode == PauseMode::INHERIT) && !paused_);
      if (!n->in_tree()) runs = false;
    } else {
      PauseMode mode = tw->pause_mode();
      runs = mode == PauseMode::ALWAYS || (mode == PauseMode::WHEN_PAUSED && paused_) ||
             ((mode == PauseMode::PAUSABLE || mode == PauseMode::INHERIT) && !paused_);
    }
    if (runs) tw->advance(dt);
  }
  std::erase_if(tweens_, [](const std::shared_ptr<Tween>& t) { return !t->is_running(); });
}

void SceneTree::call_later(std::function<void()> fn) {
  deferred_.push_back({ObjectId{}, false, std::move(fn)});
}

void SceneTree::call_later(const Object* owner, std::function<void()> fn) {
  deferred_.push_back({owner ? owner->id() : ObjectId{}, owner != nullptr, std::move(fn)});
}

void SceneTree::post_to_main(const Object* owner, std::function<void()> fn) {
  // The owner's id is read here, on the calling thread; it is only compared later, on the main
  // thread, so a worker never touches the object itself.
  ObjectId id = owner ? owner->id() : ObjectId{};
  std::lock_guard<std::mutex> lock(posted_mutex_);
  posted_.push_back({id, owner != nullptr, std::move(fn)});
  has_posted_.store(true, std::memory_order_release);
}

void SceneTree::flush_posted() {
  if (!has_posted_.load(std::memory_order_acquire)) return;
  {
    std::lock_guard<std::mutex> lock(posted_mutex_);
    posted_running_.swap(posted_);
    has_posted_.store(false, std::memory_order_release);
  }
  ObjectTable& table = ObjectTable::instance();
  for (Deferred& d : posted_running_)
    if (!d.bound || table.resolve(d.owner)) d.fn();
  posted_running_.clear();
}

void SceneTree::flush_deferred() {
  ObjectTable& table = ObjectTable::instance();
  for (int round = 0; round < MAX_DEFERRED_ROUNDS && !deferred_.empty(); ++round) {
    deferred_running_.swap(deferred_);
    for (Deferred& d : deferred_running_)
      if (!d.bound || table.resolve(d.owner)) d.fn();
    deferred_running_.clear();
  }
}

void SceneTree::schedule_free(Node* node) {
  if (node) free_queue_.push_back(node->id());
}

void SceneTree::free_queued() {
  ObjectTable& table = ObjectTable::instance();
  // A node's on_detach may queue more frees; those go in the same pass.
  for (size_t i = 0; i < free_queue_.size(); ++i) {
    Node* n = static_cast<Node*>(table.resolve(free_queue_[i]));
    if (!n || n == root_.get()) continue;
    if (Node* p = n->parent()) {
      std::unique_ptr<Node> owned = p->remove_child(n);
      owned.reset();
    }
  }
  free_queue_.clear();
}

void SceneTree::node_entered(Node* node) {
  step_lists_changed(node);
  ++node_count_;
  for (const std::string& g : node->groups()) groups_[g].push_back(node->id());
}

void SceneTree::add_watcher(TreeWatcher* watcher) {
  if (watcher && std::find(watchers_.begin(), watchers_.end(), watcher) == watchers_.end())
    watchers_.push_back(watcher);
}

void SceneTree::remove_watcher(TreeWatcher* watcher) { std::erase(watchers_, watcher); }

void SceneTree::node_attached(Node* node) {
  for (size_t i = 0; i < watchers_.size(); ++i) watchers_[i]->node_entered(*node);
}

void SceneTree::node_exiting(Node* node) {
  for (size_t i = watchers_.size(); i-- > 0;)
    if (i < watchers_.size()) watchers_[i]->node_exiting(*node);
  step_lists_changed(node);
  --node_count_;
  for (const std::string& g : node->groups()) group_left(node, g);
}

void SceneTree::group_joined(Node* node, std::string_view group) {
  groups_[std::string(group)].push_back(node->id());
}

void SceneTree::group_left(Node* node, std::string_view group) {
  auto it = groups_.find(std::string(group));
  if (it == groups_.end()) return;
  std::erase(it->second, node->id());
}

std::vector<Node*> SceneTree::group_members(std::string_view group) const {
  std::vector<Node*> out;
  auto it = groups_.find(std::string(group));
  if (it == groups_.end()) return out;
  ObjectTable& table = ObjectTable::instance();
  for (ObjectId id : it->second)
    if (Node* n = static_cast<Node*>(table.resolve(id))) out.push_back(n);
  return out;
}

Node* SceneTree::first_in_group(std::string_view group) const {
  auto it = groups_.find(std::string(group));
  if (it == groups_.end()) return nullptr;
  for (ObjectId id : it->second)
    if (Node* n = static_cast<Node*>(ObjectTable::instance().resolve(id))) return n;
  return nullptr;
}

std::shared_ptr<TreeTimer> SceneTree::create_timer(double seconds, bool pausable,
                                                   bool in_physics) {
  auto t = std::make_shared<TreeTimer>(seconds, pausable, in_physics);
  t->listed_ = true;
  timers_.push_back(t);
  return t;
}

void SceneTree::restart_timer(const std::shared_ptr<TreeTimer>& timer, double seconds) {
  if (!timer) return;
  if (timer->listed_) {
    // Its old place empties, so a tick under way does not count it early.
    for (std::shared_ptr<TreeTimer>& t : timers_)
      if (t == timer) t.reset();
  }
  timer->rearm(seconds);
  timer->listed_ = true;
  timers_.push_back(timer);
}

std::shared_ptr<Tween> SceneTree::make_tween(const Node* bound) {
  auto t = std::make_shared<Tween>(bound);
  tweens_.push_back(t);
  return t;
}

void SceneTree::quit(int exit_code) {
  quit_requested_ = true;
  exit_code_ = exit_code;
}

void SceneTree::set_clock(Clock* clock) {
  // Time since start restarts with the new clock, so a test's manual clock reads as given.
  clock_ = clock ? clock : &steady_clock_;
  start_time_ = clock ? 0.0 : clock_->now();
}

}  // namespace vx
