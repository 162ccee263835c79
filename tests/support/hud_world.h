#pragma once
// HudWorld: the flight HUD suites' world. The weapon suites' world with a player's ship at the
// origin looking down -Z, a camera 4 m above and 14 m behind it looking the same way, a 1280 x 720
// view and the HUD in its "HUDLayer"; redraw() records one redraw's canvas calls, and the helpers
// below find calls in that record.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/canvas/canvas.h"
#include "engine/core/canvas_layer.h"
#include "engine/render/camera.h"
#include "src/core/ablate.h"
#include "src/core/diag.h"
#include "src/hud/combat_hud.h"
#include "tests/support/combat_world.h"

namespace vx {

struct HudWorld : CombatWorld {
  HudWorld() {
    Diag::off.hud = false;
    ablate = add<Ablate>();
    tree.set_view_size(1280, 720);
    cam = scene->make_child<Camera>("Cam");
    cam->set_position(Vec3(0, 4, 14));
    cam->make_current();
    player = spawn(Faction::FRIENDLY, Vec3(0.0f), {"pulse_cannon"}, {}, true);
    auto* layer = scene->make_child<CanvasLayer>("HUDLayer", 1);
    hud = layer->make_child<CombatHUD>();
    frame();
  }
  ~HudWorld() { Diag::off.hud = false; }

  // One redraw of the HUD as it stands, its calls recorded.
  const std::vector<CanvasCall>& redraw() {
    canvas.clear();
    canvas.set_recording(true);
    hud->draw(canvas);
    return canvas.calls();
  }
  CombatShip* ship_at(Vec3 pos, Faction side = Faction::HOSTILE) { return target(pos, side); }
  void select(CombatShip* t) { targets(player)->set_target(t); }
  Vec2 screen(Vec3 p) const { return cam->to_screen(p); }

  Ablate* ablate = nullptr;
  Camera* cam = nullptr;
  CombatShip* player = nullptr;
  CombatHUD* hud = nullptr;
  Canvas canvas;
};

inline int count(const std::vector<CanvasCall>& calls, CanvasCallKind kind, float width = -1.0f) {
  int n = 0;
  for (const CanvasCall& c : calls)
    n += c.kind == kind && (width < 0.0f || std::fabs(c.width - width) < 1e-4f);
  return n;
}
inline const CanvasCall* text(const std::vector<CanvasCall>& calls, const std::string& s) {
  for (const CanvasCall& c : calls)
    if (c.kind == CanvasCallKind::STRING && c.text == s) return &c;
  return nullptr;
}
// The arcs that close a full circle, of a given width.
inline std::vector<const CanvasCall*> rings(const std::vector<CanvasCall>& calls, float width) {
  std::vector<const CanvasCall*> out;
  for (const CanvasCall& c : calls)
    if (c.kind == CanvasCallKind::ARC && std::fabs(c.width - width) < 1e-4f &&
        std::fabs(c.to - c.from - TAU) < 1e-4f)
      out.push_back(&c);
  return out;
}

}  // namespace vx
