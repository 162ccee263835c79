// The gallery's set-up, its frame and physics steps, the player's automatic flight and the
// endless mode's spawning and culling. Wave mode and the re-roll are in arcade_run_waves.cpp.
#include "src/mission/arcade_run.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_tree.h"
#include "engine/input/input_state.h"
#include "src/ai/ai_pilot.h"
#include "src/combat/weapon_system.h"
#include "src/core/event_bus.h"
#include "src/core/game_data.h"
#include "src/core/touch.h"
#include "src/game/ship_spawner.h"
#include "src/mission/mission_runner.h"
#include "src/ship/camera_rig.h"
#include "src/ship/combat_ship.h"
#include "src/ship/player_controller.h"
#include "src/util/space_scene.h"

namespace vx {

namespace {

// from turned toward to (both unit) by the fraction frac of the angle between them.
Vec3 turn_toward(const Vec3& from, const Vec3& to, float frac) {
  // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN.
  const float c = std::clamp(glm::dot(from, to), -1.0f, 1.0f);
  const float angle = std::acos(c);
  if (angle < 1e-6f) return to;
  Vec3 axis = glm::cross(from, to);
  if (glm::length(axis) < 1e-6f) {
    // Straight behind: any axis square to the forward turns it; world up unless that is the
    // forward itself.
    axis = glm::cross(from, std::fabs(from.y) < 0.9f ? UP : RIGHT);
  }
  // The step is a share of the remaining angle, so the turn slows as it closes: 90 degrees at 0.1
  // turns 9, the next step 8.1.
  return normalized(basis_from_axis_angle(normalized(axis), angle * frac) * from);
}

// The up reference of a foe's direction: world up, or world forward when the direction is
// nearly vertical.
Vec3 up_for(const Vec3& dir) { return std::fabs(glm::dot(dir, UP)) > 0.98f ? FORWARD : UP; }

}  // namespace

ArcadeRun::ArcadeRun() : WorldNode("Arcade") {
  // Before the ships and the camera rig: the rig chases where this step put the ship.
  set_physics_priority(-1);
  // After the rig's frame step, which shows the hull again in its chase view.
  set_frame_priority(1);
}

ArcadeRun::~ArcadeRun() = default;

// --- set-up ---

void ArcadeRun::setup(const Dict& cfg, CombatShip* player, CameraRig* camera, Node* runner) {
  // Only the first call counts; a second would subscribe to ship_destroyed again and score each
  // kill twice.
  if (set_up_) return;
  set_up_ = true;
  _cfg = cfg.is_object() ? cfg : Dict::object();
  _player = player;
  _cam = camera;
  _runner = runner;
  const Touch* touch = svc<Touch>();
  _touch = touch && touch->active;
  // A stream of the run's seed: --seed repeats the gallery, and main draws a fresh seed for
  // every run without it.
  SceneTree* t = tree();
  _rng.seed_with(Rng::stream_seed(t ? t->rng().seed() : 0, RNG_STREAM));

  _block = ArcadeBlock::read(_cfg);
  // Without game data or a record for the gun, _bolt_speed keeps the value it had.
  if (const GameData* data = svc<GameData>())
    if (const WeaponData* gun = data->get_weapon(GUN_WEAPON)) _bolt_speed = gun->projectile_speed;
  read_planet_pos();
  set_up_player();
  if (t && t->view_width() > 0 && t->view_height() > 0)
    _aim = Vec2(float(t->view_width()) * 0.5f, float(t->view_height()) * 0.5f);

  if (EventBus* bus = svc<EventBus>())
    bus->subscribe(this, bus->ship_destroyed, [this](EventBus::Ship s, EventBus::Ship) {
      on_ship_destroyed(s.get());
    });
  // The runner adds its HUD layers after the gallery: hiding them waits until its set-up is
  // over.
  if (t) t->call_later(this, [this] { deferred_set_up(); });
}

// Sets _planet_pos only when the runner is a MissionRunner and its mission gives exactly three
// numbers. Otherwise it stays as it was, and choose_poi offers the planet only when a position is
// set.
void ArcadeRun::read_planet_pos() {
  const auto* mr = dynamic_cast<const MissionRunner*>(_runner.get());
  if (!mr) return;
  const Dict& planet = dict_object(dict_object(mr->mission, "space"), "planet");
  const Dict* pos = dict_find(planet, "pos");
  if (!pos || !pos->is_array() || pos->size() != 3) return;
  for (const Dict& v : *pos)
    if (!v.is_number()) return;
  _planet_pos = Vec3((*pos)[0].get<float>(), (*pos)[1].get<float>(), (*pos)[2].get<float>());
}

void ArcadeRun::set_up_player() {
  if (CombatShip* ship = _player.get()) {
    ship->invulnerable = true;
    ship->in_throttle = 0.7f;
    // The gallery places the ship every step; its own flight would fight that.
    ship->set_physics_enabled(false);
    if (auto* pc = dynamic_cast<PlayerController*>(ship->find_child("PlayerController")))
      pc->set_active(false);
    // Replaces the ship's loadout with two mounts of the gallery's gun and one missile type with a
    // count of 999.
    if (auto* ws = dynamic_cast<WeaponSystem*>(ship->find_child("WeaponSystem")))
      ws->setup({GUN_WEAPON, GUN_WEAPON}, {MISSILE_WEAPON}, Dict{{MISSILE_WEAPON, 999}});
    if (_block.is_static) {
      ship->velocity = Vec3(0.0f);
      ship->set_hull_visible(false);
      // Not drawn means its engine glows too: they sit between the chase camera and the view.
      ship->clear_engine_fx();
    }
  }
  if (CameraRig* cam = _cam.get()) {
    cam->chase_distance = float(_block.cam_dist);
    cam->chase_height = float(_block.cam_height);
  }
  if (_block.waves) AIPilot::all.combat_active = true;
}

// Runs through call_later; the flag makes repeated calls harmless, so the gallery's HUD is built
// once.
void ArcadeRun::deferred_set_up() {
  if (deferred_done_) return;
  deferred_done_ = true;
  if (auto* mr = dynamic_cast<MissionRunner*>(_runner.get())) mr->_show_hud(false);
  _build_hud();
  if (!_touch)
    if (auto* input = svc<InputState>()) input->set_cursor_mode(CursorMode::VISIBLE);
}

// Writes the matrix as three arrays, one per column (glm's m[0] is the first column, not the first
// row). The identity gives [1,0,0], [0,1,0], [0,0,1].
Dict ArcadeRun::basis_option(const Mat3& m) {
  auto col = [](const Vec3& v) { return Dict::array({v.x, v.y, v.z}); };
  return Dict::array({col(m[0]), col(m[1]), col(m[2])});
}

// Foes go under the runner while it lives, else beside the gallery under its parent; the result
// can still be null, which make_endless_foe checks.
Node* ArcadeRun::foe_root() const {
  Node* r = _runner.get();
  return r ? r : parent();
}

// The ship leaves the foe list and the target slot before _score_kill runs, so scoring sees
// neither still pointing at it. _score_kill is called for a ship that was not in the list too.
void ArcadeRun::on_ship_destroyed(CombatShip* ship) {
  if (!ship) return;
  std::erase_if(_foes, [ship](const Weak<CombatShip>& w) { return w.get() == ship; });
  if (_current_target.get() == ship) _current_target.reset();
  _score_kill(ship);
}

// --- the steps ---

void ArcadeRun::keep_pointer_visible() {
  if (_touch) return;
  const SceneTree* t = tree();
  // While the tree is paused the cursor mode is left to whoever set it.
  if (t && t->is_paused()) return;
  auto* input = svc<InputState>();
  if (input && input->cursor_mode() != CursorMode::VISIBLE) input->set_cursor_mode(CursorMode::VISIBLE);
}

// Hiding the static hull comes before the _piloting check, so it holds in that state as well,
// while targeting, guns and spawning stop. Wave mode leaves through stage_step and never reaches
// the endless spawning or culling.
void ArcadeRun::on_frame(double dt) {
  if (!set_up_ || _ended) return;
  // The camera rig shows the hull every frame in its chase view; a static ship stays unseen.
  if (_block.is_static)
    if (CombatShip* ship = _player.get()) ship->set_hull_visible(false);
  if (_piloting) return;
  keep_pointer_visible();
  _pick_target();
  _guns();
  if (_block.waves) {
    stage_step(dt);
    return;
  }
  spawn_step(dt);
  cull();
}

// Foes on rails move first in wave mode, static or not. A static player then stops here, so it
// neither picks points of interest nor draws random numbers for them.
void ArcadeRun::on_physics_step(double dt) {
  if (!set_up_ || _ended) return;
  CombatShip* ship = _player.get();
  if (!ship) return;
  if (_block.waves) {
    ride_rails(dt);
    ride_entries(dt);
  }
  if (_block.is_static) {
    ship->velocity = Vec3(0.0f);
    return;
  }
  _poi_t -= dt;
  if (_poi_t <= 0.0) {
    _poi = choose_poi();
    _poi_t = _rng.range(POI_MIN_TIME, POI_MAX_TIME);
  }
  steer(dt);
}

// --- the player's flight ---

Vec3 ArcadeRun::choose_poi() {
  const CombatShip* ship = _player.get();
  if (!ship) return _poi;
  const Vec3 pos = ship->world_position();
  // Beyond HOME_RANGE from the world origin the ship is sent straight back to it, without a random
  // draw.
  if (glm::length(pos) > HOME_RANGE) return Vec3(0.0f);
  std::vector<Vec3> candidates;
  candidates.push_back(pos + SpaceScene::scene.active_sun * float(SUN_POINT));
  if (_planet_pos) candidates.push_back(*_planet_pos);
  const Vec3 fwd = ship->forward_dir();
  const Vec3 off(float(_rng.range(-0.7, 0.7)), float(_rng.range(-0.4, 0.4)), float(_rng.range(-0.7, 0.7)));
  const Vec3 disturbed = fwd + off;
  // The random offset can nearly cancel the unit forward, and normalizing that remainder would
  // give a meaningless direction, so the plain forward is used.
  const Vec3 dir = glm::length(disturbed) < 0.1f ? fwd : normalized(disturbed);
  candidates.push_back(pos + dir * float(AHEAD_POINT));
  // Each candidate is equally likely: one in three with a planet, one in two without.
  return candidates[size_t(_rng.range_int(0, int64_t(candidates.size()) - 1))];
}

// Flies the ship by writing its transform directly: turn toward _poi, then advance along the new
// heading. Velocity is set to the same heading and speed so that code reading it agrees with the
// motion.
void ArcadeRun::steer(double dt) {
  CombatShip* ship = _player.get();
  if (!ship) return;
  const Transform& at = ship->world_transform();
  const Vec3 pos = at.origin;
  Vec3 fwd = ship->forward_dir();
  const Vec3 want = _poi - pos;
  // Within 1 m of the point the heading is kept, as the direction to it is no longer reliable. The
  // clamp stops a long step from turning past the target: a rate of 0.5 over 0.02 s covers 1% of
  // the angle, and 3 s covers all of it, not 150%.
  if (glm::length(want) > 1.0f)
    fwd = turn_toward(fwd, normalized(want), float(std::clamp(_block.turn_rate * dt, 0.0, 1.0)));
  // Within about 18 degrees of vertical, world up is too close to the heading to fix the roll, so
  // the ship's own up carries over.
  const Vec3 up = std::fabs(glm::dot(fwd, UP)) > 0.95f ? normalized(at.basis[1]) : UP;
  const float cruise = float(_block.cruise);
  ship->set_world_transform(Transform(facing(fwd, up), pos + fwd * cruise * float(dt)));
  ship->velocity = fwd * cruise;
}

// --- endless mode ---

void ArcadeRun::spawn_step(double dt) {
  _spawn_t -= dt;
  // The timer keeps running below zero while the field is full, so a group comes on the first
  // frame with room. The limit is tested before the group, not per ship: with a limit of 6 and 5
  // alive, a group of 3 makes 8.
  if (_spawn_t > 0.0 || int(_foes.size()) >= _block.max_active) return;
  spawn_endless();
  _spawn_t = _block.interval * _rng.range(0.75, 1.3);
}

// With group_max 3 the sizes 1, 2 and 3 come with chances 1/3, 1/2 and 1/6, since half of the
// threes become twos. A group_max below 1 counts as 1.
int ArcadeRun::draw_group_size() {
  const int max = std::max(1, _block.group_max);
  int n = 1 + int(_rng.range_int(0, max - 1));
  // The largest size comes half as often; a group of one never drops to none.
  if (n == max && n > 1 && _rng.chance(0.5)) --n;
  return n;
}

// The angle is measured in the camera's plane from its right toward its up. Lateral lanes start
// within 0.12 rad (about 7 degrees) of the right or left side; others start anywhere around the
// circle.
double ArcadeRun::lane_angle() {
  if (_block.lateral) return (_rng.chance(0.5) ? 0.0 : double(PI)) + _rng.range(-0.12, 0.12);
  return _rng.range(0.0, double(TAU));
}

// A capital ship comes alone and without jitter. The ships of a group share one depth and angle,
// but place_in_lane draws span, slant, kind and speed afresh for each, so they do not fly in
// strict formation.
void ArcadeRun::spawn_endless() {
  if (_rng.chance(_block.cap_chance)) {
    Lane lane;
    lane.depth = _rng.range(_block.cap_dist_min, _block.cap_dist_max);
    lane.angle = lane_angle();
    place_in_lane(lane, true, false);
    return;
  }
  const int n = draw_group_size();
  Lane lane;
  lane.depth = _rng.range(_block.dist_min, _block.dist_max);
  lane.angle = lane_angle();
  for (int i = 0; i < n; ++i) place_in_lane(lane, false, true);
}

// Builds a path crossing the view at the lane's depth, from one side of the centre line to the
// other, using the camera's pose at this moment; later camera movement does not bend it.
void ArcadeRun::place_in_lane(const Lane& lane, bool capital, bool jitter) {
  const CameraRig* cam = _cam.get();
  if (!cam || !_player.get()) return;
  const Transform& view = cam->world_transform();
  const Vec3 c = view.origin;
  const Vec3 f = cam->forward();
  const Vec3 r = normalized(view.basis[0]);
  const Vec3 u = normalized(view.basis[1]);
  const float depth = float(lane.depth);
  const Vec3 side = normalized(r * float(std::cos(lane.angle)) + u * float(std::sin(lane.angle)));
  const Vec3 centre = c + f * depth;
  // The span grows with depth so that paths look about equally wide at any distance: at depth 200
  // a non-lateral path is 180 to 280 long across the view.
  const float span = depth * float(_block.lateral ? _rng.range(2.2, 3.0) : _rng.range(0.9, 1.4));
  // Start and exit get separate depth offsets, up to 0.3 of the depth each way, so the path slants
  // toward or away from the camera.
  Vec3 start = centre + side * (span * 0.5f) + f * (float(_rng.range(-0.3, 0.3)) * depth);
  Vec3 exit = centre - side * (span * 0.5f) + f * (float(_rng.range(-0.3, 0.3)) * depth);
  if (jitter) {
    const Vec3 j = (r * float(_rng.range(-1.0, 1.0)) + u * float(_rng.range(-1.0, 1.0))) * depth * 0.12f;
    // Both ends move by the same amount, which shifts the path sideways without changing its
    // direction.
    start += j;
    exit += j;
  }
  // Ends that nearly coincide give no usable direction, so the foe heads toward the camera's side
  // instead.
  const Vec3 travel = glm::length(exit - start) < 1.0f ? -f : normalized(exit - start);
  const std::vector<std::string>& kinds = capital ? _block.cap_kinds : _block.kinds;
  if (kinds.empty()) return;
  const std::string& kind = kinds[size_t(_rng.range_int(0, int64_t(kinds.size()) - 1))];
  double speed = _rng.range(_block.speed_min, _block.speed_max);
  if (capital) speed *= 0.4;
  make_endless_foe(kind, start, travel, speed, capital);
}

CombatShip* ArcadeRun::make_endless_foe(const std::string& kind, const Vec3& start, const Vec3& travel,
                                        double speed, bool capital) {
  double roll;
  if (_block.clean_flight) {
    roll = _rng.range(-0.18, 0.18);
  } else {
    roll = capital ? _rng.range(-0.6, 0.6) : _rng.range(0.0, double(TAU));
  }
  // The roll is applied after facing and about the travel axis, so the nose stays on the path
  // whatever the roll.
  const Mat3 basis = basis_from_axis_angle(travel, float(roll)) * facing(travel, up_for(travel));
  Dict opts{{"inert", true}, {"basis", basis_option(basis)}};
  if (!capital) {
    opts["hull_scale"] = _block.enemy_hull_scale;
  } else if (_block.cap_hits > 0) {
    opts["hull_scale"] = hull_factor_for_hits(kind, _block.cap_hits);
    opts["sub_hp_scale"] = 0.02;
  } else if (_block.cap_hull_scale > 0.0) {
    opts["hull_scale"] = _block.cap_hull_scale;
  }
  Node* root = foe_root();
  if (!root) return nullptr;
  CombatShip* ship = Spawner::spawn(root, kind, Faction::HOSTILE, start, opts);
  if (!ship) return nullptr;
  if (!capital) give_foe_shields(ship);
  // The floor avoids dividing by zero when the ship has no data or no top speed. A speed of 150 on
  // a ship with a maximum of 120 gives full throttle and a velocity of 120.
  const float ms = std::max(ship->data ? ship->data->max_speed : 0.0f, 0.001f);
  ship->in_throttle = std::clamp(float(speed) / ms, 0.0f, 1.0f);
  ship->velocity = travel * std::min(float(speed), ms);
  // From here the ship counts toward max_active until it is destroyed or culled.
  _foes.push_back(ship);
  return ship;
}

// Drops foes that are gone and frees those that have left the scene. With dist_min 100 and
// dist_max 400, a foe goes beyond 1200 from the camera in any direction, or beyond 140 once it is
// behind.
void ArcadeRun::cull() {
  const CameraRig* cam = _cam.get();
  const Vec3 c = cam ? cam->world_position() : Vec3(0.0f);
  const Vec3 f = cam ? cam->forward() : FORWARD;
  const float far = float(3.0 * _block.dist_max);
  const float behind = float(1.4 * _block.dist_min);
  std::erase_if(_foes, [&](const Weak<CombatShip>& w) {
    CombatShip* s = w.get();
    if (!s || s->is_dead || s->is_freeing()) return true;
    // Without a camera there is nothing to measure from, so only dead or vanished foes are
    // dropped.
    if (!cam) return false;
    const Vec3 d = s->world_position() - c;
    const float dist = glm::length(d);
    if (dist > far || (glm::dot(d, f) < 0.0f && dist > behind)) {
      // The node is freed later but leaves the list now, so its place is open for the next spawn.
      s->free_later();
      return true;
    }
    return false;
  });
}

// --- foes ---

double ArcadeRun::hull_factor_for_hits(const std::string& kind, int hits) const {
  const GameData* data = svc<GameData>();
  const ShipData* rec = data ? data->get_ship(kind) : nullptr;
  double total = 0.0;
  if (rec)
    for (const ArmorSection& s : rec->armor_sections) total += s.hp;
  // Falls back to the configured scale when there is no hit count, ship record or armour to work
  // from; this also keeps the division below from meeting a zero total.
  if (hits <= 0 || !rec || total <= 0.0) return _block.cap_hull_scale;
  const WeaponData* gun = data->get_weapon(GUN_WEAPON);
  const double per_hit = gun ? std::max(double(gun->damage_hull), 1.0) : DEFAULT_PER_HIT;
  // Scales the summed armour to the wanted number of hits: 20 hits at 10 damage against 5000 gives
  // 200 / 5000 = 0.04.
  return std::clamp(double(hits) * per_hit / total, 0.0008, 2.0);
}

// Raises the maximum to enemy_shield and fills each shield section to a quarter of it, so 40 gives
// sections of 10.
void ArcadeRun::give_foe_shields(CombatShip* ship) const {
  ship->shield_max = float(_block.enemy_shield);
  for (float& s : ship->shields) s = float(_block.enemy_shield) * 0.25f;
}

}  // namespace vx
