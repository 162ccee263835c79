#pragma once
// The game's global services, declared in their start-up order.
//
// State of one game lives in these services, so two trees in one process are two games. What
// stays class-wide instead, grouped in one struct per class where it is more than a switch:
// - process-wide switches and quality settings that every game of the process shares and the
//   hot paths read without a lookup: CombatShip::switches, BoltField::skip, Diag::off,
//   Diag::PROFILING, AIPilot::brains_off, Fx::low_end, HitFx::scorch_scale,
//   MotionBlurEffect::strength;
// - hooks the effects layer installs once at start-up: CombatShip::visual_maker,
//   WeaponSystem::beam_maker, ShipPart::shot_sink;
// - caches of read-only packed files, the same for every game: Hardpoints and ProcMesh (each
//   with its own reset for tests);
// - SpaceScene::zone and SpaceScene::scene: the one 3D scene on screen and its atmosphere
//   zone, read by flight, pilots and the sky without a tree at hand;
// - AIPilot::combat_active and AIPilot::_last_alert_ms, which belong to one game and are
//   still class-wide: two games side by side share them.
#include "engine/core/services.h"

namespace vx {

// Declares every global service of the game on table, in creation order, with the rules of
// which must come before which.
void declare_game_services(ServiceTable& table);

}  // namespace vx
