#pragma once
// Canvas: the 2D drawing an item records when it redraws. Everything becomes triangles of
// (position, uv, colour) with a texture and a blend mode, in the item's own coordinates
// (pixels, y down). Back ends never see the calls, only the triangles (canvas_frame.h).
//
// What it does not do: clipping, or anything 3D. Text needs a Font; without one, strings are
// skipped (the font module has already said why once).
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/math.h"

namespace vx {

class Font;
class Texture;
class Material;

enum class CanvasBlend : uint8_t { MIX, ADD };

// uv is 0..1 across a texture, but in atlas pixels for text: the atlas may grow after an
// item recorded its text, so the frame builder divides by the atlas size of the moment.
struct CanvasVertex {
  Vec2 position;
  Vec2 uv;
  Color color;
};

// What a run of triangles is drawn with. Either a GPU texture, a font's atlas (uploaded by
// the back end when its version changes), or neither (plain colour).
struct CanvasState {
  std::shared_ptr<Texture> texture;
  std::shared_ptr<Font> font;
  std::shared_ptr<Material> material;  // a screen-reading shader (GlslMaterial)
  CanvasBlend blend = CanvasBlend::MIX;

  bool same_as(const CanvasState& o) const {
    return texture == o.texture && font == o.font && material == o.material && blend == o.blend;
  }
};

struct CanvasRun {
  CanvasState state;
  uint32_t first_index = 0;
  uint32_t index_count = 0;
  uint32_t font_generation = 0;  // of state.font when recorded
  // A run's vertices are contiguous: from first_vertex up to the next run's first_vertex.
  uint32_t first_vertex = 0;
};

enum class HAlign : uint8_t { LEFT, CENTER, RIGHT };

// One drawing call as the caller made it, kept only while a canvas records its calls (tests
// of HUD items assert on what was drawn, not on triangles). A call made inside another (the
// lines of a polyline, the rects of an outline) is not kept apart.
//   LINE: points a, b. POLYLINE, POLYGON: its points. ARC: centre, radius, from, to.
//   CIRCLE (filled): centre, radius. RECT, RECT_OUTLINE, ROUND_RECT, TEXTURE_RECT: position,
//   size (and radius). TEXTURE_QUAD: its corners. STRING: baseline start, text, size, and
//   for a clipped string its greatest width in `width` (0 for an unclipped one).
enum class CanvasCallKind : uint8_t {
  LINE, POLYLINE, ARC, CIRCLE, RECT, RECT_OUTLINE, ROUND_RECT, POLYGON, TEXTURE_RECT,
  TEXTURE_QUAD, STRING
};

struct CanvasCall {
  CanvasCallKind kind = CanvasCallKind::LINE;
  std::vector<Vec2> points;
  std::string text;
  int size = 0;          // font size of a string
  Color color{1.0f};     // the first colour of a many-coloured polygon
  float width = 0.0f;    // line width of lines, polylines, arcs and outlines
  float radius = 0.0f;   // arcs, circles, rounded rects
  float from = 0.0f, to = 0.0f;  // arc angles, radians
  bool closed = false;   // a closed polyline
};

class Canvas {
 public:
  // Empties the triangles (and the call record; recording stays as set).
  void clear();
  bool is_empty() const { return indices_.empty(); }

  // The call record: off by default, so drawing keeps nothing but triangles.
  void set_recording(bool on) { recording_ = on; }
  bool is_recording() const { return recording_; }
  const std::vector<CanvasCall>& calls() const { return calls_; }

  void set_blend(CanvasBlend mode) { blend_ = mode; }
  CanvasBlend blend() const { return blend_; }
  void set_material(std::shared_ptr<Material> m) { material_ = std::move(m); }

  void draw_line(Vec2 a, Vec2 b, Color color, float width = 1.0f);
  void draw_polyline(const std::vector<Vec2>& points, Color color, float width = 1.0f,
                     bool closed = false);
  // Angles in radians, clockwise on screen from +X; segments 0 picks a count from the radius.
  void draw_arc(Vec2 center, float radius, float from, float to, Color color, float width = 1.0f,
                int segments = 0);
  void draw_circle(Vec2 center, float radius, Color color, int segments = 0);  // filled
  void draw_rect(Vec2 pos, Vec2 size, Color color);                             // filled
  void draw_rect_outline(Vec2 pos, Vec2 size, Color color, float width = 1.0f);
  // A rounded rectangle, filled; radius 0 is a plain rect.
  void draw_round_rect(Vec2 pos, Vec2 size, float radius, Color color);
  // Convex or star-shaped polygon, filled, one colour or one per point.
  void draw_polygon(const std::vector<Vec2>& points, Color color);
  void draw_polygon(const std::vector<Vec2>& points, const std::vector<Color>& colors);
  // Textured rectangle with uv from uv0 to uv1, tinted.
  void draw_texture_rect(std::shared_ptr<Texture> texture, Vec2 pos, Vec2 size,
                         Color tint = Color(1), Vec2 uv0 = Vec2(0), Vec2 uv1 = Vec2(1));
  // A texture on any four-cornered shape (a turned or sheared rectangle): corners in order
  // around it take the texture's corners (0, 0), (1, 0), (1, 1), (0, 1); tinted.
  void draw_texture_quad(std::shared_ptr<Texture> texture, Vec2 a, Vec2 b, Vec2 c, Vec2 d,
                         Color tint = Color(1));
  // A string with its baseline starting at pos; returns the pen advance.
  float draw_string(const std::shared_ptr<Font>& font, Vec2 pos, std::string_view text, int size,
                    Color color);
  // The same string cut off max_width pixels right of pos.x: glyphs wholly beyond that line
  // are left out and one across it is cut there, so a long name cannot run into the next
  // column. Returns the pen advance, at most max_width; nothing is drawn for max_width <= 0.
  float draw_string_clipped(const std::shared_ptr<Font>& font, Vec2 pos, std::string_view text,
                            int size, Color color, float max_width);
  // The same string ringed by an outline of the given width (drawn beneath it, one layer of
  // outline_color).
  float draw_string_outlined(const std::shared_ptr<Font>& font, Vec2 pos, std::string_view text,
                             int size, Color color, int outline, Color outline_color);

  const std::vector<CanvasVertex>& vertices() const { return vertices_; }
  const std::vector<uint32_t>& indices() const { return indices_; }
  const std::vector<CanvasRun>& runs() const { return runs_; }

 private:
  // Starts or extends a run with this state and reserves vertices; returns the first index.
  uint32_t begin(const CanvasState& state, size_t vertex_count);
  // A line of glyphs: the plain ones, or with outline > 0 the grown outline shapes.
  // clip_x: glyphs are cut at this x (no cut when infinite).
  float glyph_line(const std::shared_ptr<Font>& font, Vec2 pos, std::string_view text, int size,
                   Color color, int outline,
                   float clip_x = std::numeric_limits<float>::infinity());
  void quad(Vec2 a, Vec2 b, Vec2 c, Vec2 d, Vec2 ua, Vec2 ub, Vec2 uc, Vec2 ud, Color color);
  void triangle_index(uint32_t a, uint32_t b, uint32_t c);
  // A filled polygon as a triangle fan: colours per point, or `color` for all when null.
  void fan(const std::vector<Vec2>& points, const Color* colors, Color color);
  // The record of an outer call (null when not recording or inside another call); nested
  // calls see depth_ above zero until the guard of the outer one ends.
  CanvasCall* note(CanvasCallKind kind, Color color);
  struct Nest {
    explicit Nest(Canvas& c) : c(c) { ++c.depth_; }
    ~Nest() { --c.depth_; }
    Canvas& c;
  };

  std::vector<CanvasVertex> vertices_;
  std::vector<uint32_t> indices_;
  std::vector<CanvasRun> runs_;
  CanvasBlend blend_ = CanvasBlend::MIX;
  std::shared_ptr<Material> material_;
  std::vector<CanvasCall> calls_;
  bool recording_ = false;
  int depth_ = 0;
};

}  // namespace vx
