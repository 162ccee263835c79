// CombatHUD: frame, step, the signal handlers and the order of the body.
#include "src/hud/combat_hud.h"

#include <algorithm>

#include "engine/canvas/font.h"
#include "engine/core/clock.h"
#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "src/combat/projectile.h"
#include "src/combat/weapon_system.h"
#include "src/core/ablate.h"
#include "src/core/dbg.h"
#include "src/core/diag.h"
#include "src/core/event_bus.h"
#include "src/core/loc.h"
#include "src/core/registry.h"
#include "src/core/touch.h"
#include "src/ship/combat_ship.h"
#include "src/ship/target_manager.h"

namespace vx {

CombatHUD::CombatHUD() : Widget("CombatHUD") {
  set_pointer_mode(PointerMode::IGNORE);
  // Room set aside up front for the lists that redraws reuse, so ordinary frames need not grow
  // them.
  brackets_.reserve(256);
  points_.reserve(16);
  colors_.reserve(16);
  scratch_.reserve(32);
}

CombatHUD::~CombatHUD() = default;

void CombatHUD::on_attach() {
  Widget::on_attach();
  set_pointer_mode(PointerMode::IGNORE);
  if (!_font) _font = Font::default_font();
  // Picks up a player already registered before this HUD subscribed; later changes arrive through
  // player_set.
  if (const Registry* reg = svc<Registry>()) player = reg->player();
  connect_signals();
}

// Without an event bus nothing is subscribed, and the stored state keeps its initial values. Most
// handlers only copy their arguments into fields for the next redraw to read.
void CombatHUD::connect_signals() {
  EventBus* bus = svc<EventBus>();
  if (!bus) return;
  using Ship = EventBus::Ship;
  bus->subscribe(this, bus->player_set, [this](Ship s) { player = s; });
  bus->subscribe(this, bus->ets_changed, [this](int e, int s, int w) { _ets = {e, s, w}; });
  bus->subscribe(this, bus->lock_progress, [this](Ship t, float frac) {
    _lock_target = t;
    _lock_t = frac;
    // The lock-on sends 1 only while a complete lock holds. A flare that decoys a hostile
    // missile also sends lock_lost, which wipes this display while the player's lock stands
    // and no lock_acquired follows; a full progress puts "LOCK" back the next frame.
    if (frac >= 1.0f) _lock_done = true;
  });
  bus->subscribe(this, bus->lock_acquired, [this](Ship) { _lock_done = true; });
  bus->subscribe(this, bus->lock_lost, [this]() {
    _lock_done = false;
    _lock_t = 0.0f;
    _lock_target.reset();
  });
  bus->subscribe(this, bus->radio_message,
                 [this](const std::string& speaker, const std::string& text, Color color) {
                   on_radio(speaker, text, color);
                 });
  bus->subscribe(this, bus->directive_updated, [this](const Dict& list) { _directives = list; });
  bus->subscribe(this, bus->escort_set, [this](const std::vector<Ship>& ships) {
    // The list is replaced, not extended, and ships already gone are skipped. The name is copied
    // so that it can still be read after the ship is freed.
    _escorts.clear();
    for (const Ship& s : ships)
      if (const CombatShip* ship = s.get()) _escorts.push_back({s, ship->pilot_name});
  });
  bus->subscribe(this, bus->incoming_missile, [this](Weak<Projectile> m) {
    if (!m.get()) return;
    // A missile announced twice is listed once and buzzes once.
    for (const Weak<Projectile>& listed : _incoming)
      if (listed.get() == m.get()) return;
    _incoming.push_back(m);
    if (Touch* touch = svc<Touch>()) touch->buzz(BUZZ_MS);
  });
  bus->subscribe(this, bus->support_status, [this](const std::string& t) { _support_text = t; });
  bus->subscribe(this, bus->hud_banner, [this](const std::string& t) { _banner = t; });
  bus->subscribe(this, bus->hud_warn, [this](const std::string& t) { _warn = t; });
  bus->subscribe(this, bus->autopilot_changed, [this](bool on) { _autopilot = on; });
  // Stores the HUD clock, not a duration. The initial -10 lies further back than WPN_FLASH, so at
  // clock 0 no weapon change counts as recent.
  bus->subscribe(this, bus->primary_changed,
                 [this](int, const WeaponData*) { _wpn_flash_p = _time; });
  bus->subscribe(this, bus->secondary_changed,
                 [this](int, const WeaponData*) { _wpn_flash_s = _time; });
  bus->subscribe(this, bus->dock_timer, [this](float remaining, float total) {
    _dock_remaining = remaining;
    _dock_total = total;
  });
  bus->subscribe(this, bus->ship_critical, [this](Ship s) { on_ship_critical(s.get()); });
}

void CombatHUD::on_radio(const std::string& speaker, const std::string& text, Color color) {
  _messages.push_back({Loc::t(speaker) + ": " + Loc::t(text), color, _time});
  // One line is added per call, so dropping one is enough to hold the limit: the seventh message
  // pushes out the oldest.
  if (_messages.size() > size_t(MAX_MESSAGES)) _messages.erase(_messages.begin());
  // The speaking ship: the first live friendly (not the player's) of that exact pilot name.
  const Registry* reg = svc<Registry>();
  if (!reg) return;
  const CombatShip* me = player.get();
  // The match uses the speaker's name as sent, not the translated form stored in the message. With
  // no player, me is null and excludes nobody.
  for (CombatShip* s : reg->ships()) {
    if (s->is_dead || s == me || s->faction != Faction::FRIENDLY || s->pilot_name != speaker)
      continue;
    for (SpeakerMark& m : _speaker_marks)
      if (m.ship.get() == s) {
        // A ship that speaks again has its mark extended rather than doubled: speaking at 10 s and
        // 12 s moves the expiry from 14.5 to 16.5.
        m.expire = _time + SPEAKER_MARK_TIME;
        return;
      }
    _speaker_marks.push_back({Weak<CombatShip>(s), _time + SPEAKER_MARK_TIME});
    return;
  }
}

// Marks a friendly ship other than the player's, once; a repeated signal for a ship already listed
// changes nothing.
void CombatHUD::on_ship_critical(CombatShip* ship) {
  if (!ship || ship == player.get() || ship->faction != Faction::FRIENDLY) return;
  for (const Weak<CombatShip>& m : _help_marks)
    if (m.get() == ship) return;
  _help_marks.emplace_back(ship);
}

// --- the step ---

void CombatHUD::on_frame(double dt) {
  Diag* diag = svc<Diag>();
  const double t0 = diag ? steady_ms() : 0.0;
  // The ablation run measures the game without the HUD: nothing of it runs, not even its
  // clock or its tone.
  if (const Ablate* ab = svc<Ablate>(); ab && ab->hud_off) {
    hide();
    return;
  }
  // Undoes the hide() above on the first frame after the ablation switch goes off.
  show();
  _time += dt;
  _frame_ms = dt * 1000.0;
  _worst_ms = std::max(_worst_ms, _frame_ms);
  _worst_t += dt;
  // When the window ends, the worst time restarts from the current frame, not from 0, so the
  // figure is never lower than the frame just measured.
  if (_worst_t > 2.0) {
    _worst_t = 0.0;
    _worst_ms = _frame_ms;
  }
  // The whole view, whatever the anchors say: set at once so this frame's redraw has it.
  if (const SceneTree* t = tree()) {
    const Vec2 view(float(t->view_width()), float(t->view_height()));
    // A view without area is ignored, and the last usable rectangle stays.
    if (view.x > 0.0f && view.y > 0.0f) {
      place(Vec2(0.0f), view);
      set_rect(Vec2(0.0f), view);
    }
    // Looked up again every step and held weakly; make_frame() turns it into the raw pointer for
    // one redraw.
    _cam = Camera::current_in(t);
  }
  update_incoming(dt);
  request_redraw();
  if (diag) diag->prof("hudp", steady_ms() - t0);
}

// --- the redraw ---

CombatHUD::Frame CombatHUD::make_frame() const {
  Frame f;
  f.w = size().x;
  f.h = size().y;
  f.centre = Vec2(f.w, f.h) * 0.5f;
  f.layout = hud_layout(f.w, f.h);
  f.cam = _cam.get();
  f.ship = player.get();
  // A dead ship remains in f.ship with alive false, so body() can still draw brackets while
  // leaving out the instruments.
  f.alive = f.ship && !f.ship->is_dead;
  if (f.ship) {
    f.tm = f.ship->find<TargetManager>("TargetManager");
    f.weapons = f.ship->find<WeaponSystem>("WeaponSystem");
  }
  if (f.tm) {
    CombatShip* t = f.tm->target.get();
    // A dead target counts as no target, which drops both its overlay and its panel.
    if (t && !t->is_dead) f.target = t;
  }
  return f;
}

void CombatHUD::draw(Canvas& canvas) {
  if (Diag::off.hud) return;
  Diag* diag = svc<Diag>();
  const double t0 = diag ? steady_ms() : 0.0;
  body(canvas);
  if (diag) diag->prof("huddraw", steady_ms() - t0);
}

// Draws in a fixed order, so later rows lie over earlier ones. Without a camera nothing is drawn,
// not even the panels that need no projection.
void CombatHUD::body(Canvas& c) {
  const Frame f = make_frame();
  if (!f.cam) return;
  draw_crosshair(c, f);
  draw_flight_cursor(c, f);
  if (f.ship) draw_brackets(c, f);
  // These rows describe a ship in flight and stop when it dies. The mission rows below stand
  // outside this block, so messages, directives and warnings outlast the ship.
  if (f.alive) {
    if (f.ship->glide) draw_glide_notice(c, f);
    if (const Registry* reg = svc<Registry>(); reg && !reg->hazards().empty()) draw_hazards(c, f);
    draw_objective_marks(c, f);
    draw_ally_marks(c, f);
    if (f.target) {
      draw_target_overlay(c, f);
      draw_target_panel(c, f);
    }
    draw_radar(c, f);
    draw_status_gauges(c, f);
    draw_power_panel(c, f);
    if (f.weapons) draw_weapons_panel(c, f);
    draw_speed_dial(c, f);
  }
  // The list comes from a signal as a free-form Dict, so its kind is checked before it is treated
  // as rows.
  if (_directives.is_array() && !_directives.empty()) draw_directives(c, f);
  if (!_escorts.empty()) draw_escort_panel(c, f);
  draw_destroy_panel(c, f);  // only while objective targets exist (it looks itself)
  draw_radio(c, f);
  if (!_incoming.empty()) draw_missile_warning(c, f);
  // Empty text means no banner: a hud_banner signal carrying an empty string takes it down. The
  // warning and support lines work the same way.
  if (!_banner.empty()) draw_banner(c, f);
  if (!_warn.empty()) draw_warning(c, f);
  if (_autopilot) draw_autopilot_notice(c, f);
  // The total decides, not the time remaining: the timer stays up at 0 s left, and a signal with
  // total 0 removes it.
  if (_dock_total > 0.0f) draw_dock_timer(c, f);
  if (const Dbg* dbg = svc<Dbg>(); dbg && dbg->enabled) draw_debug_panel(c, f);
  if (!_support_text.empty()) draw_support_status(c, f);
}

}  // namespace vx
