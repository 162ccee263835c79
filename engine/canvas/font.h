#pragma once
// Font: a FreeType face with its glyphs rasterised on demand into one atlas image (white,
// coverage in alpha), at any pixel size. Measuring and word wrapping work on UTF-8 text.
//
// Coordinates: pixels, y down; a line's pen starts at its baseline. The atlas grows (and is
// rebuilt when full); version() changes whenever its pixels do, so a back end re-uploads then.
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/io/image.h"
#include "engine/math/math.h"

namespace vx {

struct Glyph {
  int x = 0, y = 0, w = 0, h = 0;  // rectangle in the atlas
  float left = 0, top = 0;         // from the pen to the bitmap's top-left (top is up)
  float advance = 0;
  bool present = false;            // false: the face has no such character
};

class Font {
 public:
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // null (and error set) when the file is missing or not a font.
  static std::shared_ptr<Font> load_file(const std::string& path, std::string* error = nullptr);
  static std::shared_ptr<Font> load_bytes(std::vector<uint8_t> bytes, std::string* error = nullptr);

  // The game's text face (DejaVu Sans): <data root>/fonts/DejaVuSans[-Bold].ttf, else the
  // system copy. Loaded once and shared; null only when neither exists.
  static std::shared_ptr<Font> default_font(bool bold = false);
  static void set_search_root(const std::string& data_root);

  const Glyph& glyph(char32_t c, int size);
  // The character grown by `outline` pixels all round (round joins), drawn beneath it as its
  // outline. One shape, so an outline of a translucent colour stays as translucent as asked.
  // Its advance is the plain glyph's; outline is clamped to 1..255.
  const Glyph& outline_glyph(char32_t c, int size, int outline);
  bool has_char(char32_t c) const;
  float kerning(char32_t left, char32_t right, int size);
  float ascent(int size);
  float descent(int size);  // positive, below the baseline
  float line_height(int size);

  // Width of one line (no line breaks considered).
  float line_width(std::string_view text, int size);
  // Widest line and total height of text with '\n' breaks.
  Vec2 measure(std::string_view text, int size);

  const Image& atlas() const { return atlas_; }
  uint64_t version() const { return version_; }
  // Bumped when a full atlas is cleared: glyph places recorded before then are stale.
  uint32_t generation() const { return generation_; }
  // The centre of an opaque white block in the atlas, in atlas pixels: plain shapes drawn
  // there share a batch with text.
  Vec2 white_texel() const;

 private:
  Font() = default;
  bool init(std::string* error);
  void set_size(int size);
  bool place(int w, int h, int* x, int* y);
  void reset_atlas(int height);
  void rasterise(char32_t c, int size, Glyph* out);
  void rasterise_outline(char32_t c, int size, int outline, Glyph* out);
  // Copies a coverage bitmap into the atlas (starting over when it is full); false when it
  // does not fit even then.
  bool store(const uint8_t* rows, int pitch, int w, int h, Glyph* out);

  struct Face;
  std::unique_ptr<Face> face_;
  std::vector<uint8_t> bytes_;
  int current_size_ = 0;
  std::unordered_map<uint64_t, Glyph> glyphs_;
  struct Metrics {
    float ascent, descent, height;
  };
  std::unordered_map<int, Metrics> metrics_;
  // Kerning asked of FreeType once per pair and size: HUD text is laid out every frame.
  std::unordered_map<uint64_t, float> kerning_;
  bool has_kerning_ = false;
  Image atlas_;
  int shelf_x_ = 0, shelf_y_ = 0, shelf_h_ = 0;
  uint64_t version_ = 1;
  uint32_t generation_ = 1;
};

// Breaks text into lines no wider than max_width: at spaces, and inside a word only when the
// word alone does not fit a line. Existing '\n' breaks are kept.
std::vector<std::string> wrap_text(Font& font, std::string_view text, int size, float max_width);

}  // namespace vx
