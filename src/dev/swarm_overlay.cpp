/*
 * Projects the fight onto the screen plane of an orbiting viewer. Pointer motion changes only yaw_
 * and pitch_; draw builds one View from them each frame and puts everything through it. Bolts go
 * down first, then missiles, then ships, so ships lie on top.
 */
#include "src/dev/swarm_overlay.h"

#include <algorithm>
#include <cmath>

#include "engine/input/input_state.h"
#include "src/combat/projectile.h"
#include "src/combat/projectile_pool.h"
#include "src/core/faction.h"
#include "src/core/registry.h"
#include "src/ship/combat_ship.h"

namespace vx {

namespace {

const Color BOLT_COLOR(1.0f, 1.0f, 0.6f, 0.9f);
const Color MISSILE_COLOR(1.0f, 0.7f, 0.3f, 1.0f);
constexpr float MISSILE_HALF = 6.0f;  // px each way along its flight

}  // namespace

Vec2 SwarmOverlay::View::point(const Vec3& p) const {
  // Up is negated because screen y grows downwards.
  const Vec3 d = p - CENTER;
  return centre + Vec2(glm::dot(d, right), -glm::dot(d, up)) * scale;
}

Vec2 SwarmOverlay::View::direction(const Vec3& d) const {
  return Vec2(glm::dot(d, right), -glm::dot(d, up));
}

SwarmOverlay::View SwarmOverlay::view_for(Vec2 size, float yaw, float pitch) {
  View v;
  v.centre = size * 0.5f;
  // The shorter side sets the scale, so VIEW_HALF fits both ways: at 1600 by 900 it is 450 / 1500
  // = 0.3 px per metre, and 500 m to the right becomes 150 px.
  v.scale = std::min(size.x, size.y) * 0.5f / VIEW_HALF;
  // The unit vector from the centre towards the viewer. At yaw 0 and pitch 0 it is +Z, which makes
  // right +X and up +Y. No distance is needed, as nothing shrinks with depth.
  const Vec3 eye(std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw));
  const Vec3 look = -eye;
  // The pitch limit keeps the look away from the vertical, so right is always defined.
  v.right = normalized(glm::cross(look, Vec3(0.0f, 1.0f, 0.0f)));
  v.up = normalized(glm::cross(v.right, look));
  return v;
}

Color SwarmOverlay::faction_color(int faction) {
  switch (Faction(faction)) {
    case Faction::FRIENDLY: return Color(0.45f, 0.8f, 1.0f, 1.0f);
    case Faction::HOSTILE: return Color(1.0f, 0.5f, 0.42f, 1.0f);
    case Faction::NEUTRAL: return Color(0.7f, 0.7f, 0.7f, 1.0f);
    default: return Color(1.0f);
  }
}

// The heading is normalized, so a ship keeps its size however foreshortened its nose is. Heading
// up the screen, the nose is 6 px above p and the rear corners 4 px below it, 3 px to either side.
void SwarmOverlay::ship_triangle(Vec2 p, Vec2 forward, Vec2 out[3]) {
  const float l = glm::length(forward);
  // Seen nose-on: point up the screen.
  const Vec2 h = l < 0.001f ? Vec2(0.0f, -1.0f) : forward / l;
  const Vec2 q(-h.y, h.x);
  out[0] = p + h * 6.0f;
  out[1] = p - h * 4.0f + q * 3.0f;
  out[2] = p - h * 4.0f - q * 3.0f;
}

SwarmOverlay::SwarmOverlay() : Widget("SwarmOverlay") {
  set_pointer_mode(PointerMode::IGNORE);  // clicks go on to the rest of the screen
  set_redraw_every_frame(true);
}

void SwarmOverlay::on_attach() {
  Widget::on_attach();
  if (InputState* input = svc<InputState>())
    input->router().add_raw_handler(this, [this](InputEvent& e) {
      // Button held or not; nothing is consumed.
      if (e.is_pointer_motion()) orbit(e.relative);
    });
}

void SwarmOverlay::orbit(Vec2 motion) {
  yaw_ -= motion.x * SENS;
  // The limit of 1.5 rad stays just short of the vertical at about 1.571, where view_for would
  // have no right axis. Yaw needs no wrapping because it is used only through sine and cosine.
  pitch_ = std::clamp(pitch_ + motion.y * SENS, -PITCH_LIMIT, PITCH_LIMIT);
}

void SwarmOverlay::draw(Canvas& canvas) {
  const View v = view_for(size(), yaw_, pitch_);

  if (Bullets* bullets = svc<Bullets>()) {
    for (const Vec3& b : bullets->bolt_snapshot())
      canvas.draw_rect(v.point(b) - Vec2(1.0f), Vec2(2.0f), BOLT_COLOR);
    auto stroke = [&](const Vec3& p, const Vec3& vel) {
      const Vec2 c = v.point(p);
      Vec2 d = v.direction(vel);
      const float l = glm::length(d);
      d = l < 0.01f ? Vec2(0.0f, -1.0f) : d / l;
      canvas.draw_line(c - d * MISSILE_HALF, c + d * MISSILE_HALF, MISSILE_COLOR, 2.0f);
    };
    // Missiles come from the batched field if it has any, else from the single projectile nodes. A
    // field missile without a matching velocity gets zero and is drawn as an upright stroke.
    const std::vector<Vec3> field_pos = bullets->missile_pos_snapshot();
    if (!field_pos.empty()) {
      const std::vector<Vec3> field_vel = bullets->missile_vel_snapshot();
      for (size_t i = 0; i < field_pos.size(); ++i)
        stroke(field_pos[i], i < field_vel.size() ? field_vel[i] : Vec3(0.0f));
    } else {
      for (Projectile* m : bullets->active_missiles()) stroke(m->world_position(), m->velocity);
    }
  }

  if (Registry* reg = svc<Registry>()) {
    Vec2 tri[3];
    std::vector<Vec2> points(3);
    for (CombatShip* s : reg->ships()) {
      if (s->is_dead) continue;
      const Transform t = s->world_transform();
      ship_triangle(v.point(t.origin), v.direction(-t.basis[2]), tri);
      points.assign(tri, tri + 3);
      canvas.draw_polygon(points, faction_color(int(s->faction)));
    }
  }
}

}  // namespace vx
