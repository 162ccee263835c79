/*
 * Checks that a sectioned key = value file, with values written as JSON, survives being written,
 * read, edited by hand and shared between writers. Values go in through set, out through to_text
 * or save, and back through parse or load; the getters then show whether type, value and order
 * held. Failure cases also check that a rejected parse leaves the object's earlier contents alone
 * and that the message names the line. File-based cases run in a temporary directory through
 * UserFiles.
 */
#include "engine/io/ini_file.h"

#include <gtest/gtest.h>

#include <climits>

#include "tests/engine/io/io_test_helpers.h"

namespace vx {
namespace {

using test::TempDir;

// The kind a reader cares about: nlohmann tells signed from unsigned integers, we do not.
std::string kind(const Dict& v) {
  if (v.is_boolean()) return "bool";
  // True for both signed and unsigned integers, so -7 set from C++ and 87 parsed from JSON are the
  // same kind.
  if (v.is_number_integer()) return "integer";
  if (v.is_number_float()) return "real";
  if (v.is_string()) return "string";
  if (v.is_array()) return "list";
  if (v.is_object()) return "dict";
  return "other";
}

TEST(IniFile, EveryValueReadsBackWithItsType) {
  struct Row {
    const char* key;
    Dict value;
  };
  // The values sit where a text format tends to lose something. 9007199254740993 is 2^53 + 1,
  // which a double would round to an even neighbour. 0.1 + 0.2 is 0.30000000000000004 and needs
  // all 17 digits, as a printed 0.3 would read back unequal. The strings carry quotes, line
  // breaks, control bytes and text that looks like a section header or comment.
  const Row rows[] = {
      {"on", true},
      {"off", false},
      {"zero", 0},
      {"negative", -7},
      {"big", 9007199254740993LL},  // not exact as a double
      {"smallest", LLONG_MIN},
      {"whole_real", 1.0},
      {"real", 0.35},
      {"tiny", -2.5e-7},
      {"huge", 1e300},
      {"sum", 0.1 + 0.2},
      {"empty", ""},
      {"quotes", "say \"hi\""},
      {"newlines", "line one\nline two\r\n"},
      {"backslash_tab", "C:\\dir\tx"},
      {"looks_like_syntax", "[video] a = 1 ; # {\"t\": 1}"},
      {"utf8", "Привет — «мир» …"},
      {"control", std::string("bell\x01\x7f", 6)},
      {"fire_primary", Dict::parse(R"([{"t": "key", "c": 87}])")},
      {"throttle_up", Dict::parse(R"([{"t": "ja", "a": 2, "v": -1.0}, {"t": "mb", "b": 1},
                                      {"t": "jb", "b": 0}])")},
      {"unbound", Dict::array()},
      {"nested", Dict::parse(R"([{"name": "a \"q\"\n", "list": [1, 2.0, [true]]}])")},
  };
  IniFile out;
  for (const Row& r : rows) ASSERT_TRUE(out.set("all", r.key, r.value)) << r.key;
  const std::string text = out.to_text();

  IniFile in;
  IoStatus st = in.parse(text);
  ASSERT_TRUE(st.ok) << st.error << "\n" << text;
  // The same count on both sides shows that no string value spilled over into extra keys and none
  // was lost.
  ASSERT_EQ(in.keys("all").size(), std::size(rows));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.key);
    const Dict* back = in.find("all", r.key);
    ASSERT_NE(back, nullptr);
    // Needed beside the equality check: the JSON library compares numbers across types, so an
    // integer 1 would equal the real 1.0 and a lost type would go unseen.
    EXPECT_EQ(kind(*back), kind(r.value));
    EXPECT_EQ(*back, r.value);
  }
  // Readable by hand, one key a line.
  EXPECT_NE(text.find("on = true\n"), std::string::npos) << text;
  // The ".0" is what makes the value read back as a real and not an integer.
  EXPECT_NE(text.find("whole_real = 1.0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("quotes = \"say \\\"hi\\\"\"\n"), std::string::npos) << text;
  // The members keep the order they were given, "t" before "c", not alphabetical order.
  EXPECT_NE(text.find("fire_primary = [{\"t\": \"key\", \"c\": 87}]\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("utf8 = \"Привет"), std::string::npos) << text;
}

TEST(IniFile, TypedGettersFallBackOnOtherTypes) {
  IniFile ini;
  ini.set("input", "aim_expo", 2);  // a hand-edited whole number for a real option
  ini.set("input", "haptics", 1);
  ini.set("video", "renderer", "gl_compatibility");
  ini.set("video", "strength", 1.5);
  EXPECT_DOUBLE_EQ(ini.get_real("input", "aim_expo", 0.0), 2.0);
  // Both defaults are tried because converting 1 to true would pass this line alone; the next one
  // would then fail.
  EXPECT_TRUE(ini.get_bool("input", "haptics", true));  // 1 is not a bool: the default
  EXPECT_FALSE(ini.get_bool("input", "haptics", false));
  // A real is not truncated to 1; the getter returns its default. Only the step from integer to
  // real, as with aim_expo, converts.
  EXPECT_EQ(ini.get_int("video", "strength", 9), 9);
  EXPECT_EQ(ini.get_string("video", "renderer", ""), "gl_compatibility");
  EXPECT_EQ(ini.get_string("video", "missing", "forward_plus"), "forward_plus");
  EXPECT_EQ(ini.get_string("nothing", "renderer", "d"), "d");
  EXPECT_EQ(ini.get("video", "missing", Dict::array()), Dict::array());
  EXPECT_DOUBLE_EQ(ini.get_real("video", "renderer", 0.5), 0.5);
}

// Settings, key bindings and the renderer start-up share the file: a writer that loads,
// changes its own keys and saves keeps everything else where it was.
TEST(IniFile, SaveKeepsOtherWritersSectionsAndOrder) {
  TempDir tmp;
  // Rooted at the same directory that tmp.put writes to, so load finds the file under its bare
  // name.
  UserFiles user(tmp.path());
  tmp.put("settings.cfg",
          "; hand-written\n"
          "[controls]\n"
          "fire_primary = [{\"t\": \"key\", \"c\": 87}]\n"
          "zoom = []\n"
          "\n"
          "[video]\n"
          "renderer = \"gl_compatibility\"\n"
          "renderer_failed = \"forward_plus\"\n"
          "fullscreen = false\n"
          "[custom]\n"
          "b = 2\n"
          "a = 1\n");
  IniFile ini;
  ASSERT_TRUE(ini.load(user, "settings.cfg").ok);
  // One key that exists and one in a new section: the first must keep its third place in [video],
  // the second must make [audio] at the end.
  ini.set("video", "fullscreen", true);
  ini.set("audio", "master_volume", 0.5);
  ASSERT_TRUE(ini.save(user, "settings.cfg").ok);

  IniFile back;
  IoStatus st = back.load(user, "settings.cfg");
  ASSERT_TRUE(st.ok) << st.error;
  EXPECT_EQ(back.sections(), (std::vector<std::string>{"controls", "video", "custom", "audio"}));
  EXPECT_EQ(back.keys("video"),
            (std::vector<std::string>{"renderer", "renderer_failed", "fullscreen"}));
  // The file lists b before a, so sorted keys would fail here.
  EXPECT_EQ(back.keys("custom"), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(back.get("controls", "fire_primary"), Dict::parse(R"([{"t":"key","c":87}])"));
  EXPECT_EQ(back.get("controls", "zoom"), Dict::array());
  EXPECT_EQ(back.get_string("video", "renderer_failed", ""), "forward_plus");
  EXPECT_TRUE(back.get_bool("video", "fullscreen", false));
  EXPECT_DOUBLE_EQ(back.get_real("audio", "master_volume", 0.0), 0.5);
}

TEST(IniFile, MalformedFilesFailWithTheLine) {
  struct Row {
    const char* text;
    const char* line;
  };
  const Row rows[] = {
      {"[video\nfullscreen = true\n", "line 1:"},
      {"[video]\nfullscreen = yes\n", "line 2:"},
      {"[video]\nfullscreen\n", "line 2:"},
      {"fullscreen = true\n", "line 1:"},
      {"[video]\nrenderer = \"forward_plus\n", "line 2:"},
      {"[controls]\n\n; c\nfire = [{\"t\": \"key\", \"c\": 87}\n", "line 4:"},
      {"[video]\nfull screen = true\n", "line 2:"},
      {"[video]\nfullscreen =\n", "line 2:"},
      {"[]\n", "line 1:"},
      {"[video] x\n", "line 1:"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    IniFile ini;
    // Gives the object contents before the parse, so that a cleared or half-filled result can be
    // told from an untouched one.
    ini.set("kept", "k", 1);
    IoStatus st = ini.parse(r.text, "settings.cfg");
    EXPECT_FALSE(st.ok);
    EXPECT_NE(st.error.find(std::string("settings.cfg: ") + r.line), std::string::npos)
        << st.error;
    // A failed load is not half a load.
    EXPECT_EQ(ini.sections(), std::vector<std::string>{"kept"});
  }
  // The JSON reader would stop at a NUL and keep the value before it.
  for (const std::string& text : {std::string("[video]\nfullscreen = true\0 junk\n", 32),
                                  std::string("[video]\nrenderer = \"gl\"\n\0\n", 26)}) {
    // The inputs are built with explicit lengths, 32 and 26, because a plain literal would end at
    // the NUL and the parser would never see it. One NUL follows a value, the other stands on a
    // line of its own.
    IniFile ini;
    IoStatus st = ini.parse(text, "settings.cfg");
    EXPECT_FALSE(st.ok);
    EXPECT_NE(st.error.find("NUL"), std::string::npos) << st.error;
  }
  TempDir tmp;
  IniFile ini;
  IoStatus missing = ini.load(UserFiles(tmp.path()), "settings.cfg");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.error.find("missing"), std::string::npos) << missing.error;
}

TEST(IniFile, AcceptsHandEditedLayout) {
  IniFile ini;
  // Mixes what editors and people leave behind: a UTF-8 byte order mark, CRLF and LF endings,
  // spaces inside the brackets and around the equals sign, a section opened twice, and a last line
  // with no newline.
  IoStatus st = ini.parse(
      "\xEF\xBB\xBF; comment\r\n"
      "  [ video ]  \r\n"
      "fullscreen=true\r\n"
      "   # another\n"
      "  motion_blur_strength   =   0.5   \n"
      "fullscreen = false\n"  // given twice: first place, last value
      "[video]\n"
      "rich_fx = false");
  ASSERT_TRUE(st.ok) << st.error;
  // The second [video] adds to the first, and the repeated fullscreen is listed once.
  EXPECT_EQ(ini.keys("video"),
            (std::vector<std::string>{"fullscreen", "motion_blur_strength", "rich_fx"}));
  // The default is true, so false can only come from the file, and from the later of the two
  // lines.
  EXPECT_FALSE(ini.get_bool("video", "fullscreen", true));
  EXPECT_DOUBLE_EQ(ini.get_real("video", "motion_blur_strength", 0), 0.5);
}

TEST(IniFile, EraseAndListing) {
  IniFile ini;
  ini.set("video", "a", 1);
  ini.set("video", "b", 2);
  ini.set("controls", "fire", Dict::array());
  EXPECT_TRUE(ini.erase_key("video", "a"));
  // A second erase returns false, so the result tells whether anything was removed.
  EXPECT_FALSE(ini.erase_key("video", "a"));
  EXPECT_EQ(ini.get("video", "b"), 2) << "the keys after an erased one are still found";
  EXPECT_FALSE(ini.erase_key("nothing", "a"));
  EXPECT_EQ(ini.keys("video"), std::vector<std::string>{"b"});
  EXPECT_TRUE(ini.erase_section("controls"));
  EXPECT_FALSE(ini.erase_section("controls"));
  EXPECT_FALSE(ini.has_section("controls"));
  EXPECT_TRUE(ini.erase_key("video", "b"));
  EXPECT_TRUE(ini.has_section("video"));  // emptied, not erased
  EXPECT_TRUE(ini.keys("video").empty());
  // Names that would break the file are refused, so what is saved always loads.
  EXPECT_FALSE(ini.set("video", "bad key", 1));
  EXPECT_FALSE(ini.set("vi]deo", "k", 1));
  EXPECT_FALSE(ini.set("video", "", 1));
  EXPECT_FALSE(ini.set("video", "k=v", 1));
  EXPECT_FALSE(ini.set("video", "k\nx", 1));
  // The refused calls left nothing behind: no "vi]deo" section and no extra key under video.
  EXPECT_EQ(ini.sections(), std::vector<std::string>{"video"});
  ini.set("audio", "master_volume", 0.5);
  EXPECT_TRUE(ini.erase_section("video"));
  // audio came after video, so its position moves when video goes; a lookup that kept the old
  // position would miss it.
  EXPECT_DOUBLE_EQ(ini.get_real("audio", "master_volume", 0), 0.5) << "a later section after an erased one";
  // JSON has no NaN. The text must still parse, and the getter must give its default of 3.0,
  // whether the key was left out or written as something other than a number.
  ini.set("video", "nan", std::numeric_limits<double>::quiet_NaN());
  IniFile back;
  EXPECT_TRUE(back.parse(ini.to_text()).ok) << ini.to_text();
  EXPECT_DOUBLE_EQ(back.get_real("video", "nan", 3.0), 3.0);
}

}  // namespace
}  // namespace vx
