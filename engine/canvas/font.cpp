/*
 * Loads font faces through FreeType, packs their glyph bitmaps into a growing atlas, and measures
 * and wraps text from the glyph advances. A request for a glyph looks in the cache first; on a
 * miss the character is rasterised, store finds it a place and copies its coverage, and the result
 * is cached. The face holds one current pixel size shared by all these paths, so set_size comes
 * before glyph loading, kerning and metrics. A full atlas empties the glyph cache, which makes
 * earlier references and places invalid.
 */
#include "engine/canvas/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "engine/canvas/utf8.h"

namespace vx {

namespace {
constexpr int ATLAS_WIDTH = 1024;
constexpr int ATLAS_START_HEIGHT = 512;
constexpr int ATLAS_MAX_HEIGHT = 4096;
// Empty texels kept to the right of and below each glyph, so that filtered sampling does not pick
// up a neighbour.
constexpr int GLYPH_PAD = 1;
constexpr int WHITE_BLOCK = 4;

// One FreeType library for the process, started on first use and kept until exit. It is null when
// FreeType fails to start, which init checks.
FT_Library library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

// Character in the low 32 bits, size above it, outline width (0 for the plain glyph) on top.
uint64_t glyph_key(char32_t c, int size, int outline = 0) {
  // 'A' at size 16 with outline 2 gives 0x0002001000000041. Callers clamp size to 512 and outline
  // to 255, so the fields cannot overlap.
  return (uint64_t(outline) << 48) | (uint64_t(size) << 32) | uint64_t(c);
}

std::string& search_root() {
  static std::string root;
  return root;
}
}  // namespace

struct Font::Face {
  FT_Face face = nullptr;
  ~Face() {
    if (face) FT_Done_Face(face);
  }
};

// Defined here because unique_ptr needs the complete Face type to destroy it.
Font::~Font() = default;

std::shared_ptr<Font> Font::load_file(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "font: cannot open " + path;
    return nullptr;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::shared_ptr<Font> f = load_bytes(std::move(bytes), error);
  if (!f && error) *error += " (" + path + ")";
  return f;
}

std::shared_ptr<Font> Font::load_bytes(std::vector<uint8_t> bytes, std::string* error) {
  // The constructor is private, so make_shared cannot be used.
  std::shared_ptr<Font> f(new Font());
  f->bytes_ = std::move(bytes);
  // A font that fails here is dropped, so callers only ever receive one with a working face; the
  // glyph and metric methods use the face without checking.
  if (!f->init(error)) return nullptr;
  return f;
}

bool Font::init(std::string* error) {
  FT_Library lib = library();
  if (!lib) {
    if (error) *error = "font: FreeType did not start";
    return false;
  }
  face_ = std::make_unique<Face>();
  // FreeType reads the face from our buffer for as long as the face lives.
  if (bytes_.empty() || FT_New_Memory_Face(lib, bytes_.data(), FT_Long(bytes_.size()), 0,
                                           &face_->face) != 0) {
    face_.reset();
    if (error) *error = "font: not a font file";
    return false;
  }
  has_kerning_ = FT_HAS_KERNING(face_->face);
  reset_atlas(ATLAS_START_HEIGHT);
  return true;
}

void Font::set_search_root(const std::string& data_root) { search_root() = data_root; }

std::shared_ptr<Font> Font::default_font(bool bold) {
  // Shared by every game instance in the process: fonts are read-only once loaded.
  static std::map<bool, std::shared_ptr<Font>> cache;
  static std::map<bool, bool> tried;
  if (tried[bold]) return cache[bold];
  // Marked before the search, so a failed search is not repeated and later calls return the cached
  // null. The search root therefore has to be set before the first request for each weight.
  tried[bold] = true;
  const char* file = bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf";
  std::vector<std::string> candidates;
  if (!search_root().empty()) candidates.push_back(search_root() + "/fonts/" + file);
  if (const char* env = std::getenv("VOXMERION_DATA"); env && *env)
    candidates.push_back(std::string(env) + "/fonts/" + file);
  candidates.push_back(std::string("/usr/share/fonts/truetype/dejavu/") + file);
  for (const std::string& path : candidates) {
    if (!std::filesystem::exists(path)) continue;
    // A file that exists but does not load passes the search on to the next candidate.
    if (auto f = load_file(path)) return cache[bold] = f;
  }
  std::fprintf(stderr, "font: no %s found; text will not show\n", file);
  return nullptr;
}

void Font::reset_atlas(int height) {
  atlas_.resize(ATLAS_WIDTH, height);
  // White everywhere; coverage goes in alpha, so tinting is a plain multiply.
  for (size_t i = 0; i < atlas_.pixels.size(); i += 4)
    atlas_.pixels[i] = atlas_.pixels[i + 1] = atlas_.pixels[i + 2] = 255;
  // A 4x4 opaque block at the origin for plain shapes (see white_uv).
  for (int y = 0; y < WHITE_BLOCK; ++y)
    for (int x = 0; x < WHITE_BLOCK; ++x) atlas_.at(x, y)[3] = 255;
  // The first shelf starts to the right of the white block and is already as tall as it, so the
  // next shelf begins below the block.
  shelf_x_ = WHITE_BLOCK + GLYPH_PAD;
  shelf_y_ = 0;
  shelf_h_ = WHITE_BLOCK;
  ++version_;
}

// The point (2, 2) is the middle of the 4x4 block, so bilinear sampling there touches opaque
// texels only.
Vec2 Font::white_texel() const { return Vec2(WHITE_BLOCK * 0.5f); }

void Font::set_size(int size) {
  if (size == current_size_) return;
  FT_Set_Pixel_Sizes(face_->face, 0, FT_UInt(size));
  current_size_ = size;
}

// Shelf packing: glyphs go left to right, and a new shelf opens below the tallest one of the
// current shelf. With the shelf at x 1000, a glyph 30 wide needs 1031 of 1024 texels and moves to
// a new shelf. Returns false when the glyph is wider than the atlas or the atlas cannot grow
// further.
bool Font::place(int w, int h, int* x, int* y) {
  if (w + GLYPH_PAD > atlas_.width) return false;
  if (shelf_x_ + w + GLYPH_PAD > atlas_.width) {
    shelf_y_ += shelf_h_ + GLYPH_PAD;
    shelf_x_ = 0;
    shelf_h_ = 0;
  }
  if (shelf_y_ + h + GLYPH_PAD > atlas_.height) {
    if (atlas_.height >= ATLAS_MAX_HEIGHT) return false;
    // Grow downwards: existing glyphs keep their places.
    Image bigger;
    bigger.resize(atlas_.width, atlas_.height * 2);
    for (size_t i = 0; i < bigger.pixels.size(); i += 4)
      bigger.pixels[i] = bigger.pixels[i + 1] = bigger.pixels[i + 2] = 255;
    // Both images have the same width, so a straight copy keeps every row and column where it was.
    std::copy(atlas_.pixels.begin(), atlas_.pixels.end(), bigger.pixels.begin());
    atlas_ = std::move(bigger);
    ++version_;
    // The shelf position is already updated, so the retry tests the same spot against the doubled
    // height, and doubles again if needed.
    return place(w, h, x, y);
  }
  *x = shelf_x_;
  *y = shelf_y_;
  shelf_x_ += w + GLYPH_PAD;
  shelf_h_ = std::max(shelf_h_, h);
  return true;
}

void Font::rasterise(char32_t c, int size, Glyph* out) {
  set_size(size);
  FT_Face f = face_->face;
  FT_UInt index = FT_Get_Char_Index(f, FT_ULong(c));
  // Index 0 is the face's missing-glyph shape. It is still drawn, with present left false.
  out->present = index != 0;
  if (FT_Load_Glyph(f, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) return;
  FT_GlyphSlot g = f->glyph;
  // FreeType advances are in 1/64 pixel: 640 means 10 pixels.
  out->advance = float(g->advance.x) / 64.0f;
  out->left = float(g->bitmap_left);
  out->top = float(g->bitmap_top);
  store(g->bitmap.buffer, g->bitmap.pitch, int(g->bitmap.width), int(g->bitmap.rows), out);
}

bool Font::store(const uint8_t* rows, int pitch, int w, int h, Glyph* out) {
  // A space has no bitmap; its empty rectangle counts as success and takes no atlas room.
  if (w == 0 || h == 0) return true;
  int x, y;
  if (!place(w, h, &x, &y)) {
    // Full even at its greatest height: start over. Glyphs already handed out are re-made
    // on their next use.
    glyphs_.clear();
    // Clearing the cache and the atlas together keeps cached rectangles from pointing at erased
    // pixels. The glyph being stored must not live in glyphs_, which is why callers pass a local
    // one.
    reset_atlas(ATLAS_MAX_HEIGHT);
    ++generation_;
    if (!place(w, h, &x, &y)) return false;
  }
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) atlas_.at(x + col, y + row)[3] = rows[row * pitch + col];
  out->x = x, out->y = y, out->w = w, out->h = h;
  ++version_;
  return true;
}

void Font::rasterise_outline(char32_t c, int size, int outline, Glyph* out) {
  {
    // Copied inside this scope because the reference may die when store clears the cache further
    // down.
    const Glyph& plain = glyph(c, size);
    out->present = plain.present;
    out->advance = plain.advance;
  }
  // A cache hit above does not touch the face, which may still be at another size.
  set_size(size);
  FT_Face f = face_->face;
  FT_UInt index = FT_Get_Char_Index(f, FT_ULong(c));
  if (FT_Load_Glyph(f, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) != 0) return;
  // A bitmap-only glyph cannot be stroked; it keeps its advance and an empty rectangle.
  if (f->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return;
  FT_Glyph shape = nullptr;
  if (FT_Get_Glyph(f->glyph, &shape) != 0) return;
  FT_Stroker stroker = nullptr;
  if (FT_Stroker_New(library(), &stroker) == 0) {
    // The radius is in 1/64 pixel too, so an outline of 2 becomes 128.
    FT_Stroker_Set(stroker, FT_Fixed(outline) * 64, FT_STROKER_LINECAP_ROUND,
                   FT_STROKER_LINEJOIN_ROUND, 0);
    // The outside border alone, filled: the glyph grown by the stroke's radius.
    if (FT_Glyph_StrokeBorder(&shape, stroker, 0, 1) == 0 &&
        FT_Glyph_To_Bitmap(&shape, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
      // The conversion replaced shape with a bitmap glyph and freed the stroked one, so this cast
      // holds and the single FT_Done_Glyph below frees whichever shape is left.
      auto* bm = reinterpret_cast<FT_BitmapGlyph>(shape);
      out->left = float(bm->left);
      out->top = float(bm->top);
      store(bm->bitmap.buffer, bm->bitmap.pitch, int(bm->bitmap.width), int(bm->bitmap.rows), out);
    }
    FT_Stroker_Done(stroker);
  }
  FT_Done_Glyph(shape);
}

const Glyph& Font::outline_glyph(char32_t c, int size, int outline) {
  size = std::clamp(size, 1, 512);
  outline = std::clamp(outline, 1, 255);
  uint64_t key = glyph_key(c, size, outline);
  auto it = glyphs_.find(key);
  if (it != glyphs_.end()) return it->second;
  Glyph g;
  rasterise_outline(c, size, outline, &g);
  return glyphs_[key] = g;
}

// The reference survives later insertions but not a cleared atlas, so copy what is needed before
// asking for more glyphs.
const Glyph& Font::glyph(char32_t c, int size) {
  size = std::clamp(size, 1, 512);
  uint64_t key = glyph_key(c, size);
  auto it = glyphs_.find(key);
  if (it != glyphs_.end()) return it->second;
  Glyph g;
  rasterise(c, size, &g);
  return glyphs_[key] = g;
}

bool Font::has_char(char32_t c) const {
  return face_ && FT_Get_Char_Index(face_->face, FT_ULong(c)) != 0;
}

float Font::kerning(char32_t left, char32_t right, int size) {
  if (!has_kerning_) return 0.0f;
  // 21 bits per character and the size above them fit one key.
  const uint64_t key = (uint64_t(size & 0x3FFFFF) << 42) | (uint64_t(left & 0x1FFFFF) << 21) |
                       uint64_t(right & 0x1FFFFF);
  auto it = kerning_.find(key);
  if (it != kerning_.end()) return it->second;
  FT_Face f = face_->face;
  set_size(size);
  // Stays zero if FreeType reports no kerning for the pair.
  FT_Vector k{};
  FT_Get_Kerning(f, FT_Get_Char_Index(f, left), FT_Get_Char_Index(f, right), FT_KERNING_DEFAULT,
                 &k);
  return kerning_[key] = float(k.x) / 64.0f;
}

float Font::ascent(int size) {
  auto it = metrics_.find(size);
  if (it == metrics_.end()) {
    set_size(size);
    const FT_Size_Metrics& m = face_->face->size->metrics;
    // FreeType's descender is negative below the baseline; the sign is flipped, so -256 is stored
    // as 4 pixels.
    it = metrics_.emplace(size, Metrics{float(m.ascender) / 64.0f, float(-m.descender) / 64.0f,
                                        float(m.height) / 64.0f})
             .first;
  }
  return it->second.ascent;
}

float Font::descent(int size) {
  // Called to fill the metrics entry that the next line reads.
  ascent(size);
  return metrics_[size].descent;
}

float Font::line_height(int size) {
  ascent(size);
  return metrics_[size].height;
}

float Font::line_width(std::string_view text, int size) {
  float w = 0.0f;
  char32_t prev = 0;
  for (size_t i = 0; i < text.size();) {
    // utf8_next moves i forward, so the loop has no step of its own.
    char32_t c = utf8_next(text, i);
    if (c == '\n') break;
    if (prev) w += kerning(prev, c, size);
    w += glyph(c, size).advance;
    prev = c;
  }
  return w;
}

Vec2 Font::measure(std::string_view text, int size) {
  float widest = 0.0f;
  int lines = 1;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    // Searching bytes is enough, since '\n' never occurs inside a multi-byte UTF-8 sequence. The
    // pass at text.size() closes the last line: "a\n" counts as two lines, and empty text is one
    // line high.
    if (i == text.size() || text[i] == '\n') {
      widest = std::max(widest, line_width(text.substr(start, i - start), size));
      if (i < text.size()) ++lines;
      start = i + 1;
    }
  }
  return Vec2(widest, lines * line_height(size));
}

std::vector<std::string> wrap_text(Font& font, std::string_view text, int size, float max_width) {
  std::vector<std::string> lines;
  size_t para_start = 0;
  // The <= lets empty text, or text ending in '\n', yield a final empty line.
  while (para_start <= text.size()) {
    size_t para_end = text.find('\n', para_start);
    if (para_end == std::string_view::npos) para_end = text.size();
    std::string_view para = text.substr(para_start, para_end - para_start);
    std::string line;
    size_t i = 0;
    auto flush = [&] {
      lines.push_back(line);
      line.clear();
    };
    bool any = false;
    while (i < para.size()) {
      // Next word and the blanks before it.
      size_t ws = i;
      while (ws < para.size() && para[ws] == ' ') ++ws;
      size_t we = para.find(' ', ws);
      if (we == std::string_view::npos) we = para.size();
      std::string_view word = para.substr(ws, we - ws);
      // Blanks before the first word of a line are dropped; those between words are kept as
      // written.
      std::string candidate = line.empty() ? std::string(word) : line + std::string(para.substr(i, we - i));
      if (font.line_width(candidate, size) <= max_width || (line.empty() && word.empty())) {
        line = candidate;
      } else if (!line.empty() && font.line_width(word, size) <= max_width) {
        flush();
        line = std::string(word);
      } else {
        // The word alone is too wide for a line: break it where it stops fitting.
        if (!line.empty()) flush();
        std::string piece;
        for (size_t k = 0; k < word.size();) {
          size_t before = k;
          char32_t c = utf8_next(word, k);
          std::string next = piece;
          utf8_append(next, c);
          // A piece takes at least one character even when max_width is narrower than that,
          // otherwise the loop would never advance.
          if (!piece.empty() && font.line_width(next, size) > max_width) {
            lines.push_back(piece);
            piece.clear();
            // The character that did not fit is read again as the start of the next piece.
            k = before;
            continue;
          }
          piece = std::move(next);
        }
        // The last piece stays open, so following words can still join its line.
        line = piece;
      }
      any = true;
      i = we;
    }
    if (any || para.empty()) lines.push_back(line);
    para_start = para_end + 1;
  }
  return lines;
}

}  // namespace vx
