// CombatHUD: what the mission tells the pilot and what threatens the pilot (objective and
// scan-cluster marks, directives, escorts, the destroy list, radio lines, the missile warning
// and its tone, banner, warning, docking timer, support status). They draw nothing yet: the
// signal handlers already keep their state, and the body calls each row in its place.
#include "src/hud/combat_hud.h"

namespace vx {

void CombatHUD::draw_objective_marks(Canvas&, const Frame&) {}
void CombatHUD::draw_directives(Canvas&, const Frame&) {}
void CombatHUD::draw_escort_panel(Canvas&, const Frame&) {}
void CombatHUD::draw_destroy_panel(Canvas&, const Frame&) {}
void CombatHUD::draw_radio(Canvas&, const Frame&) {}
void CombatHUD::draw_missile_warning(Canvas&, const Frame&) {}
void CombatHUD::draw_banner(Canvas&, const Frame&) {}
void CombatHUD::draw_warning(Canvas&, const Frame&) {}
void CombatHUD::draw_dock_timer(Canvas&, const Frame&) {}
void CombatHUD::draw_support_status(Canvas&, const Frame&) {}
void CombatHUD::update_incoming(double) {}

}  // namespace vx
