#pragma once
// VRHud: the flight HUD of a VR cockpit, a 2D control that XRMode::ensure_vr_hud puts,
// stretched over the whole view, in the rig's 1024 x 520 "HUDViewport" (shown on the quad
// "HUDPanel" in front of the pilot). Pointer events pass through it.
//
// It keeps no widget tree: every frame it asks for a redraw and draws five blocks straight
// from live state (the player's ship and its "TargetManager", "WeaponSystem" and
// "LockSystem"): player (hull, shield, afterburner, speed and throttle), target, weapons with
// the lock state, objectives and the last radio lines. Positions are fractions of its size, so
// the same drawing fits any view. What it stores comes from three EventBus signals, connected
// when it enters the tree: player_set, directive_updated and radio_message.
//
// What it does not do: mark ships in the world (VRMarkers), place the panel (VRHudAnchor),
// age radio lines (only a fifth line pushes the oldest out). A player that is gone or dead
// leaves the panel empty and transparent. Main thread only.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/ui/widget.h"

namespace vx {

class CombatShip;
class Font;

class VRHud : public Widget {
 public:
  static constexpr Color C_OK = rgb(0.45f, 1.0f, 0.55f);
  static constexpr Color C_WARN = rgb(1.0f, 0.45f, 0.3f);
  static constexpr Color C_SHLD = rgb(0.4f, 0.8f, 1.0f);
  static constexpr Color C_AB = rgb(1.0f, 0.8f, 0.3f);
  static constexpr Color C_DIM = rgb(0.78f, 0.86f, 0.92f);
  static constexpr Color C_HOSTILE = rgb(1.0f, 0.5f, 0.4f);
  static constexpr Color BACKDROP = rgb(0.02f, 0.04f, 0.06f, 0.42f);
  static constexpr int RADIO_MAX = 4;

  struct RadioLine {
    std::string speaker;  // untranslated, as sent
    std::string text;
    Color col{1.0f};
  };

  // Stored state: written by the signal handlers only; public to read.
  Weak<CombatShip> player;
  std::shared_ptr<Font> _font;
  Dict _directives = Dict::array();  // records {"text", "state", "progress"}
  std::vector<RadioLine> _radio;     // oldest first, at most RADIO_MAX

  VRHud();
  ~VRHud() override;

  void on_attach() override;
  void on_frame(double dt) override;
  void draw(Canvas& canvas) override;

  // The colour of the player's hull bar at hull fraction hf.
  static Color hull_color(float hf);

 private:
  void on_radio(const std::string& speaker, const std::string& text, Color color);
  // A labelled bar at (x, y), block width bw and bar height bh; an empty value draws none.
  void draw_bar(Canvas& c, float x, float y, float bw, float bh, float fs, std::string_view label,
                float fraction, Color color, std::string_view value);
  void draw_player(Canvas& c, const CombatShip& p, float x, float y, float bw, float fs);
  void draw_target(Canvas& c, const CombatShip& p, float x, float y, float bw, float fs);
  void draw_weapons(Canvas& c, const CombatShip& p, float x, float y, float fs);
  void draw_objectives(Canvas& c, float x, float y, float bw, float fs);
  void draw_radio(Canvas& c, float x, float y, float bw, float fs);
  void text(Canvas& c, float x, float y, std::string_view s, int size, Color color);
  void text_within(Canvas& c, float x, float y, std::string_view s, int size, Color color,
                   float width);

  char buf_[160] = {};
};

}  // namespace vx
