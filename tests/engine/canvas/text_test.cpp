#include <gtest/gtest.h>

#include <algorithm>

#include "engine/canvas/canvas.h"
#include "engine/canvas/font.h"
#include "engine/canvas/utf8.h"

namespace vx {
namespace {

TEST(Utf8, DecodesAndReplacesBadBytes) {
  struct Case {
    std::string in;
    std::u32string out;
  };
  const Case cases[] = {
      {"abc", U"abc"},
      {"Пилот ★", U"Пилот ★"},
      {"\xE2\x80", U"\uFFFD"},           // cut short
      {"\xC0\xAF", U"\uFFFD"},           // overlong '/'
      {"\xED\xA0\x80", U"\uFFFD"},       // a surrogate
      {"a\xFFz", U"a\uFFFDz"},           // a byte that starts nothing
      {"\xE2\x28\xA1", U"\uFFFD(\uFFFD"},  // broken in the middle: resume at the '('
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(utf8_decode(c.in), c.out);
  }
  EXPECT_EQ(utf8_encode(U"Ё↻✓"), "Ё↻✓");
  EXPECT_EQ(utf8_length("мир!"), 4u);
}

TEST(Utf8, UpperCaseKnowsCyrillic) {
  EXPECT_EQ(to_upper("launch"), "LAUNCH");
  EXPECT_EQ(to_upper("запуск ёлки"), "ЗАПУСК ЁЛКИ");
  EXPECT_EQ(to_upper("café ★ 3"), "CAFÉ ★ 3");
}

class FontTest : public testing::Test {
 protected:
  void SetUp() override {
    font = Font::default_font();
    if (!font) GTEST_SKIP() << "no DejaVu Sans on this machine";
  }
  std::shared_ptr<Font> font;
};

TEST_F(FontTest, HasTheGameSymbolsAndCyrillic) {
  for (char32_t c : std::u32string(U"★●▶✓◆◇✕◈×↻—◎▸▾…■▲←→↑↓ЖщЁ")) {
    SCOPED_TRACE(int(c));
    EXPECT_TRUE(font->has_char(c));
    EXPECT_GT(font->glyph(c, 18).advance, 0.0f);
  }
}

TEST_F(FontTest, MeasureKerningAndLines) {
  float one = font->line_width("W", 20);
  EXPECT_GT(one, 0.0f);
  EXPECT_NEAR(font->line_width("WWWW", 20), 4 * one, 0.5f);
  // Kerning pulls "AV" tighter than its letters side by side.
  EXPECT_LT(font->line_width("AV", 32), font->line_width("A", 32) + font->line_width("V", 32));
  Vec2 two = font->measure("short\na longer line", 16);
  EXPECT_FLOAT_EQ(two.x, font->line_width("a longer line", 16));
  EXPECT_FLOAT_EQ(two.y, 2 * font->line_height(16));
  EXPECT_GT(font->line_width("x", 40), font->line_width("x", 10));
}

TEST_F(FontTest, AnOutlineIsOneGrownShapeBeneathTheText) {
  const Glyph plain = font->glyph(U'O', 48);
  const Glyph ring = font->outline_glyph(U'O', 48, 10);
  ASSERT_GT(plain.w, 0);
  // Grown by the outline on every side (give or take the rasteriser's rounding).
  EXPECT_NEAR(ring.w, plain.w + 20, 2);
  EXPECT_NEAR(ring.h, plain.h + 20, 2);
  EXPECT_NEAR(ring.left, plain.left - 10, 1);
  EXPECT_NEAR(ring.top, plain.top + 10, 1);
  EXPECT_EQ(ring.advance, plain.advance);
  // Filled: the middle of the grown shape, inside the letter's stroke, is fully covered.
  const Image& a = font->atlas();
  EXPECT_EQ(a.at(ring.x + 4, ring.y + ring.h / 2)[3], 255);
  // One quad per glyph in the outline colour, untouched, then the text: a translucent
  // outline stays translucent instead of stacking up.
  Canvas c;
  const Color halo(0.5f, 1.0f, 0.6f, 0.22f);
  c.draw_string_outlined(font, Vec2(0, 60), "OK", 48, Color(1), 10, halo);
  ASSERT_EQ(c.vertices().size(), 16u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(c.vertices()[size_t(i)].color, halo);
  for (int i = 8; i < 16; ++i) EXPECT_EQ(c.vertices()[size_t(i)].color, Color(1));
}

TEST_F(FontTest, WrapBreaksAtSpacesAndSplitsOnlyOverlongWords) {
  const int size = 16;
  float word = font->line_width("alpha", size);
  std::vector<std::string> lines = wrap_text(*font, "alpha beta gamma", size, word * 1.6f);
  EXPECT_EQ(lines, (std::vector<std::string>{"alpha", "beta", "gamma"}));
  lines = wrap_text(*font, "alpha beta", size, 1000);
  EXPECT_EQ(lines, (std::vector<std::string>{"alpha beta"}));
  // A word wider than the line is the only thing cut mid-word.
  lines = wrap_text(*font, "ab supercalifragilistic", size, font->line_width("superca", size));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "ab");
  for (const std::string& l : lines)
    EXPECT_LE(font->line_width(l, size), font->line_width("superca", size) + 0.01f);
  std::string joined;
  for (size_t i = 1; i < lines.size(); ++i) joined += lines[i];
  EXPECT_EQ(joined, "supercalifragilistic");
  lines = wrap_text(*font, "one\n\ntwo", size, 1000);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "", "two"}));
}

TEST_F(FontTest, AClippedStringStopsAtItsWidth) {
  const std::string s = "WWWWWWWWWW";
  const float full = font->line_width(s, 20);
  Canvas whole, cut;
  cut.set_recording(true);
  whole.draw_string(font, Vec2(10, 40), s, 20, Color(1));
  const float limit = 0.45f * full;
  const float pen = cut.draw_string_clipped(font, Vec2(10, 40), s, 20, Color(1), limit);
  EXPECT_LE(pen, limit);
  ASSERT_FALSE(cut.is_empty());
  EXPECT_LT(cut.vertices().size(), whole.vertices().size()) << "glyphs past the cut are left out";
  float right = 0.0f;
  for (const CanvasVertex& v : cut.vertices()) right = std::max(right, v.position.x);
  EXPECT_NEAR(right, 10.0f + limit, 1e-3f) << "the glyph across the line is cut at it";
  // The cut glyph keeps its left part: its uv narrows with its quad.
  const CanvasVertex* v = cut.vertices().data() + cut.vertices().size() - 4;
  EXPECT_NEAR(v[1].uv.x - v[0].uv.x, v[1].position.x - v[0].position.x, 1e-3f);
  ASSERT_EQ(cut.calls().size(), 1u);
  EXPECT_EQ(cut.calls()[0].text, s);
  EXPECT_FLOAT_EQ(cut.calls()[0].width, limit);
  // A string that fits draws whole; no room draws nothing.
  Canvas fits, none;
  fits.draw_string_clipped(font, Vec2(10, 40), s, 20, Color(1), full + 50.0f);
  EXPECT_EQ(fits.vertices().size(), whole.vertices().size());
  none.draw_string_clipped(font, Vec2(10, 40), s, 20, Color(1), 0.0f);
  EXPECT_TRUE(none.is_empty());
}

TEST(Font, BadBytesAreRefused) {
  std::string error;
  EXPECT_EQ(Font::load_bytes({1, 2, 3, 4}, &error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Font::load_file("/nonexistent.ttf", &error), nullptr);
}

}  // namespace
}  // namespace vx
