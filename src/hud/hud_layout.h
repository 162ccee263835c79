#pragma once
// HudLayout: where the flight HUD's panels and texts sit in a view of w x h pixels (x right,
// y down from the top-left corner). One function, so the HUD, its panels and the touch
// controls' tap zones over them can never disagree about a place.
//
// Panels keep fixed pixel offsets from the edges and the centre and fixed pixel sizes at every
// resolution: a bigger window shows more space between them, never bigger panels.
#include "engine/math/math.h"

namespace vx {

struct HudRect {
  Vec2 pos{0.0f};   // top-left corner
  Vec2 size{0.0f};
  bool contains(Vec2 p) const {
    return p.x >= pos.x && p.y >= pos.y && p.x < pos.x + size.x && p.y < pos.y + size.y;
  }
};

struct HudLayout {
  static constexpr float LINE_STEP = 16.0f;  // radio and debug lines
  static constexpr float CARD_GAP = 8.0f;    // escort and destroy cards

  float autopilot_baseline = 24.0f;  // centred across the whole width
  Vec2 directives_text{24.0f, 24.0f};  // the first text; the panel grows with its lines
  Vec2 escort_header{20.0f, 132.0f};
  float escort_cards_y = 144.0f;
  Vec2 escort_card{224.0f, 50.0f};
  HudRect target_panel;
  Vec2 destroy_header{0.0f};
  float destroy_cards_y = 164.0f;
  Vec2 destroy_card{224.0f, 42.0f};
  Vec2 support_status{0.0f};
  float dock_baseline = 0.0f;  // centred, the bar below it
  Vec2 dock_bar{240.0f, 9.0f};
  float banner_baseline = 0.0f;   // centred
  float warning_baseline = 0.0f;  // centred
  float missile_warning_baseline = 0.0f;  // centred
  float glide_baseline = 0.0f;    // centred, on a dark strip
  Vec2 debug_text{0.0f};          // the first line
  float radio_x = 24.0f;
  float radio_newest_baseline = 0.0f;  // older lines climb LINE_STEP each
  HudRect weapons_panel;
  HudRect status_gauges;
  Vec2 speed_dial{0.0f};
  float speed_dial_radius = 56.0f;
  float speed_dial_backdrop = 70.0f;
  Vec2 radar{0.0f};
  float radar_radius = 64.0f;
  // The power-distribution panel is drawn from this point, and the touch controls' tap zone
  // over it is built from it too.
  Vec2 power_anchor{0.0f};
  HudRect power_panel;
};

inline HudLayout hud_layout(float w, float h) {
  HudLayout l;
  l.target_panel = {{w - 250.0f, 20.0f}, {230.0f, 120.0f}};
  l.destroy_header = {w - 244.0f, 152.0f};
  l.support_status = {w * 0.5f - 80.0f, 100.0f};
  l.dock_baseline = 0.16f * h;
  l.banner_baseline = 0.3f * h;
  l.warning_baseline = 0.4f * h;
  l.missile_warning_baseline = h * 0.5f - 90.0f;
  l.glide_baseline = h * 0.5f + 70.0f;
  l.debug_text = {20.0f, h * 0.5f - 70.0f};
  l.radio_newest_baseline = h - 236.0f;
  l.weapons_panel = {{14.0f, h - 226.0f}, {268.0f, 50.0f}};
  l.status_gauges = {{14.0f, h - 162.0f}, {268.0f, 96.0f}};
  l.speed_dial = {w * 0.5f - 215.0f, h - 88.0f};
  l.radar = {w * 0.5f, h - 80.0f};
  l.power_anchor = {w * 0.5f + 90.0f, h - 110.0f};
  l.power_panel = {l.power_anchor - Vec2(10.0f, 22.0f), {96.0f, 122.0f}};
  return l;
}

}  // namespace vx
