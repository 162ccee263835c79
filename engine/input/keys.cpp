/*
 * Converts keys to the names players see and back, with arithmetic for the runs of letters,
 * digits, function keys and numeric pad keys, and one shared table for the other named keys.
 * key_name and key_from_name form a pair: a naming rule changed in one needs the same change in
 * the other, or text written by the first stops reading back. Numbers from outside become keys
 * through key_from_code, which bounds them. Nothing here keeps state between calls.
 */
#include "engine/input/keys.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace vx {

namespace {

// One row of the table that serves both directions. The lookup by name ignores case and takes the
// first match, so two rows must not differ in case alone.
struct KeyName {
  Key key;
  const char* name;
};

// Punctuation keys get words, not their characters: the controls panel joins a binding list
// with ", ", so a key shown as "," would read as a separator.
constexpr KeyName NAMED_KEYS[] = {
    {Key::ENTER, "Enter"},
    {Key::ESCAPE, "Escape"},
    {Key::BACKSPACE, "Backspace"},
    {Key::TAB, "Tab"},
    {Key::SPACE, "Space"},
    {Key::MINUS, "Minus"},
    {Key::EQUAL, "Equal"},
    {Key::LEFT_BRACKET, "Left Bracket"},
    {Key::RIGHT_BRACKET, "Right Bracket"},
    {Key::BACKSLASH, "Backslash"},
    {Key::NON_US_HASH, "Hash"},
    {Key::SEMICOLON, "Semicolon"},
    {Key::APOSTROPHE, "Apostrophe"},
    {Key::BACKQUOTE, "Backquote"},
    {Key::COMMA, "Comma"},
    {Key::PERIOD, "Period"},
    {Key::SLASH, "Slash"},
    {Key::CAPS_LOCK, "Caps Lock"},
    {Key::PRINT_SCREEN, "Print Screen"},
    {Key::SCROLL_LOCK, "Scroll Lock"},
    {Key::PAUSE, "Pause"},
    {Key::INSERT, "Insert"},
    {Key::HOME, "Home"},
    {Key::PAGE_UP, "Page Up"},
    {Key::DELETE, "Delete"},
    {Key::END, "End"},
    {Key::PAGE_DOWN, "Page Down"},
    {Key::RIGHT, "Right"},
    {Key::LEFT, "Left"},
    {Key::DOWN, "Down"},
    {Key::UP, "Up"},
    {Key::NUM_LOCK, "Num Lock"},
    {Key::KP_DIVIDE, "Kp Divide"},
    {Key::KP_MULTIPLY, "Kp Multiply"},
    {Key::KP_MINUS, "Kp Minus"},
    {Key::KP_PLUS, "Kp Plus"},
    {Key::KP_ENTER, "Kp Enter"},
    {Key::KP_PERIOD, "Kp Period"},
    {Key::NON_US_BACKSLASH, "Less"},
    {Key::MENU, "Menu"},
    {Key::CTRL, "Ctrl"},
    {Key::SHIFT, "Shift"},
    {Key::ALT, "Alt"},
    {Key::META, "Meta"},
    {Key::RIGHT_CTRL, "Right Ctrl"},
    {Key::RIGHT_SHIFT, "Right Shift"},
    {Key::RIGHT_ALT, "Right Alt"},
    {Key::RIGHT_META, "Right Meta"},
};

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The equal lengths checked above make b[i] valid. The casts matter because std::tolower is
  // undefined for negative char values.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// A whole decimal number, nothing else; -1 otherwise.
int parse_number(std::string_view s) {
  // Six digits at most, so the largest result is 999999 and n cannot overflow an int.
  if (s.empty() || s.size() > 6) return -1;
  int n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

// Gaps in the enum pass too: 102 has no enumerator but is a valid Key. The -1 of a failed
// parse_number becomes NONE.
Key key_from_code(int code) {
  return code >= 1 && code <= KEY_CODE_MAX ? Key(code) : Key::NONE;
}

std::string key_name(Key key) {
  const int code = int(key);
  if (key == Key::NONE) return {};
  // Code 20 is 16 past A (4), which gives "Q".
  if (code >= int(Key::A) && code <= int(Key::Z)) return std::string(1, char('A' + code - int(Key::A)));
  if (code >= int(Key::DIGIT_1) && code <= int(Key::DIGIT_9))
    return std::string(1, char('1' + code - int(Key::DIGIT_1)));
  // Zero needs its own case because its code follows 9 (39 after 38), as on the key row.
  if (key == Key::DIGIT_0) return "0";
  // The function keys sit in two separate runs, 58 to 69 and 104 to 115, so each needs its own
  // base.
  if (code >= int(Key::F1) && code <= int(Key::F12)) return "F" + std::to_string(code - int(Key::F1) + 1);
  if (code >= int(Key::F13) && code <= int(Key::F24))
    return "F" + std::to_string(code - int(Key::F13) + 13);
  if (code >= int(Key::KP_1) && code <= int(Key::KP_9))
    return "Kp " + std::to_string(code - int(Key::KP_1) + 1);
  if (key == Key::KP_0) return "Kp 0";
  for (const KeyName& k : NAMED_KEYS)
    if (k.key == key) return k.name;
  char buf[16];
  std::snprintf(buf, sizeof buf, "Key %d", code);
  return buf;
}

Key key_from_name(std::string_view name) {
  // A single character is settled here and never reaches the table, so "," gives NONE rather than
  // the comma key.
  if (name.size() == 1) {
    const char c = char(std::toupper(static_cast<unsigned char>(name[0])));
    if (c >= 'A' && c <= 'Z') return Key(int(Key::A) + (c - 'A'));
    if (c >= '1' && c <= '9') return Key(int(Key::DIGIT_1) + (c - '1'));
    if (c == '0') return Key::DIGIT_0;
    return Key::NONE;
  }
  if ((name[0] == 'F' || name[0] == 'f')) {
    const int n = parse_number(name.substr(1));
    if (n >= 1 && n <= 12) return Key(int(Key::F1) + n - 1);
    if (n >= 13 && n <= 24) return Key(int(Key::F13) + n - 13);
    // A number outside 1 to 24, as in "F0" or "F25", ends the search; text that is no number gives
    // -1 and goes on to the table.
    if (n >= 0) return Key::NONE;
  }
  if (name.size() > 3 && equal_ignoring_case(name.substr(0, 3), "Kp ")) {
    // "Kp 7" is resolved here, while "Kp Enter" parses as -1 and falls through to the table.
    const int n = parse_number(name.substr(3));
    if (n >= 1 && n <= 9) return Key(int(Key::KP_1) + n - 1);
    if (n == 0) return Key::KP_0;
  }
  if (name.size() > 4 && equal_ignoring_case(name.substr(0, 4), "Key ")) {
    // Only codes that have no name of their own come back in this form, so that every key
    // has exactly one spelling.
    const Key key = key_from_code(parse_number(name.substr(4)));
    // "Key 4" is refused because code 4 is named "A", while "Key 102" is accepted.
    return key != Key::NONE && key_name(key).compare(0, 4, "Key ") == 0 ? key : Key::NONE;
  }
  for (const KeyName& k : NAMED_KEYS)
    if (equal_ignoring_case(name, k.name)) return k.key;
  return Key::NONE;
}

Key binding_key(Key key) {
  switch (key) {
    case Key::RIGHT_CTRL:
      return Key::CTRL;
    case Key::RIGHT_SHIFT:
      return Key::SHIFT;
    case Key::RIGHT_ALT:
      return Key::ALT;
    case Key::RIGHT_META:
      return Key::META;
    default:
      return key;
  }
}

}  // namespace vx
