#pragma once
// The SDL side of input, for the window layer only (game code never includes this).
//
// start_sdl_input brings up SDL's game-controller layer and installs the SDL back end in the
// InputState: pads are opened as they connect (SDL's built-in mapping database, which Debian's
// SDL ships compiled in, plus any mapping files named in the options that exist), the
// cursor modes and pointer moves go to SDL.
//
// Each frame the window layer calls pump_sdl_events: it drains SDL's queue, turns every input
// event into an InputEvent (injected, so merging and routing apply), hands all other events
// (window, display, drop ...) to `other`, and flushes the input queue at the end.
//
// Conversions:
//   keys         physical key codes (SDL scancodes are the same HID usage numbers);
//   mouse        buttons renumbered to MouseButton; motion with position and relative motion;
//                a motion that only reports our own pointer move is swallowed;
//   pads         only devices SDL recognises as game controllers; sticks -1..1, triggers 0..1;
//                SDL's raw joystick events are ignored (they would double every press);
//   fingers      touch and drag in window pixels; finger indices are the lowest free ones,
//                so the first finger down is 0 whatever id the system gave it.
// SDL has no pan gesture on Linux; PAN events come only from inject.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

union SDL_Event;

namespace vx {

class InputState;

struct SdlInputOptions {
  // Extra mapping databases (SDL's text format), loaded when the file exists.
  std::vector<std::string> mapping_files;
};

// False when SDL's game-controller layer cannot start; keyboard, mouse and touch still work
// through the window's events then, pads do not.
bool start_sdl_input(InputState& input, const SdlInputOptions& options = {});

// Tells the back end which window the cursor modes apply to (SDL_GetWindowID of it).
void set_sdl_input_window(InputState& input, uint32_t window_id);

// Returns false once SDL reports that the user asked to quit.
bool pump_sdl_events(InputState& input, const std::function<void(const SDL_Event&)>& other = {});

// One event; true when it was an input event (and was injected or used for pad bookkeeping).
bool feed_sdl_event(InputState& input, const SDL_Event& event);

}  // namespace vx
