// The mission runner's cutscenes: one at a time, as the child "Cutscene" (a CutsceneDirector
// answered by the runner's group queries), played for the intro, the event script's cutscene
// action, the ending cameras and co-op clients.
//
// While one plays the HUD is hidden and the chase camera is not current (the director's own
// camera, or the VR view it moves, shows the shots). A "demo_rock" in the configuration is a
// prop rock for the cutscene's length: an ordinary rock of the asteroid field (it can be
// shot), freed with the director. At the end the chase camera is current again (in VR the
// cockpit's head camera stays the view) and the HUD stays hidden: whoever resumes play shows
// it.
//
// The cutscene action also takes the controls away and shields the ship for the length of
// the cutscene, then gives back the shield the ship had, the controls and the HUD. An action
// that arrives while another cutscene plays is dropped: the first one puts everything back.
#include <string>

#include "engine/core/rng.h"
#include "engine/core/scene_tree.h"
#include "src/core/net.h"
#include "src/core/registry.h"
#include "src/core/xr_mode.h"
#include "src/cutscene/cutscene_director.h"
#include "src/effects/asteroid.h"
#include "src/effects/asteroid_manager.h"
#include "src/mission/mission_runner.h"
#include "src/ship/camera_rig.h"
#include "src/ship/combat_ship.h"
#include "src/ship/player_controller.h"

namespace vx {

namespace {

constexpr const char* DIRECTOR_NAME = "Cutscene";
// A finished director waits for the end of the frame to be freed; under this name it no
// longer counts as the one playing.
constexpr const char* FINISHED_NAME = "CutsceneDone";
constexpr float PROP_RADIUS = 24.0f;
constexpr Color PROP_COLOR = rgb(0.9f, 0.22f, 0.16f);

void set_controls(CombatShip* ship, bool on) {
  if (auto* pc = ship ? ship->find<PlayerController>("PlayerController") : nullptr) pc->set_active(on);
}

// "color" as three numbers, else the prop's own.
Color prop_color(const Dict& rock) {
  const Dict* c = dict_find(rock, "color");
  if (!c || !c->is_array() || c->size() < 3) return PROP_COLOR;
  for (size_t i = 0; i < 3; ++i)
    if (!(*c)[i].is_number()) return PROP_COLOR;
  return rgb((*c)[0].get<float>(), (*c)[1].get<float>(), (*c)[2].get<float>());
}

}  // namespace

void MissionRunner::_cutscene_action(const Dict& config) {
  CombatShip* ship = player.get();
  if (!ship || find_child(DIRECTOR_NAME)) return;
  const bool was_shielded = ship->invulnerable;
  set_controls(ship, false);
  ship->in_turn = Vec3(0.0f);
  ship->in_throttle = 0.0f;
  ship->invulnerable = true;
  // Not mirrored: co-op clients run the same action from the host's action list.
  _play_cutscene(config, false, [this, was_shielded] {
    CombatShip* s = player.get();
    if (!s) return;
    s->invulnerable = was_shielded;
    set_controls(s, true);
    _show_hud(true);
  });
}

void MissionRunner::_play_cutscene(const Dict& config, bool mirror, std::function<void()> done) {
  if (find_child(DIRECTOR_NAME)) {
    if (done) done();
    return;
  }
  if (Net* net = svc<Net>(); mirror && net && net->is_host()) net->send(Dict{{"t", "cut"}, {"cfg", config}});
  _show_hud(false);
  if (CameraRig* cam = camera.get()) cam->clear_current();

  Weak<Asteroid> prop;
  if (const Dict* rock = dict_find(config, "demo_rock"); rock && rock->is_object()) prop = _spawn_prop(*rock);

  auto* director = make_child<CutsceneDirector>();
  director->setup(this, config);
  auto wrap_up = [this, w = Weak<CutsceneDirector>(director), prop, done = std::move(done)] {
    if (CutsceneDirector* d = w.get()) {
      d->set_name(FINISHED_NAME);
      d->free_later();
    }
    if (Asteroid* p = prop.get()) p->free_later();
    const XRMode* xr = svc<XRMode>();
    if (CameraRig* cam = camera.get(); cam && !(xr && xr->active)) cam->make_current();
    if (done) done();
  };
  director->play();
  if (director->is_done()) {
    wrap_up();
    return;
  }
  director->finished.connect(this, std::move(wrap_up), CONNECT_ONE_SHOT);
}

Asteroid* MissionRunner::_spawn_prop(const Dict& rock) {
  Registry* reg = svc<Registry>();
  AsteroidManager* field = reg ? reg->asteroid_field.get() : nullptr;
  Node* parent = field ? static_cast<Node*>(field) : static_cast<Node*>(this);
  auto* a = parent->make_child<Asteroid>();
  Rng rng(tree() ? tree()->rng().next_u64() : Rng().next_u64());
  a->setup(float(dict_number(rock, "radius", PROP_RADIUS)), prop_color(rock), field, rng);
  const Dict* pos = dict_find(rock, "pos");
  a->set_world_position(pos ? _vec(*pos) : Vec3(0.0f));
  return a;
}

}  // namespace vx
