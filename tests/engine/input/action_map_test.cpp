/*
 * Checks a table of named actions and their input bindings by itself, with no scene tree and no
 * input state around it. Each test builds its own map, fills it and asks it directly. The results
 * of the add, remove and erase calls are checked as the sign of whether the map changed, and
 * match() is treated as a plain lookup of one event against one action name.
 */
#include "engine/input/action_map.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(ActionMap, ActionsAndTheirEventsKeepTheirOrder) {
  ActionMap map;
  EXPECT_TRUE(map.add_action("fire"));
  EXPECT_TRUE(map.add_action("afterburner", 0.3f));
  EXPECT_TRUE(map.add_action("pause"));
  EXPECT_FALSE(map.add_action("fire", 0.9f));  // taken: left as it was
  EXPECT_FALSE(map.add_action(""));
  EXPECT_EQ(map.action_names(), (std::vector<std::string>{"fire", "afterburner", "pause"}));
  EXPECT_FLOAT_EQ(map.dead_zone("fire"), ActionMap::DEFAULT_DEAD_ZONE);
  EXPECT_FLOAT_EQ(map.dead_zone("afterburner"), 0.3f);

  EXPECT_TRUE(map.add_event("fire", key_binding(Key::SPACE)));
  EXPECT_TRUE(map.add_event("fire", mouse_button_binding(int(MouseButton::LEFT))));
  EXPECT_TRUE(map.add_event("fire", pad_button_binding(PadButton::FACE_LEFT)));
  EXPECT_TRUE(map.add_event("fire", pad_axis_binding(PadAxis::RIGHT_TRIGGER, 1.0f)));
  // An event built by key_event, here a release, counts as the same binding as one built by
  // key_binding, so only the key decides whether it is a duplicate.
  EXPECT_FALSE(map.add_event("fire", key_event(Key::SPACE, false)));  // already there
  EXPECT_FALSE(map.add_event("nothing", key_binding(Key::Q)));
  EXPECT_FALSE(map.add_event("fire", mouse_motion_event({}, {1, 1})));  // not a binding
  EXPECT_FALSE(map.add_event("fire", key_binding(Key::NONE)));

  const auto& events = map.events("fire");
  // Four adds went in and the refused ones left no trace. ASSERT ends the test on a wrong count,
  // because the indexing below would read past the end.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].key, Key::SPACE);
  EXPECT_EQ(events[1].kind, InputKind::MOUSE_BUTTON);
  EXPECT_EQ(events[2].button, int(PadButton::FACE_LEFT));
  EXPECT_EQ(events[3].axis, int(PadAxis::RIGHT_TRIGGER));

  // Opposite directions of one axis are two bindings; the same direction is one.
  EXPECT_TRUE(map.add_event("fire", pad_axis_binding(PadAxis::RIGHT_TRIGGER, -1.0f)));
  // 0.5 has the same sign as the 1.0 already bound, and the sign alone tells two bindings of one
  // axis apart. The list now holds five.
  EXPECT_FALSE(map.add_event("fire", pad_axis_binding(PadAxis::RIGHT_TRIGGER, 0.5f)));

  EXPECT_TRUE(map.remove_event("fire", mouse_button_binding(int(MouseButton::LEFT))));
  EXPECT_FALSE(map.remove_event("fire", mouse_button_binding(int(MouseButton::LEFT))));
  // Five less the mouse button leaves four; the pad button moves up from index 2 to 1 and the rest
  // keep their order.
  EXPECT_EQ(map.events("fire").size(), 4u);
  EXPECT_EQ(map.events("fire")[1].kind, InputKind::PAD_BUTTON);
  map.clear_events("fire");
  EXPECT_TRUE(map.events("fire").empty());
  EXPECT_TRUE(map.has_action("fire"));

  EXPECT_TRUE(map.erase_action("afterburner"));
  EXPECT_FALSE(map.erase_action("afterburner"));
  // Asking for the events of an erased name gives an empty list, not a failure.
  EXPECT_TRUE(map.events("afterburner").empty());
  EXPECT_EQ(map.action_names(), (std::vector<std::string>{"fire", "pause"}));
}

// match() answers separately whether the event concerns the action, whether it presses it, and how
// strongly. A release or a weak axis value still matches, so a caller can see an input let go.
TEST(ActionMap, MatchesEventsAgainstBindings) {
  ActionMap map;
  map.add_action("roll_right");
  map.add_action("interact");
  map.add_action("afterburner", 0.5f);
  map.add_action("ui_up", 0.2f);
  map.add_action("zoom_view");
  map.add_event("roll_right", key_binding(Key::E));
  map.add_event("interact", key_binding(Key::E));
  map.add_event("afterburner", pad_axis_binding(PadAxis::LEFT_TRIGGER, 1.0f));
  map.add_event("ui_up", pad_axis_binding(PadAxis::LEFT_Y, -1.0f));
  map.add_event("zoom_view", key_binding(Key::SHIFT));

  struct Case {
    const char* what;
    InputEvent event;
    const char* action;
    bool matches, pressed;
    float strength;
  };
  // Strength is rescaled so that it starts from 0 at the edge of the dead zone: the trigger at
  // 0.75 with a zone of 0.5 gives (0.75 - 0.5) / (1 - 0.5) = 0.5. The edge itself counts as
  // inside.
  const Case cases[] = {
      {"a key bound twice matches the first", key_event(Key::E, true), "roll_right", true, true, 1},
      {"... and the second", key_event(Key::E, true), "interact", true, true, 1},
      {"a release matches, unpressed", key_event(Key::E, false), "interact", true, false, 0},
      {"another key", key_event(Key::R, true), "interact", false, false, 0},
      {"right shift for Shift", key_event(Key::RIGHT_SHIFT, true), "zoom_view", true, true, 1},
      {"trigger inside the dead zone", pad_axis_event(0, PadAxis::LEFT_TRIGGER, 0.4f),
       "afterburner", true, false, 0},
      {"trigger exactly at it", pad_axis_event(0, PadAxis::LEFT_TRIGGER, 0.5f), "afterburner",
       true, false, 0},
      {"trigger beyond it, rescaled", pad_axis_event(0, PadAxis::LEFT_TRIGGER, 0.75f),
       "afterburner", true, true, 0.5f},
      {"stick up, bound upwards", pad_axis_event(1, PadAxis::LEFT_Y, -1.0f), "ui_up", true, true,
       1},
      {"stick down, bound upwards", pad_axis_event(1, PadAxis::LEFT_Y, 0.9f), "ui_up", true,
       false, 0},
      {"another axis", pad_axis_event(0, PadAxis::RIGHT_Y, -1.0f), "ui_up", false, false, 0},
      {"an action event matches its own name", action_event("interact", true), "interact", true,
       true, 1},
      {"... unbound or not", action_event("interact", true, 0.25f), "interact", true, true,
       0.25f},
      {"... and no other", action_event("interact", true), "roll_right", false, false, 0},
      {"unknown action", key_event(Key::E, true), "nothing", false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ActionMatch m = map.match(c.event, c.action);
    EXPECT_EQ(m.matches, c.matches);
    EXPECT_EQ(m.pressed, c.pressed);
    EXPECT_NEAR(m.strength, c.strength, 1e-5f);
  }
  // Inside the dead zone the strength is 0, but raw still carries the 0.4 that the axis reported.
  EXPECT_NEAR(map.match(pad_axis_event(0, PadAxis::LEFT_TRIGGER, 0.4f), "afterburner").raw, 0.4f,
              1e-5f);
}

TEST(ActionMap, MenuActionsComeWithTheirKeys) {
  ActionMap map;
  map.add_menu_actions();
  struct Case {
    const char* action;
    Key key;
  };
  const Case cases[] = {{"ui_up", Key::UP},          {"ui_down", Key::DOWN},
                        {"ui_left", Key::LEFT},      {"ui_right", Key::RIGHT},
                        {"ui_accept", Key::ENTER},   {"ui_cancel", Key::ESCAPE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    ASSERT_EQ(map.events(c.action).size(), 1u);
    EXPECT_TRUE(map.match(key_event(c.key, true), c.action).pressed);
  }
  // Game code adds its pad extras on top; a second call adds nothing twice.
  map.add_event("ui_accept", pad_button_binding(PadButton::FACE_BOTTOM));
  map.add_menu_actions();
  // One default key plus the pad button: the repeated call neither doubles the key nor throws away
  // what was added on top.
  EXPECT_EQ(map.events("ui_accept").size(), 2u);
  EXPECT_EQ(map.action_count(), 6u);
}

}  // namespace
}  // namespace vx
