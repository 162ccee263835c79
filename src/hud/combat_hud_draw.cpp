// CombatHUD: the palette helpers and the drawing primitives every row shares.
#include <algorithm>
#include <cmath>

#include "engine/canvas/canvas.h"
#include "engine/canvas/font.h"
#include "engine/render/camera.h"
#include "src/hud/combat_hud.h"

namespace vx {

Color CombatHUD::faction_color(Faction f) {
  if (f == Faction::FRIENDLY) return C_FRIEND;
  if (f == Faction::HOSTILE) return C_HOSTILE;
  return C_NEUTRAL;
}

// Scales the three channels toward black and keeps the alpha: k = 0 changes nothing, k = 1 gives
// black, and k = 0.25 turns a channel of 0.8 into 0.6.
Color CombatHUD::darken(Color c, float k) {
  return Color(c.r * (1.0f - k), c.g * (1.0f - k), c.b * (1.0f - k), c.a);
}

// Moves each channel the share k of its remaining way to 1, so values in range stay in range: with
// k = 0.2, 0.5 becomes 0.6 and 1.0 stays 1.0.
Color CombatHUD::lighten(Color c, float k) {
  return Color(c.r + (1.0f - c.r) * k, c.g + (1.0f - c.g) * k, c.b + (1.0f - c.b) * k, c.a);
}

// The cut is capped at 35% of the shorter side, so the cuts at opposite corners cannot meet on a
// small panel; one 20 px high gets at most 7 px.
float CombatHUD::chamfer_of(Vec2 size) {
  return std::min(CHAMFER, 0.35f * std::min(size.x, size.y));
}

// Runs clockwise from the top left, cutting the top right and bottom left corners. draw_panel
// colours the points by index, the first three as the top and the last three as the bottom, so the
// order matters.
std::array<Vec2, 6> CombatHUD::panel_outline(Vec2 pos, Vec2 size) {
  const float c = chamfer_of(size);
  const float x = pos.x, y = pos.y, w = size.x, h = size.y;
  return {Vec2(x, y),         Vec2(x + w - c, y), Vec2(x + w, y + c),
          Vec2(x + w, y + h), Vec2(x + c, y + h), Vec2(x, y + h - c)};
}

void CombatHUD::draw_panel(Canvas& c, Vec2 pos, Vec2 size, Color accent, float a) {
  const float ch = chamfer_of(size);
  const std::array<Vec2, 6> hex = panel_outline(pos, size);
  // points_ and colors_ are scratch buffers shared by the drawing methods. Both are refilled
  // before use, with one colour for each point.
  points_.assign(hex.begin(), hex.end());
  colors_.clear();
  for (int i = 0; i < 3; ++i) colors_.push_back(alpha(GLASS_TOP, a));
  for (int i = 0; i < 3; ++i) colors_.push_back(alpha(GLASS_BOT, 0.9f * a));
  c.draw_polygon(points_, colors_);
  c.draw_polyline(points_, alpha(accent, 0.3f), 1.0f, true);
  const float x = pos.x, y = pos.y, w = size.x, h = size.y;
  c.draw_line(Vec2(x + 1.0f, y + 1.0f), Vec2(x + w - ch, y + 1.0f), rgb(1, 1, 1, 0.06f), 1.0f);
  // The left strip fades from the accent at the top toward the chamfered bottom.
  points_ = {Vec2(x, y), Vec2(x + 2.5f, y), Vec2(x + 2.5f, y + h - ch), Vec2(x, y + h - ch)};
  // Colours follow the point order: the two top corners get the strong accent, the two bottom ones
  // the faint one.
  colors_ = {alpha(accent, 0.9f), alpha(accent, 0.9f), alpha(accent, 0.12f),
             alpha(accent, 0.12f)};
  c.draw_polygon(points_, colors_);
  c.draw_line(Vec2(x, y), Vec2(x + 14.0f, y), alpha(accent, 0.85f), 1.5f);
  c.draw_line(Vec2(x + w - 14.0f, y + h), Vec2(x + w, y + h), alpha(accent, 0.6f), 1.5f);
}

void CombatHUD::draw_header(Canvas& c, Vec2 p, float width, std::string_view caption,
                            Color accent) {
  draw_text(c, p, caption, 12, alpha(accent, 0.95f));
  // The underline is a quad 1.5 px high rather than a line, because its alpha has to run from 0.8
  // at the left to zero at the right.
  points_ = {Vec2(p.x, p.y + 5.0f), Vec2(p.x + width, p.y + 5.0f),
             Vec2(p.x + width, p.y + 6.5f), Vec2(p.x, p.y + 6.5f)};
  colors_ = {alpha(accent, 0.8f), alpha(accent, 0.0f), alpha(accent, 0.0f), alpha(accent, 0.8f)};
  c.draw_polygon(points_, colors_);
  c.draw_rect(Vec2(p.x - 6.0f, p.y - 9.0f), Vec2(3.0f), alpha(accent, 0.9f));
}

void CombatHUD::draw_bar(Canvas& c, Vec2 pos, Vec2 size, float fraction, Color color,
                         std::string_view caption) {
  const float f = std::clamp(fraction, 0.0f, 1.0f);
  c.draw_rect(pos, size, rgb(0.02f, 0.045f, 0.06f, 0.55f));
  // A fill this thin is skipped: on a bar 162 px wide the limit is about half a pixel. The trough,
  // the ticks and the frame are still drawn.
  if (f > 0.003f) {
    const float fw = size.x * f;
    const Color left = alpha(darken(color, 0.25f), 0.95f);
    const Color right = alpha(lighten(color, 0.2f), 0.95f);
    points_ = {pos, Vec2(pos.x + fw, pos.y), Vec2(pos.x + fw, pos.y + size.y),
               Vec2(pos.x, pos.y + size.y)};
    // The gradient spans the filled part and not the whole bar, so the lightest tint sits at the
    // fill's moving edge.
    colors_ = {left, right, right, left};
    c.draw_polygon(points_, colors_);
    c.draw_line(Vec2(pos.x, pos.y + 1.0f), Vec2(pos.x + fw, pos.y + 1.0f), rgb(1, 1, 1, 0.22f),
                1.0f);
  }
  // Quarter ticks come after the fill so that they stay visible on top of it.
  for (float q : {0.25f, 0.5f, 0.75f}) {
    const float x = pos.x + size.x * q;
    c.draw_line(Vec2(x, pos.y), Vec2(x, pos.y + size.y), rgb(0, 0, 0, 0.35f), 1.0f);
  }
  c.draw_rect_outline(pos, size, alpha(color, 0.35f), 1.0f);
  if (!caption.empty())
    draw_text(c, Vec2(pos.x, pos.y - 4.0f), caption, 10, alpha(color, 0.75f));
}

// u must be a unit vector, since it sets both length and width. With s = 11 the tip lies 11 px
// ahead of p, the base 2.2 px behind it, and the base is 15.4 px wide.
void CombatHUD::draw_pointer(Canvas& c, Vec2 p, Vec2 u, float s, Color color) {
  const Vec2 side(-u.y, u.x);
  const Vec2 base = p - u * (0.2f * s);
  // Three points on the stack: a pointer is drawn for every off-screen object.
  thread_local std::vector<Vec2> tri(3);
  tri[0] = p + u * s;
  tri[1] = base + side * (0.7f * s);
  tri[2] = base - side * (0.7f * s);
  c.draw_polygon(tri, color);
}

void CombatHUD::draw_corner_bracket(Canvas& c, Vec2 p, float r, Color color, float k) {
  const float arm = r * k;
  for (float sx : {-1.0f, 1.0f})
    for (float sy : {-1.0f, 1.0f}) {
      const Vec2 corner = p + Vec2(sx * r, sy * r);
      c.draw_line(corner, corner - Vec2(sx * arm, 0.0f), color, 2.0f);
      c.draw_line(corner, corner - Vec2(0.0f, sy * arm), color, 2.0f);
    }
}

void CombatHUD::draw_ring(Canvas& c, Vec2 p, float r, Color color, float width) {
  c.draw_arc(p, r, 0.0f, TAU, color, width);
}

// Uses dot products with the camera axes instead of a projection, so it also works for points
// behind the camera. The angle runs from 0 dead ahead to PI directly behind.
CombatHUD::ScreenDir CombatHUD::screen_dir(const Camera& cam, const Vec3& p) {
  ScreenDir out;
  const Transform& xf = cam.world_transform();
  const Vec3 u = normalized(p - xf.origin);
  // Rounding can push the dot product slightly past 1, where acos would return NaN; hence the
  // clamp.
  out.angle = std::acos(std::clamp(glm::dot(cam.forward(), u), -1.0f, 1.0f));
  const Vec3 right = normalized(xf.basis[0]);
  const Vec3 up = normalized(xf.basis[1]);
  // The up component is negated because screen y grows downward.
  Vec2 s(glm::dot(u, right), -glm::dot(u, up));
  // Exactly on the axis (ahead or behind) the direction is undefined: point up the screen.
  if (glm::length(s) < 0.001f) s = Vec2(0.0f, -1.0f);
  out.s = glm::normalize(s);
  return out;
}

// Longer the further the pilot has to turn: 16 px up to 0.25 rad off the axis, about 63 px at a
// right angle, 120 px directly behind.
float CombatHUD::indicator_tail(float angle) {
  return std::clamp(16.0f + (angle - 0.25f) * (120.0f - 16.0f) / (PI - 0.25f), 16.0f, 120.0f);
}

void CombatHUD::draw_offscreen_indicator(Canvas& c, const Frame& f, const ScreenDir& dir,
                                         Color color, float d) {
  const Vec2 s = dir.s;
  // The outer end lies on a circle around the centre, 42% of the shorter view side in radius:
  // about 454 px in a 1920 x 1080 view.
  const Vec2 b = f.centre + s * (0.42f * std::min(f.w, f.h));
  const float tail = indicator_tail(dir.angle);
  c.draw_line(b - s * tail, b, color, 2.0f);
  draw_pointer(c, b, s, 11.0f, color);
  draw_pointer(c, b - s * tail, s, 8.0f, color);
  // A negative distance means unknown and leaves the number out; draw_pin passes -1 when the frame
  // has no ship.
  if (d >= 0.0f) {
    std::snprintf(buf_, sizeof buf_, "%dm", int(d));
    draw_text(c, b + s * 10.0f + Vec2(4.0f, -4.0f), buf_, 11, color);
  }
}

// Use out only after a true result: it is left untouched without a camera or for a point behind
// it, yet it is written for a point in front that lies outside the view.
bool CombatHUD::on_screen(const Frame& f, const Vec3& p, Vec2& out) {
  if (!f.cam || f.cam->is_behind(p)) return false;
  out = f.cam->to_screen(p);
  return out.x >= 0.0f && out.y >= 0.0f && out.x < f.w && out.y < f.h;
}

float CombatHUD::draw_text(Canvas& c, Vec2 baseline, std::string_view text, int size,
                           Color color) {
  return c.draw_string(_font, baseline, text, size, color);
}

// Without a font the width is 0, so draw_text_centred then starts its text at cx.
float CombatHUD::text_width(std::string_view text, int size) const {
  return _font ? _font->line_width(text, size) : 0.0f;
}

void CombatHUD::draw_text_centred(Canvas& c, float cx, float baseline, std::string_view text,
                                  int size, Color color, bool shadow) {
  // The shadow goes down first, under the text, and its alpha follows the text's, so both fade
  // together: text at 0.5 casts a shadow at 0.3.
  const float x = cx - text_width(text, size) * 0.5f;
  if (shadow)
    draw_text(c, Vec2(x + 2.0f, baseline + 2.0f), text, size, rgb(0, 0, 0, 0.6f * color.a));
  draw_text(c, Vec2(x, baseline), text, size, color);
}

}  // namespace vx
