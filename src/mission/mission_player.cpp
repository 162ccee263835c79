// The mission runner's player: the ship with its chase camera, engine sound, surface mode and
// optional ground base, where it starts, and the two group queries that cutscene shots aim
// with.
//
// Where: "player_start" (the origin without one). With a "base" block over an atmosphere
// planet the ship starts above the base, 1.32 sea-level radii from the planet's centre along
// the base's up, nose level along up x world right; otherwise "player_look" turns it toward
// that point (world up), unless the point is where it starts. Online, each pilot starts beside
// that point by its place in the room.
//
// Which ship: selected_ship_id of GameState, "fighter_assault" for an id the ship table does
// not know, fitted with the loadout of GameState (an empty list: the ship's own defaults). A
// ship that still fails to spawn leaves the mission without a player: no camera, sound,
// surface mode, base, intro or co-op hand-over, and the rest of the set-up skips its player
// steps.
//
// A base, the demo and the arcade gallery have no intro: the ship is the player's from the
// start. Every other mission plays the intro (mission_intro.cpp).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/os/os.h"
#include "src/control/surface_base.h"
#include "src/control/surface_mode.h"
#include "src/core/diag.h"
#include "src/core/game_data.h"
#include "src/core/game_state.h"
#include "src/core/net.h"
#include "src/core/net_game.h"
#include "src/core/xr_mode.h"
#include "src/dev/autopilot.h"
#include "src/effects/shader_warmup.h"
#include "src/game/ship_spawner.h"
#include "src/mission/mission_runner.h"
#include "src/ship/camera_rig.h"
#include "src/ship/combat_ship.h"
#include "src/ship/engine_audio.h"
#include "src/util/space_scene.h"

namespace vx {

namespace {

// Co-op pilots stand abreast, 55 m apart, every odd place 14 m higher.
constexpr float COOP_SPACING = 55.0f;
constexpr float COOP_RISE = 14.0f;
// A ship over a base starts this many sea-level radii from the planet's centre.
constexpr float BASE_START_RADII = 1.32f;
// "player_look" nearer than this to the start gives no heading.
constexpr float LOOK_MIN_DIST = 0.01f;
// The group radius of "player" without a ship.
constexpr float PLAYER_RADIUS_DEFAULT = 8.0f;

Dict text_list(const std::vector<std::string>& ids) {
  Dict out = Dict::array();
  for (const std::string& id : ids) out.push_back(id);
  return out;
}

Dict columns(const Mat3& m) {
  return Dict::array({MissionRunner::_arr(m[0]), MissionRunner::_arr(m[1]), MissionRunner::_arr(m[2])});
}

}  // namespace

Vec3 MissionRunner::coop_offset(int place, const Vec3& right, const Vec3& up) {
  if (place <= 0) return Vec3(0.0f);
  const float side = place % 2 == 1 ? 1.0f : -1.0f;
  const float rank = float((place + 1) / 2);
  return right * (side * rank * COOP_SPACING) + up * (float(place % 2) * COOP_RISE);
}

void MissionRunner::_spawn_player() {
  GameState* gs = svc<GameState>();
  const GameData* data = svc<GameData>();
  Diag* diag = svc<Diag>();

  const Dict* start = dict_find(mission, "player_start");
  Vec3 pos = start ? _vec(*start) : Vec3(0.0f);
  std::string ship_id = gs ? gs->selected_ship_id : std::string();
  if (!(data && data->get_ship(ship_id))) ship_id = PLAYER_DEFAULT_SHIP;

  Dict opts{{"name", PLAYER_NAME}, {"player", true}};
  if (gs) {
    if (!gs->loadout_primaries.empty()) opts["primaries"] = text_list(gs->loadout_primaries);
    if (!gs->loadout_secondaries.empty()) opts["secondaries"] = text_list(gs->loadout_secondaries);
    Dict ammo = Dict::object();
    for (const auto& [weapon, rounds] : gs->loadout_ammo) ammo[weapon] = rounds;
    opts["secondary_ammo"] = ammo;
  }

  // The heading, when the base or "player_look" gives one.
  bool heading = false;
  Mat3 basis(1.0f);
  const bool base = dict_has(mission, "base") && SpaceScene::zone.planet.get() != nullptr;
  if (base) {
    const Vec3 up = normalized(SurfaceBase::base_up());
    Vec3 forward = glm::cross(up, RIGHT);
    // An up along world right has no forward of its own: the nose goes along world forward
    // kept square to up instead, so the heading never holds a zero axis.
    if (glm::length(forward) < 1e-5f) forward = glm::cross(up, glm::cross(FORWARD, up));
    forward = normalized(forward);
    pos = SpaceScene::zone.center + up * (SpaceScene::zone.surface * BASE_START_RADII);
    basis = facing(forward, up);
    heading = true;
  } else if (const Dict* look = dict_find(mission, "player_look")) {
    const Vec3 to = _vec(*look) - pos;
    if (glm::length(to) > LOOK_MIN_DIST) {
      basis = facing(normalized(to), UP);
      heading = true;
    }
  }
  if (heading) opts["basis"] = columns(basis);

  const Net* net = svc<Net>();
  const bool online = net && net->is_online();
  if (online) pos += coop_offset(net->player_index(net->my_id), basis[0], basis[1]);

  CombatShip* ship = Spawner::spawn(this, ship_id, Faction::FRIENDLY, pos, opts);
  if (!ship) {
    std::fprintf(stderr, "MissionRunner: player spawn failed for ship '%s'\n", ship_id.c_str());
    return;
  }
  player = ship;
  if (diag) diag->event("MR player spawned " + ship_id);
  ship->in_throttle = 0.0f;
  if (_demo) ship->invulnerable = true;

  auto* cam = make_child<CameraRig>();
  cam->target = ship;
  cam->snap = true;
  cam->make_child<ShaderWarmup>();
  camera = cam;

  XRMode* xr = svc<XRMode>();
  if (xr && xr->active) {
    if (diag) diag->event("MR xr attach begin");
    cam->clear_current();
    xr->attach(ship);
    if (diag) diag->event("MR xr attach done");
  }

  make_child<EngineAudio>();

  auto* mode = make_child<SurfaceMode>();
  mode->setup(ship, cam);
  surface = mode;

  auto* ap = make_child<Autopilot>();
  ap->setup(ship, this);
  _autopilot = ap;
  if (_demo) ap->set_mode(Autopilot::Mode::AUTO);

  if (base) make_child<SurfaceBase>()->build(mode, dict_object(mission, "base"));

  if (!_demo && !base && !dict_has(mission, "arcade")) _begin_intro();

  if (online)
    if (NetGame* ng = svc<NetGame>()) ng->begin_mission(this, int64_t(ship->id().value));
}

// --- the group queries ---

Vec3 MissionRunner::group_center(const std::string& group_id) {
  if (group_id == "player") {
    const CombatShip* own = player.get();
    return own ? own->world_position() : Vec3(0.0f);
  }
  const ShipGroup* group = _groups.find(group_id);
  if (!group) return Vec3(0.0f);
  Vec3 sum(0.0f);
  int live = 0;
  for (const Weak<CombatShip>& w : group->ships) {
    const CombatShip* s = w.get();
    if (!s || s->is_dead) continue;
    sum += s->world_position();
    ++live;
  }
  if (live > 0) {
    const Vec3 centre = sum / float(live);
    _group_last_center[group_id] = centre;
    return centre;
  }
  if (auto it = _group_last_center.find(group_id); it != _group_last_center.end()) return it->second;
  if (!group->defs.empty())
    if (const Dict* p = dict_find(group->defs.front(), "pos")) return _vec(*p);
  return Vec3(0.0f);
}

float MissionRunner::group_radius(const std::string& group_id) {
  auto size = [](const CombatShip& s) { return (s.data ? s.data->radius : 0.0f) * s.size_mul; };
  if (group_id == "player") {
    const CombatShip* own = player.get();
    return own ? size(*own) : PLAYER_RADIUS_DEFAULT;
  }
  const ShipGroup* group = _groups.find(group_id);
  if (!group) return 0.0f;
  float best = 0.0f;
  for (const Weak<CombatShip>& w : group->ships)
    if (const CombatShip* s = w.get(); s && !s->is_dead) best = std::max(best, size(*s));
  return best;
}

}  // namespace vx
