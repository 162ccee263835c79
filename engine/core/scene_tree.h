#pragma once
// SceneTree: owns the root node, runs the steps and keeps the per-tree services.
//
// One call to advance(dt) is one drawn frame:
//   1. calls posted from other threads (post_to_main) run;
//   2. fixed physics steps run while the accumulated time allows, at most max_steps_per_frame
//      (time beyond the cap is dropped, so a stall never snowballs); deferred calls run after
//      each physics step;
//   3. the frame step runs once with the real frame time; then timers and tweens;
//   4. deferred calls (call_later, DEFERRED signals) run;
//   5. a pending scene change happens, and nodes given to free_later are freed.
//
// There are no process-wide singletons here: two trees in one process are two independent
// games (co-op tests run a host and a client side by side). active() is the tree that is
// stepping now, or the last one made; the free svc<T>() goes through it.
//
// The exceptions: the game's class-wide state, each one struct put back with `= {}` unless it
// is a single value. What, and why it is not a service of the tree:
// - CombatShip::switches, BoltField::skip, Diag::off: process-wide switches (benchmarks, cost
//   probes) that the hot paths read without a lookup.
// - Diag::PROFILING: the profiler times the whole process, every tree in it.
// - Fx::low_end: what the one GPU of the process can do.
// - MotionBlurEffect::strength: the blur setting, read by compositor passes on the render
//   thread, which have no tree.
// - HitFx::scorch_scale: the size of the next hit, set just before each call; holds nothing
//   from one call to the next.
// - CombatShip::visual_maker, WeaponSystem::beam_maker, ShipPart::shot_sink: hooks the effects
//   layer installs once at start-up, the same for every game.
// - Hardpoints and ProcMesh files and caches: read-only packed files, the same for every game.
// - SpaceScene::zone, SpaceScene::scene: the one 3D scene on screen and its atmosphere zone,
//   read by flight, pilots and the sky without a tree at hand.
// - AIPilot::all (combat gate, benchmark switch, radio-line rationing and its clock): read by
//   every pilot, ship and turret each step; two games side by side share it.
// - IntroVideo::next_path: the scene the film leads to, set by the screen that opens it; one
//   screen flow per process.
// - MissionRunner::step_hooks: listeners the tests install.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/object.h"
#include "engine/core/rng.h"
#include "engine/core/services.h"
#include "engine/core/timer.h"
#include "engine/core/tween.h"

namespace vx {

class Node;
class Os;

// Told of every node that enters or leaves a tree, so that a list of one kind of node (the
// top-level widgets, say) is kept as the tree changes instead of searched for every frame.
// entered() runs after the node's own on_attach; exiting() before it leaves, its children
// having left first.
class TreeWatcher {
 public:
  virtual ~TreeWatcher() = default;
  virtual void node_entered(Node& node) = 0;
  virtual void node_exiting(Node& node) = 0;
};

// Scenes opened by path ("scenes/ui/main_menu") are classes registered here at start-up.
class SceneRegistry {
 public:
  using Factory = std::function<std::unique_ptr<Node>()>;
  static SceneRegistry& instance();
  void add(std::string path, Factory factory);
  // Forgets the scene at path (a test's stand-in); nothing when there is none.
  void remove(std::string_view path);
  bool has(std::string_view path) const;
  std::unique_ptr<Node> make(std::string_view path) const;
  std::vector<std::string> paths() const;

 private:
  std::map<std::string, Factory, std::less<>> factories_;
};

class SceneTree {
 public:
  static constexpr int DEFAULT_TICKS_PER_SECOND = 60;
  static constexpr int DEFAULT_MAX_STEPS_PER_FRAME = 8;

  SceneTree();
  ~SceneTree();
  SceneTree(const SceneTree&) = delete;
  SceneTree& operator=(const SceneTree&) = delete;

  static SceneTree* active();
  void make_active();

  Node* root() const { return root_.get(); }

  // The scene under the root that go_to_scene replaces.
  Node* current_scene() const;
  // Swaps in a scene at the end of this frame; the old one is freed then.
  void change_scene(std::unique_ptr<Node> scene);
  // Builds the scene registered under path; false (and nothing changes) when there is none.
  bool go_to_scene(std::string_view path);
  const std::string& current_scene_path() const { return scene_path_; }

  // Fixed step.
  void set_ticks_per_second(int ticks);
  int ticks_per_second() const { return ticks_per_second_; }
  void set_max_steps_per_frame(int steps);
  int max_steps_per_frame() const { return max_steps_per_frame_; }
  double physics_dt() const { return 1.0 / ticks_per_second_; }

  // The frame-rate cap the real-time loop keeps (0: none). A scene may change it while it
  // runs; a benchmark lifts it to measure the frame itself.
  void set_max_fps(double fps) { max_fps_ = fps > 0.0 ? fps : 0.0; }
  double max_fps() const { return max_fps_; }

  // Runs one frame of frame_dt seconds; returns the physics steps it ran.
  int advance(double frame_dt);
  uint64_t physics_steps() const { return physics_steps_; }
  uint64_t frames() const { return frames_; }
  bool in_physics_step() const { return in_physics_; }
  // Nodes inside this tree now.
  int64_t node_count() const { return node_count_; }
  // Wall-clock seconds the last advance spent in physics steps, and in all of it.
  double last_physics_seconds() const { return last_physics_s_; }
  double last_process_seconds() const { return last_process_s_; }

  void set_paused(bool paused);
  bool is_paused() const { return paused_; }

  // Runs fn at the end of this frame (after the frame step). A call bound to an owner is
  // dropped when the owner is gone by then.
  void call_later(std::function<void()> fn);
  void call_later(const Object* owner, std::function<void()> fn);
  // Thread-safe: fn runs on the main thread at the start of the next frame, and not at all
  // when the owner is gone by then (owner may be null for unbound calls).
  void post_to_main(const Object* owner, std::function<void()> fn);

  // Watchers are not owned; remove one before it is destroyed.
  void add_watcher(TreeWatcher* watcher);
  void remove_watcher(TreeWatcher* watcher);

  // Members of a group, in the order they joined.
  std::vector<Node*> group_members(std::string_view group) const;
  Node* first_in_group(std::string_view group) const;

  // A one-shot countdown owned by the tree; keep the pointer to read or stop it.
  std::shared_ptr<TreeTimer> create_timer(double seconds, bool pausable = true,
                                          bool in_physics = false);
  // Sets a timer from create_timer counting from seconds again, as a new one made now would
  // (done or cancelled or still running): it joins the end of the list and first counts on
  // the next tick. Its listeners stay, and nothing is allocated once the list has grown.
  void restart_timer(const std::shared_ptr<TreeTimer>& timer, double seconds);
  // A tween owned by the tree. Bound to a node, it runs with that node's pause mode and ends,
  // touching nothing, once the node is gone.
  std::shared_ptr<Tween> make_tween(const Node* bound = nullptr);

  ServiceTable& services() { return services_; }
  template <class T>
  T* svc() const {
    return services_.get<T>();
  }

  void quit(int exit_code = 0);
  bool quit_requested() const { return quit_requested_; }
  int exit_code() const { return exit_code_; }

  Clock& clock() const { return *clock_; }
  void set_clock(Clock* clock);  // null restores the steady clock; not owned
  double seconds_since_start() const { return clock_->now() - start_time_; }
  Rng& rng() { return rng_; }

  // Size of the visible view in pixels: the window or offscreen target (set by whoever
  // presents the frame); 2D layouts anchor to it and cameras take their aspect from it.
  int view_width() const { return view_w_; }
  int view_height() const { return view_h_; }
  void set_view_size(int width, int height) {
    view_w_ = width > 0 ? width : 0;
    view_h_ = height > 0 ? height : 0;
  }

  Os* os() const { return os_; }
  void set_os(Os* os) { os_ = os; }

  // Node bookkeeping (called by Node).
  void node_entered(Node* node);
  void node_attached(Node* node);  // after its on_attach, for the watchers
  void node_exiting(Node* node);
  // A node's step switch or priority changed: it is placed anew before the next step.
  void step_lists_changed(Node* node);
  // A node's frame step went idle or is wanted again (Node::set_frame_idle).
  void frame_idle_changed(Node* node);
  void schedule_free(Node* node);
  void group_joined(Node* node, std::string_view group);
  void group_left(Node* node, std::string_view group);

 private:
  struct Deferred {
    ObjectId owner;
    bool bound;
    std::function<void()> fn;
  };
  // The nodes that run each step, kept as nodes enter and leave rather than rebuilt by a walk:
  // `order` in priority, then tree order; a node that left stays in it (and is skipped) until
  // the next step starts, so a change during a step never moves the list under the loop.
  // Nodes that entered or changed wait in `incoming` and are sorted in when a step starts.
  struct StepList {
    std::vector<ObjectId> order;
    std::vector<ObjectId> incoming;
    bool stale = false;  // some node in `order` is in `incoming` too
  };
  void relist(Node* node, bool physics);
  void settle(StepList& list, bool physics);
  void run_physics_step(double dt);
  void run_frame_step(double dt);
  void flush_deferred();
  void flush_posted();
  void apply_scene_change();
  void free_queued();
  void tick_timers(double dt, bool physics);
  void tick_tweens(double dt, bool physics);

  std::unique_ptr<Node> root_;
  ObjectId scene_id_;
  std::string scene_path_;
  std::unique_ptr<Node> pending_scene_;
  std::string pending_scene_path_;
  bool scene_change_pending_ = false;

  int ticks_per_second_ = DEFAULT_TICKS_PER_SECOND;
  double max_fps_ = 0.0;
  int max_steps_per_frame_ = DEFAULT_MAX_STEPS_PER_FRAME;
  double accumulator_ = 0.0;
  uint64_t physics_steps_ = 0;
  uint64_t frames_ = 0;
  bool in_physics_ = false;
  bool paused_ = false;
  int64_t node_count_ = 0;
  double last_physics_s_ = 0.0;
  double last_process_s_ = 0.0;

  StepList frame_list_;
  // The place in frame_list_.order of the node whose on_frame runs, or -1 outside that loop.
  std::ptrdiff_t frame_cursor_ = -1;
  StepList physics_list_;
  std::vector<Node*> scratch_;

  std::vector<Deferred> deferred_;
  std::vector<Deferred> deferred_running_;
  std::mutex posted_mutex_;
  std::vector<Deferred> posted_;
  std::vector<Deferred> posted_running_;
  std::atomic<bool> has_posted_{false};

  std::vector<TreeWatcher*> watchers_;
  std::vector<ObjectId> free_queue_;
  std::unordered_map<std::string, std::vector<ObjectId>> groups_;

  std::vector<std::shared_ptr<TreeTimer>> timers_;
  std::vector<std::shared_ptr<Tween>> tweens_;

  ServiceTable services_;
  SteadyClock steady_clock_;
  Clock* clock_ = &steady_clock_;
  double start_time_ = 0.0;
  Rng rng_;
  Os* os_ = nullptr;
  int view_w_ = 1280;
  int view_h_ = 720;
  bool quit_requested_ = false;
  int exit_code_ = 0;
};

// The service T of the active tree, or null.
template <class T>
T* svc() {
  SceneTree* tree = SceneTree::active();
  return tree ? tree->svc<T>() : nullptr;
}

}  // namespace vx
