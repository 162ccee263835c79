// CombatHUD: the instrument panels (glide notice, target panel, radar, status gauges, power
// distribution, weapons, speed dial, autopilot notice, debug panel). They draw nothing yet;
// the body already calls each in its place and under its condition.
#include "src/hud/combat_hud.h"

namespace vx {

void CombatHUD::draw_glide_notice(Canvas&, const Frame&) {}
void CombatHUD::draw_target_panel(Canvas&, const Frame&) {}
void CombatHUD::draw_radar(Canvas&, const Frame&) {}
void CombatHUD::draw_status_gauges(Canvas&, const Frame&) {}
void CombatHUD::draw_power_panel(Canvas&, const Frame&) {}
void CombatHUD::draw_weapons_panel(Canvas&, const Frame&) {}
void CombatHUD::draw_speed_dial(Canvas&, const Frame&) {}
void CombatHUD::draw_autopilot_notice(Canvas&, const Frame&) {}
void CombatHUD::draw_debug_panel(Canvas&, const Frame&) {}

}  // namespace vx
