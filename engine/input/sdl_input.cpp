/*
 * Translates SDL events into InputEvents for an InputState, and carries cursor modes and pointer
 * moves the other way, to SDL. The working state sits in one SdlBackend owned by the InputState:
 * open controllers, touching fingers, the chosen window and a pointer warp whose echo is still
 * expected. The free functions at the end find or create that back end and forward to it. Pumping
 * empties SDL's queue into the input queue first and flushes afterwards, though a pad's removal
 * delivers pending events on the spot.
 */
#include "engine/input/sdl_input.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "engine/input/input_state.h"

namespace vx {

// Key codes are SDL's scancodes (both are the HID usage numbers); a few spot checks keep the
// identity honest.
static_assert(int(Key::A) == SDL_SCANCODE_A && int(Key::Z) == SDL_SCANCODE_Z);
static_assert(int(Key::DIGIT_1) == SDL_SCANCODE_1 && int(Key::DIGIT_0) == SDL_SCANCODE_0);
static_assert(int(Key::ENTER) == SDL_SCANCODE_RETURN && int(Key::SPACE) == SDL_SCANCODE_SPACE);
static_assert(int(Key::BACKQUOTE) == SDL_SCANCODE_GRAVE && int(Key::SLASH) == SDL_SCANCODE_SLASH);
static_assert(int(Key::F1) == SDL_SCANCODE_F1 && int(Key::F12) == SDL_SCANCODE_F12);
static_assert(int(Key::UP) == SDL_SCANCODE_UP && int(Key::DELETE) == SDL_SCANCODE_DELETE);
static_assert(int(Key::KP_ENTER) == SDL_SCANCODE_KP_ENTER && int(Key::F13) == SDL_SCANCODE_F13);
static_assert(int(Key::CTRL) == SDL_SCANCODE_LCTRL && int(Key::RIGHT_META) == SDL_SCANCODE_RGUI);
// SDL_NUM_SCANCODES is a count, hence the minus one. Equality means key_from_code rejects no
// scancode but 0.
static_assert(KEY_CODE_MAX == SDL_NUM_SCANCODES - 1);
// Pad numbering is the game-controller layer's.
static_assert(int(PadButton::FACE_BOTTOM) == SDL_CONTROLLER_BUTTON_A);
static_assert(int(PadButton::FACE_RIGHT) == SDL_CONTROLLER_BUTTON_B);
static_assert(int(PadButton::FACE_LEFT) == SDL_CONTROLLER_BUTTON_X);
static_assert(int(PadButton::FACE_TOP) == SDL_CONTROLLER_BUTTON_Y);
static_assert(int(PadButton::START) == SDL_CONTROLLER_BUTTON_START);
static_assert(int(PadButton::DPAD_RIGHT) == SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
static_assert(int(PadButton::TOUCHPAD) == SDL_CONTROLLER_BUTTON_TOUCHPAD);
// The counts bound the casts in feed, so they must match SDL's as well as the single values do.
static_assert(PAD_BUTTON_COUNT == SDL_CONTROLLER_BUTTON_MAX);
static_assert(int(PadAxis::RIGHT_TRIGGER) == SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
static_assert(PAD_AXIS_COUNT == SDL_CONTROLLER_AXIS_MAX);

namespace {

// SDL's KMOD_SHIFT, KMOD_CTRL, KMOD_ALT and KMOD_GUI each cover the left and right key, so either
// side sets the flag.
uint32_t modifiers_from(Uint16 mod) {
  uint32_t m = MOD_NONE;
  if (mod & KMOD_SHIFT) m |= MOD_SHIFT;
  if (mod & KMOD_CTRL) m |= MOD_CTRL;
  if (mod & KMOD_ALT) m |= MOD_ALT;
  if (mod & KMOD_GUI) m |= MOD_META;
  return m;
}

// SDL numbers middle 2 and right 3, the reverse of MouseButton, so a plain cast would swap them.
// Buttons beyond the five named ones keep SDL's index.
int mouse_button_from(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return int(MouseButton::LEFT);
    case SDL_BUTTON_RIGHT:
      return int(MouseButton::RIGHT);
    case SDL_BUTTON_MIDDLE:
      return int(MouseButton::MIDDLE);
    case SDL_BUTTON_X1:
      return int(MouseButton::BACK);
    case SDL_BUTTON_X2:
      return int(MouseButton::FORWARD);
    default:
      return int(button);
  }
}

// Rebuilds the mask bit by bit because the numbering differs: SDL's middle button is bit 1 (value
// 2) and comes out as bit 2 (value 4).
uint32_t button_mask_from(Uint32 state) {
  uint32_t mask = 0;
  for (int b = 1; b <= 32; ++b)
    if (state & SDL_BUTTON(b)) mask |= mouse_button_mask(mouse_button_from(Uint8(b)));
  return mask;
}

// Dividing by 32767 lets full positive travel reach exactly 1; the lowest value, -32768, comes to
// slightly under -1, which the clamp trims.
float axis_from(int axis, Sint16 value) {
  const float v = float(value) / 32767.0f;
  if (axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
    return std::clamp(v, 0.0f, 1.0f);
  return std::clamp(v, -1.0f, 1.0f);
}

// Holds all SDL-side state for one InputState. Events flow in through feed, while InputBackend's
// two overrides carry requests out to SDL.
class SdlBackend : public InputBackend {
 public:
  ~SdlBackend() override {
    // After an SDL_Quit by the window layer the controllers are closed already.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) {
      for (Controller& c : controllers_) SDL_GameControllerClose(c.handle);
      // Only a subsystem reference that start took is given back, since SDL counts its
      // initialisations.
      if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    controllers_.clear();
  }

  // Once it has succeeded, further calls return true at once and ignore their options. After a
  // failure started_ stays false, so a later call tries again. Trouble with a mapping file is
  // reported but does not make the start fail.
  bool start(const SdlInputOptions& options) {
    if (started_) return true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
      std::fprintf(stderr, "input: game pads unavailable (%s)\n", SDL_GetError());
      return false;
    }
    started_ = true;
    for (const std::string& file : options.mapping_files) {
      SDL_RWops* rw = SDL_RWFromFile(file.c_str(), "rb");
      if (!rw) continue;  // not installed here: the built-in mappings stand
      // The 1 hands the stream over: SDL closes rw itself, whether or not the mappings load.
      if (SDL_GameControllerAddMappingsFromRW(rw, 1) < 0)
        std::fprintf(stderr, "input: %s: unreadable pad mappings (%s)\n", file.c_str(),
                     SDL_GetError());
    }
    return true;
  }

  void set_window(uint32_t id) { window_id_ = id; }

  void apply_cursor_mode(CursorMode mode) override {
    // Without video there is no pointer to change, and relative_ keeps its earlier value.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_Window* w = window();
    switch (mode) {
      case CursorMode::VISIBLE:
        SDL_SetRelativeMouseMode(SDL_FALSE);
        // The grab is undone as well as relative mode, since an earlier CONFINED may have left it
        // on.
        if (w) SDL_SetWindowGrab(w, SDL_FALSE);
        SDL_ShowCursor(SDL_ENABLE);
        break;
      case CursorMode::CONFINED:
        SDL_SetRelativeMouseMode(SDL_FALSE);
        if (w) SDL_SetWindowGrab(w, SDL_TRUE);
        SDL_ShowCursor(SDL_DISABLE);
        break;
      case CursorMode::CAPTURED:
        SDL_SetRelativeMouseMode(SDL_TRUE);
        break;
    }
    // move_pointer reads this to decide whether its warp will echo as a motion event.
    relative_ = mode == CursorMode::CAPTURED;
  }

  void move_pointer(Vec2 position) override {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_Window* w = window();
    if (!w) return;
    // Rounded to whole pixels, the unit of SDL's motion events, so that feed can compare the echo
    // exactly: 99.6 is warped to, and remembered as, 100.
    const int x = int(std::lround(position.x)), y = int(std::lround(position.y));
    SDL_WarpMouseInWindow(w, x, y);
    // SDL reports the warp as a motion outside relative mode; that motion is not the player's.
    if (!relative_) {
      warp_pending_ = true;
      warp_x_ = x;
      warp_y_ = y;
    }
  }

  // True means the event belongs to input, even when it is dropped on purpose; false leaves it to
  // the caller. Injecting only queues, so handlers run at a later flush.
  bool feed(InputState& input, const SDL_Event& e) {
    switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const Key key = key_from_code(int(e.key.keysym.scancode));
        if (key == Key::NONE) return true;
        input.inject(key_event(key, e.type == SDL_KEYDOWN, e.key.repeat != 0,
                               modifiers_from(e.key.keysym.mod)));
        return true;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        input.inject(mouse_button_event(mouse_button_from(e.button.button),
                                        e.type == SDL_MOUSEBUTTONDOWN,
                                        Vec2(float(e.button.x), float(e.button.y)),
                                        modifiers_from(Uint16(SDL_GetModState()))));
        return true;
      case SDL_MOUSEMOTION: {
        const bool was_warp = warp_pending_ && e.motion.x == warp_x_ && e.motion.y == warp_y_;
        // Cleared by the first motion after a warp, whether it matches or not, so one warp
        // swallows at most one event and a later real motion to the same pixel gets through.
        warp_pending_ = false;
        if (was_warp) return true;
        InputEvent m = mouse_motion_event(Vec2(float(e.motion.x), float(e.motion.y)),
                                          Vec2(float(e.motion.xrel), float(e.motion.yrel)),
                                          button_mask_from(e.motion.state));
        m.modifiers = modifiers_from(Uint16(SDL_GetModState()));
        input.inject(std::move(m));
        return true;
      }
      case SDL_MOUSEWHEEL: {
        float x = e.wheel.preciseX, y = e.wheel.preciseY;
        // A flipped wheel reports the opposite sign; negating both axes gives one direction
        // convention on every system.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
          x = -x;
          y = -y;
        }
        input.inject(mouse_wheel_event(Vec2(x, y), Vec2(float(e.wheel.mouseX),
                                                        float(e.wheel.mouseY))));
        return true;
      }
      case SDL_CONTROLLERDEVICEADDED:
        // For this event "which" is a device index; in the removal, button and axis events it is
        // an instance id. The two are not interchangeable.
        open_controller(input, e.cdevice.which);
        return true;
      case SDL_CONTROLLERDEVICEREMOVED:
        close_controller(input, e.cdevice.which);
        return true;
      case SDL_CONTROLLERDEVICEREMAPPED:
        return true;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP: {
        const int pad = pad_of(e.cbutton.which);
        // Events from a controller that was never opened give -1 and are dropped. The upper bound
        // keeps the cast within PadButton.
        if (pad >= 0 && e.cbutton.button < PAD_BUTTON_COUNT)
          input.inject(pad_button_event(pad, PadButton(e.cbutton.button),
                                        e.type == SDL_CONTROLLERBUTTONDOWN));
        return true;
      }
      case SDL_CONTROLLERAXISMOTION: {
        const int pad = pad_of(e.caxis.which);
        if (pad >= 0 && e.caxis.axis < PAD_AXIS_COUNT)
          input.inject(pad_axis_event(pad, PadAxis(e.caxis.axis),
                                      axis_from(e.caxis.axis, e.caxis.value)));
        return true;
      }
      case SDL_JOYAXISMOTION:
      case SDL_JOYBALLMOTION:
      case SDL_JOYHATMOTION:
      case SDL_JOYBUTTONDOWN:
      case SDL_JOYBUTTONUP:
      case SDL_JOYDEVICEADDED:
      case SDL_JOYDEVICEREMOVED:
      case SDL_JOYBATTERYUPDATED:
        return true;  // the game-controller events above say the same, mapped
      case SDL_FINGERDOWN:
      case SDL_FINGERUP:
      case SDL_FINGERMOTION:
        feed_finger(input, e.tfinger);
        return true;
      default:
        return false;
    }
  }

 private:
  // Ties SDL's handle and instance id to the pad id that connect_pad gave out. Each entry owns one
  // open of its handle, closed on removal or in the destructor.
  struct Controller {
    SDL_GameController* handle;
    SDL_JoystickID instance;
    int pad;
  };
  // SDL's finger ids are arbitrary and belong to a touch device, so the pair is mapped to a small
  // index that stays fixed while the finger is down.
  struct Finger {
    SDL_TouchID touch;
    SDL_FingerID finger;
    int index;
  };

  // Falls back from the chosen window to the one under the mouse, then to the one with the
  // keyboard. The result can still be null, which callers must check.
  SDL_Window* window() const {
    SDL_Window* w = window_id_ ? SDL_GetWindowFromID(window_id_) : nullptr;
    if (!w) w = SDL_GetMouseFocus();
    if (!w) w = SDL_GetKeyboardFocus();
    return w;
  }

  int pad_of(SDL_JoystickID instance) const {
    for (const Controller& c : controllers_)
      if (c.instance == instance) return c.pad;
    return -1;
  }

  void open_controller(InputState& input, int device_index) {
    SDL_GameController* gc = SDL_GameControllerOpen(device_index);
    if (!gc) {
      std::fprintf(stderr, "input: cannot open pad %d (%s)\n", device_index, SDL_GetError());
      return;
    }
    const SDL_JoystickID instance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
    if (pad_of(instance) >= 0) {  // announced twice (at start-up and by the device): one pad
      // SDL counts opens per controller, so this close only balances the second open and the first
      // handle stays usable.
      SDL_GameControllerClose(gc);
      return;
    }
    const char* name = SDL_GameControllerName(gc);
    const int pad = input.connect_pad(name ? name : "Game pad");
    controllers_.push_back({gc, instance, pad});
  }

  void close_controller(InputState& input, SDL_JoystickID instance) {
    auto it = std::find_if(controllers_.begin(), controllers_.end(),
                           [&](const Controller& c) { return c.instance == instance; });
    if (it == controllers_.end()) return;
    // Disconnecting delivers the pad's waiting events and releases what it held, so it comes
    // before the handle and the entry go.
    input.disconnect_pad(it->pad);
    SDL_GameControllerClose(it->handle);
    controllers_.erase(it);
  }

  void feed_finger(InputState& input, const SDL_TouchFingerEvent& f) {
    int w = 0, h = 0;
    SDL_Window* win = f.windowID ? SDL_GetWindowFromID(f.windowID) : nullptr;
    if (!win) win = window();
    if (win) SDL_GetWindowSize(win, &w, &h);
    // Without a window the positions stay 0..1: nothing is drawn to touch then anyway.
    const float sx = w > 0 ? float(w) : 1.0f, sy = h > 0 ? float(h) : 1.0f;
    // SDL gives finger positions as fractions of the window: 0.5 across a window 1280 wide becomes
    // 640. Drag distances below use the same scale.
    const Vec2 pos(f.x * sx, f.y * sy);

    auto it = std::find_if(fingers_.begin(), fingers_.end(), [&](const Finger& g) {
      return g.touch == f.touchId && g.finger == f.fingerId;
    });
    int index;
    if (it != fingers_.end()) {
      index = it->index;
    } else {
      // Takes the lowest free index: with fingers 0 and 1 down, lifting 0 lets the next finger be
      // 0 while the other stays 1.
      index = 0;
      while (std::any_of(fingers_.begin(), fingers_.end(),
                         [&](const Finger& g) { return g.index == index; }))
        ++index;
      // An unknown finger that is lifting is not stored, as no later event would remove it.
      if (f.type != SDL_FINGERUP) fingers_.push_back({f.touchId, f.fingerId, index});
    }
    if (f.type == SDL_FINGERMOTION) {
      input.inject(drag_event(index, pos, Vec2(f.dx * sx, f.dy * sy)));
      return;
    }
    input.inject(touch_event(index, pos, f.type == SDL_FINGERDOWN));
    // Forgotten only once its release has been injected, which frees the index for the next touch.
    if (f.type == SDL_FINGERUP)
      std::erase_if(fingers_, [&](const Finger& g) { return g.index == index; });
  }

  bool started_ = false;
  uint32_t window_id_ = 0;
  bool relative_ = false;
  // Set by move_pointer with the target pixel in warp_x_ and warp_y_, and cleared by the next
  // motion event.
  bool warp_pending_ = false;
  int warp_x_ = 0, warp_y_ = 0;
  std::vector<Controller> controllers_;
  std::vector<Finger> fingers_;
};

// The SDL back end of this InputState, made on first use when it has none; null when some
// other back end (a test's) is installed.
SdlBackend* sdl_backend(InputState& input) {
  // The InputState owns the new back end, so the returned pointer must not be deleted or outlive
  // it.
  if (!input.backend()) input.set_backend(std::make_unique<SdlBackend>());
  return dynamic_cast<SdlBackend*>(input.backend());
}

}  // namespace

bool start_sdl_input(InputState& input, const SdlInputOptions& options) {
  SdlBackend* b = sdl_backend(input);
  return b && b->start(options);
}

// May be called before start_sdl_input, as the back end is created here if needed. An id of 0
// means no fixed window.
void set_sdl_input_window(InputState& input, uint32_t window_id) {
  if (SdlBackend* b = sdl_backend(input)) b->set_window(window_id);
}

// With a foreign back end installed this returns false for each event, so the pump passes them on
// to its other handler.
bool feed_sdl_event(InputState& input, const SDL_Event& event) {
  SdlBackend* b = sdl_backend(input);
  return b && b->feed(input, event);
}

bool pump_sdl_events(InputState& input, const std::function<void(const SDL_Event&)>& other) {
  bool quit = false;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) {
      quit = true;
      // Polling goes on after a quit request, so events queued behind it are still handled. The
      // request itself is reported only through the return value, not through other.
      continue;
    }
    if (!feed_sdl_event(input, e) && other) other(e);
  }
  input.flush_events();
  return !quit;
}

}  // namespace vx
