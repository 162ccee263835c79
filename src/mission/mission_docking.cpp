// The mission runner's docking, escort warnings and wingman test (see mission_docking.h).
//
// The docking step runs every frame of the run and the escort handler on every damage signal,
// so neither allocates on its usual path: the state is a few fields and a short list.
#include "src/mission/mission_docking.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/audio/sound_sink.h"
#include "engine/core/scene_tree.h"
#include "src/ai/ai_pilot.h"
#include "src/core/diag.h"
#include "src/core/event_bus.h"
#include "src/core/net_game.h"
#include "src/data/ship_data.h"
#include "src/effects/effects.h"
#include "src/mission/mission_runner.h"
#include "src/ship/combat_ship.h"

namespace vx {

namespace {

bool is_live(const CombatShip* s) { return s && !s->is_dead; }

// The pose with its rotation replaced, the scale kept.
Transform with_rotation(const Transform& t, const Mat3& rot, const Vec3& origin) {
  const Vec3 s = t.scale();
  return Transform(Mat3(rot[0] * s.x, rot[1] * s.y, rot[2] * s.z), origin);
}

// The hold is cut to whole seconds for the log, so 12.9 reads "12s" and the minimum of 0.1 reads
// "0s". A very long group name is truncated by snprintf rather than overrunning the buffer.
std::string dock_line(const std::string& gid, const Vec3& to, double hold) {
  char buf[192];
  std::snprintf(buf, sizeof buf, "dock glide %s -> (%.1f, %.1f, %.1f) hold %ds", gid.c_str(), double(to.x),
                double(to.y), double(to.z), int(hold));
  return buf;
}

// The name is spliced in as plain text, not through printf, so a percent sign in a ship's name
// comes out as written. Only the first "%s" is replaced, and a format without one is returned
// unchanged.
std::string with_name(const char* format, const std::string& name) {
  std::string out(format);
  if (const size_t at = out.find("%s"); at != std::string::npos) out.replace(at, 2, name);
  return out;
}

Dict color_of(const Color& c) { return Dict::array({c.r, c.g, c.b}); }

}  // namespace

// --- docking ---

void MissionRunner::_dock_group(const std::string& gid, const Vec3& dest, double yaw_deg, double hold,
                                const std::string& parent_to) {
  const NetGame* ng = svc<NetGame>();
  if (ng && ng->is_replica()) return;  // the host docks; a client shows it
  const ShipGroup* g = _groups.find(gid);
  CombatShip* ship = g ? g->first_live() : nullptr;
  // Nothing has been changed up to here, so a request for an unknown or dead group leaves a
  // running glide or hold alone.
  if (!ship) return;
  const ShipGroup* hg = parent_to.empty() ? nullptr : _groups.find(parent_to);
  // A null host is allowed: the ship still glides and holds, but is attached to nothing and makes
  // no steam.
  CombatShip* host = hg ? hg->first_live() : nullptr;

  // A running hold is abandoned; its countdown must not stay on the HUD through the glide.
  if (_dock_t > 0.0)
    if (EventBus* bus = svc<EventBus>()) bus->dock_timer.emit(0.0f, 0.0f);
  _dock_t = -1.0;
  _dock_ship = {};
  _dock_host = {};

  if (auto* pilot = ship->find<AIPilot>("AIPilot")) {
    // Out of the fight at once, gone at the end of the frame.
    pilot->is_wingman = false;
    // The pilot stays in the tree until it is freed, so both of its steps are stopped now; it must
    // not steer a ship that the glide is about to move.
    pilot->set_physics_enabled(false);
    pilot->set_frame_enabled(false);
    pilot->free_later();
  }
  ship->velocity = Vec3(0.0f);
  ship->angular = Vec3(0.0f);
  ship->in_turn = Vec3(0.0f);
  ship->in_throttle = 0.0f;
  ship->in_afterburner = false;
  ship->in_overburner = false;
  ship->clear_engine_fx();
  ship->set_physics_enabled(false);

  const Transform from = ship->world_transform();
  Transform to = from;
  to.origin = dest;
  // A yaw of 90 gives a quarter turn about UP, with any pitch and roll dropped. Values from
  // DOCK_YAW_KEEP up leave "to" with the rotation copied from "from".
  if (yaw_deg < DOCK_YAW_KEEP)
    to = with_rotation(from, basis_from_axis_angle(UP, float(yaw_deg * M_PI / 180.0)), dest);

  // There is one set of glide fields, so a docking requested during another glide takes its place
  // and the earlier ship is no longer moved.
  _dock_glide = true;
  _dock_glide_t = 0.0;
  _dock_glide_ship = ship;
  _dock_glide_host = host;
  _dock_glide_from = from;
  _dock_glide_to = to;
  // The floor keeps the countdown above zero at its start. With a hold of 0, _process_dock would
  // take it for "no hold running" and never set _docked.
  _dock_glide_hold = std::max(hold, DOCK_HOLD_MIN);
  _dock_glide_gid = gid;
  if (Diag* diag = svc<Diag>()) diag->event(dock_line(gid, dest, _dock_glide_hold));
}

// A glide and a hold never run in the same call: the frame that ends the glide only sets up the
// hold, and the next one begins to count it down. A _dock_t at or below zero means that no hold is
// running.
void MissionRunner::_process_dock(double delta) {
  if (_dock_glide) {
    _process_dock_glide(delta);
    return;
  }
  if (_dock_t <= 0.0) return;
  EventBus* bus = svc<EventBus>();
  const ShipGroup* g = _groups.find(_dock_gid);
  if (!(g && g->first_live())) {
    _dock_t = -1.0;
    if (bus) bus->dock_timer.emit(0.0f, 0.0f);
    return;
  }
  _dock_steam(delta);
  _dock_t -= delta;
  if (_dock_t <= 0.0) {
    // Going back to -1 makes the next frame return early, so the end is announced once. A hold of
    // 0.1 with frames of 0.03 s passes 0.07, 0.04 and 0.01, and ends on the fourth frame.
    _dock_t = -1.0;
    _docked = true;
    if (bus) bus->dock_timer.emit(0.0f, 0.0f);
  } else if (bus) {
    bus->dock_timer.emit(float(_dock_t), float(_dock_total));
  }
}

void MissionRunner::_process_dock_glide(double delta) {
  CombatShip* ship = _dock_glide_ship.get();
  if (!is_live(ship)) {
    _dock_glide = false;
    return;
  }
  // Progress is a fraction of the glide, not seconds: a frame of 0.016 s adds 0.01. It may pass 1
  // on the last frame, hence the clamp.
  _dock_glide_t += delta / DOCK_GLIDE_DUR;
  const float k = float(std::clamp(_dock_glide_t, 0.0, 1.0));
  // Smoothstep has zero slope at both ends, so the ship starts and stops gently. At k = 0.25 it
  // has covered about 0.16 of the way, at 0.5 exactly half.
  const float e = k * k * (3.0f - 2.0f * k);
  ship->set_world_transform(_dock_glide_from.interpolate_with(_dock_glide_to, e));
  if (_dock_glide_t < 1.0) return;

  _dock_glide = false;
  ship->set_world_transform(_dock_glide_to);
  CombatShip* host = _dock_glide_host.get();
  // Docking a group to itself can yield the same ship twice, and a node cannot become its own
  // child.
  if (host && host != ship) ship->move_to(host);
  ship->set_physics_enabled(false);

  _dock_gid = _dock_glide_gid;
  _dock_total = _dock_t = _dock_glide_hold;
  _docked = false;
  // The timer starts full, so the first jet comes with the first frame of the hold instead of one
  // interval later.
  _dock_steam_t = DOCK_STEAM_INTERVAL;
  _dock_ship = ship;
  _dock_host = host;
  if (EventBus* bus = svc<EventBus>()) bus->dock_timer.emit(float(_dock_t), float(_dock_total));
}

void MissionRunner::_dock_steam(double delta) {
  CombatShip* ship = _dock_ship.get();
  CombatShip* host = _dock_host.get();
  if (!ship || !host || host == ship) return;
  _dock_steam_t += delta;
  if (_dock_steam_t < DOCK_STEAM_INTERVAL) return;
  _dock_steam_t = 0.0;
  const Vec3 p = ship->world_position();
  const Vec3 to_host = host->world_position() - p;
  // With both centres in one spot there is no direction to normalize.
  if (glm::length(to_host) < 0.01f) return;
  const Vec3 a = glm::normalize(to_host);
  const float radius = ship->data ? ship->data->radius : 1.0f;
  // The seam lies on the ship's own edge facing the host: radius 10 and size_mul 1.5 put it 15
  // units from the ship's centre.
  const Vec3 seam = p + a * (radius * ship->size_mul);
  Vec3 side = glm::cross(a, UP);
  // A host straight above or below makes the axis parallel to UP and the cross product vanish, so
  // RIGHT stands in.
  if (glm::length(side) < 0.01f) side = glm::cross(a, RIGHT);
  side = glm::normalize(side);
  const float angle = float(_rng.range(0.0, 2.0 * M_PI));
  // Turning about the axis keeps the vector perpendicular to it, so each jet leaves the seam at a
  // random angle around the joint.
  side = basis_from_axis_angle(a, angle) * side;
  if (Effects* fx = svc<Effects>()) fx->dock_steam(seam, glm::normalize(side - DOCK_STEAM_BACK * a));
}

// --- escorts ---

void MissionRunner::_on_damage_dealt(Weak<CombatShip> target, float amount, int sector) {
  _on_escort_damage(std::move(target), amount, sector);
}

void MissionRunner::_on_escort_damage(Weak<CombatShip> target, float, int) {
  if (_ended) return;
  const CombatShip* ship = target.get();
  if (!ship || std::find(_escorts.begin(), _escorts.end(), target) == _escorts.end()) return;
  auto it = std::find_if(_escort_warn.begin(), _escort_warn.end(),
                         [&](const EscortWarn& w) { return w.ship == target; });
  if (it == _escort_warn.end()) {
    _escort_warn.push_back(EscortWarn{target});
    it = _escort_warn.end() - 1;
  }
  const float f = ship->hull_fraction();
  // This branch ignores the wait set by earlier calls. After a "taking fire" call at 100 s the
  // next is due at 110; a critical hit at 103 still speaks at once and moves that to 111.
  if (f < ESCORT_CRITICAL && !it->crit) {
    it->crit = true;
    it->next = _time + ESCORT_CRIT_GAP;
    _say(ESCORT_SPEAKER, with_name(ESCORT_CRITICAL_TEXT, ship->pilot_name), color_of(ESCORT_CRITICAL_COLOR));
    play_sound(this, "warn", 1.0, ESCORT_CRITICAL_DB);
  } else if (f < 1.0f && _time >= it->next) {
    it->next = _time + ESCORT_FIRE_GAP;
    _say(ESCORT_SPEAKER, with_name(ESCORT_FIRE_TEXT, ship->pilot_name), color_of(ESCORT_FIRE_COLOR));
    play_sound(this, "warn", 1.0, ESCORT_FIRE_DB);
  }
}

// --- wingmen ---

bool MissionRunner::_is_wingman(const CombatShip* ship) const {
  if (!ship || ship == player.get() || ship->is_player || ship->faction != Faction::FRIENDLY) return false;
  const auto* pilot = ship->find<AIPilot>("AIPilot");
  // A pilot waiting to be freed can still be found by name, so it is ruled out here.
  return pilot && !pilot->is_freeing() && pilot->is_wingman;
}

}  // namespace vx
