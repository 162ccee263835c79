#include "src/game/battle_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/core/canvas_layer.h"
#include "engine/core/rng.h"
#include "engine/core/scene_tree.h"
#include "engine/os/os.h"
#include "engine/xr/head_camera.h"
#include "src/ai/ai_pilot.h"
#include "src/combat/combat_director.h"
#include "src/combat/weapon_system.h"
#include "src/core/event_bus.h"
#include "src/core/game_state.h"
#include "src/core/xr_mode.h"
#include "src/data/weapon_data.h"
#include "src/game/ship_spawner.h"
#include "src/hud/combat_hud.h"
#include "src/hud/touch_controls.h"
#include "src/mission/mission_runner.h"
#include "src/ship/camera_rig.h"
#include "src/ship/combat_ship.h"
#include "src/ship/engine_audio.h"
#include "src/util/space_scene.h"

namespace vx {

namespace {

const char* const FLEET_KINDS[] = {"fighter_interceptor", "fighter_assault", "fighter_heavy"};

bool read_number(const Os* os, const char* key, double& out) {
  if (!os) return false;
  const std::optional<std::string> v = os->user_arg_value(key);
  if (!v) return false;
  char* end = nullptr;
  const double x = std::strtod(v->c_str(), &end);
  if (end == v->c_str() || *end != '\0' || !std::isfinite(x) || x < 0.0) {
    std::fprintf(stderr, "BattleScene: %s=%s is not a number >= 0; ignored\n", key, v->c_str());
    return false;
  }
  out = x;
  return true;
}

}  // namespace

BattleScene::BattleScene() : WorldNode("BattleScene"), robot_(this) {
  // After every ship's frame step, so each frame's volleys are counted in the frame they
  // were fired; and after every ship's physics step, so the states seen are the new ones.
  set_frame_priority(1000);
  set_physics_priority(1000);
}

BattleScene::~BattleScene() = default;

void BattleScene::register_scene() {
  SceneRegistry::instance().add(PATH, [] {
    auto scene = std::make_unique<BattleScene>();
    scene->read_user_args();
    return scene;
  });
}

void BattleScene::read_user_args() {
  SceneTree* t = SceneTree::active();
  const Os* os = t ? t->os() : nullptr;
  double x = 0.0;
  if (read_number(os, "duration", x)) options.duration = x;
  if (t) options.seed = t->rng().seed();  // the run's seed places the fleets unless seed= does
  if (read_number(os, "seed", x)) options.seed = uint64_t(x);
  if (read_number(os, "ships", x)) options.ships = int(std::min(x, 4096.0));
  if (os && os->has_user_arg("noplayer")) options.player = false;
}

// --- set-up ---

void BattleScene::on_attach() {
  if (started_ || !tree()) return;
  set_up();
}

void BattleScene::set_up() {
  // The mission start's order: the switches first, then the passes that claim them, then
  // the pools, and only then ships.
  director_ = MissionRunner::reset_switches_and_add_passes(this);
  if (GameState* gs = svc<GameState>()) gs->reset_stats();
  SpaceScene::build_environment(this, false);
  MissionRunner::reset_pools(this);

  if (options.ships > 0) {
    spawn_fleet();
  } else {
    spawn_dogfight();
  }
  // After the player's ship, as in a mission: in VR its cockpit rig takes the HUD.
  const MissionRunner::HudLayers layers = MissionRunner::add_hud_layers(this, false);
  if (layers.hud) layers.hud->make_child<CombatHUD>();
  if (layers.touch) layers.touch->make_child<TouchControls>();

  if (EventBus* bus = svc<EventBus>()) {
    bus->subscribe(this, bus->damage_dealt,
                   [this](EventBus::Ship, float, int) { ++counts_.damage_events; });
    bus->subscribe(this, bus->incoming_missile, [this](Weak<Projectile>) { robot_.warn_incoming(); });
  }
  started_ = true;
}

CombatShip* BattleScene::spawn(const char* id, int faction, const Vec3& pos, bool player,
                               bool wingman) {
  Dict opts = Dict::object();
  if (player) opts["player"] = true;
  SpawnLinks links;
  if (wingman) {
    opts["wingman"] = true;
    links.leader = player_ship_;
  }
  // Both sides face each other across the origin: the friendlies start on +Z and fly along
  // a ship's forward (-Z) towards it, the hostiles (on -Z) turned round to fly along +Z.
  const float face = faction == int(Faction::HOSTILE) ? -1.0f : 1.0f;
  opts["basis"] = Dict::array({Dict::array({face, 0.0, 0.0}), Dict::array({0.0, 1.0, 0.0}),
                               Dict::array({0.0, 0.0, face})});
  CombatShip* s = Spawner::spawn(this, id, Faction(faction), pos, opts, links);
  if (!s) return nullptr;
  Tracked t;
  t.ship = s;
  t.pilot = s->find<AIPilot>("AIPilot");
  t.weapons = s->find<WeaponSystem>("WeaponSystem");
  if (WeaponSystem* ws = t.weapons.get()) {
    for (const auto& b : ws->primary_banks) t.gun_cd.push_back(b.cd);
    for (const auto& b : ws->banks) t.rounds += b.ammo;
  }
  t.flares = s->cm_count;
  t.faction = faction;
  tracked_.push_back(std::move(t));
  return s;
}

void BattleScene::spawn_dogfight() {
  Rng rng(options.seed);
  auto jitter = [&rng](float r) {
    return Vec3(float(rng.range(-r, r)), float(rng.range(-r, r)), float(rng.range(-r, r)));
  };
  const int F = int(Faction::FRIENDLY), H = int(Faction::HOSTILE);
  if (options.player) {
    CombatShip* p = spawn("fighter_assault", F, Vec3(0.0f), true, false);
    player_ship_ = p;
    if (p) {
      auto* cam = make_child<CameraRig>();
      cam->target = p;
      cam->snap = true;
      cam->make_current();
      // In VR the head-tracked camera in the cockpit replaces the chase view.
      if (XRMode* xr = svc<XRMode>(); xr && xr->active) {
        cam->clear_current();
        xr->attach(p);
      }
      make_child<EngineAudio>();
    }
  }
  spawn("fighter_assault", F, Vec3(-18.0f, 0.0f, 14.0f) + jitter(4.0f), false, options.player);
  spawn("fighter_interceptor", F, Vec3(18.0f, 0.0f, 14.0f) + jitter(4.0f), false, options.player);
  for (int i = 0; i < 4; ++i)
    spawn(i % 2 ? "fighter_interceptor" : "fighter_assault", H,
          Vec3(-60.0f + 40.0f * float(i), 0.0f, -520.0f) + jitter(20.0f), false, false);
  spawn("cap_corvette", H, Vec3(0.0f, -40.0f, -1100.0f), false, false);
}

void BattleScene::spawn_fleet() {
  Rng rng(options.seed);
  const int n = options.ships;
  for (int i = 0; i < n; ++i) {
    const bool hostile = i % 2 == 1;
    const int rank = i / 2;
    // Each side a loose block, 700 m apart, so the first passes come within seconds.
    const Vec3 pos(float(rank % 8) * 45.0f - 160.0f + float(rng.range(-8.0, 8.0)),
                   float(rank / 8 % 4) * 40.0f - 60.0f + float(rng.range(-8.0, 8.0)),
                   (hostile ? -350.0f : 350.0f) + float(rank / 32) * (hostile ? -60.0f : 60.0f));
    spawn(FLEET_KINDS[rank % 3], hostile ? int(Faction::HOSTILE) : int(Faction::FRIENDLY), pos,
          false, false);
  }
}

// --- the run ---

CombatShip* BattleScene::player() const { return player_ship_.get(); }

int BattleScene::ships_alive() const {
  int n = 0;
  for (const Tracked& t : tracked_)
    if (!t.dead) ++n;
  return n;
}

int BattleScene::pilots() const {
  int n = 0;
  for (const Tracked& t : tracked_)
    if (t.pilot.get()) ++n;
  return n;
}

void BattleScene::on_physics_step(double) {
  if (!started_) return;
  for (Tracked& t : tracked_) {
    const AIPilot* p = t.pilot.get();
    const CombatShip* s = t.ship.get();
    // A death counts once, seen as the ship going dead or breaking up, or as it going away
    // unseen (nothing else takes a ship out of this scene).
    if (!t.dead && (!s || s->is_doomed())) {
      t.dead = true;
      if (t.faction == int(Faction::HOSTILE)) ++counts_.kills;
      if (t.faction == int(Faction::FRIENDLY)) ++counts_.losses;
    }
    if (!p || !s || s->is_dead) continue;
    const int st = int(p->state);
    if (st >= 0 && st < STATES) ++counts_.ai_steps[size_t(st)];
    if (t.state >= 0 && st != t.state) ++counts_.ai_changes;
    t.state = st;
  }
}

void BattleScene::on_frame(double dt) {
  if (!started_ || finished_) return;
  // The mission's run begins: pilots, capitals and turrets wake up.
  AIPilot::all.combat_active = true;
  time_ += dt;
  tally_weapons();
  robot_.fly(player_ship_.get(), float(dt));
  if (options.duration > 0.0 && time_ >= options.duration - 1e-9) finish();
}

void BattleScene::tally_weapons() {
  for (Tracked& t : tracked_) {
    const WeaponSystem* ws = t.weapons.get();
    const CombatShip* s = t.ship.get();
    if (!ws || !s) continue;
    // A gun bank's cooldown only rises when it fires a volley (at most one a frame).
    const size_t n = std::min(ws->primary_banks.size(), t.gun_cd.size());
    for (size_t i = 0; i < n; ++i) {
      const WeaponSystem::PrimaryBank& b = ws->primary_banks[i];
      if (b.cd > t.gun_cd[i] && b.weapon && !b.weapon->is_beam)
        counts_.bolts += int64_t(b.slots.size()) * std::max(b.weapon->projectiles_per_shot, 1);
      t.gun_cd[i] = b.cd;
    }
    int rounds = 0;
    for (const auto& b : ws->banks) rounds += b.ammo;
    // Launches: rounds only fall by a launch (a rearm raises them). A launch of a salvo
    // weapon is one round and several missiles; the rounds' weapon is not known here any
    // more, so each round counts as one missile.
    if (rounds < t.rounds) counts_.missiles += t.rounds - rounds;
    t.rounds = rounds;
    if (s->cm_count < t.flares) counts_.flares += t.flares - s->cm_count;
    t.flares = s->cm_count;
  }
}

// --- the report ---

std::string BattleScene::report_line() const {
  const GameState* gs = svc<GameState>();
  const RunStats stats = gs ? gs->stats : RunStats{};
  const CombatDirector* dir = director_.get();
  int alive_friendly = 0, alive_hostile = 0;
  for (const Tracked& t : tracked_) {
    if (t.dead) continue;
    if (t.faction == int(Faction::FRIENDLY)) ++alive_friendly;
    if (t.faction == int(Faction::HOSTILE)) ++alive_hostile;
  }
  const double accuracy =
      stats.shots_fired > 0 ? 100.0 * double(stats.shots_hit) / double(stats.shots_fired) : 0.0;
  char head[512];
  std::snprintf(head, sizeof head,
                "BATTLE t=%.1f native=%d ships=%d pilots=%d alive_friendly=%d alive_hostile=%d "
                "kills=%d losses=%d player_kills=%d shots_fired=%d shots_hit=%d accuracy=%.1f "
                "bolts=%lld missiles=%lld flares=%lld damage_events=%lld ai_changes=%lld ai=",
                time_, dir && dir->has_native() ? 1 : 0, int(tracked_.size()), pilots(),
                alive_friendly, alive_hostile, counts_.kills, counts_.losses, stats.kills,
                stats.shots_fired, stats.shots_hit, accuracy, (long long)counts_.bolts,
                (long long)counts_.missiles, (long long)counts_.flares,
                (long long)counts_.damage_events, (long long)counts_.ai_changes);
  std::string line = head;
  for (int i = 0; i < STATES; ++i) {
    if (i) line += ',';
    line += AIPilot::state_name(AIPilot::State(i));
    line += ':';
    line += std::to_string(counts_.ai_steps[size_t(i)]);
  }
  return line;
}

void BattleScene::finish() {
  finished_ = true;
  std::printf("%s\n", report_line().c_str());
  std::fflush(stdout);
  robot_.let_go();
  if (tree()) tree()->quit(0);
}

void BattleScene::on_start() {
  // What set_up made enters the tree once more as the scene finishes entering, and the chase
  // rig takes the view as it enters: the head that attach made current gets it back here.
  const XRMode* xr = svc<XRMode>();
  HeadCamera* head = xr && xr->active ? xr->camera() : nullptr;
  const CombatShip* p = player_ship_.get();
  if (head && p && p->is_ancestor_of(head)) head->make_current();
}

void BattleScene::on_detach() { robot_.let_go(); }

}  // namespace vx
