#pragma once
// InputState: the input service. It owns the ActionMap, keeps what every action, pad and the
// pointer are doing, and delivers events along the InputRouter's road.
//
// Events enter through inject(event): the SDL pump (sdl_input.h), tests and synthetic sources
// (touch controls, phone pad, VR hands) all use it, action events included. Injected events
// wait in a queue and are delivered in order by flush_events(), which the SDL pump calls after
// each poll and which otherwise runs by itself at the start of the tree's next frame. Delivery
// of one event: pad and pointer state, then action state, then routing. An event that a
// handler injects is delivered after the one being routed, in the same flush.
//
// Pointer motion merging (on by default): consecutive mouse motions (same held buttons and
// modifiers), or drags of one finger, waiting in the queue become one event with the relative
// motion summed and the last position. Any other event in between keeps the order intact.
// set_merge_motion(false) delivers every motion as it came (the screenshot tool wants that).
//
// Action state. An action is held while any bound input holds it (a key, a mouse button, a pad
// button, an axis beyond the dead zone) or while it is pressed by name (press_action, or an
// injected action event); each input counts once, so releasing one of two held keys keeps it
// held. Key repeats change nothing. Releasing an input releases it from every action, even one
// it was unbound from meanwhile, so rebinding never leaves an action stuck.
//
// Pressed and released "this frame" / "this physics step". A press is seen as pressed
//   - by the frame steps of exactly one frame: the next frame step to start after the press
//     (a press during frame F's frame step, or after it, shows in frame F+1);
//   - by exactly one physics step: the next one to start after the press, whichever frame it
//     falls in. A frame with no physics step keeps the press waiting for the first step of a
//     later frame; a frame with two steps shows it to the first only.
// Inside a physics step the answers are the physics ones; everywhere else (frame steps, input
// handlers, deferred calls) the frame ones, those of the last frame step to start. A press and
// release between two frames show as both pressed and released, and not held. Released works
// the same way.
//
// Physical keys. Beside the actions, the service keeps which physical keys are down, from the
// same key events (repeats change nothing): for the few modes that read fixed key positions
// rather than rebindable actions, such as walking on foot. A key is down from the delivery of
// its press to the delivery of its release; an event still waiting in the queue counts for
// nothing yet.
//
// What it does not do: turn SDL events into InputEvents (sdl_input.h), vibrate pads, or text
// entry.
#include <bitset>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/node.h"
#include "engine/input/action_map.h"
#include "engine/input/input_router.h"

namespace vx {

// How the mouse pointer behaves (named for the cursor, since widgets have pointer modes of
// their own: whether they take pointer events).
enum class CursorMode {
  VISIBLE,   // the system pointer, free to leave the window
  CONFINED,  // hidden and kept inside the window (absolute aim)
  CAPTURED,  // hidden and held: only relative motion means anything (relative aim)
};

// What the device layer does for the pointer; the SDL back end implements it. Without one
// (headless, tests) the state is kept and nothing else happens.
class InputBackend {
 public:
  virtual ~InputBackend() = default;
  virtual void apply_cursor_mode(CursorMode mode) = 0;
  virtual void move_pointer(Vec2 position) = 0;
};

class InputState : public Node {
 public:
  InputState();
  ~InputState() override;
  void on_attach() override;
  void on_detach() override;

  ActionMap& actions() { return actions_; }
  const ActionMap& actions() const { return actions_; }
  InputRouter& router() { return router_; }

  // --- Events ---
  void inject(InputEvent event);
  void flush_events();
  size_t pending_events() const { return queue_.size() - head_; }
  void set_merge_motion(bool on) { merge_motion_ = on; }
  bool is_merging_motion() const { return merge_motion_; }

  // Whether an event (as a handler receives it) presses or releases an action. Key repeats
  // count as presses only when allow_repeat is set; an axis event presses or releases only
  // when it crosses the action's dead zone, not on every move beyond it.
  bool is_press_of(const InputEvent& event, std::string_view action,
                   bool allow_repeat = false) const;
  bool is_release_of(const InputEvent& event, std::string_view action) const;

  // --- Actions (false / 0 for unknown names) ---
  bool is_held(std::string_view action) const;
  bool was_pressed(std::string_view action) const;
  bool was_released(std::string_view action) const;
  // .1: the strongest input holding the action, past its dead zone.
  float strength(std::string_view action) const;
  // .1 before the dead zone; an axis shows here even while too small to press the action.
  float raw_strength(std::string_view action) const;
  // (pos_x - neg_x, pos_y - neg_y) from the raw strengths, with a radial dead zone: a length at
  // or below it gives zero, beyond it the direction stays and the length is rescaled to
  // (length - zone) / (1 - zone), at most 1. A negative dead_zone takes the mean of the four
  // actions' own zones.
  Vec2 action_vector(std::string_view neg_x, std::string_view pos_x, std::string_view neg_y,
                     std::string_view pos_y, float dead_zone = -1.0f) const;
  // Presses or releases an action by name, changing its state only: no event travels. One
  // press_action counts as a single input however often it is repeated; release_action ends
  // it (inputs held on devices keep holding). False for an unknown action.
  bool press_action(std::string_view action, float strength = 1.0f);
  bool release_action(std::string_view action);

  // --- Physical keys ---
  // Whether the key at that position is down. Exactly that key: Key::SHIFT is the left Shift
  // alone (binding_key folds the right one onto it where either should do).
  bool is_key_down(Key key) const;

  // --- Pointer ---
  CursorMode cursor_mode() const { return cursor_mode_; }
  void set_cursor_mode(CursorMode mode);
  // Where the pointer last was (window pixels).
  Vec2 pointer_position() const { return pointer_position_; }
  void move_pointer_to(Vec2 position);

  // --- Game pads ---
  // Ids of connected pads in the order they connected; an id is the lowest one free at
  // connection and stays the pad's until it goes.
  std::vector<int> connected_pads() const;
  bool is_pad_connected(int pad) const;
  std::string pad_name(int pad) const;
  float pad_axis(int pad, PadAxis axis) const;
  bool is_pad_button_down(int pad, PadButton button) const;
  // Called by the device layer (and tests). Disconnecting delivers the pending events first,
  // then releases everything the pad held.
  int connect_pad(std::string name);
  void disconnect_pad(int pad);

  void set_backend(std::unique_ptr<InputBackend> backend);
  InputBackend* backend() const { return backend_.get(); }

 private:
  struct Source {
    InputKind kind;
    int device;
    int code;
    bool pressed;
    float strength;
    float raw;
  };
  struct ActionState {
    std::vector<Source> sources;
    uint64_t pressed_frame = 0, pressed_step = 0;
    uint64_t released_frame = 0, released_step = 0;
    bool held() const;
  };
  struct Pad {
    int id = 0;
    std::string name;
    bool buttons[PAD_BUTTON_COUNT] = {};
    float axes[PAD_AXIS_COUNT] = {};
  };

  void deliver(InputEvent& event);
  void update_actions(const InputEvent& event);
  // Sets (pressed or not) or removes one input of one action, stamping the edges.
  void set_source(ActionState& state, const Source& source, bool keep);
  void stamp(ActionState& state, bool was_held);
  const ActionState* state_of(std::string_view action) const;
  ActionState& state_for(std::string_view action);
  const Pad* pad(int id) const;
  Pad* pad(int id);
  bool in_physics() const;
  uint64_t frame_now() const;
  uint64_t step_now() const;
  void schedule_flush();

  ActionMap actions_;
  InputRouter router_;
  std::map<std::string, ActionState, std::less<>> states_;
  std::bitset<KEY_CODE_MAX + 1> keys_down_;

  std::vector<InputEvent> queue_;
  size_t head_ = 0;
  bool flushing_ = false;
  bool flush_scheduled_ = false;
  bool merge_motion_ = true;

  CursorMode cursor_mode_ = CursorMode::VISIBLE;
  Vec2 pointer_position_{0.0f, 0.0f};

  std::vector<Pad> pads_;
  std::unique_ptr<InputBackend> backend_;
};

}  // namespace vx
