/*
 * Places markers in the 3D world around ships for a VR view: corner brackets with a label and lock
 * ring, a boresight cross, a lead ring and an arrow towards a target out of view. setup has to run
 * first, as it builds the shared textures, subscribes to the bus and creates the single sprites;
 * until then update finds no player and returns. Each frame update gathers the wanted ships,
 * creates or moves their marks, drops the marks not stamped with this frame's number, and then
 * places the boresight, lead ring and arrow. Bus handlers only record escorts and lock state,
 * which the next update shows.
 */
#include "src/hud/vr_markers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/render/camera.h"
#include "engine/render/texture.h"
#include "engine/render/world_sprite.h"
#include "engine/render/world_text.h"
#include "src/combat/weapon_system.h"
#include "src/core/event_bus.h"
#include "src/core/registry.h"
#include "src/data/ship_data.h"
#include "src/data/weapon_data.h"
#include "src/ship/combat_ship.h"
#include "src/ship/target_manager.h"
#include "src/util/lead_calc.h"

namespace vx {

namespace {

constexpr int CORNER_PX = 40, CIRCLE_PX = 32, CROSS_PX = 32, ARROW_PX = 48;
constexpr float BORE_PIXEL = 0.2f;      // m per pixel: 6.4 m across
constexpr float LEAD_PIXEL = 0.16f;     // 5.12 m across
constexpr float ARROW_PIXEL = 0.0008f;  // 3.84 cm across, 0.6 m from the eye
constexpr float ARROW_LABEL_PIXEL = 0.0007f;
constexpr int LABEL_FONT = 48, ARROW_LABEL_FONT = 64, OUTLINE = 8;
// Labels keep their apparent size with distance between these bounds of metres per pixel.
constexpr float LABEL_PER_METRE = 0.00035f, LABEL_MIN = 0.02f, LABEL_MAX = 1.0f;
// Bracket size in metres follows the ship's radius within limits: radius 10 gives 6, radius 2 is
// raised to 2 and radius 20 is cut to 8. Selection growth comes after the clamp, so a selected
// ship can reach 9.2.
constexpr float CORNER_MIN = 2.0f, CORNER_MAX = 8.0f, CORNER_OF_RADIUS = 0.6f;
constexpr float SELECTED_GROWTH = 1.15f;
constexpr float LOCK_FAR = 7.0f, LOCK_NEAR = 2.8f;  // ring spans, times the radius
constexpr const char* LOCK_PREFIX = "◎ LOCK   ";

// A ship already queued for freeing counts as gone, although its pointer still works.
bool is_live(const CombatShip* s) { return s && !s->is_dead && !s->is_freeing(); }
bool is_hostile(const CombatShip& s) { return s.faction == Faction::HOSTILE; }

// A white, opaque pixel where `lit` says so, clear elsewhere.
template <class Lit>
std::vector<uint8_t> image(int size, Lit lit) {
  // Four bytes per pixel, all zero and so transparent. Lit pixels are white because the tint gives
  // the colour later, which lets the lead ring and the lock rings share one texture.
  std::vector<uint8_t> px(size_t(size * size * 4), 0);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      if (lit(x, y)) std::fill_n(px.begin() + (y * size + x) * 4, 4, uint8_t(255));
  return px;
}

std::shared_ptr<Texture> texture(int size, std::vector<uint8_t> px) {
  // Clamped sampling keeps filtering at one edge from mixing in pixels of the opposite edge.
  return Texture::from_bytes(size, size, TextureFormat::RGBA8, std::move(px), Texture::clamped());
}

Color with_alpha(Color c, float a) { return Color(c.r, c.g, c.b, a); }

// A basis without scale, so markers take only the camera's turn.
Mat3 orthonormal(const Mat3& b) {
  return Mat3(normalized(b[0]), normalized(b[1]), normalized(b[2]));
}

}  // namespace

// --- images ---

std::vector<uint8_t> VRMarkers::corner_image() {
  // An L for the top left corner, with arms 24 pixels long and 3 thick; mark_for flips it for the
  // other three.
  return image(CORNER_PX, [](int x, int y) { return (x < 24 && y < 3) || (x < 3 && y < 24); });
}

std::vector<uint8_t> VRMarkers::circle_image() {
  return image(CIRCLE_PX, [](int x, int y) {
    // Lights a ring from 10 to 14 pixels around (16, 16): pixel (28, 16) is 12 away and lit, while
    // the centre stays clear.
    const float d = std::hypot(float(x - 16), float(y - 16));
    return std::fabs(d - 12.0f) <= 2.0f;
  });
}

std::vector<uint8_t> VRMarkers::cross_image() {
  return image(CROSS_PX, [](int x, int y) {
    const int dx = std::abs(x - 16), dy = std::abs(y - 16);
    const bool thick_row = y == 15 || y == 16, thick_col = x == 15 || x == 16;
    // Each arm is two pixels thick and spans 5 to 13 pixels from the centre, leaving a gap around
    // the small dot made by the last test.
    if (thick_row && dx >= 5 && dx <= 13) return true;
    if (thick_col && dy >= 5 && dy <= 13) return true;
    return (x == 16 && y == 16) || (x == 15 && y == 16) || (x == 16 && y == 15);
  });
}

std::vector<uint8_t> VRMarkers::arrow_image() {
  return image(ARROW_PX, [](int x, int y) {
    // The half width grows by one pixel every two rows, giving a triangle with its tip at the top:
    // row 0 is empty, row 24 lights x from 12 to 35. place_arrow relies on the image pointing up.
    const int half = int(float(y) / float(ARROW_PX) * 24.0f);
    return x >= 24 - half && x <= 24 + half - 1;
  });
}

// --- set-up ---

VRMarkers::~VRMarkers() = default;

// Meant to be called once, since a second call would add another set of handlers and sprites.
// Textures come first because the sprites below, and later every mark, are created from them.
// Without a camera there is no arrow.
void VRMarkers::setup(CombatShip* player_ship, Camera* cam) {
  player_ = player_ship;
  cam_ = cam;
  corner_ = texture(CORNER_PX, corner_image());
  circle_ = texture(CIRCLE_PX, circle_image());
  cross_ = texture(CROSS_PX, cross_image());
  arrow_tex_ = texture(ARROW_PX, arrow_image());

  if (EventBus* bus = svc<EventBus>()) {
    bus->subscribe(this, bus->escort_set,
                   [this](const std::vector<EventBus::Ship>& list) { _escorts = list; });
    bus->subscribe(this, bus->lock_progress, [this](EventBus::Ship t, float v) {
      _lock_target = t;
      _lock_t = v;
      // The lock-on reports 1 only while a complete lock holds. A flare that decoys a hostile
      // missile also sends lock_lost, wiping the ring while the player's lock stands, and no
      // lock_acquired follows: a full report puts the completed ring back the next frame.
      if (v >= 1.0f) _lock_done = true;
    });
    // Leaves _lock_target alone: the ring stays on the ship named by the last progress report.
    bus->subscribe(this, bus->lock_acquired, [this](EventBus::Ship) { _lock_done = true; });
    // Clearing the target is what hides the ring, because place_mark shows it only on the ship
    // that matches _lock_target.
    bus->subscribe(this, bus->lock_lost, [this]() {
      _lock_done = false;
      _lock_t = 0.0f;
      _lock_target.reset();
    });
  }

  auto* bore = make_child<WorldSprite>("Boresight", cross_);
  bore->set_pixel_size(BORE_PIXEL);
  bore->set_tint(C_BORE);
  bore_ = bore;
  auto* lead = make_child<WorldSprite>("LeadRing", circle_);
  lead->set_pixel_size(LEAD_PIXEL);
  lead->set_tint(C_LEAD);
  lead->hide();
  lead_ = lead;
  if (cam) {
    // As children of the camera, the arrow and its label take positions in camera space and follow
    // the head without being moved.
    auto* arrow = cam->make_child<WorldSprite>("VRTargetArrow", arrow_tex_);
    arrow->set_pixel_size(ARROW_PIXEL);
    // FIXED leaves the rotation to place_arrow, which turns the sprite towards the target.
    arrow->set_facing(Facing::FIXED);
    arrow->hide();
    arrow_ = arrow;
    auto* label = cam->make_child<WorldText>("VRTargetArrowLabel");
    label->set_font_size(ARROW_LABEL_FONT);
    label->set_outline(OUTLINE);
    label->set_pixel_size(ARROW_LABEL_PIXEL);
    label->set_facing(Facing::FIXED);
    label->hide();
    arrow_label_ = label;
  }
}

CombatShip* VRMarkers::player() const { return player_.get(); }
Camera* VRMarkers::camera() const { return cam_.get(); }
WorldSprite* VRMarkers::boresight() const { return bore_.get(); }
WorldSprite* VRMarkers::lead_ring() const { return lead_.get(); }
WorldSprite* VRMarkers::arrow() const { return arrow_.get(); }
WorldText* VRMarkers::arrow_label() const { return arrow_label_.get(); }

// Gives null for a null ship and for one without a mark. Use the result at once, because update
// erases marks of ships no longer wanted.
const VRMarkers::Mark* VRMarkers::mark_of(const CombatShip* ship) const {
  if (!ship) return nullptr;
  auto it = marks_.find(ship->id().value);
  return it == marks_.end() ? nullptr : &it->second;
}

// Becoming visible again needs no work here: the next update shows the arrow if the target is out
// of view.
void VRMarkers::on_visibility_changed() {
  // The arrow and its label hang under the camera, outside this node: hiding the markers
  // (an intro, a cutscene) has to take them along.
  if (!is_visible()) hide_arrow();
}

void VRMarkers::hide_arrow() {
  if (WorldSprite* a = arrow_.get()) a->hide();
  if (WorldText* l = arrow_label_.get()) l->hide();
}

// --- the frame ---

void VRMarkers::on_frame(double) { update(); }

// Finds the ship's mark or builds it. The lookup inserts an empty entry for a new id, and an entry
// whose node has gone is filled again in the same place.
VRMarkers::Mark& VRMarkers::mark_for(CombatShip& ship) {
  Mark& m = marks_[ship.id().value];
  if (m.node.get()) return m;
  auto* node = make_child<WorldNode>("Marker");
  m.ship = &ship;
  m.node = node;
  for (int i = 0; i < 4; ++i) {
    std::snprintf(buf_, sizeof buf_, "C%d", i);
    auto* c = node->make_child<WorldSprite>(buf_, corner_);
    // The parent node already carries the camera's turn, so the brackets must not turn by
    // themselves; all four stay in one plane.
    c->set_facing(Facing::FIXED);
    // Corner 0 is the image as drawn, 1 is mirrored sideways, 2 upside down and 3 both. SIGN has
    // to list its corners in this same order, or the brackets would open the wrong way.
    c->set_flip(i == 1 || i == 3, i == 2 || i == 3);
    m.corners[size_t(i)] = c;
  }
  auto* label = node->make_child<WorldText>("Label");
  label->set_font_size(LABEL_FONT);
  label->set_outline(OUTLINE);
  m.label = label;
  auto* lock = node->make_child<WorldSprite>("Lock", circle_);
  lock->hide();
  m.lock = lock;
  return m;
}

void VRMarkers::place_mark(Mark& m, const CombatShip& ship, const Mat3& view_basis, Color color,
                           bool selected) {
  WorldNode* node = m.node.get();
  const CombatShip* p = player_.get();
  if (!node || !p) return;
  // Without ship data the radius is 0: all brackets then meet at the ship's centre, at the minimum
  // size.
  const float r = (ship.data ? ship.data->radius : 0.0f) * ship.size_mul;
  // With the camera's basis, the node's X and Y are the view's right and up, so the offsets below
  // frame the ship as seen from the eye.
  node->set_world_transform(Transform(view_basis, ship.world_position()));
  float size = std::clamp(CORNER_OF_RADIUS * r, CORNER_MIN, CORNER_MAX);
  if (selected) size *= SELECTED_GROWTH;
  for (size_t i = 0; i < 4; ++i) {
    WorldSprite* c = m.corners[i].get();
    if (!c) continue;
    c->set_position(Vec3(SIGN[i].x * r, SIGN[i].y * r, 0.0f));
    c->set_tint(with_alpha(color, selected ? 1.0f : 0.8f));
    // Converts metres to metres per pixel: a 6 m bracket of 40 pixels gets 0.15.
    c->set_pixel_size(size / float(CORNER_PX));
  }
  const float d = glm::distance(p->world_position(), ship.world_position());
  if (is_hostile(ship))
    std::snprintf(buf_, sizeof buf_, "%dm", int(d));
  else
    std::snprintf(buf_, sizeof buf_, "%s   %dm", ship.pilot_name.c_str(), int(d));
  // Copied out of buf_ so that the lock prefix can still be put in front.
  std::string text = buf_;
  if (WorldSprite* lock = m.lock.get()) {
    const bool locking = _lock_target.get() == &ship;
    lock->set_visible(locking);
    if (locking) {
      // The ring closes in as the lock builds: with radius 10 it spans 70 m at progress 0, 59.5 m
      // at 0.25 and 28 m when done.
      const float span = _lock_done ? LOCK_NEAR * r : glm::mix(LOCK_FAR * r, LOCK_NEAR * r, _lock_t);
      lock->set_tint(_lock_done ? C_LOCKED : C_LOCKING);
      lock->set_pixel_size(span / float(CIRCLE_PX));
      if (_lock_done) text = LOCK_PREFIX + text;
    }
  }
  if (WorldText* label = m.label.get()) {
    // Sits one bracket size below the lower corners: radius 10 and size 6 put it 16 m under the
    // centre.
    label->set_position(Vec3(0.0f, -(r + size), 0.0f));
    label->set_tint(color);
    // At 1000 m this gives 0.35 metres per pixel. The lower bound holds within about 57 m and the
    // upper one beyond about 2857 m.
    label->set_pixel_size(std::clamp(LABEL_PER_METRE * d, LABEL_MIN, LABEL_MAX));
    label->set_text(std::move(text));
  }
}

void VRMarkers::update() {
  CombatShip* p = player_.get();
  Camera* cam = cam_.get();
  // With the player or camera gone, nothing is updated and the existing marks stay as they were.
  if (!p || !cam || p->is_freeing() || cam->is_freeing()) return;
  // Advanced before any mark is stamped, so stamps from earlier updates are stale and equality
  // means placed in this one.
  ++frame_;
  const Transform view = cam->world_transform();
  const Mat3 view_basis = orthonormal(view.basis);

  const auto* tm = p->find<TargetManager>("TargetManager");
  CombatShip* target = tm ? tm->target.get() : nullptr;
  // Dropping a dead target here also hides the lead ring and arrow, which get the same pointer.
  if (!is_live(target)) target = nullptr;

  // The wanted set in order, each ship once: the target, hostile objectives, escorts.
  auto want = [&](CombatShip* s, Color color, bool selected) {
    if (!is_live(s)) return;
    Mark& m = mark_for(*s);
    // The first request wins: a target that is also an objective or an escort keeps its selected
    // look.
    if (m.seen == frame_) return;
    m.seen = frame_;
    place_mark(m, *s, view_basis, color, selected);
  };
  if (target) want(target, is_hostile(*target) ? C_HOSTILE : C_FRIEND, true);
  if (const Registry* reg = svc<Registry>())
    for (CombatShip* s : reg->ships())
      if (s->is_objective_target && is_hostile(*s)) want(s, C_HOSTILE, false);
  for (const Weak<CombatShip>& e : _escorts) want(e.get(), C_FRIEND, false);

  // Ships no longer wanted lose their marker now.
  for (auto it = marks_.begin(); it != marks_.end();) {
    if (it->second.seen == frame_) {
      ++it;
      continue;
    }
    // The node may already be on its way out, for which a second request is skipped; the entry is
    // erased either way.
    if (WorldNode* n = it->second.node.get(); n && !n->is_freeing()) n->free_later();
    it = marks_.erase(it);
  }

  if (WorldSprite* bore = bore_.get()) {
    // The gun direction is stored in the ship's own frame and turned into the world here. One of
    // almost no length cannot be normalized, so the nose direction replaces it.
    Vec3 aim = p->world_transform().basis * p->gun_aim_local;
    if (glm::length(aim) < 1e-6f) aim = p->world_transform().forward();
    // Measured from the ship, not from the eye, so the cross marks where the guns point even when
    // the head moves.
    bore->set_world_position(p->world_position() + BORE_DIST * normalized(aim));
  }
  place_lead(*p, target);
  place_arrow(*p, target, view);
}

void VRMarkers::place_lead(const CombatShip& p, const CombatShip* target) {
  WorldSprite* lead = lead_.get();
  if (!lead) return;
  const auto* ws = p.find<WeaponSystem>("WeaponSystem");
  const WeaponData* gun = ws ? ws->lead_primary() : nullptr;
  // Writing the speed test as a negation also rejects a speed that is not a number, besides zero
  // and negative ones.
  if (!target || !is_hostile(*target) || !gun || !(gun->projectile_speed > 0.0f)) {
    lead->hide();
    return;
  }
  lead->set_world_position(LeadCalc::intercept_point(p.world_position(), target->world_position(),
                                                     target->velocity, gun->projectile_speed,
                                                     p.velocity));
  lead->show();
}

void VRMarkers::place_arrow(const CombatShip& p, const CombatShip* target, const Transform& view) {
  WorldSprite* arrow = arrow_.get();
  WorldText* label = arrow_label_.get();
  // update runs even while the markers are hidden, so without the visibility test the arrow would
  // come back a frame after on_visibility_changed hid it.
  if (!target || !is_visible()) {
    hide_arrow();
    return;
  }
  const Vec3 to = target->world_position() - view.origin;
  // A target exactly at the eye has no direction, so it is treated as straight ahead.
  const Vec3 d = glm::length(to) > 1e-6f ? normalized(to) : view.forward();
  const Vec3 right = normalized(view.basis[0]), up = normalized(view.basis[1]);
  const Vec3 forward = -normalized(view.basis[2]);
  // The dot product is the cosine of the angle between the line of sight and the target; above the
  // limit the target is near enough to the view's centre to need no arrow.
  if (glm::dot(forward, d) > ARROW_DOT) {
    hide_arrow();
    return;
  }
  // The target's direction flattened onto the view plane, x to the right and y up. Its length says
  // nothing useful, so only the direction is kept.
  Vec2 dir(glm::dot(d, right), glm::dot(d, up));
  // Straight behind there is no side to point to: the arrow points down.
  dir = glm::length(dir) < 0.001f ? Vec2(0.0f, -1.0f) : glm::normalize(dir);
  const Color tint = is_hostile(*target) ? C_HOSTILE : C_FRIEND;
  if (arrow) {
    // The image points up, which is 90 degrees, so that is subtracted: a target to the right has
    // angle 0 and turns the arrow by -90 degrees, at (0.22, 0, -0.6).
    const float turn = std::atan2(dir.y, dir.x) - glm::radians(90.0f);
    arrow->set_transform(Transform(basis_from_axis_angle(Vec3(0.0f, 0.0f, 1.0f), turn),
                                   Vec3(0.22f * dir.x, 0.22f * dir.y, -0.6f)));
    arrow->set_tint(tint);
    arrow->show();
  }
  if (label) {
    // Same direction as the arrow but further out, so the text lies beyond its tip.
    label->set_position(Vec3(0.3f * dir.x, 0.3f * dir.y, -0.6f));
    label->set_tint(tint);
    // Distance is taken from the ship, as in the mark's own label, although the direction is taken
    // from the eye.
    std::snprintf(buf_, sizeof buf_, "%dm",
                  int(glm::distance(p.world_position(), target->world_position())));
    label->set_text(buf_);
    label->show();
  }
}

}  // namespace vx
