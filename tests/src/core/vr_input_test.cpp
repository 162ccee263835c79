// VRInput on a fake headset's rig: the held controls and their threshold, the buttons and
// their shared actions, pause's press event, and what a freed controller or rig lets go.
#include "src/core/vr_input.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/input/input_event.h"
#include "engine/xr/tracked_controller.h"
#include "engine/xr/tracking_origin.h"
#include "tests/src/core/vr_world.h"

namespace vx {
namespace {

// Counts, each frame, the presses and releases of every action the controllers reach, and the
// press events of "pause" that travel to the game.
struct ActionProbe : Node {
  ActionProbe() : Node("ActionProbe") {}
  // was_pressed and was_released are true for the frame of the change, so a control held for ten
  // frames counts as one press.
  void on_frame(double) override {
    const auto* in = svc<InputState>();
    for (const char* a : VrWorld::ACTIONS) {
      if (in->was_pressed(a)) ++pressed[a];
      if (in->was_released(a)) ++released[a];
    }
  }
  // Pause is also followed as an event, since a press can show in the input state without an event
  // travelling through the tree.
  void on_input(InputEvent& e) override {
    if (e.kind == InputKind::ACTION && e.action == "pause" && e.pressed) ++pause_events;
  }
  std::map<std::string, int> pressed, released;
  int pause_events = 0;
};

struct Cockpit {
  Cockpit() {
    w.start();
    ship = w.spawn_player();
    // The rig belongs to the ship from here on: freeing the ship frees the rig and its controllers
    // too.
    w.xr->attach(ship);
    // The probe sits in the scene and not under the ship, so it outlives a ship that a test frees.
    probe = w.scene->make_child<ActionProbe>();
    w.fake->set_hand_tracked(LEFT_HAND, true);
    w.fake->set_hand_tracked(RIGHT_HAND, true);
    // One frame with both hands tracked before a test moves any control.
    w.frames(1);
  }
  bool held(const char* action) const { return w.input->is_held(action); }
  // Counts since the cockpit was built, unlike held(), which tells the state now. An action not
  // seen yet gives 0.
  int pressed(const char* action) { return probe->pressed[action]; }
  int released(const char* action) { return probe->released[action]; }

  // Owns the tree that ship and probe point into. ship must not be used once a test has freed it
  // and run a frame.
  VrWorld w;
  CombatShip* ship = nullptr;
  ActionProbe* probe = nullptr;
};

TEST(VRInput, HeldControlsPressAboveTheThresholdOrOnTheClick) {
  struct Case {
    const char* name;
    const char* hand;
    const char* axis;
    float value;
    const char* click;  // held down with the value, or null
    const char* action;
    bool fires;
  };
  // The threshold is 0.55 and must be exceeded: 0.55 itself does not fire, 0.56 does. A click
  // fires by itself, even with the trigger at 0.1 or the grip at 0.
  const Case cases[] = {
      {"right trigger half way", RIGHT_HAND, "trigger", 0.5f, nullptr, "fire_primary", false},
      {"right trigger at the threshold", RIGHT_HAND, "trigger", 0.55f, nullptr, "fire_primary",
       false},
      {"right trigger past it", RIGHT_HAND, "trigger", 0.56f, nullptr, "fire_primary", true},
      {"right trigger clicked, pulled a little", RIGHT_HAND, "trigger", 0.1f, "trigger_click",
       "fire_primary", true},
      {"right trigger past and clicked", RIGHT_HAND, "trigger", 0.9f, "trigger_click",
       "fire_primary", true},
      {"right grip", RIGHT_HAND, "grip", 0.8f, nullptr, "fire_secondary", true},
      {"right grip clicked", RIGHT_HAND, "grip", 0.0f, "grip_click", "fire_secondary", true},
      {"left trigger", LEFT_HAND, "trigger", 0.7f, nullptr, "throttle_up", true},
      {"left grip", LEFT_HAND, "grip", 0.7f, nullptr, "throttle_down", true},
      {"left grip half way", LEFT_HAND, "grip", 0.5f, nullptr, "throttle_down", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cockpit k;
    k.w.fake->set_input_float(c.hand, c.axis, c.value);
    if (c.click) k.w.fake->set_button(c.hand, c.click, true);
    k.w.frames(10);
    EXPECT_EQ(k.held(c.action), c.fires);
    // One press over ten frames, also where value and click hold the action together.
    EXPECT_EQ(k.pressed(c.action), c.fires ? 1 : 0);
    k.w.fake->set_input_float(c.hand, c.axis, 0.0f);
    if (c.click) k.w.fake->set_button(c.hand, c.click, false);
    k.w.frames(10);
    EXPECT_FALSE(k.held(c.action));
    EXPECT_EQ(k.released(c.action), c.fires ? 1 : 0);
    int others = 0;
    // A control that also set off a second action would pass the checks above, so the rest are
    // counted too.
    for (const char* a : VrWorld::ACTIONS)
      if (std::string(a) != c.action) others += k.pressed(a);
    EXPECT_EQ(others, 0);
  }
}

TEST(VRInput, ButtonsByHand) {
  struct Case {
    const char* hand;
    const char* button;
    const char* action;  // null: nothing
  };
  const Case cases[] = {
      {RIGHT_HAND, "ax_button", "countermeasure"},
      {RIGHT_HAND, "by_button", "cycle_secondary"},
      {RIGHT_HAND, "primary_click", "target_next_enemy"},
      {RIGHT_HAND, "menu_button", nullptr},
      {LEFT_HAND, "ax_button", "target_next_enemy"},
      {LEFT_HAND, "by_button", "target_friendly"},
      {LEFT_HAND, "primary_click", "afterburner"},
      {LEFT_HAND, "menu_button", "pause"},
      // The clicks are read as held controls, not as button events (pulled there, not here).
      {LEFT_HAND, "trigger_click", "throttle_up"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hand) + " " + c.button);
    Cockpit k;
    k.w.fake->set_button(c.hand, c.button, true);
    k.w.frames(3);
    int total = 0;
    for (const char* a : VrWorld::ACTIONS) total += k.pressed(a);
    // The sum covers all the listed actions: together with the check of the named one it shows
    // that nothing else was pressed.
    EXPECT_EQ(total, c.action ? 1 : 0);
    if (c.action) {
      EXPECT_EQ(k.pressed(c.action), 1);
    }
    // Only the left menu button may send the event; the right one has no action at all.
    EXPECT_EQ(k.probe->pause_events, c.action && std::string(c.action) == "pause" ? 1 : 0);
    k.w.fake->set_button(c.hand, c.button, false);
    k.w.frames(3);
    if (c.action) {
      EXPECT_FALSE(k.held(c.action));
      EXPECT_EQ(k.released(c.action), 1);
    }
  }
  // No action is a null pointer and not an empty string, so callers must test for it.
  EXPECT_EQ(VRInput::button_action("right", "menu_button"), nullptr);
  EXPECT_EQ(VRInput::button_action("left", "no_such_button"), nullptr);
}

TEST(VRInput, TwoButtonsOnOneActionShareIt) {
  Cockpit k;
  // The right stick's click and the left hand's ax_button both stand for target_next_enemy.
  k.w.fake->set_button(RIGHT_HAND, "primary_click", true);
  k.w.fake->set_button(LEFT_HAND, "ax_button", true);
  k.w.frames(2);
  EXPECT_TRUE(k.held("target_next_enemy"));
  // The second button finds the action already held, so it adds no press.
  EXPECT_EQ(k.pressed("target_next_enemy"), 1);
  // Either one let go releases it, though the other is still down.
  k.w.fake->set_button(LEFT_HAND, "ax_button", false);
  k.w.frames(2);
  EXPECT_FALSE(k.held("target_next_enemy"));
  EXPECT_EQ(k.released("target_next_enemy"), 1);
}

TEST(VRInput, AControllerFreedMidHoldLetsGoNextFrame) {
  Cockpit k;
  k.w.fake->set_input_float(RIGHT_HAND, "trigger", 1.0f);
  k.w.fake->set_input_float(LEFT_HAND, "trigger", 1.0f);
  k.w.frames(2);
  ASSERT_TRUE(k.held("fire_primary"));
  k.w.xr->xr_right()->free_later();
  // free_later takes effect during this frame. The frame after it is the one in which VRInput must
  // find the controller gone and let go.
  k.w.frames(1);
  ASSERT_EQ(k.w.xr->xr_right(), nullptr);
  k.w.frames(1);
  EXPECT_FALSE(k.held("fire_primary"));
  EXPECT_TRUE(k.held("throttle_up")) << "the other hand keeps its hold";
}

TEST(VRInput, AFreedRigLeavesNothingPressed) {
  Cockpit k;
  k.w.fake->set_input_float(RIGHT_HAND, "trigger", 1.0f);
  k.w.fake->set_input_float(LEFT_HAND, "grip", 1.0f);
  k.w.fake->set_button(RIGHT_HAND, "ax_button", true);
  k.w.fake->set_button(LEFT_HAND, "menu_button", true);
  k.w.frames(2);
  // Makes sure that all four are held first; otherwise the check at the end would prove nothing.
  for (const char* a : {"fire_primary", "throttle_down", "countermeasure", "pause"})
    ASSERT_TRUE(k.held(a)) << a;
  // The mission goes, and the rig with its ship: the menus find nothing held.
  k.ship->free_later();
  k.w.frames(1);
  // After a single frame, and for all the actions, not just the four that were held.
  for (const char* a : VrWorld::ACTIONS) EXPECT_FALSE(k.held(a)) << a;
}

}  // namespace
}  // namespace vx
