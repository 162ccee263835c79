// The mission runner's intro: from the frame after set-up, the co-op sync wait on a client,
// the mission's own "cutscene" with the ship hidden, then the 7.6 s warp-in of the player
// through a portal, after which the ship is the player's and the mission begins running.
//
// The warp-in, from its start: the HUD hidden, controls off, the ship hidden, shielded and at
// rest, the chase camera swung to a side view ahead of the nose; at 2.2 s a portal opens where
// the ship waits, facing along its nose; at 4.6 s the ship shows and flies out at a third of
// its throttle under the arrival shimmer; at 7.6 s it is handed over: throttle 0, vulnerable,
// chase view, controls and HUD on, the run begun.
//
// Every step is a one-shot delay of the runner, and each one stops where it finds the ship
// gone. A safety step 9.0 s after the warp-in began completes an intro that has not handed
// the ship over by then; once the ship is handed over it does nothing, so it never lifts the
// shield of a ship that something else protects now, nor switches the controls and HUD back on
// under a cutscene. The intro only moves forward (_intro): a ship handed over early, by a
// safety step called before the intro's first frame or during its cutscene, is not taken back
// (hidden, shielded, the controls off) by the steps still to come.
#include <memory>

#include "engine/audio/sound_sink.h"
#include "engine/core/scene_tree.h"
#include "engine/core/timer.h"
#include "src/core/diag.h"
#include "src/core/net_game.h"
#include "src/effects/portal.h"
#include "src/mission/mission_runner.h"
#include "src/ship/camera_rig.h"
#include "src/ship/combat_ship.h"
#include "src/ship/player_controller.h"

namespace vx {

namespace {

// A co-op client waits this long for the host's state before it starts all the same.
constexpr double SYNC_WAIT = 8.0;
// From the start of the warp-in.
constexpr double SAFETY_AFTER = 9.0;
constexpr double PORTAL_AFTER = 2.2;
// From the step before.
constexpr double SHOW_AFTER = 2.4;
constexpr double HANDOVER_AFTER = 3.0;
// The side view, in the ship's frame: right, up and ahead of the nose.
constexpr Vec3 SIDE_VIEW{11.0f, 4.0f, -17.0f};
constexpr float SIDE_BLEND = 1.2f;
constexpr Color PORTAL_COLOR = rgb(0.55f, 0.6f, 1.0f);
constexpr double PORTAL_HOLD = 5.0;
constexpr double PORTAL_OPEN = 1.2;
constexpr double PORTAL_CLOSE = 5.0;
constexpr double PORTAL_PITCH = 1.0;
constexpr double PORTAL_DB = -3.0;
constexpr float EXIT_THROTTLE = 0.32f;
constexpr float EXIT_SHIMMER = 3.4f;

void set_controls(CombatShip* ship, bool on) {
  if (auto* pc = ship ? ship->find<PlayerController>("PlayerController") : nullptr) pc->set_active(on);
}

// Out of sight, out of the fight and at rest.
void hold_ship(CombatShip* ship) {
  set_controls(ship, false);
  ship->in_turn = Vec3(0.0f);
  ship->hide();
  ship->invulnerable = true;
  ship->in_throttle = 0.0f;
}

}  // namespace

void MissionRunner::_begin_intro() {
  if (_intro != Intro::NONE || !tree()) return;
  _intro = Intro::WAITING;
  std::shared_ptr<TreeTimer> deadline = tree()->create_timer(SYNC_WAIT);
  // Everything the set-up builds after the player exists by the next frame.
  after(0.0, [this, deadline] { _intro_after_sync(deadline); });
}

void MissionRunner::_intro_after_sync(std::shared_ptr<TreeTimer> deadline) {
  if (_intro != Intro::WAITING || !player.get()) return;
  const NetGame* ng = svc<NetGame>();
  if (ng && ng->is_replica() && !ng->is_synced() && !deadline->is_done()) {
    after(0.0, [this, deadline] { _intro_after_sync(deadline); });
    return;
  }
  _intro_cutscene();
}

void MissionRunner::_intro_cutscene() {
  CombatShip* ship = player.get();
  if (!ship) return;
  const Dict* cut = dict_find(mission, "cutscene");
  if (!cut || !cut->is_object()) {
    _intro_warp_in();
    return;
  }
  _intro = Intro::CUTSCENE;
  hold_ship(ship);
  _play_cutscene(*cut, false, [this] { _intro_warp_in(); });
}

void MissionRunner::_intro_warp_in() {
  CombatShip* ship = player.get();
  if (!ship || _intro == Intro::HANDED_OVER) return;
  _intro = Intro::WARP_IN;
  if (Diag* diag = svc<Diag>()) diag->event("intro warp-in start");
  _show_hud(false);
  hold_ship(ship);
  if (CameraRig* cam = camera.get()) cam->cinematic_side(SIDE_VIEW, SIDE_BLEND);
  after(SAFETY_AFTER, [this] { _force_intro_done(); });

  after(PORTAL_AFTER, [this] {
    CombatShip* s = player.get();
    if (!s || _intro != Intro::WARP_IN) return;
    auto* portal = make_child<Portal>();
    portal->set_world_transform(Transform(orthonormalized(s->world_transform().basis), s->world_position()));
    portal->open(s->portal_radius(), PORTAL_COLOR, PORTAL_HOLD, PORTAL_OPEN, PORTAL_CLOSE);
    play_sound(this, "portal_open", PORTAL_PITCH, PORTAL_DB);

    after(SHOW_AFTER, [this] {
      CombatShip* s = player.get();
      if (!s || _intro != Intro::WARP_IN) return;
      s->show();
      s->in_throttle = EXIT_THROTTLE;
      s->flash_arrival_shimmer(EXIT_SHIMMER);
      after(HANDOVER_AFTER, [this] { _intro_handover(); });
    });
  });
}

void MissionRunner::_intro_handover() {
  CombatShip* ship = player.get();
  if (!ship || _intro != Intro::WARP_IN) return;
  if (Diag* diag = svc<Diag>()) diag->event("intro handover");
  _intro = Intro::HANDED_OVER;
  ship->in_throttle = 0.0f;
  ship->invulnerable = false;
  if (CameraRig* cam = camera.get()) cam->cinematic_off();
  set_controls(ship, true);
  _show_hud(true);
  _begin_running();
}

void MissionRunner::_force_intro_done() {
  // After the hand-over the ship, the camera, the controls and the HUD are no longer the
  // intro's to set.
  if (_intro == Intro::HANDED_OVER) return;
  CombatShip* ship = player.get();
  if (!ship || ship->is_dead) return;
  _intro = Intro::HANDED_OVER;
  ship->show();
  ship->invulnerable = false;
  ship->set_scale(Vec3(1.0f));
  if (CameraRig* cam = camera.get()) cam->cinematic_off();
  set_controls(ship, true);
  _show_hud(true);
  _begin_running();
}

}  // namespace vx
