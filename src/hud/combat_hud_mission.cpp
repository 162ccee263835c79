// CombatHUD: what the mission tells the pilot and what threatens the pilot. Objective and
// scan-cluster marks in the view, the directive list, the ships to protect and to destroy,
// radio lines, the incoming-missile warning and its tone, banner, warning, docking timer and
// resupply status. Their state comes from the signal handlers (combat_hud.cpp) and from live
// ships read at draw time; every stored reference is tested before use.
//
// Directive records arrive as a Dict list, from the objectives and on co-op clients from the
// network, so a record is read defensively: a key of the wrong type counts as missing.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/audio/sound_sink.h"
#include "engine/canvas/canvas.h"
#include "engine/render/camera.h"
#include "src/combat/projectile.h"
#include "src/core/loc.h"
#include "src/core/registry.h"
#include "src/hud/combat_hud.h"
#include "src/ship/combat_ship.h"
#include "src/ship/scan_system.h"
#include "src/ship/target_manager.h"

namespace vx {

namespace {

constexpr Color DONE_GREEN = rgb(0.5f, 1.0f, 0.6f);
constexpr Color CLUSTER = rgb(0.55f, 0.95f, 0.8f);
constexpr Color ESCORT_HULL = rgb(1.0f, 0.55f, 0.3f);
constexpr Color TARGET_HULL = rgb(1.0f, 0.5f, 0.35f);
constexpr Color BANNER = rgb(1.0f, 0.45f, 0.3f);
constexpr Color WARNING = rgb(1.0f, 0.2f, 0.15f);
constexpr Color DOCK_LOW = rgb(1.0f, 0.55f, 0.2f);
constexpr Color DOCK_BLINK = rgb(1.0f, 0.3f, 0.2f);
constexpr Color SUPPORT = rgb(0.4f, 1.0f, 0.6f);
constexpr float HEADER_W = 134.4f;
constexpr float MISSILE_TONE_FAR = 700.0f;  // metres: the slowest, lowest tone from here out

// Unit directions to the four sides. Callers place a pointer at +u and aim it along -u, so the
// four arrows point inward at the mark.
const Vec2 AXES[4] = {Vec2(1, 0), Vec2(-1, 0), Vec2(0, 1), Vec2(0, -1)};

// Pixel size k / d held between lo and hi: with k = 900, lo = 16 and hi = 80, 45 m gives 20 px and
// anything beyond about 56 m gives 16. Distances under 1 m count as 1, which avoids a division by
// zero.
float scaled(float k, float d, float lo, float hi) {
  return std::clamp(k / std::max(d, 1.0f), lo, hi);
}

// A directive's "text" and "progress" when they are text, else empty.
const std::string& text_of(const Dict& record, std::string_view key) {
  // Static because the function returns a reference, which must stay valid when the record has no
  // usable text. Otherwise the reference points into the record and lives no longer than that
  // value.
  static const std::string none;
  const Dict* v = dict_find(record, key);
  return v && v->is_string() ? v->get_ref<const std::string&>() : none;
}

// Drives blinking from a clock: true and false alternate per_second times a second, so a full
// on-off cycle takes two ticks. At 6 per second, t = 0.1 gives tick 0 and true, t = 0.2 gives tick
// 1 and false.
bool even_tick(double t, double per_second) {
  return static_cast<long long>(std::floor(t * per_second)) % 2 == 0;
}

}  // namespace

// Translates through a small memo, so a text drawn in frame after frame is not looked up anew. The
// returned reference lasts only until the next call, which may clear the memo or make it grow and
// move; use the result or copy it first. For the same reason text must not itself be a view into
// the memo.
const std::string& CombatHUD::tr(std::string_view text) {
  const bool ru = Loc::is_ru();
  // The memo holds one language at a time, so a switch has to empty it or old translations would
  // keep showing.
  if (ru != tr_ru_) {
    tr_memo_.clear();
    tr_ru_ = ru;
  }
  for (const Translation& m : tr_memo_)
    if (m.key == text) return m.text;
  // Bounded: the texts of one mission are few; a flood of new ones starts the memo over.
  if (tr_memo_.size() >= 64) tr_memo_.clear();
  tr_memo_.push_back({std::string(text), Loc::t(text)});
  return tr_memo_.back().text;
}

// Fills objectives_ with raw pointers to living hostile objective ships that have finished warping
// in. They are meant for the drawing that follows at once, so each user collects again instead of
// relying on an earlier list. Without a registry the list is left empty.
void CombatHUD::collect_objectives() {
  objectives_.clear();
  const Registry* reg = svc<Registry>();
  if (!reg) return;
  for (CombatShip* s : reg->ships())
    if (!s->is_dead && !s->warping_in && s->is_objective_target && s->faction == Faction::HOSTILE)
      objectives_.push_back(s);
}

// --- step 6 ---
void CombatHUD::update_incoming(double dt) {
  CombatShip* ship = player.get();
  // Kept: still flying and still homing at the player's ship. A flare takes a missile's
  // target away, so a decoyed one drops out here too.
  std::erase_if(_incoming, [ship](const Weak<Projectile>& w) {
    const Projectile* m = w.get();
    return !ship || !m || !m->active || m->homing_target.get() != ship;
  });
  // With no missile left, or no living ship, the beep timer is reset instead of being left partway
  // through a wait.
  if (_incoming.empty() || !ship || ship->is_dead) {
    _beep_t = 0.0;  // the next missile sounds at once
    return;
  }
  const Vec3 me = ship->world_position();
  float nearest = INFINITY;
  // The handles need no test here: the pruning above removed the dead ones and the list is not
  // empty, so nearest ends up as a real distance.
  for (const Weak<Projectile>& w : _incoming)
    nearest = std::min(nearest, glm::length(w.get()->world_position() - me));
  _beep_t -= dt;
  if (_beep_t > 0.0) return;
  // Higher and faster as the nearest closes in: 0.85 every 0.85 s from 700 m out, 1.5 every
  // 0.1 s at contact.
  const double f = std::clamp(double(nearest) / MISSILE_TONE_FAR, 0.0, 1.0);
  play_sound(this, "missile_warn", 1.5 + (0.85 - 1.5) * f, -3.0);
  // The wait is set afresh rather than added to what is left, so a long frame gives one late beep
  // and not a burst of them.
  _beep_t = 0.1 + (0.85 - 0.1) * f;
}

// --- row 6 ---
void CombatHUD::draw_objective_marks(Canvas& c, const Frame& f) {
  if (!f.cam || !f.alive) return;
  // Swings between 0.2 and 1.0; the marks below take their alpha from it so that they pulse in
  // step.
  const float pulse = 0.6f + 0.4f * float(std::sin(4.0 * _time));
  const CombatShip* selected = f.tm ? f.tm->target.get() : nullptr;
  for (const Escort& e : _escorts) {
    const CombatShip* s = e.ship.get();
    // The selected ship is skipped because the target overlay already marks it. Lost escorts are
    // skipped too but stay in _escorts, where the escort panel reports them as destroyed.
    if (s && !s->is_dead && s != selected) draw_objective_mark(c, f, *s, C_FRIEND, e.name, pulse);
  }
  collect_objectives();
  for (const CombatShip* s : objectives_)
    if (s != selected) draw_objective_mark(c, f, *s, C_HOSTILE, s->pilot_name, pulse);
  draw_cluster_marks(c, f, pulse);
}

void CombatHUD::draw_objective_mark(Canvas& c, const Frame& f, const CombatShip& ship,
                                    Color color, std::string_view label, float pulse) {
  const Vec3 at = ship.world_position();
  const float d = glm::length(at - f.ship->world_position());
  Vec2 q;
  if (!on_screen(f, at, q)) {
    draw_offscreen_indicator(c, f, screen_dir(*f.cam, at), alpha(color, pulse), d);
    return;
  }
  const float r = scaled(900.0f, d, 16.0f, 80.0f);
  draw_ring(c, q, r + 6.0f, alpha(color, 0.22f + 0.28f * pulse), 2.0f);
  // With the pointer's centre at r + 14 and a tip 7 px ahead of it, the arrows end at r + 7, just
  // outside the ring at r + 6.
  for (const Vec2& u : AXES)
    draw_pointer(c, q + u * (r + 14.0f), -u, 7.0f, alpha(color, 0.6f + 0.4f * pulse));
  draw_text(c, q + Vec2(-r, -r - 8.0f), tr(label), 12, alpha(color, 0.95f));
  std::snprintf(buf_, sizeof buf_, "%dm", int(d));
  draw_text(c, q + Vec2(r + 10.0f, 4.0f), buf_, 11, alpha(color, 0.7f));
}

void CombatHUD::draw_cluster_marks(Canvas& c, const Frame& f, float pulse) {
  const Registry* reg = svc<Registry>();
  if (!reg) return;
  scan_at_.clear();
  for (const CombatShip* s : reg->ships())
    if (!s->is_dead && !s->warping_in && s->scannable && !s->is_scanned)
      scan_at_.push_back(s->world_position());
  // Must come before the grouping result is read: max_element on an empty list returns its end,
  // which cannot be dereferenced.
  if (scan_at_.empty()) return;
  link_groups(scan_at_, ScanSystem::CLUSTER_LINK, scan_group_);
  // Relies on group numbers that start at 0 and have no gaps. An unused number would leave n at 0
  // below and divide by it.
  const int groups = *std::max_element(scan_group_.begin(), scan_group_.end()) + 1;
  const Vec3 me = f.ship->world_position();
  for (int g = 0; g < groups; ++g) {
    Vec3 sum(0.0f);
    int n = 0;
    for (size_t i = 0; i < scan_at_.size(); ++i)
      if (scan_group_[i] == g) sum += scan_at_[i], ++n;
    // The mark sits at the mean position of the group's ships, so it may point at empty space
    // between them.
    const Vec3 centre = sum / float(n);
    const float d = glm::length(centre - me);
    Vec2 q;
    if (!on_screen(f, centre, q)) {
      draw_offscreen_indicator(c, f, screen_dir(*f.cam, centre), alpha(CLUSTER, 0.45f * pulse), d);
      continue;
    }
    const float b = scaled(900.0f, d, 22.0f, 90.0f);
    float spread = 0.0f;
    for (size_t i = 0; i < scan_at_.size(); ++i)
      if (scan_group_[i] == g && !f.cam->is_behind(scan_at_[i]))
        spread = std::max(spread, glm::length(f.cam->to_screen(scan_at_[i]) - q));
    // The circle encloses the visible members plus a margin of b / 2. With b = 30, a spread of 100
    // px gives 115, while a lone ship has spread 0 and gets b itself. b is at most 90, so the
    // clamp's limits stay in order.
    const float r = std::clamp(spread + 0.5f * b, b, 240.0f);
    draw_ring(c, q, r, alpha(CLUSTER, 0.12f + 0.08f * pulse), 1.5f);
    for (const Vec2& u : AXES)
      draw_pointer(c, q + u * (r + 8.0f), -u, 6.0f, alpha(CLUSTER, 0.16f + 0.12f * pulse));
  }
}

// --- row 15 ---
void CombatHUD::draw_directives(Canvas& c, const Frame&) {
  if (!_directives.is_array() || _directives.empty()) return;
  const size_t n = _directives.size();
  // Grows but does not shrink, so the strings keep their storage between frames. Entries past n
  // may be left from a longer list, which is why the loops run to n.
  if (lines_.size() < n) lines_.resize(n);
  line_colors_.resize(n);
  float wmax = 120.0f;
  // A first pass builds and measures the lines, because the panel goes under the text and needs
  // the widest line before anything is drawn. Measuring and drawing both use size 12 and must stay
  // equal for the panel to fit.
  for (size_t i = 0; i < n; ++i) {
    const Dict& rec = _directives[i];
    // Only the numbers 1 and 2 are marks of their own; a text "state", none or any other
    // value reads as active.
    const double state = dict_number(rec, "state", 0.0);
    const char* mark = "\xE2\x97\x87";  // ◇
    Color col = C_HUD;
    if (state == 1.0) {
      mark = "\xE2\x97\x86";  // ◆
      col = DONE_GREEN;
    } else if (state == 2.0) {
      mark = "\xE2\x9C\x95";  // ✕
      col = C_WARN;
    }
    std::string& line = lines_[i];
    line = mark;
    line += "  ";
    // The translation is appended right away, before the next tr() call can invalidate it. The
    // progress text below is added untranslated.
    line += tr(text_of(rec, "text"));
    if (const std::string& progress = text_of(rec, "progress"); !progress.empty()) {
      line += "   ";
      line += progress;
    }
    line_colors_[i] = col;
    wmax = std::max(wmax, text_width(line, 12));
  }
  // The height follows the line count: three directives give 30 + 48 = 78 px.
  draw_panel(c, Vec2(14.0f, 8.0f), Vec2(wmax + 32.0f, 30.0f + 16.0f * float(n)), C_HUD, 0.5f);
  draw_header(c, Vec2(24.0f, 24.0f), wmax + 8.0f, tr("DIRECTIVES"), C_HUD);
  for (size_t i = 0; i < n; ++i)
    draw_text(c, Vec2(24.0f, 46.0f + 16.0f * float(i)), lines_[i], 12, line_colors_[i]);
}

// --- row 16 ---
void CombatHUD::draw_escort_panel(Canvas& c, const Frame& f) {
  if (_escorts.empty()) return;
  const HudLayout& l = f.layout;
  draw_header(c, l.escort_header, HEADER_W, "PROTECT", C_FRIEND);
  float y = l.escort_cards_y;
  for (const Escort& e : _escorts) {
    const CombatShip* s = e.ship.get();
    // Both a wreck and a ship that no longer exists count as destroyed. The branch below that
    // reads s runs only when this is true, so the card can outlive the ship.
    const bool alive = s && !s->is_dead;
    const Color col = alive ? C_FRIEND : C_WARN;
    draw_panel(c, Vec2(20.0f, y), l.escort_card, col, 0.55f);
    draw_text(c, Vec2(30.0f, y + 16.0f), e.name, 13, col);
    if (alive) {
      const float d = f.ship ? glm::length(s->world_position() - f.ship->world_position()) : 0.0f;
      std::snprintf(buf_, sizeof buf_, "%dm", int(d));
      draw_text(c, Vec2(174.0f, y + 16.0f), buf_, 11, C_DIM);
      draw_text(c, Vec2(30.0f, y + 33.0f), "HULL", 10, C_DIM);
      draw_bar(c, Vec2(68.0f, y + 26.0f), Vec2(162.0f, 7.0f), s->hull_fraction(), ESCORT_HULL);
      draw_bar(c, Vec2(68.0f, y + 39.0f), Vec2(162.0f, 5.0f), s->shield_fraction(), C_FRIEND);
    } else {
      draw_text(c, Vec2(30.0f, y + 38.0f), "DESTROYED", 14, C_WARN);
    }
    // Moves on by the card's full height whether the escort lives or not, so the other cards keep
    // their places when one is lost.
    y += l.escort_card.y + HudLayout::CARD_GAP;
  }
}

// --- row 17 ---
void CombatHUD::draw_destroy_panel(Canvas& c, const Frame& f) {
  // Collected again because draw_objective_marks returns before its own collection when there is
  // no camera or the player is dead, and the old pointers could then be out of date.
  collect_objectives();
  if (objectives_.empty()) return;
  const HudLayout& l = f.layout;
  const float x = l.destroy_header.x;
  draw_header(c, l.destroy_header, HEADER_W, "DESTROY", C_HOSTILE);
  float y = l.destroy_cards_y;
  for (const CombatShip* s : objectives_) {
    draw_panel(c, Vec2(x, y), l.destroy_card, C_HOSTILE, 0.55f);
    draw_text(c, Vec2(x + 10.0f, y + 16.0f), s->pilot_name, 13, C_HOSTILE);
    const float d = f.ship ? glm::length(s->world_position() - f.ship->world_position()) : 0.0f;
    std::snprintf(buf_, sizeof buf_, "%dm", int(d));
    draw_text(c, Vec2(x + 160.0f, y + 16.0f), buf_, 11, C_DIM);
    draw_bar(c, Vec2(x + 10.0f, y + 26.0f), Vec2(204.0f, 8.0f), s->hull_fraction(), TARGET_HULL);
    y += l.destroy_card.y + HudLayout::CARD_GAP;
  }
}

// --- row 18 ---
void CombatHUD::draw_radio(Canvas& c, const Frame& f) {
  // Lines age on the HUD clock but leave only in drawn frames.
  std::erase_if(_messages, [this](const Message& m) { return _time - m.t > RADIO_LIFE; });
  // Taken after the pruning, since both the loop and the baselines count the lines that remain.
  const size_t n = _messages.size();
  for (size_t i = 0; i < n; ++i) {
    const Message& m = _messages[i];
    const double age = _time - m.t;
    // Full strength until the last RADIO_FADE seconds of a line's life, then a linear fall to 0;
    // halfway through the fade it is 0.5.
    const float a = age < RADIO_LIFE - RADIO_FADE
                        ? 1.0f
                        : std::clamp(float(1.0 - (age - (RADIO_LIFE - RADIO_FADE)) / RADIO_FADE),
                                     0.0f, 1.0f);
    // The last entry sits on the newest baseline and earlier ones stack upward: of three lines the
    // first is two steps above it. This relies on messages being stored oldest first.
    const float baseline =
        f.layout.radio_newest_baseline - HudLayout::LINE_STEP * float(n - 1 - i);
    draw_text(c, Vec2(f.layout.radio_x, baseline), m.text, 12, alpha(m.color, a));
  }
}

// --- row 19 ---
void CombatHUD::draw_missile_warning(Canvas& c, const Frame& f) {
  // Six ticks a second make the warning flash three times a second, in time with the HUD clock and
  // independent of the beep.
  if (_incoming.empty() || !even_tick(_time, 6.0)) return;
  const char* line = "! INCOMING MISSILE !";
  if (_incoming.size() > 1) {
    std::snprintf(buf_, sizeof buf_, "! INCOMING MISSILES x%d !", int(_incoming.size()));
    // line now points into the shared buf_, so it has to be drawn before anything else formats
    // into that buffer.
    line = buf_;
  }
  draw_text_centred(c, f.w * 0.5f, f.layout.missile_warning_baseline, line, 26, C_WARN, true);
}

// --- row 20 ---
void CombatHUD::draw_banner(Canvas& c, const Frame& f) {
  if (_banner.empty()) return;
  // The absolute value keeps the sine positive, so the alpha swings between 0.45 and 1.0 and peaks
  // about 1.3 times a second.
  const float a = 0.45f + 0.55f * float(std::fabs(std::sin(4.0 * _time)));
  draw_text_centred(c, f.w * 0.5f, f.layout.banner_baseline, tr(_banner), 30, alpha(BANNER, a),
                    true);
}

// --- row 21 ---
void CombatHUD::draw_warning(Canvas& c, const Frame& f) {
  if (_warn.empty()) return;
  // Pulses twice as fast as the banner and dips lower, to 0.35, which makes the warning the more
  // urgent of the two.
  const float a = 0.35f + 0.65f * float(std::fabs(std::sin(8.0 * _time)));
  draw_text_centred(c, f.w * 0.5f, f.layout.warning_baseline, tr(_warn), 34, alpha(WARNING, a),
                    true);
}

// --- row 23 ---
void CombatHUD::draw_dock_timer(Canvas& c, const Frame& f) {
  // Written as a negated comparison so that a NaN total hides the timer as well as zero or a
  // negative one; the division for the bar below depends on it.
  if (!(_dock_total > 0.0f)) return;
  // Rounded up, so 0.2 s left still reads 1 and 0 appears only once the time has run out. A
  // negative remainder reads 0.
  const int secs = std::max(0, int(std::ceil(_dock_remaining)));
  Color col = C_FRIEND;
  // From 10 s down the colour alternates four times a second; the text and the bar share it and so
  // blink together.
  if (_dock_remaining <= 10.0f) col = even_tick(_time, 4.0) ? DOCK_BLINK : DOCK_LOW;
  std::snprintf(buf_, sizeof buf_, "DOCKING \xE2\x80\x94 %d s", secs);
  const float baseline = f.layout.dock_baseline;
  draw_text_centred(c, f.w * 0.5f, baseline, buf_, 22, col);
  const Vec2 bar = f.layout.dock_bar;
  draw_bar(c, Vec2(f.w * 0.5f - bar.x * 0.5f, baseline + 10.0f), bar,
           _dock_remaining / _dock_total, col);
}

// --- row 25 ---
void CombatHUD::draw_support_status(Canvas& c, const Frame& f) {
  // An empty text hides the row. Unlike the banner and the warning, the text is drawn as stored,
  // without tr().
  if (_support_text.empty()) return;
  draw_text(c, f.layout.support_status, _support_text, 14, SUPPORT);
}

}  // namespace vx
