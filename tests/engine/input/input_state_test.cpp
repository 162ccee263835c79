/*
 * Checks the state that input events leave behind: which actions are held, when their press and
 * release edges show, and what keys, pads and the pointer report. Events are injected into a queue
 * and take effect on delivery, through flush_events() or at a tree advance, while press_action and
 * release_action change the state at once. Edges are read by probe nodes from inside the frame and
 * physics callbacks, because each of the two has its own view of what is new. Whole events are
 * read from a log node at the end of the routing road.
 */
#include "engine/input/input_state.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/scene_tree.h"

namespace vx {
namespace {

// Equal to one physics step: advancing by n * STEP runs one frame with n physics steps, which the
// edge tests count on.
constexpr double STEP = 1.0 / 60.0;

struct Game {
  SceneTree tree;
  InputState* input = tree.services().provide(tree, std::make_unique<InputState>());
};

// Records what the frame and physics steps see of one action.
struct Probe : Node {
  Probe(InputState* in, std::string a) : Node("Probe"), input(in), action(std::move(a)) {}
  void on_frame(double) override {
    // One entry for each frame, so the length of the list also shows how many frames ran.
    frame_pressed.push_back(input->was_pressed(action));
    frame_released.push_back(input->was_released(action));
  }
  void on_physics_step(double) override {
    step_pressed.push_back(input->was_pressed(action));
    step_released.push_back(input->was_released(action));
  }
  InputState* input;
  std::string action;
  // Kept apart because the same question gets different answers in a frame and in a physics step.
  std::vector<bool> frame_pressed, frame_released, step_pressed, step_released;
};

struct EventLog : Node {
  using Node::Node;
  // Stores a copy, so a test can still ask about the event after its delivery is over.
  void on_input(InputEvent& e) override { events.push_back(e); }
  std::vector<InputEvent> events;
};

TEST(InputState, APressShowsForOneFrameAndOnePhysicsStep) {
  // Physics steps per frame after a press made between frames, and what the steps see.
  struct Case {
    const char* what;
    std::vector<int> steps_per_frame;
    std::vector<bool> frames, steps;
  };
  // In the second row two frames run with no physics step. The frame edge is spent in the first
  // frame, while the step edge waits and shows in the first step that comes, in the third frame.
  // In the last row 2 frames hold 4 steps and the first step alone sees the press.
  const Case cases[] = {
      {"one step a frame", {1, 1, 1}, {true, false, false}, {true, false, false}},
      {"no step in the first frame: the press waits for the next step", {0, 0, 1, 1},
       {true, false, false, false}, {true, false}},
      {"two steps: only the first sees it", {2, 2}, {true, false}, {true, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Game g;
    g.input->actions().add_action("fire");
    g.input->actions().add_event("fire", key_binding(Key::SPACE));
    auto* probe = g.tree.root()->make_child<Probe>(g.input, "fire");
    g.input->inject(key_event(Key::SPACE, true));
    // A count of 0 advances by no time at all: a frame still runs, but no physics step.
    for (int steps : c.steps_per_frame) g.tree.advance(steps * STEP);
    EXPECT_EQ(probe->frame_pressed, c.frames);
    EXPECT_EQ(probe->step_pressed, c.steps);
    // The edges have passed, but no release was sent, so the action stays held.
    EXPECT_TRUE(g.input->is_held("fire"));
  }
}

// A tap shorter than a frame must not be lost: both edges show in the same frame and step, though
// the action is already up again by then.
TEST(InputState, PressAndReleaseBetweenFramesShowsBothEdges) {
  Game g;
  g.input->actions().add_action("fire");
  g.input->actions().add_event("fire", key_binding(Key::SPACE));
  auto* probe = g.tree.root()->make_child<Probe>(g.input, "fire");
  g.input->inject(key_event(Key::SPACE, true));
  g.input->inject(key_event(Key::SPACE, false));
  g.tree.advance(STEP);
  g.tree.advance(STEP);
  EXPECT_EQ(probe->frame_pressed, (std::vector<bool>{true, false}));
  EXPECT_EQ(probe->frame_released, (std::vector<bool>{true, false}));
  EXPECT_EQ(probe->step_pressed, (std::vector<bool>{true, false}));
  EXPECT_EQ(probe->step_released, (std::vector<bool>{true, false}));
  EXPECT_FALSE(g.input->is_held("fire"));
}

TEST(InputState, APressMadeDuringAFrameShowsInTheNextOneForEveryReader) {
  Game g;
  g.input->actions().add_action("pause");
  // early runs before the presser, late after it; both must see the press exactly once.
  auto* early = g.tree.root()->make_child<Probe>(g.input, "pause");
  struct Presser : Node {
    explicit Presser(InputState* in) : Node("Presser"), input(in) {}
    void on_frame(double) override {
      // frames() already reads 1 during the first advance, so the press is made in the first frame
      // and belongs in the second entry of each list.
      if (tree()->frames() == 1) input->press_action("pause");
    }
    InputState* input;
  };
  // The order of creation is the order of running, which puts the presser between the two probes.
  g.tree.root()->make_child<Presser>(g.input);
  auto* late = g.tree.root()->make_child<Probe>(g.input, "pause");
  for (int i = 0; i < 3; ++i) g.tree.advance(STEP);
  // If the press showed at once, late would see it a frame sooner than early. Holding it back
  // until the next frame gives both the same answer.
  EXPECT_EQ(early->frame_pressed, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(late->frame_pressed, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(late->step_pressed, (std::vector<bool>{false, true, false}));
}

TEST(InputState, AnActionIsPressedByAnyOfItsInputsAndCountsEachOnce) {
  Game g;
  ActionMap& map = g.input->actions();
  map.add_action("fire_primary");
  map.add_event("fire_primary", key_binding(Key::SPACE));
  map.add_event("fire_primary", pad_button_binding(PadButton::FACE_LEFT));
  auto* probe = g.tree.root()->make_child<Probe>(g.input, "fire_primary");

  // No pad was connected first: a pad button event drives the action even so.
  g.input->inject(pad_button_event(0, PadButton::FACE_LEFT, true));
  g.tree.advance(STEP);
  EXPECT_TRUE(g.input->is_held("fire_primary"));
  EXPECT_FLOAT_EQ(g.input->strength("fire_primary"), 1.0f);
  g.input->inject(pad_button_event(0, PadButton::FACE_LEFT, false));
  g.tree.advance(STEP);
  EXPECT_FALSE(g.input->is_held("fire_primary"));

  // Both held: releasing one keeps the action held, and the second press is no new edge.
  g.input->inject(key_event(Key::SPACE, true));
  g.tree.advance(STEP);
  g.input->inject(pad_button_event(0, PadButton::FACE_LEFT, true));
  g.tree.advance(STEP);
  g.input->inject(key_event(Key::SPACE, false));
  g.tree.advance(STEP);
  EXPECT_TRUE(g.input->is_held("fire_primary"));
  g.input->inject(pad_button_event(0, PadButton::FACE_LEFT, false));
  g.tree.advance(STEP);
  EXPECT_FALSE(g.input->is_held("fire_primary"));
  // Frame by frame: pad down, pad up, key down, pad down as well, key up, pad up. The action goes
  // down in frames 1 and 3, and up in frames 2 and 6, when its last held input lets go.
  EXPECT_EQ(probe->frame_pressed,
            (std::vector<bool>{true, false, true, false, false, false}));
  EXPECT_EQ(probe->frame_released,
            (std::vector<bool>{false, true, false, false, false, true}));
}

// A key held down sends repeats. They must not fire an action again, though a caller can ask to
// count them, as text or list navigation would.
TEST(InputState, ARepeatedKeyIsNoNewPress) {
  Game g;
  g.input->actions().add_action("target_next");
  g.input->actions().add_event("target_next", key_binding(Key::T));
  auto* probe = g.tree.root()->make_child<Probe>(g.input, "target_next");
  std::vector<bool> presses, repeats_allowed;
  // A raw handler asks during delivery, so the two readings belong to the very event that is on
  // its way.
  g.input->router().add_raw_handler(probe, [&](InputEvent& e) {
    presses.push_back(g.input->is_press_of(e, "target_next"));
    repeats_allowed.push_back(g.input->is_press_of(e, "target_next", true));
  });
  g.input->inject(key_event(Key::T, true));
  g.tree.advance(STEP);
  // The last argument marks the event as a repeat of a key already down.
  g.input->inject(key_event(Key::T, true, true));
  g.tree.advance(STEP);
  EXPECT_EQ(presses, (std::vector<bool>{true, false}));
  EXPECT_EQ(repeats_allowed, (std::vector<bool>{true, true}));
  // The state has no option for repeats: the second frame shows no edge, while the action stays
  // held.
  EXPECT_EQ(probe->frame_pressed, (std::vector<bool>{true, false}));
  EXPECT_TRUE(g.input->is_held("target_next"));
}

TEST(InputState, PressActionByNameChangesStateOnlyAndSendsNoEvent) {
  Game g;
  g.input->actions().add_action("afterburner");
  auto* log = g.tree.root()->make_child<EventLog>("Log");
  int raw = 0;
  g.input->router().add_raw_handler(log, [&](InputEvent&) { ++raw; });
  auto* probe = g.tree.root()->make_child<Probe>(g.input, "afterburner");

  EXPECT_TRUE(g.input->press_action("afterburner", 0.6f));
  // The default strength of 1 replaces the 0.6, but the action was already down, so no second edge
  // is made.
  EXPECT_TRUE(g.input->press_action("afterburner"));  // again: still one press
  EXPECT_TRUE(g.input->is_held("afterburner"));
  EXPECT_FLOAT_EQ(g.input->strength("afterburner"), 1.0f);
  g.tree.advance(STEP);
  EXPECT_TRUE(g.input->release_action("afterburner"));
  // Held state changes at the call itself; the release edge waits for the frame that follows.
  EXPECT_FALSE(g.input->is_held("afterburner"));
  g.tree.advance(STEP);
  EXPECT_EQ(probe->frame_pressed, (std::vector<bool>{true, false}));
  EXPECT_EQ(probe->frame_released, (std::vector<bool>{false, true}));
  // Pressing by name skips the queue and the router, so neither on_input nor the raw handler hears
  // of it. Code that must react to an event needs inject(action_event(...)).
  EXPECT_TRUE(log->events.empty());
  EXPECT_EQ(raw, 0);
  // A name that is not in the map is refused and reads as not held.
  EXPECT_FALSE(g.input->press_action("no_such_action"));
  EXPECT_FALSE(g.input->is_held("no_such_action"));
}

TEST(InputState, AnInjectedActionEventTravelsAndSetsTheStateOnce) {
  Game g;
  g.input->actions().add_action("pause");
  g.input->actions().add_event("pause", key_binding(Key::ESCAPE));
  auto* log = g.tree.root()->make_child<EventLog>("Log");
  auto* probe = g.tree.root()->make_child<Probe>(g.input, "pause");
  g.input->inject(action_event("pause", true));
  g.tree.advance(STEP);
  // ASSERT guards the indexing of the log on the next line.
  ASSERT_EQ(log->events.size(), 1u);
  EXPECT_TRUE(g.input->is_press_of(log->events[0], "pause"));
  EXPECT_TRUE(g.input->is_held("pause"));
  g.input->inject(action_event("pause", false));
  g.tree.advance(STEP);
  EXPECT_TRUE(g.input->is_release_of(log->events[1], "pause"));
  EXPECT_FALSE(g.input->is_held("pause"));
  // The event both travelled to the nodes and set the state, yet it counts as a single press.
  EXPECT_EQ(probe->frame_pressed, (std::vector<bool>{true, false}));
  // An action event for an unknown name still travels: handlers may test it.
  g.input->inject(action_event("nothing", true));
  g.input->flush_events();
  // The press, the release and the unknown name make three.
  EXPECT_EQ(log->events.size(), 3u);
}

TEST(InputState, MotionEventsOfOneFrameMergeUnlessSwitchedOff) {
  for (bool merge : {true, false}) {
    SCOPED_TRACE(merge ? "merging" : "not merging");
    Game g;
    g.input->set_merge_motion(merge);
    auto* log = g.tree.root()->make_child<EventLog>("Log");
    for (int i = 1; i <= 5; ++i)
      g.input->inject(mouse_motion_event(Vec2(10.0f * i, 5.0f), Vec2(10.0f, float(i))));
    g.tree.advance(STEP);
    if (merge) {
      ASSERT_EQ(log->events.size(), 1u);
      // Relative movement is summed, 5 * 10 = 50 across and 1 + 2 + 3 + 4 + 5 = 15 down, while the
      // position is the one of the last event. Summing keeps the whole distance, so mouse look
      // does not slow down when events merge.
      EXPECT_EQ(log->events[0].relative, Vec2(50.0f, 15.0f));
      EXPECT_EQ(log->events[0].position, Vec2(50.0f, 5.0f));
    } else {
      ASSERT_EQ(log->events.size(), 5u);
      // Index 2 is the event made with i = 3, delivered with its own movement untouched.
      EXPECT_EQ(log->events[2].relative, Vec2(10.0f, 3.0f));
    }
    // The pointer ends in the same place whether or not the events were merged.
    EXPECT_EQ(g.input->pointer_position(), Vec2(50.0f, 5.0f));
  }
}

TEST(InputState, MergingKeepsTheOrderOfOtherEvents) {
  Game g;
  auto* log = g.tree.root()->make_child<EventLog>("Log");
  g.input->inject(mouse_motion_event({1, 0}, {1, 0}));
  g.input->inject(mouse_motion_event({2, 0}, {1, 0}));
  g.input->inject(key_event(Key::Q, true));
  g.input->inject(mouse_motion_event({3, 0}, {1, 0}));
  g.input->inject(mouse_motion_event({4, 0}, {1, 0}, mouse_button_mask(1)));  // a button held
  g.input->inject(drag_event(0, {5, 5}, {1, 1}));
  g.input->inject(drag_event(1, {6, 6}, {1, 1}));  // another finger
  g.input->inject(drag_event(1, {7, 7}, {1, 1}));
  g.input->flush_events();
  std::vector<InputKind> kinds;
  for (const InputEvent& e : log->events) kinds.push_back(e.kind);
  // Eight events become six. The first two motions merge; the key stands between them and the
  // third, which must not jump over it. The fourth has another button mask, so it stays apart. The
  // drag of finger 0 stays alone and the two of finger 1 merge.
  EXPECT_EQ(kinds, (std::vector<InputKind>{InputKind::MOUSE_MOTION, InputKind::KEY,
                                           InputKind::MOUSE_MOTION, InputKind::MOUSE_MOTION,
                                           InputKind::DRAG, InputKind::DRAG}));
  EXPECT_EQ(log->events[0].relative, Vec2(2, 0));
  // Two moves of (1, 1) by the same finger add up.
  EXPECT_EQ(log->events[5].relative, Vec2(2, 2));
  EXPECT_EQ(log->events[5].finger, 1);
}

TEST(InputState, DeadZonesFilterSmallAxisValues) {
  Game g;
  ActionMap& map = g.input->actions();
  map.add_action("afterburner", 0.2f);
  map.add_event("afterburner", pad_axis_binding(PadAxis::LEFT_TRIGGER, 1.0f));
  // The pad is connected first because pad_axis() is read below, and an id that is not connected
  // reads as 0.
  const int pad = g.input->connect_pad("Test pad");
  struct Case {
    float value;
    bool held;
    float strength;
  };
  // With a zone of 0.2, a value of 0.6 gives (0.6 - 0.2) / (1 - 0.2) = 0.5, and full travel still
  // reaches 1. The rows run in order on one pad, so the drop from 1.0 to 0.15 also checks that the
  // action lets go inside the zone and not only at 0.
  const Case cases[] = {{0.1f, false, 0.0f}, {0.2f, false, 0.0f}, {0.6f, true, 0.5f},
                        {1.0f, true, 1.0f},  {0.15f, false, 0.0f}, {0.0f, false, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    g.input->inject(pad_axis_event(pad, PadAxis::LEFT_TRIGGER, c.value));
    g.input->flush_events();
    EXPECT_EQ(g.input->is_held("afterburner"), c.held);
    EXPECT_NEAR(g.input->strength("afterburner"), c.strength, 1e-5f);
    // The raw strength and the pad's own axis value ignore the dead zone.
    EXPECT_NEAR(g.input->raw_strength("afterburner"), c.value, 1e-5f);
    EXPECT_FLOAT_EQ(g.input->pad_axis(pad, PadAxis::LEFT_TRIGGER), c.value);
  }
}

TEST(InputState, AnAxisEventPressesOnlyWhenItCrossesTheDeadZone) {
  Game g;
  g.input->actions().add_action("ui_down", 0.5f);
  g.input->actions().add_event("ui_down", pad_axis_binding(PadAxis::LEFT_Y, 1.0f));
  const int pad = g.input->connect_pad("Test pad");
  auto* log = g.tree.root()->make_child<EventLog>("Log");
  for (float v : {0.2f, 0.8f, 0.9f, 1.0f, 0.3f, 0.1f, 0.7f})
    g.input->inject(pad_axis_event(pad, PadAxis::LEFT_Y, v));
  // All seven values are queued before this, so each crossing has to be found from one event to
  // the next within a single flush.
  g.input->flush_events();
  std::vector<int> presses, releases;
  for (const InputEvent& e : log->events) {
    // Asked after the flush, when the axis has come to rest at 0.7. The answers still differ from
    // event to event, so they come from the logged events and not from the present state.
    presses.push_back(g.input->is_press_of(e, "ui_down"));
    releases.push_back(g.input->is_release_of(e, "ui_down"));
  }
  // With the zone at 0.5, the value rises through it at 0.8 and again at 0.7, and falls through it
  // at 0.3. Moves that stay on one side, such as 0.8 to 0.9, are neither press nor release.
  EXPECT_EQ(presses, (std::vector<int>{0, 1, 0, 0, 0, 0, 1}));
  EXPECT_EQ(releases, (std::vector<int>{0, 0, 0, 0, 1, 0, 0}));
}

// The dead zone is applied to the length of the vector, not to each axis. Axis by axis, a slanted
// stick would be bent towards the nearer axis and small sideways movements would be cut off.
TEST(InputState, ActionVectorHasARadialDeadZone) {
  Game g;
  ActionMap& map = g.input->actions();
  const char* names[] = {"left", "right", "up", "down"};
  for (const char* n : names) map.add_action(n, 0.2f);
  map.add_event("left", pad_axis_binding(PadAxis::LEFT_X, -1.0f));
  map.add_event("right", pad_axis_binding(PadAxis::LEFT_X, 1.0f));
  map.add_event("up", pad_axis_binding(PadAxis::LEFT_Y, -1.0f));
  map.add_event("down", pad_axis_binding(PadAxis::LEFT_Y, 1.0f));
  map.add_event("left", key_binding(Key::LEFT));
  map.add_event("up", key_binding(Key::UP));
  const int pad = g.input->connect_pad("Test pad");
  // Each axis arrives as an event of its own, so both are delivered before the vector is read. The
  // pad keeps its last values between calls.
  auto stick = [&](float x, float y) {
    g.input->inject(pad_axis_event(pad, PadAxis::LEFT_X, x));
    g.input->inject(pad_axis_event(pad, PadAxis::LEFT_Y, y));
    g.input->flush_events();
    return g.input->action_vector("left", "right", "up", "down");
  };
  EXPECT_EQ(stick(0.1f, 0.1f), Vec2(0, 0));  // length 0.14: inside
  Vec2 v = stick(0.3f, 0.4f);                // length 0.5 -> (0.5 - 0.2) / 0.8
  EXPECT_NEAR(std::hypot(v.x, v.y), 0.375f, 1e-5f);
  // 0.3 / 0.4 = 0.75: rescaling changes the length and keeps the direction.
  EXPECT_NEAR(v.x / v.y, 0.75f, 1e-5f);
  // Length 1 gives (1 - 0.2) / 0.8 = 1, so a fully pushed stick is left as it is.
  v = stick(-0.6f, 0.8f);  // full length, direction kept
  EXPECT_NEAR(v.x, -0.6f, 1e-5f);
  EXPECT_NEAR(v.y, 0.8f, 1e-5f);
  // A stick below the actions' dead zone still counts with a smaller zone of the caller's.
  stick(0.15f, 0.0f);
  // The last argument replaces the zone of 0.2: the length of 0.15 lies outside 0.05 and becomes
  // 0.1 / 0.95, about 0.105.
  EXPECT_NEAR(g.input->action_vector("left", "right", "up", "down", 0.05f).x,
              (0.15f - 0.05f) / 0.95f, 1e-5f);
  // Keys: two at once are clamped to length 1.
  stick(0.0f, 0.0f);
  // The stick was put back to the centre just before, so only the keys count here.
  g.input->inject(key_event(Key::LEFT, true));
  g.input->inject(key_event(Key::UP, true));
  g.input->flush_events();
  v = g.input->action_vector("left", "right", "up", "down");
  // Left and up at full strength would have length 1.414 without the clamp, and diagonal movement
  // would be faster than straight.
  EXPECT_NEAR(std::hypot(v.x, v.y), 1.0f, 1e-5f);
  // Left and up are the negative directions of the vector.
  EXPECT_LT(v.x, 0.0f);
  EXPECT_LT(v.y, 0.0f);
}

TEST(InputState, NothingStaysHeldWhenItsInputGoesAway) {
  Game g;
  ActionMap& map = g.input->actions();
  map.add_action("fire_primary");
  map.add_action("countermeasure");
  map.add_event("fire_primary", key_binding(Key::SPACE));
  map.add_event("countermeasure", pad_button_binding(PadButton::FACE_RIGHT));
  map.add_event("countermeasure", pad_axis_binding(PadAxis::RIGHT_TRIGGER, 1.0f));

  // Unbound while held: the release still lets go.
  g.input->inject(key_event(Key::SPACE, true));
  g.input->flush_events();
  map.remove_event("fire_primary", key_binding(Key::SPACE));
  map.add_event("fire_primary", key_binding(Key::K));
  // Space is no longer bound to anything, so the bindings alone could not tell which action this
  // release belongs to. The action must still let go, or it would stay held with no key to end it.
  g.input->inject(key_event(Key::SPACE, false));
  g.input->flush_events();
  EXPECT_FALSE(g.input->is_held("fire_primary"));

  // A pad that goes while a button and a trigger are held releases both, and what it sent
  // just before going is not lost.
  auto* probe = g.tree.root()->make_child<Probe>(g.input, "countermeasure");
  const int pad = g.input->connect_pad("Test pad");
  g.input->inject(pad_button_event(pad, PadButton::FACE_RIGHT, true));
  g.input->inject(pad_axis_event(pad, PadAxis::RIGHT_TRIGGER, 1.0f));
  // There was no flush before this, so the button and the trigger are still waiting in the queue
  // when the pad goes.
  g.input->disconnect_pad(pad);
  EXPECT_FALSE(g.input->is_held("countermeasure"));
  EXPECT_FALSE(g.input->is_pad_connected(pad));
  g.tree.advance(STEP);
  // Both edges show in the one frame that ran: the queued press was counted before the disconnect
  // released it.
  EXPECT_EQ(probe->frame_pressed, (std::vector<bool>{true}));
  EXPECT_EQ(probe->frame_released, (std::vector<bool>{true}));
}

// Physical keys are down whether or not any action binds them, from the press's delivery
// to the release's; repeats, other keys and the right twin of a modifier change nothing.
TEST(InputState, PhysicalKeysAreDownBetweenTheirPressAndRelease) {
  // No action is added in this test, so the key state cannot come from a binding.
  Game g;
  g.input->inject(key_event(Key::W, true));
  EXPECT_FALSE(g.input->is_key_down(Key::W));  // still waiting in the queue
  g.input->flush_events();
  EXPECT_TRUE(g.input->is_key_down(Key::W));
  EXPECT_FALSE(g.input->is_key_down(Key::S));

  g.input->inject(key_event(Key::RIGHT_SHIFT, true));
  g.input->inject(key_event(Key::W, true, /*repeat=*/true));
  g.input->inject(key_event(Key::D, true));
  g.input->inject(key_event(Key::W, false));
  g.input->flush_events();
  EXPECT_FALSE(g.input->is_key_down(Key::W));
  EXPECT_TRUE(g.input->is_key_down(Key::D));
  // The key state keeps the two Shift keys apart, unlike action matching, where a binding to Shift
  // also accepts the right one.
  EXPECT_TRUE(g.input->is_key_down(Key::RIGHT_SHIFT));
  EXPECT_FALSE(g.input->is_key_down(Key::SHIFT));

  // A repeat that arrives after the release does not press the key again; out-of-range keys
  // read as up.
  g.input->inject(key_event(Key::D, false));
  // The repeat comes in after the release of D, so counting it as a press would leave the key down
  // for good.
  g.input->inject(key_event(Key::D, true, /*repeat=*/true));
  g.input->flush_events();
  EXPECT_FALSE(g.input->is_key_down(Key::D));
  EXPECT_FALSE(g.input->is_key_down(Key::NONE));
  // One past the highest key code: the query has to check its range before it looks anything up.
  EXPECT_FALSE(g.input->is_key_down(Key(KEY_CODE_MAX + 1)));
}

TEST(InputState, PadsTakeTheLowestFreeIdAndKeepIt) {
  Game g;
  const int a = g.input->connect_pad("A");
  const int b = g.input->connect_pad("B");
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  g.input->disconnect_pad(a);
  // The pad that stays keeps id 1; ids are not moved down to fill the gap.
  EXPECT_EQ(g.input->connected_pads(), std::vector<int>{1});
  const int c = g.input->connect_pad("C");
  // Id 0 became free with the first pad and is handed out again before any higher one.
  EXPECT_EQ(c, 0);
  EXPECT_EQ(g.input->connected_pads(), (std::vector<int>{1, 0}));  // connection order
  EXPECT_EQ(g.input->pad_name(b), "B");
  g.input->inject(pad_button_event(b, PadButton::START, true));
  g.input->flush_events();
  EXPECT_TRUE(g.input->is_pad_button_down(b, PadButton::START));
  // Button state is kept per pad: the press on b does not show on c.
  EXPECT_FALSE(g.input->is_pad_button_down(c, PadButton::START));
  // Id 7 was never handed out: its button reads as up and its axis as 0.
  EXPECT_FALSE(g.input->is_pad_button_down(7, PadButton::START));
  EXPECT_EQ(g.input->pad_axis(7, PadAxis::LEFT_X), 0.0f);
}

TEST(InputState, CursorModesAndMovesGoToTheBackEnd) {
  // Writes through pointers into vectors of the test, because the recorder itself is moved into
  // the input state and cannot be asked afterwards.
  struct Recorder : InputBackend {
    std::vector<CursorMode>* modes;
    std::vector<Vec2>* moves;
    void apply_cursor_mode(CursorMode m) override { modes->push_back(m); }
    void move_pointer(Vec2 p) override { moves->push_back(p); }
  };
  // Both vectors are declared before the game, so they are destroyed after the back end that
  // points to them.
  std::vector<CursorMode> modes;
  std::vector<Vec2> moves;
  Game g;
  EXPECT_EQ(g.input->cursor_mode(), CursorMode::VISIBLE);
  g.input->set_cursor_mode(CursorMode::CAPTURED);  // without a back end: state only
  auto rec = std::make_unique<Recorder>();
  // The pointers have no initial value, so they are set before the recorder is handed over.
  rec->modes = &modes;
  rec->moves = &moves;
  g.input->set_backend(std::move(rec));
  g.input->set_cursor_mode(CursorMode::CONFINED);
  g.input->set_cursor_mode(CursorMode::CONFINED);  // re-applied: the grab may have been lost
  g.input->move_pointer_to({640, 360});
  EXPECT_EQ(g.input->cursor_mode(), CursorMode::CONFINED);
  // CAPTURED is missing: a mode chosen before there was a back end is not passed on when one is
  // set. A caller that needs it applied sets the mode again.
  EXPECT_EQ(modes, (std::vector<CursorMode>{CursorMode::CONFINED, CursorMode::CONFINED}));
  EXPECT_EQ(moves, std::vector<Vec2>{Vec2(640, 360)});
  // The stored position follows the move at once, without waiting for a motion event to come back.
  EXPECT_EQ(g.input->pointer_position(), Vec2(640, 360));
}

TEST(InputState, EventsInjectedByAHandlerFollowInTheSameFlush) {
  Game g;
  g.input->actions().add_action("pause");
  auto* log = g.tree.root()->make_child<EventLog>("Log");
  // A touch control turning a finger into the pause action event.
  g.input->router().add_raw_handler(log, [&](InputEvent& e) {
    // The action event injected here passes through this same handler later in the flush. The test
    // on the kind lets it go by; without it, a handler could feed the queue for ever.
    if (e.kind == InputKind::TOUCH && e.pressed) {
      g.input->inject(action_event("pause", true));
      e.handled = true;
    }
  });
  g.input->inject(touch_event(0, {10, 10}, true));
  g.input->inject(key_event(Key::Q, true));
  g.input->flush_events();
  // The touch was handled before it reached the nodes, so two events are left. The key was queued
  // before the handler ran and therefore comes ahead of the action event.
  ASSERT_EQ(log->events.size(), 2u);
  EXPECT_EQ(log->events[0].kind, InputKind::KEY);
  EXPECT_EQ(log->events[1].kind, InputKind::ACTION);
  EXPECT_TRUE(g.input->is_held("pause"));
  // The flush goes on until the queue is empty, including what was added while it ran.
  EXPECT_EQ(g.input->pending_events(), 0u);
}

TEST(InputState, ErasedActionsReadAsNothing) {
  Game g;
  g.input->actions().add_action("glide");
  g.input->actions().add_event("glide", key_binding(Key::G));
  g.input->inject(key_event(Key::G, true));
  g.input->flush_events();
  EXPECT_TRUE(g.input->is_held("glide"));
  // Erased while its key is still down: the held state must not outlive the action.
  g.input->actions().erase_action("glide");
  EXPECT_FALSE(g.input->is_held("glide"));
  // The name is unknown by now, so there is nothing to release and the call says so.
  EXPECT_FALSE(g.input->release_action("glide"));
}

}  // namespace
}  // namespace vx
