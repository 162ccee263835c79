#pragma once
// Codes for the inputs a binding can name: physical keys, mouse buttons, game-pad buttons and
// axes, and the text that names a key.
//
// Keys are physical positions, numbered by the USB HID keyboard usage table (named after the
// key at that position on a US QWERTY layout). That numbering is what the settings file stores,
// so a saved binding means the same key on any layout and any machine. Pad buttons and axes
// follow the standard pad layout (a south/east/west/north face-button diamond, two sticks, two
// triggers), numbered in the order below; those numbers are stored too, so never reorder them.
//
// What it does not do: logical keys or text entry (the game binds positions only).
#include <cstdint>
#include <string>
#include <string_view>

namespace vx {

enum class Key : uint16_t {
  NONE = 0,
  A = 4, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  DIGIT_1 = 30, DIGIT_2, DIGIT_3, DIGIT_4, DIGIT_5, DIGIT_6, DIGIT_7, DIGIT_8, DIGIT_9, DIGIT_0,
  ENTER = 40,
  ESCAPE = 41,
  BACKSPACE = 42,
  TAB = 43,
  SPACE = 44,
  MINUS = 45,
  EQUAL = 46,
  LEFT_BRACKET = 47,
  RIGHT_BRACKET = 48,
  BACKSLASH = 49,
  NON_US_HASH = 50,
  SEMICOLON = 51,
  APOSTROPHE = 52,
  BACKQUOTE = 53,  // the key left of 1
  COMMA = 54,
  PERIOD = 55,
  SLASH = 56,
  CAPS_LOCK = 57,
  F1 = 58, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  PRINT_SCREEN = 70,
  SCROLL_LOCK = 71,
  PAUSE = 72,
  INSERT = 73,
  HOME = 74,
  PAGE_UP = 75,
  DELETE = 76,
  END = 77,
  PAGE_DOWN = 78,
  RIGHT = 79,
  LEFT = 80,
  DOWN = 81,
  UP = 82,
  NUM_LOCK = 83,
  KP_DIVIDE = 84,
  KP_MULTIPLY = 85,
  KP_MINUS = 86,
  KP_PLUS = 87,
  KP_ENTER = 88,
  KP_1 = 89, KP_2, KP_3, KP_4, KP_5, KP_6, KP_7, KP_8, KP_9, KP_0,
  KP_PERIOD = 99,
  NON_US_BACKSLASH = 100,
  MENU = 101,
  F13 = 104, F14, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24,
  // The left modifier keys carry the plain names; a binding to one also answers to its right
  // twin (see binding_key), since players treat either Shift as "Shift".
  CTRL = 224,
  SHIFT = 225,
  ALT = 226,
  META = 227,
  RIGHT_CTRL = 228,
  RIGHT_SHIFT = 229,
  RIGHT_ALT = 230,
  RIGHT_META = 231,
};

// Highest key code accepted from files and devices.
constexpr int KEY_CODE_MAX = 511;

constexpr int key_code(Key key) { return int(key); }
// The key for a stored code; NONE for codes outside 1..KEY_CODE_MAX.
Key key_from_code(int code);
// The name the controls panel shows: the character for letters and digits ("Q", "7"), a word
// for every other named key ("Space", "Slash", "Left Bracket", "F5"), "Key 123" for a code
// without a name, "" for NONE. key_from_name reads all of these back (ignoring case), NONE
// for anything else.
std::string key_name(Key key);
Key key_from_name(std::string_view name);
// Right modifier keys fold onto the left ones; every other key is itself.
Key binding_key(Key key);

// Modifier flags carried by key and mouse events (either side of the keyboard).
enum KeyModifier : uint32_t {
  MOD_NONE = 0,
  MOD_SHIFT = 1u << 0,
  MOD_CTRL = 1u << 1,
  MOD_ALT = 1u << 2,
  MOD_META = 1u << 3,
};

// Mouse buttons by index, 1-based; the held-buttons mask of a motion has bit (index - 1).
enum class MouseButton : int {
  LEFT = 1,
  RIGHT = 2,
  MIDDLE = 3,
  BACK = 4,
  FORWARD = 5,
};
constexpr uint32_t mouse_button_mask(int button) {
  return button >= 1 && button <= 32 ? 1u << (button - 1) : 0u;
}

enum class PadButton : int {
  FACE_BOTTOM = 0,
  FACE_RIGHT = 1,
  FACE_LEFT = 2,
  FACE_TOP = 3,
  BACK = 4,
  GUIDE = 5,
  START = 6,
  LEFT_STICK = 7,
  RIGHT_STICK = 8,
  LEFT_SHOULDER = 9,
  RIGHT_SHOULDER = 10,
  DPAD_UP = 11,
  DPAD_DOWN = 12,
  DPAD_LEFT = 13,
  DPAD_RIGHT = 14,
  MISC = 15,
  PADDLE_1 = 16,
  PADDLE_2 = 17,
  PADDLE_3 = 18,
  PADDLE_4 = 19,
  TOUCHPAD = 20,
};
constexpr int PAD_BUTTON_COUNT = 21;

// Sticks read -1..1 (right and down positive); triggers 0..1.
enum class PadAxis : int {
  LEFT_X = 0,
  LEFT_Y = 1,
  RIGHT_X = 2,
  RIGHT_Y = 3,
  LEFT_TRIGGER = 4,
  RIGHT_TRIGGER = 5,
};
constexpr int PAD_AXIS_COUNT = 6;

}  // namespace vx
