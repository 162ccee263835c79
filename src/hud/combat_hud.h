#pragma once
// CombatHUD: the flight HUD of every space mission, "CombatHUD" in the mission's "HUDLayer".
// A full-screen 2D control with no widget tree: each frame it asks for one redraw and then
// draws every mark, panel and text with the canvas primitives, from two sources:
//   - live state read at draw time: the player's ship and its components, the registry, the
//     camera and a few settings;
//   - a small stored state that 17 EventBus signals feed. The handlers only store; the next
//     redraw reads. Nothing here is saved.
// It takes no input: pointer and touch events pass through it.
//
// Timing. The per-frame step (on_frame) runs whether the layer is shown or not: the clock
// `_time` advances (radio lines age, speaker marks expire) and the missile tone sounds while
// nothing is drawn. A paused game runs no step, asks for no redraw and so keeps its last
// picture. The ablation switch `hud_off` stops the step itself: the HUD hides and its clock
// stands still. Diag's `off_hud` probe skips only the drawing.
//
// Files by concern: combat_hud.cpp (frame, step, signals, body order), combat_hud_draw.cpp
// (palette helpers and primitives: panel, header, bar, pointer, bracket, off-screen
// indicator), combat_hud_marks.cpp (the world-tied rows: crosshair, flight cursor, brackets,
// target overlay, hazards, ally pins), combat_hud_panels.cpp (instrument panels),
// combat_hud_debug.cpp (the developer readout) and combat_hud_mission.cpp (the mission rows
// and the missile warning step).
//
// Main thread only.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/ui/widget.h"
#include "src/core/faction.h"
#include "src/hud/hud_layout.h"

namespace vx {

class Camera;
class CombatShip;
class Font;
class Projectile;
class ShipPart;
class TargetManager;
class WeaponSystem;

class CombatHUD : public Widget {
 public:
  // Palette (alpha 1 unless given; "a colour at alpha a" keeps its red, green and blue).
  static constexpr Color C_FRIEND = rgb(0.4f, 0.8f, 1.0f);
  static constexpr Color C_HOSTILE = rgb(1.0f, 0.4f, 0.35f);
  static constexpr Color C_NEUTRAL = rgb(0.9f, 0.85f, 0.4f);
  static constexpr Color C_HUD = rgb(0.5f, 1.0f, 0.6f);
  static constexpr Color C_WARN = rgb(1.0f, 0.3f, 0.3f);
  static constexpr Color C_DIM = rgb(0.5f, 1.0f, 0.6f, 0.5f);
  static constexpr Color GLASS_TOP = rgb(0.05f, 0.11f, 0.14f);
  static constexpr Color GLASS_BOT = rgb(0.01f, 0.025f, 0.04f);
  static constexpr float CHAMFER = 10.0f;
  static constexpr float SPEAKER_MARK_TIME = 4.5f;  // seconds of HUD clock
  static constexpr int MAX_BRACKETS = 16;
  static constexpr float WPN_FLASH = 1.3f;  // seconds
  // The speed dial's scale: from 125 degrees (lower left, clockwise from the rightward axis)
  // over 290 degrees clockwise, so its 70-degree gap sits at the bottom.
  static constexpr float SPEED_START = 125.0f;  // degrees
  static constexpr float SPEED_SWEEP = 290.0f;  // degrees
  static constexpr float SUB_VIS = 300.0f;  // metres: capital subsystems marked within
  static constexpr int MAX_MESSAGES = 6;
  static constexpr int BUZZ_MS = 45;  // an incoming missile's vibration

  // The caption of a capital subsystem: a beam turret is "LASER" whatever its type; a type
  // missing from the table shows in upper case (written into scratch, which it returns).
  static std::string_view sub_label(const ShipPart& part, std::string& scratch);

  // --- stored state: written by the signal handlers and the step only; public to read ---
  struct Message {
    std::string text;  // "speaker: line", each half translated on its own
    Color color{1.0f};
    double t = 0.0;    // HUD clock at arrival
  };
  struct Escort {
    Weak<CombatShip> ship;
    std::string name;  // its pilot name when the list arrived
  };
  struct SpeakerMark {
    Weak<CombatShip> ship;
    double expire = 0.0;  // HUD clock
  };

  Weak<CombatShip> player;
  std::shared_ptr<Font> _font;
  Weak<Camera> _cam;
  double _time = 0.0;       // seconds: frame times summed while the HUD is not switched off
  double _frame_ms = 0.0;
  double _worst_ms = 0.0;   // the longest frame of the current 2-second window
  double _worst_t = 0.0;
  std::array<int, 3> _ets{4, 4, 4};  // engines, shields, weapons
  Weak<CombatShip> _lock_target;
  float _lock_t = 0.0f;
  bool _lock_done = false;
  std::vector<Message> _messages;  // oldest first, at most MAX_MESSAGES
  Dict _directives = Dict::array();
  std::vector<Escort> _escorts;
  std::vector<Weak<Projectile>> _incoming;
  double _beep_t = 0.0;
  std::string _support_text;
  std::string _banner;
  std::string _warn;
  float _dock_remaining = 0.0f;
  float _dock_total = 0.0f;
  std::vector<SpeakerMark> _speaker_marks;
  std::vector<Weak<CombatShip>> _help_marks;
  bool _autopilot = false;
  double _wpn_flash_p = -10.0;
  double _wpn_flash_s = -10.0;

  CombatHUD();
  ~CombatHUD() override;

  void on_attach() override;
  void on_frame(double dt) override;
  void draw(Canvas& canvas) override;

  // --- what one redraw works from (raw pointers valid for that redraw only) ---
  struct Frame {
    float w = 0.0f, h = 0.0f;
    Vec2 centre{0.0f};
    HudLayout layout;
    const Camera* cam = nullptr;
    CombatShip* ship = nullptr;   // the player's ship, dead or not
    bool alive = false;           // ship exists and is not dead
    TargetManager* tm = nullptr;
    CombatShip* target = nullptr;  // tm's target while valid and not dead
    WeaponSystem* weapons = nullptr;
  };

  // --- primitives (combat_hud_draw.cpp), shared by every row ---
  static Color faction_color(Faction f);
  static Color alpha(Color c, float a) { return Color(c.r, c.g, c.b, a); }
  static Color darken(Color c, float k);
  static Color lighten(Color c, float k);
  // The panel's hexagon: top-right and bottom-left corners cut by the chamfer
  // min(CHAMFER, 0.35 min(w, h)).
  static float chamfer_of(Vec2 size);
  static std::array<Vec2, 6> panel_outline(Vec2 pos, Vec2 size);
  void draw_panel(Canvas& c, Vec2 pos, Vec2 size, Color accent, float a = 0.62f);
  void draw_header(Canvas& c, Vec2 baseline, float width, std::string_view caption, Color accent);
  void draw_bar(Canvas& c, Vec2 pos, Vec2 size, float fraction, Color color,
                std::string_view caption = {});
  static void draw_pointer(Canvas& c, Vec2 p, Vec2 u, float s, Color color);
  static void draw_corner_bracket(Canvas& c, Vec2 p, float r, Color color, float k = 0.4f);
  // A closed outline (or a filled disc) of radius r: the HUD's rings.
  static void draw_ring(Canvas& c, Vec2 p, float r, Color color, float width);

  // The screen direction and off-axis angle of world point p from the camera.
  struct ScreenDir {
    Vec2 s{0.0f, -1.0f};  // unit, screen space (y down)
    float angle = 0.0f;   // radians off the camera's axis
  };
  static ScreenDir screen_dir(const Camera& cam, const Vec3& p);
  // Tail length of the indicator for an object `angle` radians off the axis: 16..120 px.
  static float indicator_tail(float angle);
  // The arrow on a circle of 0.42 min(w, h) round the centre pointing at an object off the
  // screen, with "%dm" when d >= 0.
  void draw_offscreen_indicator(Canvas& c, const Frame& f, const ScreenDir& dir, Color color,
                                float d);
  // On the screen: not behind the camera and projected inside [0, w) x [0, h).
  static bool on_screen(const Frame& f, const Vec3& p, Vec2& out);

  // Texts from their baseline's left end; centred ones start at centre x minus half their
  // width; a shadowed one first draws a black copy 2 px right and down at 0.6 x its alpha.
  float draw_text(Canvas& c, Vec2 baseline, std::string_view text, int size, Color color);
  float text_width(std::string_view text, int size) const;
  void draw_text_centred(Canvas& c, float cx, float baseline, std::string_view text, int size,
                         Color color, bool shadow = false);

  static constexpr double RADIO_LIFE = 9.0;      // seconds of HUD clock
  static constexpr double RADIO_FADE = 2.0;      // the last seconds of it

  // Bore-sight point: where the nose points at the target's range (within about 72.5 degrees
  // of the nose, clamped to 25..1200 m) or 300 m ahead; the screen centre without a ship, or
  // when that point is behind the camera.
  static Vec2 bore_sight(const Frame& f);

 private:
  void connect_signals();
  Frame make_frame() const;
  void body(Canvas& c);
  void on_radio(const std::string& speaker, const std::string& text, Color color);
  void on_ship_critical(CombatShip* ship);

  // Rows of the body, in order (combat_hud_marks.cpp unless noted).
  void draw_crosshair(Canvas& c, const Frame& f);            // 1
  void draw_flight_cursor(Canvas& c, const Frame& f);        // 2
  void draw_brackets(Canvas& c, const Frame& f);             // 3
  void draw_glide_notice(Canvas& c, const Frame& f);         // 4  (panels)
  void draw_hazards(Canvas& c, const Frame& f);              // 5
  void draw_objective_marks(Canvas& c, const Frame& f);      // 6  (mission)
  void draw_ally_marks(Canvas& c, const Frame& f);           // 7
  void draw_target_overlay(Canvas& c, const Frame& f);       // 8
  void draw_target_panel(Canvas& c, const Frame& f);         // 9  (panels)
  void draw_radar(Canvas& c, const Frame& f);                // 10 (panels)
  void draw_status_gauges(Canvas& c, const Frame& f);        // 11 (panels)
  void draw_power_panel(Canvas& c, const Frame& f);          // 12 (panels)
  void draw_weapons_panel(Canvas& c, const Frame& f);        // 13 (panels)
  void draw_speed_dial(Canvas& c, const Frame& f);           // 14 (panels)
  void draw_directives(Canvas& c, const Frame& f);           // 15 (mission)
  void draw_escort_panel(Canvas& c, const Frame& f);         // 16 (mission)
  void draw_destroy_panel(Canvas& c, const Frame& f);        // 17 (mission)
  void draw_radio(Canvas& c, const Frame& f);                // 18 (mission)
  void draw_missile_warning(Canvas& c, const Frame& f);      // 19 (mission)
  void draw_banner(Canvas& c, const Frame& f);               // 20 (mission)
  void draw_warning(Canvas& c, const Frame& f);              // 21 (mission)
  void draw_autopilot_notice(Canvas& c, const Frame& f);     // 22 (panels)
  void draw_dock_timer(Canvas& c, const Frame& f);           // 23 (mission)
  void draw_debug_panel(Canvas& c, const Frame& f);          // 24 (panels)
  void draw_support_status(Canvas& c, const Frame& f);       // 25 (mission)
  // Step 6: the incoming-missile list and its warning tone (mission).
  void update_incoming(double dt);

  // Parts of the target overlay.
  void draw_lock_reticle(Canvas& c, const Frame& f, Vec2 p, float r);
  void draw_subsystem_marks(Canvas& c, const Frame& f, const CombatShip& cap);
  void draw_pin(Canvas& c, const Frame& f, const CombatShip& ship, Color color,
                std::string_view caption, bool heavy);
  // Mission rows' helpers (mission): the objective targets (valid, alive, arrived, flagged
  // and hostile, in registry order) into objectives_; an objective or scan-cluster mark.
  void collect_objectives();
  void draw_objective_mark(Canvas& c, const Frame& f, const CombatShip& ship, Color color,
                           std::string_view label, float pulse);
  void draw_cluster_marks(Canvas& c, const Frame& f, float pulse);
  // Loc::t, remembered: the rows translate the same few texts every frame, and a warm frame
  // should not allocate. The memo starts over when the language changes. The reference lives
  // until the next call.
  const std::string& tr(std::string_view text);

  // Four triangles round p, one per shield sector (front up), brighter the fuller (panels).
  void draw_shield_diamond(Canvas& c, Vec2 p, const CombatShip& ship);

  // Reused each redraw so a frame allocates nothing once warm.
  struct Candidate {
    float d;
    Vec2 p;
    Color color;
  };
  std::vector<Candidate> brackets_;
  std::vector<Vec2> points_;
  std::vector<Color> colors_;
  std::string scratch_;
  char buf_[64] = {};
  // Mission rows' scratch.
  std::vector<CombatShip*> objectives_;
  std::vector<Vec3> scan_at_;
  std::vector<int> scan_group_;
  std::vector<std::string> lines_;
  std::vector<Color> line_colors_;
  struct Translation {
    std::string key, text;
  };
  std::vector<Translation> tr_memo_;
  bool tr_ru_ = false;
};

}  // namespace vx
