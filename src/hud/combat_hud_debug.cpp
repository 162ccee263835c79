// CombatHUD: the developer readout (F3 or the DBG button). Frame rate and counts, frame times, the
// player's flight and defence figures, the input mode, and for the selected target its hit radius
// and, on an AI ship, what its brain is doing, also written next to it in view.
#include <cmath>
#include <cstdio>

#include "engine/canvas/canvas.h"
#include "engine/platform/perf_counters.h"
#include "engine/render/camera.h"
#include "src/ai/ai_pilot.h"
#include "src/combat/projectile_pool.h"
#include "src/core/registry.h"
#include "src/core/settings.h"
#include "src/core/touch.h"
#include "src/data/ship_data.h"
#include "src/hud/combat_hud.h"
#include "src/ship/combat_ship.h"
#include "src/ship/target_manager.h"

namespace vx {

// --- row 24 ---
void CombatHUD::draw_debug_panel(Canvas& c, const Frame& f) {
  const Color col = rgb(0.4f, 1.0f, 0.5f);
  Vec2 at = f.layout.debug_text;
  // Room for a long pilot name; the readout is off in play, so a stack buffer will do.
  char line[256];
  auto put = [&] {
    draw_text(c, at, line, 13, col);
    at.y += HudLayout::LINE_STEP;
  };

  std::snprintf(line, sizeof line, "%s",
                "DEBUG  (F3 / DBG to hide)  colliders: green=shape  orange=hit volume");
  put();
  // The measured rate rounded: 30 frames over a hair more than a second still read 30.
  const PerfCounters* perf = svc<PerfCounters>();
  const Registry* reg = svc<Registry>();
  const Bullets* bullets = svc<Bullets>();
  std::snprintf(line, sizeof line, "FPS %d   ships %d   flares %d   bolts %d",
                perf ? int(std::lround(perf->fps())) : 0, reg ? int(reg->ships().count()) : 0,
                reg ? int(reg->flares().count()) : 0, bullets ? bullets->active_count() : 0);
  put();
  std::snprintf(line, sizeof line,
                "frame %.1f ms   worst/2s %.0f ms   (spike on 1st fire = shader compile)",
                _frame_ms, _worst_ms);
  put();

  const CombatShip* s = f.ship;
  if (!s) return;
  std::snprintf(line, sizeof line, "spd %.0f  thr %d%%  AB %.0f", double(s->current_speed()),
                int(s->in_throttle * 100.0f), double(s->ab_fuel));
  put();
  std::snprintf(line, sizeof line, "hull %.0f/%.0f  shield %d%%  CM %d", double(s->hull),
                double(s->hull_max), int(s->shield_fraction() * 100.0f), s->cm_count);
  put();
  const Vec3 p = s->world_position();
  std::snprintf(line, sizeof line, "hit radius %.1f m   pos (%ld, %ld, %ld)",
                double(0.9f * (s->data ? s->data->radius : 0.0f)), std::lround(p.x),
                std::lround(p.y), std::lround(p.z));
  put();
  const Settings* settings = svc<Settings>();
  const Touch* touch = svc<Touch>();
  std::snprintf(line, sizeof line, "aim: %s   input: %s",
                settings && settings->absolute_aim ? "absolute" : "relative",
                touch && touch->active ? "touch" : "kbd/mouse");
  put();

  // The selected target as it stands, dead or not.
  const CombatShip* t = f.tm ? f.tm->target.get() : nullptr;
  if (!t) return;
  const Vec3 tp = t->world_position();
  std::snprintf(line, sizeof line, "target: %s  %dm  hitR %.1f", t->pilot_name.c_str(),
                int(glm::length(tp - p)), double(0.9f * (t->data ? t->data->radius : 0.0f)));
  put();
  const AIPilot* brain = t->find<AIPilot>("AIPilot");
  if (!brain) return;
  const std::string state = brain->state_name(), order = brain->order_name();
  std::snprintf(line, sizeof line, "  brain: %s   order: %s   skill %.2f", state.c_str(),
                order.c_str(), double(brain->skill));
  put();
  if (f.cam && !f.cam->is_behind(tp)) {
    const Vec2 q = f.cam->to_screen(tp);
    draw_text(c, q + Vec2(14.0f, -10.0f), state, 13, rgb(1.0f, 0.6f, 0.25f));
    draw_text(c, q + Vec2(14.0f, 6.0f), order, 11, rgb(1.0f, 0.75f, 0.4f));
  }
}

}  // namespace vx
