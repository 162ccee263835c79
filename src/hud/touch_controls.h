#pragma once
// TouchControls: the flight controls of phones, tablets and touch-screen browsers, the only
// child of a mission's "TouchLayer". A floating steering stick (left half), a throttle slider
// (right edge), thirteen round buttons, a tap zone over the flight HUD's power panel, two-finger
// pinch zoom and a small system menu. A full-screen 2D control with no widget tree: the layout
// comes from the view size every frame and everything is redrawn every frame.
//
// It changes the game through four channels only, so nothing else needs to know about touch:
//   1. the analog fields of Touch: `move` (stick), `throttle` (slider), `zoom` (pinch);
//   2. presses and releases of the named input actions, the same ones keys and pads press;
//   3. calls on the player's ship components "TargetManager" and "SupportManager";
//   4. calls on the node named "Autopilot" (through AutopilotSwitch) and on Dbg.
//
// Input. It reads raw touch and drag events through a handler on the input router, ahead of
// every widget, and lets pointer events pass through its own area. A finger takes a role (a
// zone name) when it comes down and keeps it until it lifts; only events of fingers with a
// role are marked handled, so a touch on empty space reaches whatever lies beneath. Both the
// handler and the step run while the game is paused.
//
// Shown only while touch mode is on, no phone pad steers, the game runs and the layer is
// shown; every hide releases everything the fingers hold and recentres the stick. Throttle and
// zoom live in Touch and outlive fingers, hides and pauses; nothing here resets the zoom.
//
// Timing: target-tap cycling counts milliseconds of the tree's clock, so tests set it.
// Main thread only.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/ui/widget.h"
#include "src/hud/hud_layout.h"

namespace vx {

class AutopilotSwitch;
class Font;
struct InputEvent;

class TouchControls : public Widget {
 public:
  struct ZoneAction {
    const char* zone;
    const char* action;
  };
  // Held for as long as the finger stays.
  static constexpr std::array<ZoneAction, 2> HOLD{{{"fire", "fire_primary"},
                                                   {"ab", "afterburner"}}};
  // Tapped once. Pressed on the touch and released on the lift like the held ones: whether an
  // action acts on its press edge or while held is its reader's business.
  static constexpr std::array<ZoneAction, 8> TAP{{{"secondary", "fire_secondary"},
                                                  {"flare", "countermeasure"},
                                                  {"view", "cycle_camera"},
                                                  {"pause", "pause"},
                                                  {"match", "match_speed"},
                                                  {"cycle_sec", "cycle_secondary"},
                                                  {"glide", "glide"},
                                                  {"ets", "ets_cycle"}}};
  static constexpr int ZONE_ACTIONS = int(HOLD.size() + TAP.size());
  // A target tap this soon after the previous one cycles outward instead of picking the
  // nearest enemy.
  static constexpr int64_t TGT_CYCLE_WINDOW_MS = 3000;
  struct MenuOpt {
    const char* id;
    const char* label;
  };
  static constexpr std::array<MenuOpt, 1> MENU_OPTS{{{"resupply", "RESUPPLY"}}};
  static constexpr float PINCH_GAIN = 1.5f;  // zoom change per half view width of spread
  static constexpr float HIT_SCALE = 1.15f;  // a button takes touches this many radii out
  static constexpr Color C_LINE = rgb(0.5f, 1.0f, 0.7f, 0.5f);
  static constexpr Color C_FILL = rgb(0.1f, 0.9f, 0.5f, 0.16f);
  static constexpr Color C_TEXT = rgb(0.7f, 1.0f, 0.8f, 0.85f);

  // --- layout, in pixels of a w x h view (x right, y down) ---
  struct Spot {
    const char* name;
    Vec2 centre{0.0f};
    float radius = 0.0f;
    const char* caption;
  };
  struct Layout {
    float w = 0.0f, h = 0.0f;
    float stick_r = 0.0f;        // full deflection at this many pixels
    Vec2 stick_idle{0.0f};       // where the stick is drawn while no finger steers
    HudRect slider;              // the throttle slider
    HudRect slider_zone;         // the slider grown by 10 on every side: takes its touches
    HudRect ets;                 // the tap zone over the flight HUD's power panel
    std::array<Spot, 13> buttons{};  // in hit-testing order
    // System menu option i, from the top.
    HudRect menu_option(int i) const;
    // The middle of the view where a second finger starts a pinch (strict bounds).
    bool is_central(Vec2 p) const;
  };
  static Layout layout(float w, float h);
  // The action a zone presses (HOLD or TAP), or null.
  static const char* action_of(std::string_view zone);

  // --- state: written by the input handler and the step only; public to read ---
  std::map<int, std::string> _fingers;  // finger index -> role taken on touch-down
  // Last known position of every finger that is down, in the order they came down (a pinch
  // partner is picked by that order).
  std::vector<std::pair<int, Vec2>> _pos;
  float _pinch_dist = 0.0f;  // pixels between the pinch fingers at the last update
  Vec2 _stick_rest{0.0f};    // where the stick finger came down: the stick's floating centre
  Vec2 _stick_knob{0.0f};    // knob offset from the rest point, at most stick_r long
  bool _menu_open = false;
  int64_t _last_tgt_ms = -100000;  // the previous target tap, ms of the tree's clock
  int _tgt_cycle_idx = -1;         // distance rank the previous cycling tap chose
  std::shared_ptr<Font> _font;

  TouchControls();
  ~TouchControls() override;

  void on_attach() override;
  // Lets go of everything held, as a hide does: the scene may go with a finger still down.
  void on_detach() override;
  void on_frame(double dt) override;
  void draw(Canvas& canvas) override;

  // The node named "Autopilot" anywhere under the current scene, when it is a switch.
  AutopilotSwitch* find_autopilot() const;
  // How many fingers hold each HOLD / TAP action now (HOLD first, then TAP).
  int holders(std::string_view action) const;

 private:
  void on_raw_input(InputEvent& e);
  Layout current_layout() const;
  bool layer_hidden() const;
  // Releases every held action, forgets every finger, recentres the stick.
  void release_all();
  const Vec2* pos_of(int finger) const;
  void set_pos(int finger, Vec2 p);
  void forget_pos(int finger);
  const std::string* role_of(int finger) const;

  bool begin_finger(int finger, Vec2 p);
  void update_finger(int finger, Vec2 p);
  // Forgets the finger's role and undoes what holding it did.
  void end_finger(int finger);
  std::string zone_at(const Layout& l, Vec2 p) const;
  bool try_pinch(const Layout& l, int finger, Vec2 p);
  void update_pinch(const Layout& l);
  void set_stick(const Layout& l, Vec2 p);
  void set_throttle(const Layout& l, Vec2 p);
  void press_zone(int slot, const char* action, bool announce);
  void release_zone(int slot, const char* action);
  void target_tap();
  void run_menu_option(std::string_view id);
  bool is_lit(std::string_view name) const;

  void draw_stick(Canvas& c, const Layout& l);
  void draw_slider(Canvas& c, const Layout& l);
  void draw_buttons(Canvas& c, const Layout& l);
  void draw_menu(Canvas& c, const Layout& l);
  void draw_centred(Canvas& c, Vec2 centre, std::string_view text, int size, Color color);

  uint64_t raw_handler_ = 0;
  std::array<int, ZONE_ACTIONS> presses_{};  // fingers on each action, HOLD then TAP
};

}  // namespace vx
