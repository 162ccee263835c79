/*
 * Turns world positions into screen marks, once per redraw. Each frame the widget fits itself to
 * the view and asks for a redraw; the redraw puts the camera and the view size into one Frame
 * value and hands it to the drawing helpers, so they agree on a single view. A world point goes
 * through marker, which draws an icon with name and distance at its projection, or passes a
 * direction and an off-axis angle on to the arrow drawing. The helpers share a point list and a
 * label string as scratch, so what one puts there lasts only until the next refill.
 */
#include "src/hud/on_foot_hud.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "engine/canvas/canvas.h"
#include "engine/canvas/font.h"
#include "engine/core/scene_tree.h"
#include "engine/core/world_node.h"
#include "engine/render/camera.h"
#include "src/data/ship_data.h"
#include "src/ship/combat_ship.h"
#include "src/util/space_scene.h"

namespace vx {

namespace {

// "%dm" of the whole metres (toward zero), into buf.
std::string_view metres(char (&buf)[32], const char* fmt, double m) {
  // Converting a double outside int's range is undefined, so the value is first held within two
  // thousand million either way, which an int can store. The cast then drops the fraction: 12.9
  // shows as 12.
  const int n = std::snprintf(buf, sizeof buf, fmt, int(std::clamp(m, -2.0e9, 2.0e9)));
  // snprintf returns the length it wanted, or a negative number on failure; the clamp keeps the
  // view inside buf (0 to 31 characters). The view points into the caller's buffer and must not
  // outlive it.
  return std::string_view(buf, size_t(std::clamp(n, 0, int(sizeof buf) - 1)));
}

}  // namespace

OnFootHUD::OnFootHUD() : Widget("OnFootHUD") {
  set_pointer_mode(PointerMode::IGNORE);
  points_.reserve(HANGAR_DOME_POINTS + 8);
  label_.reserve(64);
}

OnFootHUD::~OnFootHUD() = default;

void OnFootHUD::on_attach() {
  Widget::on_attach();
  set_pointer_mode(PointerMode::IGNORE);
  if (!font_) font_ = Font::default_font();
}

// Falls back to the widget's own size outside a tree or while the view has no size yet.
Vec2 OnFootHUD::view_size() const {
  if (const SceneTree* t = tree())
    if (t->view_width() > 0 && t->view_height() > 0)
      return Vec2(float(t->view_width()), float(t->view_height()));
  return size();
}

void OnFootHUD::on_frame(double) {
  // The whole view, whatever the anchors say, set at once so this frame's redraw has it.
  const Vec2 view = view_size();
  if (view.x > 0.0f && view.y > 0.0f && view != size()) {
    place(Vec2(0.0f), view);
    set_rect(Vec2(0.0f), view);
  }
  request_redraw();
}

// Linear between the two ends: halfway, at about 1.70 rad, t is 0.5 and the bar 52 px. Below
// BAR_FROM t turns negative, and the clamp holds the bar at BAR_MIN.
float OnFootHUD::bar_length(float angle) {
  const float t = (angle - BAR_FROM) / (PI - BAR_FROM);
  return std::clamp(BAR_MIN + t * (BAR_MAX - BAR_MIN), BAR_MIN, BAR_MAX);
}

Vec2 OnFootHUD::arrow_direction(const Camera& cam, const Vec3& w, float* angle) {
  const Transform& xf = cam.world_transform();
  const Vec3 to = normalized(w - xf.origin);
  // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN; hence
  // the clamp.
  if (angle) *angle = std::acos(std::clamp(glm::dot(cam.forward(), to), -1.0f, 1.0f));
  // The components along the camera's right and up axes, with up negated because screen y grows
  // downward. A point straight off to the right gives (1, 0).
  Vec2 s(glm::dot(to, normalized(xf.basis[0])), -glm::dot(to, normalized(xf.basis[1])));
  // On the axis, ahead or straight behind, there is no side to point to: point up.
  if (glm::length(s) < 0.001f) s = Vec2(0.0f, -1.0f);
  return glm::normalize(s);
}

double OnFootHUD::altitude(const Camera& cam) const {
  // In double: on the flat world the centre is 200 km down, where a float steps by 1.6 cm.
  const Vec3 at = cam.world_position();
  const glm::dvec3 p(at);
  const double r = glm::length(p - glm::dvec3(SpaceScene::zone.center));
  const double g = ground_ ? ground_(p) : double(SpaceScene::ground_radius(at));
  return std::max(0.0, r - g);
}

void OnFootHUD::draw(Canvas& c) {
  Frame f;
  f.cam = Camera::current_in(tree());
  if (!f.cam) return;
  const Vec2 view = view_size();
  f.w = view.x;
  f.h = view.y;
  f.c = view * 0.5f;

  const WorldNode* own = ship.get();
  if (own) marker(c, f, own->world_position(), "MY SHIP", C_SHIP, Icon::SHIP);
  // Ships that have gone are skipped, and so is the own ship, which would otherwise get a second
  // mark over "MY SHIP".
  for (const Weak<CombatShip>& b : boardables) {
    const CombatShip* s = b.get();
    if (!s || static_cast<const WorldNode*>(s) == own) continue;
    marker(c, f, s->world_position(), ship_label(*s), C_HANGAR, Icon::SHIP);
  }
  for (const Poi& p : pois) {
    const bool factory = p.type == "factory";
    const Icon i = factory ? Icon::FACTORY : p.type == "hangar" ? Icon::HANGAR : Icon::SHIP;
    marker(c, f, p.pos, p.label, factory ? C_FACTORY : C_HANGAR, i);
  }
  if (mode == "foot") {
    crosshair(c, f);
    footer(c, f);
  }
  prompt(c, f);
}

// The returned view points into label_ and is good until the next call. toupper is undefined for
// negative values, hence the cast through unsigned char.
std::string_view OnFootHUD::ship_label(const CombatShip& s) {
  if (!s.data) return "SHIP";
  label_.assign(s.data->display_name);
  for (char& ch : label_) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return label_;
}

void OnFootHUD::marker(Canvas& c, const Frame& f, const Vec3& w, std::string_view label, Color k,
                       Icon which) {
  const Camera& cam = *f.cam;
  Vec2 p(0.0f);
  // The behind test comes first, so a point at the back is never projected. The comma expression
  // then fills p before the bounds are checked; x = 0 counts as on screen, x = width does not.
  const bool shown = !cam.is_behind(w) &&
                     (p = cam.to_screen(w), p.x >= 0.0f && p.y >= 0.0f && p.x < f.w && p.y < f.h);
  if (!shown) {
    float angle = 0.0f;
    const Vec2 d = arrow_direction(cam, w, &angle);
    edge_arrow(c, f, d, angle, label, k);
    return;
  }
  icon(c, p, which, k);
  c.draw_string(font_, p + Vec2(15.0f, -6.0f), label, 13, k);
  char buf[32];
  const double dist = glm::length(glm::dvec3(w) - glm::dvec3(cam.world_position()));
  c.draw_string(font_, p + Vec2(15.0f, 10.0f), metres(buf, "%dm", dist), 11, C_DIM);
}

void OnFootHUD::edge_arrow(Canvas& c, const Frame& f, Vec2 d, float angle,
                           std::string_view label, Color k) {
  // The outer end of the arrow: in a 1920 x 1080 view it lies 432 px from the centre. The bar runs
  // from here back toward the centre, so a longer bar does not move the tip.
  const Vec2 base = f.c + d * (RING * std::min(f.w, f.h));
  const float bar = bar_length(angle);
  c.draw_line(base - d * bar, base, k, 2.0f);
  triangle(c, base, d, 11.0f, k);
  triangle(c, base - d * bar, d, 8.0f, k);
  c.draw_string(font_, base - d * (bar + 60.0f) + Vec2(0.0f, -6.0f), label, 11, k);
}

void OnFootHUD::triangle(Canvas& c, Vec2 q, Vec2 d, float z, Color k) {
  // d turned by a quarter. With z = 11 the tip lies 11 px ahead of q and the two rear corners 2.2
  // px behind it, 7.7 px to each side.
  const Vec2 side(-d.y, d.x);
  points_.clear();
  points_.push_back(q + d * z);
  points_.push_back(q - d * (0.2f * z) + side * (0.7f * z));
  points_.push_back(q - d * (0.2f * z) - side * (0.7f * z));
  c.draw_polygon(points_, k);
}

void OnFootHUD::icon(Canvas& c, Vec2 p, Icon which, Color k) {
  points_.clear();
  switch (which) {
    case Icon::SHIP: {
      const float s = SHIP_ICON;
      points_.push_back(p + Vec2(0.0f, -s));
      points_.push_back(p + Vec2(0.75f * s, 0.55f * s));
      points_.push_back(p + Vec2(0.0f, 0.18f * s));
      points_.push_back(p + Vec2(-0.75f * s, 0.55f * s));
      c.draw_polyline(points_, k, 2.0f, true);
      break;
    }
    case Icon::HANGAR: {
      const float s = HANGAR_ICON;
      const Vec2 o = p + Vec2(0.0f, 0.35f * s);
      // The upper half on screen: angles from pi to 2 pi, where y (down) is negative.
      for (int i = 0; i < HANGAR_DOME_POINTS; ++i) {
        // Dividing by one less than the number of points puts the last one exactly at 2 pi, so
        // both ends of the dome meet the base line drawn below.
        const float a = PI + PI * float(i) / float(HANGAR_DOME_POINTS - 1);
        points_.push_back(o + Vec2(std::cos(a), std::sin(a)) * s);
      }
      c.draw_polyline(points_, k, 2.0f);
      c.draw_line(p + Vec2(-s, 0.35f * s), p + Vec2(s, 0.35f * s), k, 2.0f);
      c.draw_line(o, p + Vec2(0.0f, -0.5f * s), k, 1.5f);
      break;
    }
    case Icon::FACTORY: {
      const float s = FACTORY_ICON;
      c.draw_rect_outline(p + Vec2(-s, -0.1f * s), Vec2(2.0f * s, s), k, 2.0f);
      // Three roof teeth side by side, each a third of the body's width (5.3 px of 16) with its
      // peak in the middle.
      for (int i = 0; i < 3; ++i) {
        const float x0 = p.x - s + float(i) * 2.0f * s / 3.0f;
        points_.clear();
        points_.push_back(Vec2(x0, p.y - 0.1f * s));
        points_.push_back(Vec2(x0 + s / 3.0f, p.y - 0.7f * s));
        points_.push_back(Vec2(x0 + 2.0f * s / 3.0f, p.y - 0.1f * s));
        c.draw_polyline(points_, k, 1.5f);
      }
      c.draw_line(p + Vec2(0.55f * s, -0.7f * s), p + Vec2(0.55f * s, -1.4f * s), k, 2.5f);
      break;
    }
  }
}

void OnFootHUD::crosshair(Canvas& c, const Frame& f) {
  c.draw_arc(f.c, 8.0f, 0.0f, TAU, C_HUD, 1.5f, CROSSHAIR_POINTS);
  const Vec2 dirs[4] = {{0.0f, -1.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}, {1.0f, 0.0f}};
  for (const Vec2& d : dirs) c.draw_line(f.c + d * 14.0f, f.c + d * 6.0f, C_HUD, 1.5f);
}

void OnFootHUD::footer(Canvas& c, const Frame& f) {
  c.draw_string(font_, Vec2(24.0f, f.h - 56.0f), "ON FOOT", 16, C_HUD);
  if (!ship.get() || !SpaceScene::zone.active) return;
  char buf[32];
  c.draw_string(font_, Vec2(24.0f, f.h - 36.0f), metres(buf, "ALT %dm", altitude(*f.cam)), 12,
                C_DIM);
}

void OnFootHUD::prompt(Canvas& c, const Frame& f) {
  if (prompt_text.empty()) return;
  const float w = font_ ? font_->line_width(prompt_text, PROMPT_SIZE) : 0.0f;
  // The text's left end on its baseline. The box starts 14 px further left and 22 px higher and
  // ends 10 px below the baseline; a 200 px prompt gets a 228 px box.
  const Vec2 start(f.c.x - w * 0.5f, f.h - 120.0f);
  c.draw_rect(start - Vec2(14.0f, 22.0f), Vec2(w + 28.0f, 32.0f), C_PROMPT_BOX);
  c.draw_string(font_, start, prompt_text, PROMPT_SIZE, C_PROMPT);
}

}  // namespace vx
