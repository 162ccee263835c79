/*
 * Builds a mission scene once, when its root enters the tree, and then steps the run each frame
 * until it ends. The record is loaded and its malformed blocks dropped before the environment,
 * ships, HUD and script are made from it. The build alone leaves the run idle: _begin_running
 * raises _running, and until then the tick returns at once. After that the steps of the tick work
 * in a fixed order on shared fields such as _time, _ended and _victory_t. A co-op client shares
 * the build, the clock and the directive counts, but leaves the script and its results to the
 * host.
 */
#include "src/mission/mission_runner.h"

#include <cmath>
#include <cstdio>

#include "engine/core/canvas_layer.h"
#include "engine/core/clock.h"
#include "engine/core/scene_tree.h"
#include "engine/core/timer.h"
#include "engine/os/os.h"
#include "src/ai/ai_pilot.h"
#include "src/combat/bullets.h"
#include "src/combat/combat_director.h"
#include "src/combat/trail_field.h"
#include "src/core/bench.h"
#include "src/core/content_id.h"
#include "src/core/diag.h"
#include "src/core/event_bus.h"
#include "src/core/game_state.h"
#include "src/core/mission_file.h"
#include "src/core/music.h"
#include "src/core/net.h"
#include "src/core/net_game.h"
#include "src/core/registry.h"
#include "src/core/xr_mode.h"
#include "src/effects/atmo_clouds.h"
#include "src/effects/effects.h"
#include "src/flow/cinematic_post.h"
#include "src/flow/pause_menu.h"
#include "src/hud/combat_hud.h"
#include "src/hud/touch_controls.h"
#include "src/mission/mission_reset.h"
#include "src/ship/camera_rig.h"
#include "src/ship/combat_ship.h"
#include "src/util/space_scene.h"

namespace vx {

namespace {

void step_done(std::string_view name) {
  if (MissionRunner::step_hooks.on_set_up_step) MissionRunner::step_hooks.on_set_up_step(name);
}

void run_step(std::string_view name) {
  if (MissionRunner::step_hooks.on_run_step) MissionRunner::step_hooks.on_run_step(name);
}

// The kinds of the top-level blocks whose readers take a block of the wrong kind as absent.
// "asteroids" is not among them (any value builds a field), nor are the positions (_vec reads
// anything else as the origin) and "sun_dir" (anything but a direction falls to the seed).
enum class Kind { OBJECT, ARRAY, TEXT, NUMBER };
struct Block {
  const char* key;
  Kind kind;
};
// A key listed here is erased from the record when its value has another kind, so a later dict_has
// test for "tunnel" or "arcade" sees it as absent too. A new top-level block needs its line here
// to get that treatment. The order of the lines only sets the order of the warnings.
const Block BLOCKS[] = {
    {"id", Kind::TEXT},           {"name", Kind::TEXT},        {"briefing", Kind::TEXT},
    {"music", Kind::TEXT},        {"player_ship", Kind::TEXT}, {"act", Kind::NUMBER},
    {"seed", Kind::NUMBER},       {"scan_cluster", Kind::NUMBER},
    {"space", Kind::OBJECT},      {"backdrop_planet", Kind::OBJECT},
    {"tunnel", Kind::OBJECT},     {"arcade", Kind::OBJECT},    {"base", Kind::OBJECT},
    {"cutscene", Kind::OBJECT},   {"loadout", Kind::OBJECT},   {"meteor_run", Kind::OBJECT},
    {"stealth", Kind::OBJECT},    {"planets", Kind::ARRAY},    {"spawns", Kind::ARRAY},
    {"objectives", Kind::ARRAY},  {"events", Kind::ARRAY},     {"reminders", Kind::ARRAY},
    {"brief_stages", Kind::ARRAY}, {"grant_weapons", Kind::ARRAY},
};

// A null fits none of the kinds, so a listed key set to null is dropped with a warning like any
// other wrong value.
bool of_kind(const Dict& v, Kind k) {
  switch (k) {
    case Kind::OBJECT: return v.is_object();
    case Kind::ARRAY: return v.is_array();
    case Kind::TEXT: return v.is_string();
    case Kind::NUMBER: return v.is_number();
  }
  return false;
}

// The words complete the warning in drop_blocks_of_wrong_kind, as in "spawns" is not an array, so
// each carries its article.
const char* kind_name(Kind k) {
  switch (k) {
    case Kind::OBJECT: return "an object";
    case Kind::ARRAY: return "an array";
    case Kind::TEXT: return "a text";
    case Kind::NUMBER: return "a number";
  }
  return "?";
}

// A direction worth pointing the sun along: three finite numbers, not all zero.
bool read_direction(const Dict& v, Vec3& out) {
  // Entries past the third are ignored. On any failure out is left untouched, and the caller goes
  // on to its next source.
  if (!v.is_array() || v.size() < 3) return false;
  for (int i = 0; i < 3; ++i)
    if (!v[size_t(i)].is_number() || !std::isfinite(v[size_t(i)].get<double>())) return false;
  const Vec3 d = MissionRunner::_vec(v);
  // The length is tested before normalizing, since a zero vector would be divided by zero and give
  // NaN. A usable value loses its length: [0, 0, -2] becomes (0, 0, -1).
  if (glm::length(d) < 1e-6f) return false;
  out = glm::normalize(d);
  return true;
}

}  // namespace

MissionRunner::MissionRunner() : WorldNode("MissionRunner") {}
MissionRunner::~MissionRunner() = default;

// Each opening of the scene makes a new runner. The one-way flags set_up_ and _ended rely on this,
// as a second mission needs them false again.
void MissionRunner::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<MissionRunner>(); });
}

// --- the record ---

Dict MissionRunner::fallback_mission() {
  // The ids tie this record together: the event waits for the group "enemies" and completes the
  // objective "kill", so renaming one side alone would leave the mission without a way to complete
  // it. There is no "sun_dir" or "seed", so the sun comes from the hash of "fallback", and no
  // "asteroids", so no field is built.
  return Dict{
      {"id", "fallback"},
      {"name", "Skirmish"},
      {"player_start", Dict::array({0, 0, 0})},
      {"spawns", Dict::array({Dict{{"group", "wing"},
                                   {"ship", "fighter_assault"},
                                   {"faction", "friendly"},
                                   {"pos", Dict::array({-18, 0, 14})},
                                   {"wingman", true},
                                   {"name", "Alpha 2"}},
                              Dict{{"group", "enemies"},
                                   {"ship", "fighter_interceptor"},
                                   {"faction", "hostile"},
                                   {"pos", Dict::array({40, 0, -160})},
                                   {"count", 3},
                                   {"skill", 0.5}}})},
      {"objectives",
       Dict::array({Dict{{"id", "kill"}, {"text", "Destroy all hostiles"}, {"type", "primary"}}})},
      {"events", Dict::array({Dict{
                     {"trigger", Dict{{"type", "destroyed"}, {"group", "enemies"}}},
                     {"actions", Dict::array({Dict{
                                     {"type", "objective"}, {"id", "kill"}, {"state", "complete"}}})}}})},
  };
}

Vec3 MissionRunner::_vec(const Dict& v) {
  // All three entries are checked before one is read, so a bad entry gives the origin and not a
  // half-read point: [5, "x", 2] reads as (0, 0, 0), while [1, 2, 3, 4] reads as (1, 2, 3).
  if (!v.is_array() || v.size() < 3) return Vec3(0.0f);
  for (int i = 0; i < 3; ++i)
    if (!v[size_t(i)].is_number()) return Vec3(0.0f);
  return Vec3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
}

Dict MissionRunner::_arr(const Vec3& p) { return Dict::array({p.x, p.y, p.z}); }

uint32_t MissionRunner::id_hash(std::string_view text) {
  uint32_t h = 2166136261u;
  // Bytes are taken as unsigned, so text beyond ASCII hashes alike whether char is signed or not.
  // The product wraps modulo 2^32 by design, and an empty text gives the start value. Changing any
  // of this would move the sun of every mission that relies on its id.
  for (unsigned char c : text) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

Vec3 MissionRunner::sun_direction(const Dict& m) {
  Vec3 dir;
  if (const Dict* v = dict_find(m, "sun_dir"); v && read_direction(*v, dir)) return dir;
  if (const Dict* seed = dict_find(m, "seed"); seed && seed->is_number())
    return SpaceScene::sun_for_seed(dict_int(m, "seed"));
  // The hash is unsigned and widened to 64 bits, so the seed made from an id is never negative.
  return SpaceScene::sun_for_seed(int64_t(id_hash(dict_string(m, "id", "m"))));
}

// --- the shared steps ---

CombatDirector* MissionRunner::reset_switches_and_add_passes(Node* root) {
  // The passes claim their switches as they enter (with the native extension), so the
  // reset comes first.
  reset_mission_switches();
  step_done("reset switches");
  auto* director = root->make_child<CombatDirector>();
  step_done("CombatDirector");
  root->make_child<TrailField>();
  step_done("TrailField");
  if (Bullets* bullets = root->svc<Bullets>()) bullets->use_missile_field = false;
  CombatShip::switches.debug_invincible = false;
  const Bench* bench = root->svc<Bench>();
  // A missing Bench service counts as no benchmark, so the switch is cleared then too.
  // debug_invincible above is cleared in either case.
  if (!(bench && bench->active)) CombatShip::switches.all_invincible = false;
  step_done("invincibility");
  return director;
}

void MissionRunner::reset_pools(Node* root, const Dict* asteroids) {
  Bullets* bullets = root->svc<Bullets>();
  // The old asteroids leave the registry before the new field is built below; clearing afterwards
  // would also take out the ones just made.
  if (Registry* reg = root->svc<Registry>()) reg->clear_asteroids();
  if (bullets) bullets->reset();
  step_done("Bullets::reset");
  if (Effects* fx = root->svc<Effects>()) fx->reset_fx();
  step_done("reset_fx");
  if (asteroids) {
    // A value that is not an object, such as true, still builds a field, from empty settings. Only
    // a null pointer skips it, and the pools are reset and prewarmed either way.
    SpaceScene::build_asteroid_field(root, asteroids->is_object() ? *asteroids : Dict::object());
    step_done("asteroid field");
  }
  // The pools hang under the current scene: root may be entering as that scene now, or be
  // added by hand under another (the benchmark makes it current first).
  if (bullets) bullets->prewarm(PREWARM_PROJECTILES);
  step_done("prewarm");
}

MissionRunner::HudLayers MissionRunner::add_hud_layers(Node* root, bool cinematic_post) {
  // In VR the headset's panel is the HUD, when it stands: a flat overlay would only be drawn
  // to a mirror nobody looks at.
  XRMode* xr = root->svc<XRMode>();
  // ensure_vr_hud is called only while VR is active. If it fails, the flat layers are made after
  // all, so the player is not left without a HUD. The empty result has both pointers null, which
  // is how _add_hud knows to add nothing.
  if (xr && xr->active && xr->ensure_vr_hud()) return {};
  if (cinematic_post) root->make_child<CinematicPost>();
  HudLayers made;
  made.hud = root->make_child<CanvasLayer>("HUDLayer", HUD_LAYER);
  // The 2D glare goes in first so the HUD drawn after it lies on top.
  SpaceScene::add_sun_glare(root, made.hud);
  made.touch = root->make_child<CanvasLayer>("TouchLayer", TOUCH_LAYER);
  return made;
}

// --- set-up ---

void MissionRunner::on_attach() {
  // Entering the tree a second time does not build the mission again. A call without a tree leaves
  // set_up_ false, so a later attach can still do the work.
  if (set_up_ || !tree()) return;
  set_up();
}

void MissionRunner::set_up() {
  // Raised before the work starts, so an attach that arrives during the build cannot start a
  // second one.
  set_up_ = true;
  Diag* diag = svc<Diag>();
  const XRMode* xr = svc<XRMode>();
  if (diag) diag->event(std::string("MR ready (xr=") + (xr && xr->active ? "true" : "false") + ")");

  reset_switches_and_add_passes(this);

  const Os* os = tree()->os();
  _demo = os && os->has_user_arg("demo");
  GameState* gs = svc<GameState>();
  // This goes before load_mission, which reads current_node from the same GameState.
  if (gs) gs->consume_cmdline_mission();
  load_mission();
  step_done("mission");
  // The statistics are cleared before any ship is spawned, so nothing counted for this run is
  // lost.
  if (gs) gs->reset_stats();
  step_done("reset stats");

  build_environment();

  // "asteroids": false (or null) asks for no field.
  const Dict* asteroids = dict_find(mission, "asteroids");
  // A null pointer is what reset_pools takes as no field, so false, null and a missing key all end
  // up the same.
  if (asteroids && (asteroids->is_null() || (asteroids->is_boolean() && !asteroids->get<bool>())))
    asteroids = nullptr;
  reset_pools(this, asteroids);

  _spawn_player();
  step_done("player");
  // The spawn can fail and leave player empty. The tunnel and the arcade are then left out, while
  // the HUD, the pause menu and the script are still set up.
  if (player) {
    if (dict_has(mission, "tunnel")) _add_tunnel();
    if (dict_has(mission, "arcade")) _add_arcade();
  }
  _add_hud();
  step_done("HUD");
  _add_pause_menu();
  step_done("pause menu");

  _prepare_groups();
  _prepare_objectives();
  _prepare_events();
  _prepare_reminders();
  _prepare_meteor();
  step_done("prepare");
  // Connected after the preparations, so a signal handler finds the groups, objectives and events
  // in place.
  connect_signals();
  step_done("signals");
  _scan_cluster = dict_number(mission, "scan_cluster", 0.0);
  _stealth = dict_object(mission, "stealth");
  _music_track = dict_string(mission, "music");
  // Only the ambient music is asked for here; the mission's own track waits in _music_track for
  // _begin_running.
  if (Music* music = svc<Music>()) music->ensure_ambient();
  step_done("ensure_ambient");
  // The gallery and the demo have no intro to hand the ship over.
  if (_demo || dict_has(mission, "arcade")) _begin_running();
}

void MissionRunner::_add_hud() {
  const HudLayers layers = add_hud_layers(this, true);
  if (!layers.hud) return;  // the VR HUD is the only one
  _add_flight_hud(layers.hud);
  const Net* net = svc<Net>();
  if (net && net->is_online()) _add_coop_diag(layers.hud);
  _add_touch_controls(layers.touch);
}

// The layers are looked up by name, and one that was not made is skipped. In VR without a working
// VR HUD the flat layers exist as well, so both parts are run and neither excludes the other.
void MissionRunner::_show_hud(bool on) {
  for (const char* name : {"HUDLayer", "TouchLayer"})
    if (auto* layer = dynamic_cast<CanvasLayer*>(find_child(name))) layer->set_visible(on);
  XRMode* xr = svc<XRMode>();
  if (xr && xr->active) xr->set_hud_visible(on);
}

// --- the run ---

void MissionRunner::_begin_running() {
  if (_running) return;
  // Raised before the start events run, so an action that leads back here returns at once and does
  // not fire them twice.
  _running = true;
  Diag* diag = svc<Diag>();
  if (diag) diag->event("begin_running (combat on)");
  // Combat and music come before the co-op test below, because clients need them as well.
  AIPilot::all.combat_active = true;
  if (!_music_track.empty()) {
    if (diag) diag->event("play_track " + _music_track);
    if (Music* music = svc<Music>()) music->play_track(_music_track);
    if (diag) diag->event("play_track done");
  }
  // Clients run no script and spawn nothing: the host sends what happens.
  const NetGame* ng = svc<NetGame>();
  if (ng && ng->is_replica()) return;
  _run_actions_for_start();
  run_step("start events");
  // Taken out first: a start may hold back another for later.
  std::vector<DelayedStart> held = std::move(_delayed_start);
  // A moved-from vector has no promised content, so it is cleared outright. Entries that a start
  // adds during the loop land in this emptied list, leave the loop's iteration intact and are not
  // started by it.
  _delayed_start.clear();
  for (const DelayedStart& d : held) {
    _start_delayed_spawn(d);
    run_step("delayed spawn " + d.group);
  }
}

void MissionRunner::on_frame(double dt) {
  // The clock is read around the whole tick, so frames in which it returns early are reported too,
  // with a time near zero.
  const double t0 = steady_ms();
  _mr_tick(dt);
  if (Diag* diag = svc<Diag>()) diag->prof("mr", steady_ms() - t0);
}

void MissionRunner::_mr_tick(double dt) {
  if (_ended || !_running) return;
  // Time advances first, so the triggers and timers checked later in this frame already see the
  // new value.
  _time += dt;
  if (GameState* gs = svc<GameState>()) gs->stats.time = _time;
  run_step("time");
  // Done before the co-op test, so clients refresh their progress texts too.
  _refresh_directive_counts();
  run_step("directives");
  const NetGame* ng = svc<NetGame>();
  if (ng && ng->is_replica()) return;  // the host sends the rest
  _run_event_script();
  run_step("events");
  // An event can end the mission, and docking, reminders and the other steps must not act on a
  // finished run.
  if (_ended) return;
  _process_dock(dt);
  run_step("docking");
  _process_reminders();
  run_step("reminders");
  _process_meteor(dt);
  run_step("meteor run");
  _process_proximity(dt);
  run_step("proximity");
  _check_end_conditions();
  run_step("end conditions");
  // The countdown fires once, on the frame it reaches zero or less. With 0.02 s left and frames of
  // 0.016 s, the first leaves 0.004 and the second ends the mission. A countdown set earlier in
  // this same tick already loses this frame's time, and _ended is tested again because the steps
  // above may have ended the run.
  if (_victory_t > 0.0 && !_ended) {
    _victory_t -= dt;
    if (_victory_t <= 0.0) _end_mission("success");
  }
}

void MissionRunner::after(double seconds, std::function<void()> fn, AtEnd at_end) {
  SceneTree* t = tree();
  // Without a tree or a function the request is dropped silently; fn is not run at once instead.
  if (!t || !fn) return;
  // Bound to the runner: leaving the scene frees it, and its pending delays with it.
  t->create_timer(seconds, true)->timeout.connect(this, [this, fn = std::move(fn), at_end] {
    // Tested when the timer fires, not when it is made, so a CANCEL delay requested after the end
    // does nothing either.
    if (at_end == AtEnd::CANCEL && _ended) return;
    fn();
  });
}

void MissionRunner::load_mission() {
  const Os* os = tree() ? tree()->os() : nullptr;
  const std::string root = os ? os->data_root() : std::string();
  std::string shown = mission_path;
  DataObject read;
  if (mission_path.empty()) {
    const GameState* gs = svc<GameState>();
    const std::string node = gs ? gs->current_node : std::string();
    // A node id reaches a path only as a content id: it may come from a save, an invite or
    // the debug jump. Anything else is named in the line and opens nothing.
    shown = mission_file_path(node);
    // An id that fails the test leaves mission_path empty; shown then serves only the message
    // below.
    if (is_content_id(node)) mission_path = shown;
    read = read_mission(root, node);
  } else {
    read = read_data_object(root, mission_path);
  }
  if (!read.ok()) {
    std::fprintf(stderr,
                 "MissionRunner: could not load %s (%s); playing the built-in mission \"fallback\"\n",
                 shown.c_str(), read.error.c_str());
    // The fallback skips the check of kinds below, so an edit to it must keep each block in the
    // kind that BLOCKS names.
    mission = fallback_mission();
    return;
  }
  mission = std::move(read.value);
  drop_blocks_of_wrong_kind(shown);
}

void MissionRunner::drop_blocks_of_wrong_kind(const std::string& path) {
  for (const Block& b : BLOCKS) {
    auto it = mission.find(b.key);
    // An absent key is passed over silently, since leaving a block out is normal. Only a present
    // one of the wrong kind is reported.
    if (it == mission.end() || of_kind(*it, b.kind)) continue;
    std::fprintf(stderr, "MissionRunner: %s: \"%s\" is not %s; read as its default\n", path.c_str(),
                 b.key, kind_name(b.kind));
    // Erasing ends the iterator's validity, which is harmless here because each round looks up its
    // own key afresh.
    mission.erase(it);
  }
}

void MissionRunner::build_environment() {
  // Kept in the field as well as passed on, so later steps can use the same sun the environment
  // was built with.
  _sun_dir = sun_direction(mission);
  const bool backdrop = dict_has(mission, "backdrop_planet");
  const bool planets = dict_has(mission, "planets");
  SpaceScene::build_environment(this, !backdrop && !planets, _sun_dir, dict_object(mission, "space"));
  if (backdrop) SpaceScene::add_backdrop_planet(this, dict_object(mission, "backdrop_planet"));
  for (const Dict& rec : dict_array(mission, "planets")) {
    if (!rec.is_object()) continue;
    // Worked on as a copy, so the default added next does not get into the mission record. A
    // record that gives "no_zone" itself, even as false, keeps its value.
    Dict cfg = rec;
    if (!dict_has(cfg, "no_zone")) cfg["no_zone"] = true;
    SpaceScene::add_planet(this, Vec3(0.0f), float(dict_number(rec, "radius", PLANET_RADIUS)), cfg);
  }
  step_done("environment");
  // This looks at the record and not at a built tunnel, which is added only later and only when
  // there is a player.
  if (!dict_has(mission, "tunnel")) {
    make_child<AtmoClouds>();
    step_done("AtmoClouds");
  }
}

void MissionRunner::connect_signals() {
  EventBus* bus = svc<EventBus>();
  // Without the bus the run still goes on, but losses, damage, scans, detection and resupply do
  // not reach it by signal.
  if (!bus) return;
  bus->subscribe(this, bus->ship_destroyed, [this](EventBus::Ship s, EventBus::Ship k) {
    _on_ship_destroyed(std::move(s), std::move(k));
  });
  bus->subscribe(this, bus->ship_critical, [this](EventBus::Ship s) { _on_ship_critical(std::move(s)); });
  bus->subscribe(this, bus->damage_dealt, [this](EventBus::Ship s, float amount, int sector) {
    _on_damage_dealt(std::move(s), amount, sector);
  });
  // The signal only raises the flag, and the steps of the tick can read it later. A repeated
  // signal changes nothing.
  bus->subscribe(this, bus->player_detected, [this](EventBus::Ship) { _detected = true; });
  bus->subscribe(this, bus->scan_complete, [this](EventBus::Ship s) { _on_scan_complete(std::move(s)); });
  bus->subscribe(this, bus->resupplied, [this]() { _resupplied = true; });
}

// --- filled in by the objectives, events, hazards, losses and docking ---
// (the groups are in mission_spawns.cpp)

void MissionRunner::_add_flight_hud(CanvasLayer* hud_layer) {
  // The layer is used without a test, because _add_hud returns before this call when there is
  // none.
  hud_layer->make_child<CombatHUD>();
}
void MissionRunner::_add_coop_diag(CanvasLayer*) {}
void MissionRunner::_add_touch_controls(CanvasLayer* touch_layer) {
  if (touch_layer) touch_layer->make_child<TouchControls>();
}
void MissionRunner::_add_pause_menu() { make_child<PauseMenu>(); }

}  // namespace vx
