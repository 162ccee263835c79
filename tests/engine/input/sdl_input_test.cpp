/*
 * Feeds hand-made SDL events, and later a virtual pad, through the SDL input layer and checks what
 * reaches a node in a scene tree. Events go from feed_sdl_event or pump_sdl_events into an
 * InputState, which delivers them to the logging node on a flush; the pump delivers by itself,
 * while the direct feed needs flush_events before the log is read. Tests that need SDL's video or
 * game-controller layer skip when it cannot start, and they pick the dummy video driver before SDL
 * starts.
 */
#include "engine/input/sdl_input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/scene_tree.h"
#include "engine/input/input_state.h"

namespace vx {
namespace {

struct EventLog : Node {
  EventLog() : Node("Log") {}
  void on_input(InputEvent& e) override { events.push_back(e); }
  std::vector<InputEvent> events;
};

// tree has to stay the first member, since the initialisers of the other two use it and members
// are initialised in declaration order. Both pointers are borrowed; nothing here deletes them.
struct Game {
  SceneTree tree;
  InputState* input = tree.services().provide(tree, std::make_unique<InputState>());
  EventLog* log = tree.root()->make_child<EventLog>();
};

SDL_Event key(Uint32 type, SDL_Scancode code, int repeat = 0) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.scancode = code;
  e.key.repeat = Uint8(repeat);
  // Set on each key event: the left-hand SDL bit must come out as MOD_SHIFT, which names no side.
  e.key.keysym.mod = KMOD_LSHIFT;
  return e;
}

SDL_Event mouse_button(Uint8 button, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.x = 12;
  e.button.y = 34;
  return e;
}

// SDL finger positions are fractions of the window from 0 to 1, not pixels. The touch id is the
// same for each finger, so only fingerId tells them apart.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = 7;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

TEST(SdlInput, EventsBecomeInputEvents) {
  Game g;
  const SDL_Event events[] = {
      key(SDL_KEYDOWN, SDL_SCANCODE_SLASH),
      key(SDL_KEYDOWN, SDL_SCANCODE_SLASH, 1),
      key(SDL_KEYUP, SDL_SCANCODE_RSHIFT),
      mouse_button(SDL_BUTTON_RIGHT, true),
      mouse_button(SDL_BUTTON_MIDDLE, false),
      finger(SDL_FINGERDOWN, 9001, 0.5f, 0.5f),
      finger(SDL_FINGERDOWN, 42, 0.1f, 0.2f),
      finger(SDL_FINGERUP, 9001, 0.5f, 0.5f),
      finger(SDL_FINGERDOWN, 77, 0.3f, 0.3f),  // takes the freed index 0
      finger(SDL_FINGERMOTION, 42, 0.2f, 0.2f),
  };
  for (const SDL_Event& e : events) EXPECT_TRUE(feed_sdl_event(*g.input, e));
  SDL_Event other{};
  other.type = SDL_WINDOWEVENT;
  EXPECT_FALSE(feed_sdl_event(*g.input, other));
  g.input->flush_events();

  const auto& got = g.log->events;
  // Ten translated events give ten entries: the window event added none, and the key repeat was
  // passed on with its flag, not dropped. The assertion is fatal because fixed indices follow.
  ASSERT_EQ(got.size(), 10u);
  EXPECT_EQ(got[0].kind, InputKind::KEY);
  EXPECT_EQ(got[0].key, Key::SLASH);
  EXPECT_TRUE(got[0].pressed);
  EXPECT_FALSE(got[0].repeat);
  EXPECT_EQ(got[0].modifiers, uint32_t(MOD_SHIFT));
  EXPECT_TRUE(got[1].repeat);
  EXPECT_EQ(got[2].key, Key::RIGHT_SHIFT);
  EXPECT_FALSE(got[2].pressed);
  EXPECT_EQ(got[3].button, int(MouseButton::RIGHT));
  EXPECT_EQ(got[3].position, Vec2(12, 34));
  EXPECT_EQ(got[4].button, int(MouseButton::MIDDLE));
  std::vector<int> fingers;
  for (size_t i = 5; i < got.size(); ++i) fingers.push_back(got[i].finger);
  // 9001 takes index 0 and 42 takes 1; lifting 9001 still reports 0 and then frees it, so 77 gets
  // 0, while the moving 42 keeps 1.
  EXPECT_EQ(fingers, (std::vector<int>{0, 1, 0, 0, 1}));
  EXPECT_EQ(got[9].kind, InputKind::DRAG);
}

TEST(SdlInput, MotionKeepsRelativeMovementAndHeldButtons) {
  Game g;
  SDL_Event m{};
  m.type = SDL_MOUSEMOTION;
  m.motion.x = 100;
  m.motion.y = 50;
  m.motion.xrel = 3;
  m.motion.state = SDL_BUTTON_RMASK;
  feed_sdl_event(*g.input, m);
  g.input->flush_events();
  ASSERT_EQ(g.log->events.size(), 1u);
  EXPECT_EQ(g.log->events[0].relative, Vec2(3, 0));
  EXPECT_EQ(g.log->events[0].position, Vec2(100, 50));
  EXPECT_EQ(g.log->events[0].button_mask, mouse_button_mask(int(MouseButton::RIGHT)));
}

TEST(SdlInput, PumpDrainsTheQueueAndReportsQuit) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
  {
    // The inner block destroys the game before SDL_Quit runs.
    Game g;
    g.input->actions().add_action("pause");
    g.input->actions().add_event("pause", key_binding(Key::ESCAPE));
    SDL_Event e = key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
    SDL_PushEvent(&e);
    SDL_Event user{};
    user.type = SDL_USEREVENT;
    SDL_PushEvent(&user);
    int others = 0;
    EXPECT_TRUE(pump_sdl_events(*g.input, [&](const SDL_Event& o) { others += o.type == SDL_USEREVENT; }));
    EXPECT_EQ(others, 1);
    EXPECT_TRUE(g.input->is_held("pause"));  // delivered by the pump, not a frame later
    ASSERT_EQ(g.log->events.size(), 1u);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(pump_sdl_events(*g.input));
  }
  SDL_Quit();
}

TEST(SdlInput, OurOwnPointerMoveIsNotThePlayersMotion) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("t", 0, 0, 320, 200, SDL_WINDOW_HIDDEN);
  if (!window) {
    SDL_Quit();
    GTEST_SKIP() << "no window: " << SDL_GetError();
  }
  {
    Game g;
    set_sdl_input_window(*g.input, SDL_GetWindowID(window));
    // Creating the window can queue events too; they are pumped and then cleared from the log, so
    // the checks below see only the pointer move.
    pump_sdl_events(*g.input);
    g.log->events.clear();
    g.input->set_cursor_mode(CursorMode::CONFINED);
    g.input->move_pointer_to({100, 50});
    pump_sdl_events(*g.input);
    // SDL reports a warped pointer as ordinary mouse motion. That event must be held back from the
    // nodes while the stored position still moves to (100, 50).
    for (const InputEvent& e : g.log->events) EXPECT_NE(e.kind, InputKind::MOUSE_MOTION);
    EXPECT_EQ(g.input->pointer_position(), Vec2(100, 50));
    // The player's next motion is theirs again.
    SDL_Event m{};
    m.type = SDL_MOUSEMOTION;
    // 104 is 4 past the moved pointer, matching xrel. A filter that went on swallowing motion
    // after the move would lose this event.
    m.motion.x = 104;
    m.motion.y = 50;
    m.motion.xrel = 4;
    SDL_PushEvent(&m);
    pump_sdl_events(*g.input);
    ASSERT_FALSE(g.log->events.empty());
    EXPECT_EQ(g.log->events.back().relative, Vec2(4, 0));
    g.input->set_cursor_mode(CursorMode::CAPTURED);
    g.input->set_cursor_mode(CursorMode::VISIBLE);
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
}

// A virtual pad on SDL's real game-controller path: connection, an axis, a button and the
// actions bound to them, then the pad going away.
TEST(SdlInput, VirtualPadOnTheRealPath) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  Game g;
  ActionMap& map = g.input->actions();
  map.add_action("fire_secondary");
  map.add_event("fire_secondary", pad_button_binding(PadButton::FACE_BOTTOM));
  map.add_action("afterburner");
  map.add_event("afterburner", pad_axis_binding(PadAxis::LEFT_TRIGGER, 1.0f));
  map.add_action("ui_right");
  map.add_event("ui_right", pad_axis_binding(PadAxis::LEFT_X, 1.0f));

  // The mapping file named here does not exist, and the rest of the test needs the start to
  // succeed in spite of it. A false return skips the test, it does not fail it.
  if (!start_sdl_input(*g.input, {{"/nonexistent/gamecontrollerdb.txt"}}))
    GTEST_SKIP() << "no SDL game-controller layer";
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
  desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
  desc.button_mask = (1u << (SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1)) - 1;
  desc.name = "Virtual pad";
  const int device = SDL_JoystickAttachVirtualEx(&desc);
  if (device < 0) GTEST_SKIP() << "no virtual joystick: " << SDL_GetError();
  SDL_Joystick* js = SDL_JoystickOpen(device);
  ASSERT_NE(js, nullptr);

  // SDL announces a new pad through its event queue, so the pad is listed only after a pump.
  pump_sdl_events(*g.input);
  ASSERT_EQ(g.input->connected_pads().size(), 1u);
  const int pad = g.input->connected_pads()[0];
  EXPECT_FALSE(g.input->pad_name(pad).empty());
  EXPECT_FALSE(g.input->is_held("afterburner")) << g.input->pad_axis(pad, PadAxis::LEFT_TRIGGER);

  SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_LEFTX, 32767);
  SDL_JoystickSetVirtualButton(js, SDL_CONTROLLER_BUTTON_A, 1);
  pump_sdl_events(*g.input);
  EXPECT_NEAR(g.input->pad_axis(pad, PadAxis::LEFT_X), 1.0f, 1e-3f);
  EXPECT_TRUE(g.input->is_pad_button_down(pad, PadButton::FACE_BOTTOM));
  EXPECT_TRUE(g.input->is_held("fire_secondary"));
  EXPECT_TRUE(g.input->is_held("ui_right"));
  bool saw_axis = false, saw_button = false;
  for (const InputEvent& e : g.log->events) {
    saw_axis |= e.kind == InputKind::PAD_AXIS && e.device == pad;
    saw_button |= e.kind == InputKind::PAD_BUTTON && e.device == pad && e.pressed;
  }
  EXPECT_TRUE(saw_axis);
  EXPECT_TRUE(saw_button);

  SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
  SDL_JoystickSetVirtualButton(js, SDL_CONTROLLER_BUTTON_A, 0);
  pump_sdl_events(*g.input);
  EXPECT_NEAR(g.input->pad_axis(pad, PadAxis::LEFT_TRIGGER), 1.0f, 1e-3f);
  EXPECT_TRUE(g.input->is_held("afterburner"));
  EXPECT_FALSE(g.input->is_held("fire_secondary"));

  // The trigger and the stick are still at full when the pad goes, so the disconnect itself has to
  // release both actions; the test sends no axis change that would.
  SDL_JoystickClose(js);
  SDL_JoystickDetachVirtual(device);
  pump_sdl_events(*g.input);
  EXPECT_TRUE(g.input->connected_pads().empty());
  EXPECT_FALSE(g.input->is_held("afterburner"));
  EXPECT_FALSE(g.input->is_held("ui_right"));
}

}  // namespace
}  // namespace vx
