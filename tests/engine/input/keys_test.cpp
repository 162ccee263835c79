/*
 * Pins the conversions between a key's enum value, its code and its display name, so that none of
 * them loses information. A table test checks chosen keys against fixed names, a sweep checks each
 * code from 1 to KEY_CODE_MAX, and two further tests cover input that must give Key::NONE and the
 * folding of right-hand modifiers. The tests share no state and can run in any order.
 */
#include "engine/input/keys.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

// Every key the default bindings and the menu actions use, with the name the controls panel
// shows: letters and digits show their character, the rest a word.
TEST(Keys, EveryDefaultKeyRoundTripsThroughNameAndCode) {
  struct Case {
    Key key;
    const char* name;
  };
  const Case cases[] = {
      {Key::A, "A"}, {Key::Z, "Z"}, {Key::S, "S"}, {Key::SLASH, "Slash"},
      {Key::BACKSPACE, "Backspace"}, {Key::TAB, "Tab"}, {Key::SHIFT, "Shift"}, {Key::W, "W"},
      {Key::E, "E"}, {Key::M, "M"}, {Key::G, "G"}, {Key::SPACE, "Space"}, {Key::CTRL, "Ctrl"},
      {Key::PERIOD, "Period"}, {Key::COMMA, "Comma"}, {Key::R, "R"}, {Key::X, "X"},
      {Key::B, "B"}, {Key::Q, "Q"}, {Key::T, "T"}, {Key::RIGHT_BRACKET, "Right Bracket"},
      {Key::Y, "Y"}, {Key::F, "F"}, {Key::U, "U"}, {Key::H, "H"},
      {Key::LEFT_BRACKET, "Left Bracket"}, {Key::V, "V"}, {Key::DELETE, "Delete"},
      {Key::DIGIT_1, "1"}, {Key::DIGIT_2, "2"}, {Key::DIGIT_3, "3"},
      {Key::BACKQUOTE, "Backquote"}, {Key::DIGIT_4, "4"}, {Key::DIGIT_5, "5"},
      {Key::UP, "Up"}, {Key::DOWN, "Down"}, {Key::LEFT, "Left"}, {Key::RIGHT, "Right"},
      {Key::C, "C"}, {Key::F5, "F5"}, {Key::F6, "F6"}, {Key::F7, "F7"}, {Key::F8, "F8"},
      {Key::ESCAPE, "Escape"}, {Key::BACKSLASH, "Backslash"}, {Key::F9, "F9"}, {Key::P, "P"},
      {Key::F10, "F10"}, {Key::F11, "F11"}, {Key::ENTER, "Enter"}, {Key::F1, "F1"},
      {Key::F3, "F3"}, {Key::DIGIT_0, "0"}, {Key::KP_0, "Kp 0"}, {Key::F24, "F24"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(key_name(c.key), c.name);
    EXPECT_EQ(key_from_name(c.name), c.key);
    EXPECT_EQ(key_from_name(key_name(c.key)), c.key);
    EXPECT_EQ(key_from_code(key_code(c.key)), c.key);
  }
}

TEST(Keys, EveryCodeHasExactlyOneSpelling) {
  // Starts at 1 because code 0 gives Key::NONE, whose name is empty and would fail the first
  // assertion.
  for (int code = 1; code <= KEY_CODE_MAX; ++code) {
    const Key key = key_from_code(code);
    const std::string name = key_name(key);
    ASSERT_FALSE(name.empty()) << code;
    ASSERT_EQ(key_from_name(name), key) << code << " " << name;
  }
  // An unnamed code is spelled by number; a named one is not, so each key has one text.
  EXPECT_EQ(key_name(Key(300)), "Key 300");
  EXPECT_EQ(key_from_name("Key 44"), Key::NONE);
}

TEST(Keys, ForeignTextAndCodesGiveNone) {
  // F0 and F25 lie just outside the named function keys, and "Key 999" has the form of a numbered
  // name, so a match on the prefix alone is not enough.
  for (const char* text : {"", "?", "F0", "F25", "Spacebar", "Key", "Key x", "Key 999", "Kp 10"})
    EXPECT_EQ(key_from_name(text), Key::NONE) << text;
  EXPECT_EQ(key_from_name("space"), Key::SPACE);  // case does not matter
  EXPECT_EQ(key_from_name("q"), Key::Q);
  for (int code : {0, -1, KEY_CODE_MAX + 1}) EXPECT_EQ(key_from_code(code), Key::NONE) << code;
  EXPECT_EQ(key_name(Key::NONE), "");
}

TEST(Keys, RightModifiersBindAsTheLeftOnes) {
  EXPECT_EQ(binding_key(Key::RIGHT_SHIFT), Key::SHIFT);
  EXPECT_EQ(binding_key(Key::RIGHT_CTRL), Key::CTRL);
  EXPECT_EQ(binding_key(Key::SHIFT), Key::SHIFT);
  EXPECT_EQ(binding_key(Key::E), Key::E);
  // Folding is left to binding_key: if both sides shared one name, key_from_name could return only
  // one of them and the round trip over all codes would fail.
  EXPECT_NE(key_name(Key::RIGHT_SHIFT), key_name(Key::SHIFT));
}

}  // namespace
}  // namespace vx
