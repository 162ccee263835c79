// The mission runner's losses, end checks, endings, end routine, jump-out and debrief
// hand-off, and the queries the autopilot asks (see mission_end.h).
#include "src/mission/mission_end.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "engine/audio/sound_sink.h"
#include "engine/core/scene_tree.h"
#include "engine/core/tween.h"
#include "src/combat/weapon_system.h"
#include "src/core/event_bus.h"
#include "src/core/diag.h"
#include "src/core/game_state.h"
#include "src/core/net.h"
#include "src/core/registry.h"
#include "src/data/ship_data.h"
#include "src/effects/effects.h"
#include "src/effects/portal.h"
#include "src/flow/debrief.h"
#include "src/mission/mission_objectives.h"
#include "src/mission/mission_runner.h"
#include "src/ship/camera_rig.h"
#include "src/ship/combat_ship.h"
#include "src/ship/player_controller.h"

namespace vx {

namespace {

bool is_live(const CombatShip* s) { return s && !s->is_dead; }

Dict color_of(const Color& c) { return Dict::array({c.r, c.g, c.b}); }

std::string with_name(const char* format, const std::string& name) {
  std::string out(format);
  if (const size_t at = out.find("%s"); at != std::string::npos) out.replace(at, 2, name);
  return out;
}

// The player's hands off the ship: controls, primary fire, the stick.
void take_controls(CombatShip* ship) {
  if (!ship) return;
  // The throttle is not touched here because the callers differ: the death and last-kill sequences
  // cut it, while the jump-out later opens it fully.
  if (auto* pc = ship->find<PlayerController>("PlayerController")) pc->set_active(false);
  if (auto* ws = ship->find<WeaponSystem>("WeaponSystem")) ws->firing_primary = false;
  ship->in_turn = Vec3(0.0f);
}

float class_radius(const CombatShip* s) { return s && s->data ? s->data->radius : 1.0f; }

// A capital ship counts whatever its class; otherwise the class name must match exactly. A ship
// without data never counts.
bool is_objective_class(const CombatShip* s) {
  if (!s->data) return false;
  if (s->data->is_capital) return true;
  const std::string& c = s->data->ship_class;
  return c == "station" || c == "transport" || c == "cargo" || c == "freighter" || c == "hauler";
}

}  // namespace

// --- losses ---

void MissionRunner::_on_ship_destroyed(Weak<CombatShip> w, Weak<CombatShip> killer_w) {
  CombatShip* ship = w.get();
  if (!ship) return;
  // Both player tests are needed: one rules out this runner's own player, the other any further
  // ship marked as a player's.
  if (ship->faction == Faction::FRIENDLY && ship != player.get() && !ship->is_player) {
    if (GameState* gs = svc<GameState>()) ++gs->stats.friendly_losses;
    // The sequence can run only once. A second such escort lost while it plays is still counted
    // above, but goes on to the wingman test instead.
    if (ship->death_cinematic && !_mule_dying && !_ended) {
      _start_escort_death(ship);
      return;
    }
    if (_is_wingman(ship) && !_ended) {
      // The name is copied because the confirmation is spoken after a delay, when the ship may no
      // longer exist.
      const std::string name = ship->pilot_name;
      _say(name, with_name("%s, I'm hit! I'm hit, going down!", name), color_of(WINGMAN_COLOR));
      after(LOSS_CONFIRM_DELAY,
            [this, name] { _say("Command", with_name("%s is down.", name), color_of(LOSS_CONFIRM_COLOR)); });
    }
    return;
  }
  if (ship->faction != Faction::HOSTILE) return;
  // Place and time are noted for every hostile lost, whoever killed it and before the radio tests
  // return. _check_end_conditions compares the time and the last-kill camera orbits the place.
  _last_kill_pos = ship->world_position();
  _last_kill_t = _time;
  CombatShip* killer = killer_w.get();
  // A bark at 40.0 s blocks others until 42.5. A kill at 41 stays silent and does not lengthen the
  // wait.
  if (_ended || !killer || killer == player.get() || !_is_wingman(killer) || _time < _kill_bark_cd) return;
  _kill_bark_cd = _time + KILL_BARK_GAP;
  constexpr int N = int(std::size(KILL_BARKS));
  const int pick = int(_rng.range_int(0, N - 1));
  _say(killer->pilot_name, KILL_BARKS[pick], color_of(KILL_BARK_COLOR));
}

void MissionRunner::_on_ship_critical(Weak<CombatShip> w) {
  const CombatShip* ship = w.get();
  // _is_wingman accepts null, so a ship already gone ends here as well.
  if (_ended || !_is_wingman(ship)) return;
  _say(ship->pilot_name, with_name("%s, taking heavy fire. Quarter hull left, I need support!", ship->pilot_name),
       color_of(WINGMAN_COLOR));
}

// --- the end checks ---

void MissionRunner::_check_end_conditions() {
  // The two cameras end the mission themselves when they finish, so the checks must stay out of
  // the way while _mule_dying or _win_cine is set, although _ended is still false.
  if (_ended || _mule_dying || _win_cine) return;
  // Death is tested before the cutscene and the objectives, so it is acted on even during a
  // cutscene and wins over objectives completed in the same tick.
  if (!is_live(player.get())) {
    _start_player_death();
    return;
  }
  if (find_child("Cutscene")) return;  // acted on once it is over
  // A record without a type counts as primary. This loop comes before the countdown test, so a
  // primary that fails during the victory grace still ends the mission as failed.
  for (const Dict& rec : _objectives)
    if (dict_string(rec, "type", "primary") == "primary" && dict_int(rec, "state", 0) == OBJECTIVE_FAILED) {
      _end_mission("fail");
      return;
    }
  // A value of zero or more means the countdown is already running. Without this test every tick
  // would set it back to its full length and repeat the message.
  if (_victory_t >= 0.0 || !_all_primary_state(OBJECTIVE_COMPLETE)) return;
  // With the last hostile lost at 60.0 s, objectives completed at 60.3 bring the camera, while at
  // 60.7 the plain countdown starts.
  if (_time - _last_kill_t < LAST_KILL_WINDOW && !_demo) {
    _start_last_kill_cam();
    return;
  }
  _victory_t = VICTORY_GRACE;
  _say("Command", "All objectives complete. Good work.", color_of(SUCCESS_COLOR));
}

// --- the player's death ---

void MissionRunner::_start_player_death() {
  if (_player_dying || _ended) return;
  _player_dying = true;
  // Set at once, this makes _end_mission return without effect, so no other result can replace the
  // loss. The second delay below therefore does the end line, summary and hand-off itself.
  _ended = true;
  CombatShip* ship = player.get();
  Vec3 travel = FORWARD;
  if (ship) {
    // Below one unit per second the velocity gives no useful direction, and at zero it cannot be
    // normalized, so the nose direction is used.
    travel = glm::length(ship->velocity) > 1.0f ? glm::normalize(ship->velocity) : ship->forward_dir();
    take_controls(ship);
    ship->in_throttle = 0.0f;
    ship->in_afterburner = false;
    ship->in_overburner = false;
  }
  if (CameraRig* cam = camera.get()) cam->cinematic_side(Vec3(22.0f, 7.0f, 13.0f), DEATH_BLEND);
  if (Diag* diag = svc<Diag>()) diag->event("player death");
  // The direction of travel is captured now, but the ship is looked up again when the delay ends,
  // since it may have gone by then.
  after(DEATH_BREAKUP_AT, [this, travel] {
    CombatShip* s = player.get();
    if (!s) return;
    Effects* fx = svc<Effects>();
    // With cinematic effects the ship runs its own break-up. The rest of this step is the plain
    // version: blast, chunks, sound, then the hull hidden.
    if (fx && fx->_use_cinematic_fx()) {
      s->begin_player_death_fx();
      return;
    }
    const Vec3 p = s->world_position();
    const float r = class_radius(s);
    // The blast grows with the ship: a class radius of 5 gives a size of 12.
    if (EventBus* bus = svc<EventBus>()) bus->emit_explosion(p, DEATH_BLAST_SCALE * r, travel);
    if (fx) fx->ship_chunks(p, r, s->velocity);
    play_sound(this, "explosion", 1.0, 0.0);
    s->hide();
  }, AtEnd::RUN_ON);
  // This wait is counted from the death, not chained to the break-up: 1.6 + 4.2 = 5.8 seconds. The
  // debrief therefore opens even if the step above found no ship.
  after(DEATH_BREAKUP_AT + DEATH_DEBRIEF_AFTER, [this] {
    const Dict summary = _build_summary("fail");
    _print_end_line("fail");
    _say("Command", "Alpha 1 is down... mission failed.", color_of(FAIL_COLOR));
    _send_end("fail", summary);
    _go_debrief(summary);
  }, AtEnd::RUN_ON);
}

// --- the escort's death ---

void MissionRunner::_start_escort_death(CombatShip* ship) {
  if (_mule_dying || _ended || !ship) return;
  // The flag blocks the end checks and a second escort sequence. _ended stays false on purpose,
  // because _end_mission, called when the cutscene finishes, does nothing once it is set.
  _mule_dying = true;
  // Copied now, as the escort breaks up during the cutscene and may be gone when the callback
  // needs the name.
  const std::string fail_obj = ship->fail_objective;
  CombatShip* own = player.get();
  if (own) {
    take_controls(own);
    own->in_throttle = 0.0f;
    // The player cannot steer during the cutscene and must not be killed in it.
    own->invulnerable = true;
  }
  const Vec3 m = ship->world_position();
  // Without a player's ship, a point 200 units from the escort takes its place so that the camera
  // positions can still be worked out.
  const Vec3 p = own ? own->world_position() : m + Vec3(0.0f, 0.0f, -200.0f);
  const float d = glm::length(p - m);
  // Closer than one unit the division would be unstable, so a fixed direction is used.
  const Vec3 dir = d < 1.0f ? FORWARD : (m - p) / d;
  Vec3 perp = glm::cross(dir, UP);
  // When the line between the ships is vertical its cross product with UP vanishes; RIGHT then
  // gives the sideways direction.
  if (glm::length(perp) < 0.01f) perp = glm::cross(dir, RIGHT);
  perp = glm::normalize(perp);
  const Vec3 mid = 0.5f * (p + m);
  // The camera backs off with the distance so that both ships can fit in view. At d = 200 it
  // stands 180 units to the side of the midpoint and 95 above it.
  const Vec3 vantage = mid + perp * (0.55f * d + 70.0f) + UP * (0.25f * d + 45.0f);
  const float r = class_radius(ship) * ship->size_mul;
  // The closing position lies on the line from the escort to the first camera, far enough out for
  // the ship's size: a radius of 20 gives 90 units.
  const Vec3 near = m + normalized(vantage - m) * (3.0f * r + 30.0f);
  // The second shot starts where the first stood and ends where the third stays, so the camera
  // never jumps. The three last 11.3 seconds together, and the break-up at 2.0 falls just before
  // the first one ends. All positions are fixed now and do not follow the wreck.
  const Dict config{{"shots", Dict::array({
                                  Dict{{"type", "hold"}, {"pos", _arr(vantage)}, {"look_pos", _arr(mid)},
                                       {"duration", ESCORT_SHOT_WIDE}},
                                  Dict{{"type", "track"}, {"from", _arr(vantage)}, {"to", _arr(near)},
                                       {"look_pos", _arr(m)}, {"duration", ESCORT_SHOT_TRACK}},
                                  Dict{{"type", "hold"}, {"pos", _arr(near)}, {"look_pos", _arr(m)},
                                       {"duration", ESCORT_SHOT_NEAR}, {"speaker", "Command"},
                                       {"caption", ESCORT_LOST_CAPTION}},
                              })}};
  // The delay holds only a weak handle, so it does nothing if the escort is already gone.
  after(ESCORT_BREAKUP_AT, [w = Weak<CombatShip>(ship)] {
    if (CombatShip* s = w.get()) s->begin_capital_breakup(false);
  }, AtEnd::RUN_ON);
  _play_cutscene(config, true, [this, fail_obj] {
    // The objective is failed before the mission ends. An escort that names none still ends it as
    // a failure.
    if (!fail_obj.empty()) _set_objective(fail_obj, OBJECTIVE_FAILED);
    _end_mission("fail");
  });
}

// --- the last kill ---

void MissionRunner::_start_last_kill_cam() {
  if (_win_cine || _ended) return;
  // This keeps the end checks from acting during the orbit, while _ended stays false so that the
  // callback's _end_mission can still take effect.
  _win_cine = true;
  if (CombatShip* own = player.get()) {
    take_controls(own);
    own->in_throttle = 0.0f;
    own->in_afterburner = false;
    own->in_overburner = false;
    own->invulnerable = true;
  }
  _say("Command", "That's the last of them. Good work.", color_of(SUCCESS_COLOR));
  // The camera orbits the recorded position rather than the ship, which may no longer exist. It
  // swings from -35 to 90 degrees, 125 degrees in 4.2 seconds.
  const Dict config{{"shots", Dict::array({Dict{{"type", "orbit"},
                                                {"target_pos", _arr(_last_kill_pos)},
                                                {"radius", LAST_KILL_RADIUS},
                                                {"height", LAST_KILL_HEIGHT},
                                                {"from_angle", LAST_KILL_FROM},
                                                {"to_angle", LAST_KILL_TO},
                                                {"duration", LAST_KILL_DURATION},
                                                {"fov", LAST_KILL_FOV},
                                                {"speaker", "Command"},
                                                {"caption", "Hostiles cleared."}}})}};
  _play_cutscene(config, true, [this] { _end_mission("success"); });
}

// --- the end routine ---

void MissionRunner::_print_end_line(const std::string& result) const {
  const GameState* gs = svc<GameState>();
  const std::string id = dict_string(mission, "id", "?");
  std::printf("[VOXMERION] mission %s ended: %s  kills=%d losses=%d\n", id.c_str(), result.c_str(),
              gs ? gs->stats.kills : 0, gs ? gs->stats.friendly_losses : 0);
  // Whole-program runs watch for this line to stop the game.
  std::fflush(stdout);
}

Dict MissionRunner::_build_summary(const std::string& result) const {
  const GameState* gs = svc<GameState>();
  Dict rewards = Dict::array();
  for (const std::string& r : _rewards) rewards.push_back(r);
  // Without a GameState the statistics are those of a fresh RunStats, so readers of the summary
  // find the same fields either way.
  return Dict{{"result", result},
              {"mission", dict_string(mission, "id")},
              {"stats", gs ? gs->stats.to_dict() : RunStats{}.to_dict()},
              {"rewards", std::move(rewards)},
              {"reward_ids", _reward_ids}};
}

void MissionRunner::_send_end(const std::string& result, const Dict& summary) {
  Net* net = svc<Net>();
  if (net && net->is_host()) net->send(Dict{{"t", "mend"}, {"r", result}, {"sum", summary}});
}

void MissionRunner::_end_mission(const std::string& result) {
  // The first result stands; later calls are ignored, whichever result they bring.
  if (_ended) return;
  _ended = true;
  _print_end_line(result);
  const Dict summary = _build_summary(result);
  const bool success = result == "success";
  if (success) {
    if (GameState* gs = svc<GameState>()) {
      std::string key = dict_string(mission, "id");
      // A mission without an id is recorded under the current node's name instead.
      if (key.empty()) key = gs->current_node;
      gs->mark_completed(key);
      gs->record_mission_star(key);
    }
    _say("Command", "Mission accomplished. Return to base.", color_of(SUCCESS_COLOR));
  } else {
    _say("Command", "Mission failed.", color_of(FAIL_COLOR));
  }
  // Clients are told before the jump-out or the delay begins, so they do not wait for the host's
  // ending to play.
  _send_end(result, summary);
  if (success && !_demo && is_live(player.get())) {
    _jump_out(summary);
    return;
  }
  // The summary is captured by value, so losses during the delay no longer alter what the debrief
  // receives.
  after(DEBRIEF_DELAY, [this, summary] { _go_debrief(summary); }, AtEnd::RUN_ON);
}

// --- the jump-out ---

void MissionRunner::_jump_out(const Dict& summary) {
  if (Diag* diag = svc<Diag>()) diag->event("jump_out start");
  CombatShip* ship = player.get();
  if (!ship) {
    _go_debrief(summary);
    return;
  }
  _show_hud(false);
  // Set before the controls are taken, as the ship flies on for several seconds without anyone
  // steering it.
  ship->invulnerable = true;
  take_controls(ship);
  if (CameraRig* cam = camera.get()) cam->cinematic_side(Vec3(7.0f, 5.0f, 20.0f), JUMP_BLEND);

  // Each step waits on the one before; with the ship gone the debrief opens at once.
  auto step = [this, summary](double wait, std::function<void(CombatShip*)> fn) {
    return [this, summary, wait, fn = std::move(fn)] {
      after(wait, [this, summary, fn] {
        CombatShip* s = player.get();
        if (!s) {
          _go_debrief(summary);
          return;
        }
        fn(s);
      }, AtEnd::RUN_ON);
    };
  };
  // The steps are built from last to first because each lambda copies the one it will start, which
  // must already exist.
  auto to_debrief = step(JUMP_DEBRIEF_AFTER, [this, summary](CombatShip*) { _go_debrief(summary); });
  auto hide = step(JUMP_HIDE_AFTER, [to_debrief](CombatShip* s) {
    s->hide();
    to_debrief();
  });
  auto shrink = step(JUMP_SHRINK_AFTER, [this, hide](CombatShip* s) {
    // The model shrinks: the ship's own flight step keeps its frame square every step.
    WorldNode* body = s->visual() ? s->visual() : static_cast<WorldNode*>(s);
    // Without a tree there is no tween, but the chain goes on and the ship is still hidden.
    if (SceneTree* t = tree()) {
      const Weak<WorldNode> w(body);
      const Vec3 from = body->transform().scale();
      // The tween aims at a fraction of the starting scale, so a model scaled to 2 ends at 0.04.
      // It takes 0.45 seconds and is done before the hide step at 0.5. The weak handle covers a
      // model freed meanwhile.
      t->make_tween(this)->value<Vec3>([w](const Vec3& v) {
        if (WorldNode* n = w.get()) n->set_scale(v);
      }, from, from * JUMP_SHRINK_TO, JUMP_SHRINK_DUR);
    }
    hide();
  });
  auto portal = step(JUMP_PORTAL_AFTER, [this, shrink](CombatShip* s) {
    const Vec3 fwd = s->forward_dir();
    // The portal is a child of the runner, not of the ship, so it stays in place while the ship
    // flies into it. A class radius of 6 puts it 30 units ahead.
    auto* p = make_child<Portal>();
    // The disc (its +Z) faces the ship coming at it.
    p->set_world_transform(Transform(facing(fwd, UP), s->world_position() + fwd * (JUMP_PORTAL_AHEAD * class_radius(s))));
    p->open(JUMP_PORTAL_SCALE * s->portal_radius(), JUMP_PORTAL_COLOR, JUMP_PORTAL_HOLD, JUMP_PORTAL_OPEN,
            JUMP_PORTAL_CLOSE);
    play_sound(this, "portal_open", 1.0, JUMP_PORTAL_DB);
    shrink();
  });
  auto burner = step(JUMP_BURNER_AFTER, [portal](CombatShip* s) {
    s->in_afterburner = true;
    portal();
  });
  auto throttle = step(JUMP_THROTTLE_AFTER, [burner](CombatShip* s) {
    s->in_throttle = 1.0f;
    burner();
  });
  // Only this call sets the chain going. Counted from here the throttle opens at 1.2 s, the
  // afterburner lights at 2.7, the portal opens at 4.7, the model shrinks at 5.6, the ship is
  // hidden at 6.1 and the debrief opens at 6.7.
  throttle();
}

// --- the debrief ---

void MissionRunner::_go_debrief(const Dict& summary) {
  // The summary is stored before the scene change is requested, so it is in place when the debrief
  // opens.
  if (GameState* gs = svc<GameState>()) gs->last_summary = summary;
  SceneTree* t = tree();
  // If the debrief scene is not registered the summary is still stored, but the current scene
  // stays.
  if (t && SceneRegistry::instance().has(Debrief::PATH)) t->go_to_scene(Debrief::PATH);
}

// --- what the autopilot asks ---

const std::vector<Weak<CombatShip>>& MissionRunner::escorts() const { return _escorts; }

// The first event with a usable subsystem trigger is the answer, even if it has already fired;
// "done" tells the caller which it is. An empty object means there is none.
Dict MissionRunner::objective_subsystem() const {
  for (const Dict& ev : _events) {
    const Dict& t = dict_object(ev, "trigger");
    if (dict_string(t, "type") != "subsystem") continue;
    const Dict* sub = dict_find(t, "sub");
    // The type is tested before get_ref, which must not be asked for a string when the value is
    // something else.
    if (!sub || !sub->is_string() || sub->get_ref<const std::string&>().empty()) continue;
    return Dict{{"sub", *sub}, {"group", dict_string(t, "group")}, {"done", dict_bool(ev, "fired")}};
  }
  return Dict::object();
}

std::vector<Weak<CombatShip>> MissionRunner::objective_targets() const {
  std::vector<Weak<CombatShip>> out;
  const Registry* reg = svc<Registry>();
  if (!reg) return out;
  for (CombatShip* s : reg->ships()) {
    if (!is_live(s)) continue;
    // A ship flagged as a target counts whatever its faction; the class test applies to hostile
    // ships only.
    if (s->is_objective_target || (s->faction == Faction::HOSTILE && is_objective_class(s))) out.emplace_back(s);
  }
  return out;
}

void MissionRunner::debug_force_end(const std::string& result) {
  if (_ended) return;
  // Any word other than "success" is treated as a failure.
  if (result != "success") {
    _end_mission("fail");
    return;
  }
  // By index, as the objectives themselves do: completing one may grant a reward.
  for (size_t i = 0; i < _objectives.size(); ++i) {
    const Dict& rec = std::as_const(_objectives)[i];
    if (dict_string(rec, "type", "primary") != "primary") continue;
    // Objectives already complete are skipped, so they are not completed, and perhaps rewarded, a
    // second time.
    if (dict_int(rec, "state", 0) == OBJECTIVE_COMPLETE) continue;
    _set_objective(dict_string(rec, "id"), OBJECTIVE_COMPLETE);
  }
  // The mission ends directly, without the grace countdown or the last-kill camera that
  // _check_end_conditions would start.
  _end_mission("success");
}

}  // namespace vx
