/*
 * Turns live ship state and a few stored messages into one flat picture, redrawn from scratch each
 * frame. Bus handlers fill the stored part (player, directives, radio lines), and drawing only
 * reads it, fetching the target, weapons and lock from the player's ship anew each time. draw
 * scales the block fractions and one font size by the control's size, then passes them to a draw
 * method per block, and most text ends in the two text helpers. The draw methods share one
 * character buffer, so each formatted string has to be drawn before the next is written.
 */
#include "src/hud/vr_hud.h"

#include <algorithm>
#include <cstdio>

#include "engine/canvas/canvas.h"
#include "engine/canvas/font.h"
#include "src/combat/lock_system.h"
#include "src/combat/weapon_system.h"
#include "src/core/event_bus.h"
#include "src/core/loc.h"
#include "src/core/registry.h"
#include "src/data/ship_data.h"
#include "src/data/weapon_data.h"
#include "src/ship/combat_ship.h"
#include "src/ship/target_manager.h"

namespace vx {

namespace {

Color with_alpha(Color c, float a) { return Color(c.r, c.g, c.b, a); }
int whole_percent(float f) { return int(std::clamp(f, 0.0f, 1.0f) * 100.0f); }

// The blocks' top-left corners and widths, as fractions of the control's size.
struct Block {
  float x, y, w;
};
constexpr Block PLAYER{0.03f, 0.05f, 0.42f};
constexpr Block TARGET{0.58f, 0.05f, 0.40f};
constexpr Block WEAPONS{0.58f, 0.32f, 0.40f};
constexpr Block OBJECTIVES{0.03f, 0.40f, 0.55f};
constexpr Block RADIO{0.03f, 0.66f, 0.94f};

}  // namespace

VRHud::VRHud() : Widget("VRHud") { set_pointer_mode(PointerMode::IGNORE); }
VRHud::~VRHud() = default;

// Both limits are strict: exactly 0.5 already takes C_AB, and exactly 0.22 takes C_WARN.
Color VRHud::hull_color(float hf) {
  if (hf > 0.5f) return C_OK;
  if (hf > 0.22f) return C_AB;
  return C_WARN;
}

void VRHud::on_attach() {
  Widget::on_attach();
  set_pointer_mode(PointerMode::IGNORE);
  if (!_font) _font = Font::default_font();
  // A player set before this control entered the tree sent its signal too early to be heard here,
  // so the registry supplies the starting value. This comes before the bus check and works without
  // a bus.
  if (const Registry* reg = svc<Registry>()) player = reg->player();
  EventBus* bus = svc<EventBus>();
  if (!bus) return;
  bus->subscribe(this, bus->player_set, [this](EventBus::Ship s) { player = s; });
  // Each update replaces the whole list; nothing is merged with the previous one.
  bus->subscribe(this, bus->directive_updated, [this](const Dict& list) { _directives = list; });
  bus->subscribe(this, bus->radio_message,
                 [this](const std::string& speaker, const std::string& text, Color color) {
                   on_radio(speaker, text, color);
                 });
}

void VRHud::on_radio(const std::string& speaker, const std::string& text, Color color) {
  _radio.push_back({speaker, text, color});
  while (_radio.size() > size_t(RADIO_MAX)) _radio.erase(_radio.begin());
}

// Hull, speed, distance and lock progress are read while drawing and announce no change to this
// control, so it cannot wait for a signal to redraw.
void VRHud::on_frame(double) { request_redraw(); }

// --- drawing ---

void VRHud::text(Canvas& c, float x, float y, std::string_view s, int size, Color color) {
  c.draw_string(_font, Vec2(x, y), s, size, color);
}

void VRHud::text_within(Canvas& c, float x, float y, std::string_view s, int size, Color color,
                        float width) {
  c.draw_string_clipped(_font, Vec2(x, y), s, size, color, width);
}

void VRHud::draw(Canvas& c) {
  const CombatShip* p = player.get();
  // Not even the backdrop: a panel without a living pilot is simply not there.
  if (!p || p->is_dead) return;
  const float w = size().x, h = size().y;
  c.draw_rect(Vec2(0.0f), Vec2(w, h), BACKDROP);
  // Font size in whole pixels, and also the unit of every row offset below: a height of 520 gives
  // 26, so a bar 1.5 rows down sits 39 pixels below its block's top.
  const float fs = float(int(0.05f * h));
  draw_player(c, *p, PLAYER.x * w, PLAYER.y * h, PLAYER.w * w, fs);
  draw_target(c, *p, TARGET.x * w, TARGET.y * h, TARGET.w * w, fs);
  draw_weapons(c, *p, WEAPONS.x * w, WEAPONS.y * h, fs);
  draw_objectives(c, OBJECTIVES.x * w, OBJECTIVES.y * h, OBJECTIVES.w * w, fs);
  draw_radio(c, RADIO.x * w, RADIO.y * h, RADIO.w * w, fs);
}

void VRHud::draw_bar(Canvas& c, float x, float y, float bw, float bh, float fs,
                     std::string_view label, float fraction, Color color,
                     std::string_view value) {
  // Keeps the filled part inside its track when a caller passes a ratio below 0 or above 1, as the
  // afterburner ratio might be.
  fraction = std::clamp(fraction, 0.0f, 1.0f);
  const int small = int(0.8f * fs);
  text(c, x, y + bh, label, small, with_alpha(color, 0.9f));
  // The label gets the first 26% of the block and the track the rest. The value is written 6
  // pixels past the track, so it lies outside bw: with x = 100 and bw = 400 the track runs from
  // 204 to 500 and the value starts at 506.
  const float x0 = x + 0.26f * bw, len = 0.74f * bw;
  c.draw_rect(Vec2(x0, y), Vec2(len, bh), with_alpha(color, 0.18f));
  c.draw_rect(Vec2(x0, y), Vec2(fraction * len, bh), color);
  if (!value.empty()) text(c, x0 + len + 6.0f, y + bh, value, small, color);
}

void VRHud::draw_player(Canvas& c, const CombatShip& p, float x, float y, float bw, float fs) {
  const float bh = 0.95f * fs;
  const float hf = p.hull_fraction();
  // draw_bar gets a view of buf_, not a copy, so it has to finish before the shield text
  // overwrites the buffer.
  std::snprintf(buf_, sizeof buf_, "%d%%", whole_percent(hf));
  draw_bar(c, x, y, bw, bh, fs, "HULL", hf, hull_color(hf), buf_);
  const float sf = p.shield_fraction();
  std::snprintf(buf_, sizeof buf_, "%d%%", whole_percent(sf));
  draw_bar(c, x, y + 1.5f * fs, bw, bh, fs, "SHLD", sf, C_SHLD, buf_);
  // A ship without data, or with no afterburner tank, shows an empty bar; the test also prevents a
  // division by zero.
  const float full = p.data ? p.data->afterburner_fuel : 0.0f;
  draw_bar(c, x, y + 3.0f * fs, bw, 0.8f * bh, fs, "AB", full > 0.0f ? p.ab_fuel / full : 0.0f,
           C_AB, {});
  std::snprintf(buf_, sizeof buf_, "SPD %d   THR %d%%", int(p.current_speed()),
                whole_percent(p.in_throttle));
  text(c, x, y + 4.7f * fs, buf_, int(fs), C_DIM);
}

void VRHud::draw_target(Canvas& c, const CombatShip& p, float x, float y, float bw, float fs) {
  const auto* tm = p.find<TargetManager>("TargetManager");
  // A missing manager, a target that is gone and a dead target all end in the same dimmed line.
  const CombatShip* t = tm ? tm->target.get() : nullptr;
  if (!t || t->is_dead) {
    text(c, x, y + fs, "NO TARGET", int(fs), with_alpha(C_DIM, 0.5f));
    return;
  }
  // Only HOSTILE gets the hostile colour; every other faction is drawn like a friend. The colour
  // serves both the name and the hull bar, so this hull bar does not change with damage as the
  // player's does.
  const Color col = t->faction == Faction::HOSTILE ? C_HOSTILE : C_OK;
  const float d = glm::distance(p.world_position(), t->world_position());
  std::snprintf(buf_, sizeof buf_, "%s   %dm", t->pilot_name.c_str(), int(d));
  text_within(c, x, y + fs, buf_, int(fs), col, bw);
  const float hf = t->hull_fraction();
  std::snprintf(buf_, sizeof buf_, "%d%%", whole_percent(hf));
  draw_bar(c, x, y + 1.5f * fs, bw, 0.95f * fs, fs, "HULL", hf, col, buf_);
  draw_bar(c, x, y + 3.0f * fs, bw, 0.95f * fs, fs, "SHLD", t->shield_fraction(), C_SHLD, {});
}

void VRHud::draw_weapons(Canvas& c, const CombatShip& p, float x, float y, float fs) {
  const auto* ws = p.find<WeaponSystem>("WeaponSystem");
  if (!ws) return;
  const int small = int(0.85f * fs);
  const WeaponData* prim = ws->active_primary();
  std::snprintf(buf_, sizeof buf_, "GUNS  %s", prim ? prim->display_name.c_str() : "—");
  text(c, x, y, buf_, small, C_DIM);
  const WeaponData* sec = ws->active_secondary();
  if (!sec) {
    text(c, x, y + 1.25f * fs, "MSL   —", small, with_alpha(C_DIM, 0.5f));
    return;
  }
  // An empty launcher stays listed as x0, in the warning colour.
  const int ammo = ws->active_secondary_ammo();
  std::snprintf(buf_, sizeof buf_, "MSL   %s  x%d", sec->display_name.c_str(), ammo);
  text(c, x, y + 1.25f * fs, buf_, int(fs), ammo > 0 ? C_AB : C_WARN);
  const auto* lock = p.find<LockSystem>("LockSystem");
  // Weapons that need no lock end the block here, so no lock line appears for them.
  if (!lock || sec->lock_type == WeaponData::LockType::NONE) return;
  const int lsize = int(0.8f * fs);
  if (lock->locked) {
    text(c, x, y + 2.4f * fs, "LOCKED", lsize, C_OK);
  } else {
    // The percentage is truncated, so 0.999 reads 99%; the word LOCKED depends on the locked flag,
    // not on progress.
    std::snprintf(buf_, sizeof buf_, "LOCKING %d%%", whole_percent(lock->progress));
    text(c, x, y + 2.4f * fs, buf_, lsize, C_AB);
  }
}

void VRHud::draw_objectives(Canvas& c, float x, float y, float bw, float fs) {
  text(c, x, y, "OBJECTIVES", int(0.85f * fs), C_DIM);
  if (!_directives.is_array()) return;
  const int size = int(0.92f * fs);
  int i = 0;
  for (const Dict& d : _directives) {
    // A field of the wrong type reads as missing: an open objective without a text.
    const long long state = dict_int(d, "state", 0);
    // State 1 is ticked, 2 gets the warning mark, and any other number counts as open.
    const char* mark = state == 1 ? "[x]" : state == 2 ? "[!]" : "[ ]";
    const Color col = state == 1 ? C_OK : state == 2 ? C_WARN : C_DIM;
    std::string line = mark;
    line += ' ';
    line += Loc::t(dict_string(d, "text"));
    const std::string progress = dict_string(d, "progress");
    if (!progress.empty()) line += "   " + progress;
    text_within(c, x, y + fs * (1.3f + 1.15f * float(i)), line, size, col, bw);
    ++i;
  }
}

void VRHud::draw_radio(Canvas& c, float x, float y, float bw, float fs) {
  const int n = int(_radio.size());
  const int size = int(0.85f * fs);
  for (int i = 0; i < n; ++i) {
    const RadioLine& r = _radio[size_t(i)];
    const std::string line = Loc::t(r.speaker) + ": " + Loc::t(r.text);
    // Older lines are fainter: four lines get 0.625, 0.75, 0.875 and 1, while a single line is
    // fully opaque. With no lines the loop does not run, so n is never zero here.
    const float a = 0.5f + 0.5f * float(i + 1) / float(n);
    text_within(c, x, y + fs * (1.0f + 1.1f * float(i)), line, size, with_alpha(r.col, a), bw);
  }
}

}  // namespace vx
