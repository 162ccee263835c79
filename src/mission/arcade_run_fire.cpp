// The gallery's fire and aim: the foes' shots and torpedoes, the target pick and the reticle,
// the converging guns, the homing and guided missiles, the score, the HUD, input and the way
// out.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/scene_tree.h"
#include "engine/input/input_event.h"
#include "engine/input/input_state.h"
#include "src/combat/projectile_pool.h"
#include "src/combat/weapon_system.h"
#include "src/core/game_data.h"
#include "src/core/loc.h"
#include "src/core/touch.h"
#include "src/hud/arcade_hud.h"
#include "src/mission/arcade_run.h"
#include "src/ship/camera_rig.h"
#include "src/ship/combat_ship.h"
#include "src/ship/guided_missile_pilot.h"
#include "src/util/lead_calc.h"

namespace vx {

namespace {

// Null without the GameData service, so each caller tests the result before it spawns anything.
const WeaponData* weapon(const char* id) {
  const GameData* data = svc<GameData>();
  return data ? data->get_weapon(id) : nullptr;
}

// Within about 11 degrees of vertical, up or down, UP is too close to parallel with dir to fix a
// roll, so FORWARD takes its place.
Vec3 up_for(const Vec3& dir) { return std::fabs(glm::dot(dir, UP)) > 0.98f ? FORWARD : UP; }

// A launch at from facing to (straight ahead of from when the two meet).
Transform launch_toward(const Vec3& from, const Vec3& to, const Vec3& fallback_dir) {
  const Vec3 d = to - from;
  // Under 0.1 mm apart the difference has no usable direction to normalise.
  const Vec3 dir = glm::length(d) > 1e-4f ? normalized(d) : fallback_dir;
  return Transform(facing(dir, up_for(dir)), from);
}

WeaponSystem* weapons_of(CombatShip* ship) {
  return ship ? dynamic_cast<WeaponSystem*>(ship->find_child("WeaponSystem")) : nullptr;
}

// The ship's radius on the screen: from its centre to the point one radius to the camera's
// right of it; 0 behind the camera.
float screen_radius(const Camera& cam, const CombatShip& ship) {
  const Vec3 p = ship.world_position();
  const Vec3 side = p + normalized(cam.world_transform().basis[0]) * ship.grid_radius();
  // Both points are tested because the side point can fall behind the camera on its own, and a
  // projection from there means nothing.
  if (cam.is_behind(p) || cam.is_behind(side)) return 0.0f;
  return glm::length(cam.to_screen(side) - cam.to_screen(p));
}

}  // namespace

// --- the foes' fire ---

void ArcadeRun::_attacker_fire(CombatShip* ship) {
  CombatShip* player = _player.get();
  const WeaponData* w = weapon(ATTACKER_WEAPON);
  Bullets* bullets = svc<Bullets>();
  if (!ship || !player || !w || !bullets) return;
  // The shot starts one grid radius ahead of the ship's centre and is aimed at where the player is
  // now, with no lead. The null target marks it off from the torpedo below, which is given the
  // player to follow.
  const Vec3 muzzle = ship->world_position() + ship->forward_dir() * ship->grid_radius();
  bullets->spawn(w, ship, launch_toward(muzzle, player->world_position(), ship->forward_dir()),
                 ship->velocity, nullptr);
}

void ArcadeRun::_bomber_torpedoes(double dt) {
  // Counts down ahead of the checks and keeps falling below zero while no bomber is near enough,
  // so the first one to come within range launches at once.
  _torp_cd -= dt;
  CombatShip* player = _player.get();
  const WeaponData* w = weapon(TORPEDO_WEAPON);
  Bullets* bullets = svc<Bullets>();
  if (_torp_cd > 0.0 || !player || !w || !bullets) return;
  const Vec3 at = player->world_position();
  for (const StageFoe& f : _stage_foes) {
    CombatShip* s = f.ship.get();
    if (!s || s->is_dead || !s->data || s->data->id != "bomber") continue;
    if (glm::length(s->world_position() - at) > TORPEDO_RANGE) continue;
    const Vec3 muzzle = s->world_position() + s->forward_dir() * s->grid_radius();
    bullets->spawn(w, s, launch_toward(muzzle, at, s->forward_dir()), s->velocity, player);
    // One cooldown serves all bombers, and the return below ends the search, so a call launches at
    // most one torpedo. The draw happens only on a launch; moving it would shift every later draw
    // of a seeded run.
    _torp_cd = _rng.range(TORPEDO_MIN_CD, TORPEDO_MAX_CD);
    banner(Loc::t("INCOMING TORPEDO — SHOOT IT DOWN"));
    return;
  }
}

// --- aiming ---

CombatShip* ArcadeRun::nearest_foe(const Vec2& point, double limit) const {
  const CameraRig* cam = _cam.get();
  if (!cam) return nullptr;
  CombatShip* best = nullptr;
  // Starting at the limit makes one strict comparison serve both tests: with 240, a foe exactly
  // 240 px away is refused, and infinity admits every foe in front. Distance is in pixels, so
  // depth plays no part.
  double best_d = limit;
  for (const Weak<CombatShip>& w : _foes) {
    CombatShip* s = w.get();
    if (!s || s->is_dead) continue;
    const Vec3 p = s->world_position();
    if (cam->is_behind(p)) continue;
    const double d = glm::length(cam->to_screen(p) - point);
    if (d < best_d) {
      best_d = d;
      best = s;
    }
  }
  return best;
}

void ArcadeRun::_pick_target() {
  const CameraRig* cam = _cam.get();
  if (!cam) return;
  CombatShip* target = nearest_foe(_aim, _block.target_lock_px);
  // Stored before the HUD is looked up, so the guns have their target even with no reticle. Null
  // is stored too, which sends _guns back to GUN_AIM_DIST.
  _current_target = target;
  ArcadeHUD* hud = _hud.get();
  ArcadeHUD::_Reticle* r = hud ? hud->reticle() : nullptr;
  if (!r) return;
  r->aim = _aim;
  // Cleared on each pass, so a target that died or left the limit leaves no old bracket or lead
  // mark behind.
  r->tgt.reset();
  r->lead.reset();
  r->tgt_r = 0.0f;
  if (!_block.no_markers && target && !cam->is_behind(target->world_position())) {
    r->tgt = cam->to_screen(target->world_position());
    r->tgt_r = screen_radius(*cam, *target);
    if (const CombatShip* player = _player.get()) {
      // The lead point is only drawn. The guns follow the reticle, so the player has to move the
      // reticle onto the mark to hit.
      const Vec3 lead = LeadCalc::intercept_point(player->world_position(), target->world_position(),
                                                  target->velocity, float(_bolt_speed), player->velocity);
      if (!cam->is_behind(lead)) r->lead = cam->to_screen(lead);
    }
  }
  r->request_redraw();
}

void ArcadeRun::_guns() {
  CombatShip* ship = _player.get();
  const CameraRig* cam = _cam.get();
  WeaponSystem* ws = weapons_of(ship);
  if (!ship || !cam || !ws) return;
  // The view ray through the reticle is followed out to the target's range and the guns are turned
  // to that point from the ship. Camera and ship stand apart, so firing parallel to the ray would
  // miss what the reticle covers.
  const Vec3 origin = cam->ray_origin(_aim);
  const Vec3 dir = cam->ray_direction(_aim);
  const CombatShip* target = _current_target.get();
  const float dist = target ? glm::length(target->world_position() - ship->world_position())
                            : float(GUN_AIM_DIST);
  const Vec3 aim_point = origin + dir * dist;
  const Vec3 to = aim_point - ship->world_position();
  // With the aim point within 1 cm of the ship there is no direction to take, and the previous
  // gun_aim_local stays.
  if (glm::length(to) > 0.01f) {
    const Mat3 basis = ship->world_transform().basis;
    // The ship's frame with any scale taken out of its axes.
    const Mat3 axes(normalized(basis[0]), normalized(basis[1]), normalized(basis[2]));
    // The transpose acts as the inverse only because the axes were brought to unit length; it
    // carries the world direction into the ship's frame, where a point straight along the ship's
    // first axis reads (1, 0, 0).
    ship->gun_aim_local = normalized(glm::transpose(axes) * normalized(to));
  }
  ws->firing_primary = _firing;
}

// --- the player's missiles ---

void ArcadeRun::fire_homing_missile() {
  const CameraRig* cam = _cam.get();
  CombatShip* ship = _player.get();
  if (!cam || !ship) return;
  const SceneTree* t = tree();
  Vec2 point = _aim;
  // Without a known view size the reticle stands in for the centre. A 1280 x 720 view gives (640,
  // 360).
  if (t && t->view_width() > 0 && t->view_height() > 0)
    point = Vec2(float(t->view_width()) * 0.5f, float(t->view_height()) * 0.5f);
  CombatShip* target = nearest_foe(point, std::numeric_limits<double>::infinity());
  if (!target || target->is_dead) return;
  const WeaponData* w = weapon(MISSILE_WEAPON);
  Bullets* bullets = svc<Bullets>();
  if (!w || !bullets) return;
  const Transform& view = cam->world_transform();
  // Launched from the camera rather than the ship: 1.2 m right, 1.2 m down and 3 m ahead of the
  // view.
  const Vec3 muzzle = view.origin + normalized(view.basis[0]) * 1.2f - normalized(view.basis[1]) * 1.2f +
                      cam->forward() * 3.0f;
  bullets->spawn(w, ship, launch_toward(muzzle, target->world_position(), cam->forward()), ship->velocity,
                 target);
}

void ArcadeRun::fire_guided_missile() {
  if (_piloting) return;
  CameraRig* cam = _cam.get();
  CombatShip* ship = _player.get();
  const WeaponData* w = weapon(GUIDED_WEAPON);
  if (!cam || !ship || !w) return;
  GuidedMissilePilot* pilot = _pilot.get();
  if (!pilot) {
    pilot = make_child<GuidedMissilePilot>();
    _pilot = pilot;
  }
  CombatShip* target = nearest_foe(_aim, std::numeric_limits<double>::infinity());
  // Must come before the flight: on_input ignores events while _piloting, so letting go of the
  // button then would never clear _firing.
  release_trigger();
  show_gallery_hud(false);
  // _piloting is set only once begin succeeds. A refused launch brings the HUD back, and the frame
  // step is never paused for it.
  if (pilot->begin(ship, cam, this, w, ship->forward_dir(), target, [this] { on_guided_end(); }))
    _piloting = true;
  else
    show_gallery_hud(true);
}

void ArcadeRun::on_guided_end() {
  _piloting = false;
  show_gallery_hud(true);
  const Touch* touch = svc<Touch>();
  if (!(touch && touch->active))
    if (auto* input = svc<InputState>()) input->set_cursor_mode(CursorMode::VISIBLE);
}

void ArcadeRun::release_trigger() {
  _firing = false;
  // _guns, which normally copies _firing across, does not run during a guided flight or after the
  // end, so the weapon system's own flag is cleared here as well.
  if (WeaponSystem* ws = weapons_of(_player.get())) ws->firing_primary = false;
}

// --- the score and the HUD ---

void ArcadeRun::_score_kill(CombatShip* ship) {
  if (!ship || ship == _player.get() || ship->is_player || ship->faction != Faction::HOSTILE) return;
  const float radius = ship->data ? ship->data->radius : ship->grid_radius();
  // A capital is worth 120 whatever its size; otherwise a radius of 7.0 m scores 20 and 6.9 m
  // scores 10. The ship record's radius is preferred to the grid's.
  _score += ship->is_capital() ? 120 : (radius >= 7.0f ? 20 : 10);
  if (ArcadeHUD* hud = _hud.get()) hud->set_score(_score);
}

void ArcadeRun::_show_banner(const std::string& text) {
  if (ArcadeHUD* hud = _hud.get()) hud->show_banner(text);
}

void ArcadeRun::_build_hud() {
  if (_hud.get()) return;
  Node* root = foe_root();
  if (!root) return;
  _hud = root->make_child<ArcadeHUD>(_touch, [this] { leave(); }, [this] { fire_homing_missile(); });
  // Kills made before this deferred step already counted, so a new HUD takes over the running
  // score.
  if (_score) _hud.get()->set_score(_score);
}

void ArcadeRun::show_gallery_hud(bool on) {
  if (ArcadeHUD* hud = _hud.get()) hud->set_visible(on);
}

// --- input and the way out ---

void ArcadeRun::on_input(InputEvent& e) {
  if (!set_up_ || _ended || _piloting || e.handled) return;
  switch (e.kind) {
    case InputKind::MOUSE_MOTION:
      _aim = e.position;
      return;
    case InputKind::MOUSE_BUTTON:
      _aim = e.position;
      // Follows both press and release, while the right button acts on the press alone. _aim is
      // updated first, so a guided launch picks the foe nearest the click.
      if (e.button == int(MouseButton::LEFT)) _firing = e.pressed;
      if (e.button == int(MouseButton::RIGHT) && e.pressed) fire_guided_missile();
      return;
    case InputKind::TOUCH:
      _aim = e.position;
      _firing = e.pressed;
      return;
    case InputKind::DRAG:
      // Moves the reticle only; the touch that began the drag keeps the trigger held.
      _aim = e.position;
      return;
    default:
      break;
  }
  // Pointer events have returned by now, so a right click that is also bound to fire_secondary
  // launches once, not twice.
  const InputState* input = svc<InputState>();
  if (input && input->is_press_of(e, "fire_secondary")) fire_guided_missile();
}

void ArcadeRun::leave() {
  // A second press of the menu button must not ask for the scene change again.
  if (_ended) return;
  _ended = true;
  release_trigger();
  if (SceneTree* t = tree()) {
    // The pause belongs to the tree, not to this run, so it is lifted before the menu is opened.
    t->set_paused(false);
    t->go_to_scene(MENU_SCENE);
  }
}

}  // namespace vx
