/*
 * Shapes and strings become coloured triangles here, grouped into runs that share one texture,
 * font, material and blend mode. Each drawing method first offers its call to note(), then opens
 * or extends a run through begin(), then appends vertices and indices. That order matters, because
 * triangle_index() adds its count to the last run. Compound shapes hold a Nest guard while they
 * call simpler ones, so the call record keeps the outer call alone. Indices count from the start
 * of the canvas, not of the run, and collect_canvas later shifts them into the frame's arrays.
 */
#include "engine/canvas/canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/canvas/font.h"
#include "engine/canvas/utf8.h"

namespace vx {

namespace {
// The count grows with the square root of the radius and in proportion to the angle: a full circle
// of radius 25 gets 5 * 4 = 20 segments, a quarter arc of radius 100 gets 10. The clamp keeps tiny
// shapes at 6 and huge ones at 128.
int auto_segments(float radius, float span) {
  int n = int(std::ceil(std::sqrt(std::max(radius, 1.0f)) * 4.0f * span / TAU));
  return std::clamp(n, 6, 128);
}
}  // namespace

// Blend and material go back to their defaults too, so whoever redraws must set them again after
// this call.
void Canvas::clear() {
  calls_.clear();
  vertices_.clear();
  indices_.clear();
  runs_.clear();
  blend_ = CanvasBlend::MIX;
  material_.reset();
}

uint32_t Canvas::begin(const CanvasState& state, size_t vertex_count) {
  // Only the last run is compared, so drawing with states A, B, A makes three runs. Joining the
  // two A runs would change which shape is painted on top.
  if (runs_.empty() || !runs_.back().state.same_as(state)) {
    CanvasRun run;
    run.state = state;
    run.first_index = uint32_t(indices_.size());
    run.first_vertex = uint32_t(vertices_.size());
    // Stamped when the run opens; collect_canvas compares it with the font's generation to find
    // text whose atlas places are out of date.
    if (state.font) run.font_generation = state.font->generation();
    runs_.push_back(std::move(run));
  }
  // No reserve here: an exact reserve on every shape would regrow the array each time.
  (void)vertex_count;
  return uint32_t(vertices_.size());
}

// The pointer leads into calls_ and may dangle after the next recorded call, so callers fill it in
// at once. Compound shapes call this before making their Nest, or they would be left out
// themselves.
CanvasCall* Canvas::note(CanvasCallKind kind, Color color) {
  if (!recording_ || depth_ > 0) return nullptr;
  CanvasCall& c = calls_.emplace_back();
  c.kind = kind;
  c.color = color;
  return &c;
}

// Needs a run, so begin() must have been called since the last clear().
void Canvas::triangle_index(uint32_t a, uint32_t b, uint32_t c) {
  indices_.push_back(a);
  indices_.push_back(b);
  indices_.push_back(c);
  runs_.back().index_count += 3;
}

// The corners go around the shape, and both triangles share the diagonal a to c. With 8 vertices
// present the indices are 8, 9, 10 and 8, 10, 11.
void Canvas::quad(Vec2 a, Vec2 b, Vec2 c, Vec2 d, Vec2 ua, Vec2 ub, Vec2 uc, Vec2 ud,
                  Color color) {
  uint32_t i = uint32_t(vertices_.size());
  vertices_.push_back({a, ua, color});
  vertices_.push_back({b, ub, color});
  vertices_.push_back({c, uc, color});
  vertices_.push_back({d, ud, color});
  triangle_index(i, i + 1, i + 2);
  triangle_index(i, i + 2, i + 3);
}

void Canvas::draw_line(Vec2 a, Vec2 b, Color color, float width) {
  if (CanvasCall* c = note(CanvasCallKind::LINE, color)) {
    c->points = {a, b};
    c->width = width;
  }
  Vec2 d = b - a;
  float len = glm::length(d);
  // A line without length has no direction, and the division below would blow up. The call is
  // already in the record by then.
  if (len < 1e-6f) return;
  // Half the width to each side, with 0.5 pixels as the thinnest line: from (0, 0) to (10, 0) at
  // width 2, n is (0, 1) and the quad spans y from -1 to 1.
  Vec2 n = Vec2(-d.y, d.x) / len * (std::max(width, 0.5f) * 0.5f);
  begin(CanvasState{nullptr, nullptr, material_, blend_}, 4);
  quad(a + n, b + n, b - n, a - n, {}, {}, {}, {}, color);
}

void Canvas::draw_polyline(const std::vector<Vec2>& points, Color color, float width, bool closed) {
  if (CanvasCall* c = note(CanvasCallKind::POLYLINE, color)) {
    c->points = points;
    c->width = width;
    c->closed = closed;
  }
  Nest nest(*this);
  if (points.size() < 2) return;
  for (size_t i = 0; i + 1 < points.size(); ++i) draw_line(points[i], points[i + 1], color, width);
  // With two points the closing line would retrace the first one and darken a translucent colour.
  if (closed && points.size() > 2) draw_line(points.back(), points.front(), color, width);
}

void Canvas::draw_arc(Vec2 center, float radius, float from, float to, Color color, float width,
                      int segments) {
  if (CanvasCall* c = note(CanvasCallKind::ARC, color)) {
    c->points = {center};
    c->radius = radius;
    c->from = from;
    c->to = to;
    c->width = width;
  }
  Nest nest(*this);
  if (segments <= 0) segments = auto_segments(radius, std::fabs(to - from));
  // Segment by segment rather than through a point list: HUDs draw dozens of arcs a frame
  // and should not allocate for them.
  Vec2 prev = center + Vec2(std::cos(from), std::sin(from)) * radius;
  for (int i = 1; i <= segments; ++i) {
    // Each angle is worked out from i instead of adding a step, so rounding errors do not build up
    // along the arc.
    float a = from + (to - from) * float(i) / float(segments);
    Vec2 next = center + Vec2(std::cos(a), std::sin(a)) * radius;
    draw_line(prev, next, color, width);
    prev = next;
  }
}

void Canvas::draw_circle(Vec2 center, float radius, Color color, int segments) {
  if (CanvasCall* c = note(CanvasCallKind::CIRCLE, color)) {
    c->points = {center};
    c->radius = radius;
  }
  if (radius <= 0.0f) return;
  if (segments <= 0) segments = auto_segments(radius, TAU);
  // The centre is vertex c and the rim follows from c + 1. With 8 segments the last triangle is c,
  // c + 8, c + 1: the modulo closes the ring without a repeated vertex.
  uint32_t c = begin(CanvasState{nullptr, nullptr, material_, blend_}, size_t(segments) + 1);
  vertices_.push_back({center, {}, color});
  for (int i = 0; i < segments; ++i) {
    float a = TAU * float(i) / float(segments);
    vertices_.push_back({center + Vec2(std::cos(a), std::sin(a)) * radius, {}, color});
  }
  for (int i = 0; i < segments; ++i)
    triangle_index(c, c + 1 + uint32_t(i), c + 1 + uint32_t((i + 1) % segments));
}

void Canvas::draw_rect(Vec2 pos, Vec2 size, Color color) {
  if (CanvasCall* c = note(CanvasCallKind::RECT, color)) c->points = {pos, size};
  begin(CanvasState{nullptr, nullptr, material_, blend_}, 4);
  quad(pos, pos + Vec2(size.x, 0), pos + size, pos + Vec2(0, size.y), {0, 0}, {1, 0}, {1, 1},
       {0, 1}, color);
}

void Canvas::draw_rect_outline(Vec2 pos, Vec2 size, Color color, float width) {
  if (CanvasCall* c = note(CanvasCallKind::RECT_OUTLINE, color)) {
    c->points = {pos, size};
    c->width = width;
  }
  Nest nest(*this);
  float w = std::max(width, 0.5f);
  draw_rect(pos, Vec2(size.x, w), color);
  draw_rect(pos + Vec2(0, size.y - w), Vec2(size.x, w), color);
  // The side bars start below the top bar and end above the bottom one, so no corner is painted
  // twice, which would show with a translucent colour. At 100 by 40 and width 2 they are 36 high.
  draw_rect(pos + Vec2(0, w), Vec2(w, size.y - 2 * w), color);
  draw_rect(pos + Vec2(size.x - w, w), Vec2(w, size.y - 2 * w), color);
}

void Canvas::draw_round_rect(Vec2 pos, Vec2 size, float radius, Color color) {
  if (CanvasCall* c = note(CanvasCallKind::ROUND_RECT, color)) {
    c->points = {pos, size};
    c->radius = radius;
  }
  Nest nest(*this);
  // Larger radii would make the corner arcs overlap: a 40 by 10 rect asked for radius 20 gets 5.
  radius = std::min({radius, size.x * 0.5f, size.y * 0.5f});
  if (radius <= 0.5f) {
    draw_rect(pos, size, color);
    return;
  }
  const int seg = 6;
  std::vector<Vec2> pts;
  // Corner centres in the order top right, bottom right, bottom left, top left, matching the
  // angles below, which start straight up and turn clockwise with y down. Another order would make
  // the outline cross itself.
  const Vec2 corners[4] = {pos + Vec2(size.x - radius, radius), pos + size - Vec2(radius),
                           pos + Vec2(radius, size.y - radius), pos + Vec2(radius)};
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i <= seg; ++i) {
      // Each corner sweeps a quarter turn in 7 points, both ends included, so the outline has 28
      // points and the straight edges arise between one corner's last point and the next one's
      // first.
      float a = -PI * 0.5f + (float(c) + float(i) / seg) * PI * 0.5f;
      pts.push_back(corners[c] + Vec2(std::cos(a), std::sin(a)) * radius);
    }
  draw_polygon(pts, color);
}

void Canvas::fan(const std::vector<Vec2>& points, const Color* colors, Color color) {
  // A fan from the first point: right for convex and star-shaped outlines, which is what the
  // HUD draws. One colour needs no colour list, so the common case allocates nothing.
  uint32_t first = begin(CanvasState{nullptr, nullptr, material_, blend_}, points.size());
  for (size_t i = 0; i < points.size(); ++i)
    vertices_.push_back({points[i], {}, colors ? colors[i] : color});
  // Five points give the triangles 0-1-2, 0-2-3 and 0-3-4, offset by first.
  for (uint32_t i = 1; i + 1 < points.size(); ++i) triangle_index(first, first + i, first + i + 1);
}

void Canvas::draw_polygon(const std::vector<Vec2>& points, Color color) {
  if (CanvasCall* c = note(CanvasCallKind::POLYGON, color)) c->points = points;
  if (points.size() < 3) return;
  fan(points, nullptr, color);
}

void Canvas::draw_polygon(const std::vector<Vec2>& points, const std::vector<Color>& colors) {
  if (CanvasCall* c = note(CanvasCallKind::POLYGON, colors.empty() ? Color(1.0f) : colors[0]))
    c->points = points;
  // Too few colours draw nothing, since fan() reads one per point; surplus colours are ignored.
  if (points.size() < 3 || colors.size() < points.size()) return;
  fan(points, colors.data(), Color(1.0f));
}

void Canvas::draw_texture_rect(std::shared_ptr<Texture> texture, Vec2 pos, Vec2 size, Color tint,
                               Vec2 uv0, Vec2 uv1) {
  if (CanvasCall* c = note(CanvasCallKind::TEXTURE_RECT, tint)) c->points = {pos, size};
  begin(CanvasState{std::move(texture), nullptr, material_, blend_}, 4);
  quad(pos, pos + Vec2(size.x, 0), pos + size, pos + Vec2(0, size.y), uv0, Vec2(uv1.x, uv0.y),
       uv1, Vec2(uv0.x, uv1.y), tint);
}

void Canvas::draw_texture_quad(std::shared_ptr<Texture> texture, Vec2 a, Vec2 b, Vec2 c, Vec2 d,
                               Color tint) {
  if (CanvasCall* rec = note(CanvasCallKind::TEXTURE_QUAD, tint)) rec->points = {a, b, c, d};
  begin(CanvasState{std::move(texture), nullptr, material_, blend_}, 4);
  quad(a, b, c, d, Vec2(0, 0), Vec2(1, 0), Vec2(1, 1), Vec2(0, 1), tint);
}

float Canvas::draw_string(const std::shared_ptr<Font>& font, Vec2 pos, std::string_view text,
                          int size, Color color) {
  if (CanvasCall* c = note(CanvasCallKind::STRING, color)) {
    c->points = {pos};
    c->text = std::string(text);
    c->size = size;
  }
  return glyph_line(font, pos, text, size, color, 0);
}

float Canvas::draw_string_clipped(const std::shared_ptr<Font>& font, Vec2 pos,
                                  std::string_view text, int size, Color color, float max_width) {
  if (CanvasCall* c = note(CanvasCallKind::STRING, color)) {
    c->points = {pos};
    c->text = std::string(text);
    c->size = size;
    c->width = std::max(max_width, 0.0f);
  }
  // Written as a negation so that a NaN width is turned away as well.
  if (!(max_width > 0.0f)) return 0.0f;
  // A glyph cut at the edge still adds its full advance to the pen, hence the cap: a pen of 55
  // with max_width 50 returns 50.
  return std::min(glyph_line(font, pos, text, size, color, 0, pos.x + max_width), max_width);
}

// Walks the text twice: once to get every glyph into the atlas, once to place them. The run is
// opened in the second walk, so its generation stamp is taken after the lookups that could have
// changed it.
float Canvas::glyph_line(const std::shared_ptr<Font>& font, Vec2 pos, std::string_view text,
                         int size, Color color, int outline, float clip_x) {
  if (!font || text.empty()) return 0.0f;
  Font& f = *font;
  auto shape = [&](char32_t c) -> const Glyph& {
    return outline > 0 ? f.outline_glyph(c, size, outline) : f.glyph(c, size);
  };
  float pen = pos.x;
  char32_t prev = 0;
  // Glyphs first: rasterising one may clear a full atlas, so look all of them up before
  // placing any.
  for (size_t i = 0; i < text.size();) shape(utf8_next(text, i));
  CanvasState state{nullptr, font, material_, blend_};
  for (size_t i = 0; i < text.size();) {
    char32_t c = utf8_next(text, i);
    // One line only: the text after a newline is neither drawn nor measured.
    if (c == '\n') break;
    if (prev) pen += f.kerning(prev, c, size);
    const Glyph& g = shape(c);
    if (g.w > 0) {
      // Quads sit on whole pixels, but the pen keeps its fraction, so rounding does not add up
      // along the string.
      Vec2 tl(std::round(pen + g.left), std::round(pos.y - g.top));
      if (tl.x >= clip_x) break;  // this glyph and every later one lie past the cut
      Vec2 br = tl + Vec2(g.w, g.h);
      Vec2 u0(g.x, g.y), u1(g.x + g.w, g.y + g.h);
      if (br.x > clip_x) {
        // Atlas uvs are in pixels here, so the cut glyph keeps its left part exactly.
        u1.x -= br.x - clip_x;
        br.x = clip_x;
      }
      // Called per glyph, yet an unchanged state just extends the run. A string of blanks opens no
      // run at all.
      begin(state, 4);
      quad(tl, Vec2(br.x, tl.y), br, Vec2(tl.x, br.y), u0, Vec2(u1.x, u0.y), u1, Vec2(u0.x, u1.y),
           color);
    }
    pen += g.advance;
    prev = c;
  }
  return pen - pos.x;
}

float Canvas::draw_string_outlined(const std::shared_ptr<Font>& font, Vec2 pos,
                                   std::string_view text, int size, Color color, int outline,
                                   Color outline_color) {
  if (CanvasCall* c = note(CanvasCallKind::STRING, color)) {
    c->points = {pos};
    c->text = std::string(text);
    c->size = size;
  }
  // Made after note(), so the draw_string below adds no second record. The advance returned is
  // that of the plain text; the outline does not widen it.
  Nest nest(*this);
  // The grown glyphs in one layer beneath: offset copies would stack a translucent outline
  // colour up to nearly opaque.
  if (outline > 0 && outline_color.a > 0.0f)
    glyph_line(font, pos, text, size, outline_color, outline);
  return draw_string(font, pos, text, size, color);
}

}  // namespace vx
