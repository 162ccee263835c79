/*
 * Stages one weapon or flight effect per run and records it at set times on a clock. build()
 * prepares space, camera and projectile pool, then calls one stage function, which queues the
 * steps that spawn ships, start the clock and take pictures. Alongside that queue, each_frame()
 * moves the camera or beam, clock_moved() fires events tied to the clock, and on_physics_step()
 * drives the flying ship. These hooks see the queue's progress through shared members such as
 * subject_, torp_, flying_ and clocked_, so a stage must set up its ships before it raises the
 * flags.
 */
#include "src/dev/weapon_fx_shot.h"

#include <cmath>
#include <cstdio>

#include "engine/core/rng.h"
#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "src/combat/projectile.h"
#include "src/combat/projectile_pool.h"
#include "src/core/game_data.h"
#include "src/core/registry.h"
#include "src/core/touch.h"
#include "src/dev/dev_setups.h"
#include "src/dev/move_test.h"
#include "src/effects/effects.h"
#include "src/effects/laser_beam.h"
#include "src/game/ship_spawner.h"
#include "src/ship/camera_rig.h"
#include "src/ship/combat_ship.h"
#include "src/ship/player_controller.h"

namespace vx {

namespace {

constexpr const char* FIGHTER = "fighter_interceptor";
const Vec3 WEST(-1.0f, 0.0f, 0.0f);  // the way every shot and flight of the scene goes

// One row ties a mode to its command-line word and its picture times, in seconds of the series
// clock and in rising order.
struct ModeRow {
  WeaponFxShot::Mode mode;
  const char* word;
  std::vector<double> marks;
};

const std::vector<ModeRow>& mode_rows() {
  using M = WeaponFxShot::Mode;
  // Built on the first call and shared by the three lookups below. A new mode needs a row here as
  // well as a case in build(); without the row its word would select the exhaust.
  static const std::vector<ModeRow> rows = {
      {M::EXHAUST, "exhaust", {0.7, 1.0, 1.4, 1.9}},
      {M::BEAM, "beam", {0.3, 0.8, 1.5, 2.1}},
      {M::TORP, "torp", {0.9, 1.7}},
      {M::SWARM, "swarm", {0.5, 1.0, 1.6, 2.3}},
      {M::SHIELD, "shield", {0.06, 0.2, 0.38}},
      {M::WRECK, "wreck", {0.3, 1.2, 2.2}},
      {M::RIBBON, "ribbon", {0.9, 1.5, 2.2, 2.9}},
      {M::TRAIL, "trail", {0.8, 1.3, 1.9}},
      {M::DUST, "dust", {}},
      {M::SPARKS, "sparks", {0.05, 0.15, 0.3, 0.55}},
  };
  return rows;
}

}  // namespace

void WeaponFxShot::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<WeaponFxShot>(); });
}

WeaponFxShot::Mode WeaponFxShot::mode_of(std::string_view word) {
  // The match is exact and case-sensitive: "beam" finds its row, "Beam" falls through to EXHAUST.
  for (const ModeRow& r : mode_rows())
    if (word == r.word) return r.mode;
  return Mode::EXHAUST;
}

const char* WeaponFxShot::word_of(Mode mode) {
  for (const ModeRow& r : mode_rows())
    if (r.mode == mode) return r.word;
  return "exhaust";
}

std::vector<double> WeaponFxShot::marks_of(Mode mode) {
  for (const ModeRow& r : mode_rows())
    if (r.mode == mode) return r.marks;
  return {};
}

WeaponFxShot::Intercept WeaponFxShot::intercept(const Vec3& torp_pos, const Vec3& torp_vel,
                                                float slug_speed) {
  Intercept i;
  // Worked example: a torpedo at (0, 0, -50) moving at (-60, 0, 0) and a slug speed of 900. The
  // gun stands at (0, 0, -140), the flight time is 90 / 900 = 0.1 s, the aim point is (-6, 0,
  // -50), and the direction comes out near (-0.07, 0, 1.0).
  i.gun = torp_pos + Vec3(0.0f, 0.0f, -GUN_STANDOFF);
  // The time is taken over the standoff alone, not over the slightly longer slanted path. A speed
  // of zero or less gives time 0, which avoids the division and aims at the torpedo's present
  // position.
  i.flight_time = slug_speed > 0.0f ? GUN_STANDOFF / slug_speed : 0.0f;
  i.aim = torp_pos + torp_vel * i.flight_time;
  const Vec3 d = i.aim - i.gun;
  const float len = glm::length(d);
  // Guards the division when gun and aim point coincide. The fallback +Z is the direction from the
  // gun to a torpedo at rest.
  i.dir = len > 1e-6f ? d / len : Vec3(0.0f, 0.0f, 1.0f);
  return i;
}

bool WeaponFxShot::in_window(double clock, double centre) {
  // The tolerance keeps a frame that lands on the edge from depending on rounding.
  return std::abs(clock - centre) <= WINDOW + 1e-9;
}

int WeaponFxShot::SparkClock::due(double clock) {
  int n = 0;
  // A loop, not a single test, so that a long frame loses nothing: with one spark fired and the
  // clock jumping from 0.05 to 0.25, it takes both 0.1 and 0.22, returns 2 and leaves fired at 3.
  // The size test comes first, so SPARK_AT is not read past its end.
  while (fired < int(std::size(SPARK_AT)) && clock + 1e-9 >= SPARK_AT[fired]) {
    ++fired;
    ++n;
  }
  return n;
}

// --- the start ---

void WeaponFxShot::build() {
  mode_ = mode_of(args().text("mode=", "exhaust"));
  prefix_ = args().text("out=", dev::capture_file(*this, "wfx"));
  if (args().flag("mobile=1"))
    if (Touch* touch = svc<Touch>()) touch->active = true;

  dev::SpaceSetup space;
  space.with_planet = false;
  space.default_sun = false;
  space.sun_dir = glm::normalize(Vec3(-0.4f, 0.2f, -0.9f));
  space.has_tint = true;
  space.tint = Color(0.01f, 0.012f, 0.02f, 1.0f);
  dev::build_space(this, space);
  camera_ = dev::add_camera(this, 70.0f, 20000.0f, Vec3(0.0f), Vec3(0.0f, 0.0f, -1.0f));

  if (Effects* fx = svc<Effects>()) fx->reset_fx();
  // The pool is emptied before the stage fires anything, so torp mode's counts of torpedoes start
  // from a clean list.
  if (Bullets* bullets = svc<Bullets>()) {
    bullets->reset();
    bullets->prewarm(4);
  }

  wait_frames(8);
  // The stage functions queue their work and return at once. finish() is therefore called after
  // the switch, so that it comes behind all their steps.
  switch (mode_) {
    case Mode::BEAM: stage_beam(); break;
    case Mode::TORP: stage_torp(); break;
    case Mode::SWARM: stage_swarm(); break;
    case Mode::SHIELD: stage_shield(); break;
    case Mode::WRECK: stage_wreck(); break;
    case Mode::RIBBON: stage_ribbon(); break;
    case Mode::TRAIL: stage_trail(); break;
    case Mode::DUST: stage_dust(); break;
    case Mode::SPARKS: stage_sparks(); break;
    case Mode::EXHAUST: stage_exhaust(); break;
  }
  finish("WFX DONE");
}

// --- helpers ---

CombatShip* WeaponFxShot::spawn_ship(const char* ship_id, Faction faction, const Vec3& pos,
                                     const char* name, bool pilot, bool as_player) {
  Dict opts = Dict::object();
  opts["name"] = name;
  // as_player is tested first and wins over pilot. A ship that is neither is spawned inert, which
  // suits targets and ships this scene steers itself.
  if (as_player)
    opts["player"] = true;
  else if (!pilot)
    opts["inert"] = true;
  return Spawner::spawn(this, ship_id, faction, pos, opts);
}

Vec3 WeaponFxShot::to_world(CombatShip* ship, const Vec3& local) const {
  // Without a ship the local point is returned unchanged.
  return ship ? ship->world_transform().xform(local) : local;
}

void WeaponFxShot::look(const Vec3& from, const Vec3& at, const Vec3& up) {
  if (!camera_) return;
  camera_->set_position(from);
  camera_->turn_to(at, up);
}

// Launches one projectile westward from a given point. An unknown weapon id or an absent service
// fires nothing and prints nothing, and the stage carries on with its pictures.
void WeaponFxShot::fire(const char* weapon_id, CombatShip* shooter, const Vec3& from,
                        CombatShip* target) {
  Bullets* bullets = svc<Bullets>();
  const GameData* data = svc<GameData>();
  const WeaponData* w = data ? data->get_weapon(weapon_id) : nullptr;
  if (!bullets || !w) return;
  Projectile* p = bullets->spawn(w, shooter, Transform(facing(WEST), from), Vec3(0.0f), target);
  // Only torp mode keeps the projectile, for the chase camera and for the later intercept. The
  // swarm's missiles are not tracked.
  if (mode_ == Mode::TORP && p) torp_ = Weak<Projectile>(p);
}

void WeaponFxShot::series_of(Mode mode) {
  series(prefix_ + "_" + word_of(mode), marks_of(mode), TAG);
}

void WeaponFxShot::picture_now(const std::string& path) {
  capture_now(path, TAG, std::string(TAG) + " WROTE " + path);
}

static void make_player(CombatShip* ship) {
  if (!ship) return;
  // A null ship returns above, so a failed spawn leaves the registry's player as it was.
  if (Registry* reg = ship->svc<Registry>()) reg->set_player(ship);
}

// --- the modes ---

void WeaponFxShot::stage_beam() {
  const Vec3 from(180.0f, 0.0f, -30.0f);
  // each_frame() repeats these two end points as literals, so a change here has to be made there
  // too, or the beam jumps on the next frame.
  const Vec3 to(-220.0f, 2.0f, -30.0f);
  then([this, from, to] {
    look(Vec3(0.0f, 8.0f, 40.0f), Vec3(0.0f, 0.0f, -30.0f));
    // The child is created inside the queued step, so beam_ stays null until then and each_frame()
    // tests it first.
    beam_ = make_child<LaserBeam>();
    beam_->setup(Color(1.0f, 0.25f, 0.2f, 1.0f), 1.7f, false);
    beam_->aim(from, to);
    clocked_ = true;
  });
  start_clock();
  series_of(Mode::BEAM);
  // The axial pair from behind the beam's start: each waits 0.35 s x (its number + 1) from the
  // picture before it.
  then([this, from, to] { look(from + Vec3(6.0f, 2.5f, 0.0f), to); });
  for (int n = 0; n < 2; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "_beam_axial%d.png", n);
    const std::string path = prefix_ + name;
    // The restart makes each wait count from the previous picture instead of from the start of the
    // series.
    start_clock();
    wait_clock(AXIAL_STEP * (n + 1));
    force_draw();
    wait_frames(1);
    save(path, TAG, std::string(TAG) + " WROTE " + path);
  }
}

void WeaponFxShot::stage_torp() {
  then([this] {
    subject_ = Weak<CombatShip>(spawn_ship("bomber", Faction::HOSTILE, Vec3(70.0f, 0.0f, -50.0f), "B", false));
    target_ = Weak<CombatShip>(spawn_ship(FIGHTER, Faction::FRIENDLY, Vec3(-400.0f, 0.0f, -50.0f), "T", false));
    // The target is registered as the player before anything is fired at it; the other stages with
    // a target do the same.
    make_player(target_.get());
  });
  wait_frames(4);
  then([this] {
    // The launch point lies 6 units west of the bomber at x = 70, so the torpedo starts ahead of
    // it on the way to the target at x = -400.
    fire("torpedo", subject_.get(), Vec3(64.0f, 0.0f, -50.0f), target_.get());
    clocked_ = true;
  });
  start_clock();
  series_of(Mode::TORP);
  // Queued behind the series, so the slug leaves after the last mark, 1.7 s. The clock then
  // restarts and PUFF_WAIT counts from the slug, not from the torpedo's launch.
  then([this] { torp_shot(); });
  start_clock();
  wait_clock(PUFF_WAIT);
  force_draw();
  wait_frames(1);
  const std::string path = prefix_ + "_torp_puff.png";
  save(path, TAG, std::string(TAG) + " WROTE " + path);
  then([this] {
    Bullets* bullets = svc<Bullets>();
    const size_t count = bullets ? bullets->torpedoes.size() : 0;
    Projectile* torp = torp_.get();
    // The pointer alone does not settle it: the projectile can still exist with its active flag
    // down, so both are tested.
    say("TORP after shot count=" + std::to_string(count) +
        " torp_active=" + fmt_bool(torp && torp->active));
  });
}

void WeaponFxShot::torp_shot() {
  Bullets* bullets = svc<Bullets>();
  // Counted before the slug is spawned, to be compared with the count that stage_torp() prints
  // after the interception picture.
  const size_t count = bullets ? bullets->torpedoes.size() : 0;
  say("TORP in flight count=" + std::to_string(count));
  // A torpedo that is already gone is aimed at where it was last seen going.
  if (Projectile* torp = torp_.get(); torp && torp->active) {
    torp_pos_ = torp->world_position();
    torp_vel_ = torp->velocity;
  }
  const GameData* data = svc<GameData>();
  const WeaponData* slug = data ? data->get_weapon("mass_driver") : nullptr;
  // Without the pool or the slug's data no shot is fired, and the remaining pictures and the final
  // count still follow.
  if (!bullets || !slug) return;
  // Uses the weapon's own speed, so the lead matches the slug that is spawned. The target ship
  // counts as the shooter, although the slug starts at the computed gun point.
  const Intercept i = intercept(torp_pos_, torp_vel_, slug->projectile_speed);
  // No homing target: the slug flies as a gun bolt.
  bullets->spawn(slug, target_.get(), Transform(facing(i.dir), i.gun), Vec3(0.0f), nullptr);
}

void WeaponFxShot::stage_swarm() {
  then([this] {
    // The shooter is the one ship here that is not inert; the target is.
    subject_ = Weak<CombatShip>(spawn_ship(FIGHTER, Faction::HOSTILE, Vec3(70.0f, 0.0f, -60.0f), "Shooter", true));
    target_ = Weak<CombatShip>(spawn_ship(FIGHTER, Faction::FRIENDLY, Vec3(-160.0f, 0.0f, -60.0f), "Target", false));
    make_player(target_.get());
    // Straight down, the top of the picture along -Z.
    look(Vec3(-40.0f, 150.0f, -60.0f), Vec3(-40.0f, 0.0f, -60.0f), Vec3(0.0f, 0.0f, -1.0f));
  });
  wait_frames(4);
  then([this] {
    // All six leave in the same step from the same point with the same heading, so any spread in
    // the pictures comes from their flight afterwards.
    for (int i = 0; i < 6; ++i) fire("swarm_pod", subject_.get(), Vec3(64.0f, 0.0f, -60.0f), target_.get());
    clocked_ = true;
  });
  start_clock();
  series_of(Mode::SWARM);
}

void WeaponFxShot::stage_shield() {
  then([this] {
    subject_ = Weak<CombatShip>(spawn_ship("fighter_assault", Faction::FRIENDLY, Vec3(0.0f, 0.0f, -20.0f), "S", false));
    look(Vec3(9.0f, 4.5f, -7.0f), Vec3(0.0f, 0.0f, -20.0f));
  });
  wait_frames(6);
  then([this] {
    // The hit point is given in the ship's own space and converted at the moment of the hit. The
    // first mark, 0.06 s, shows this hit alone; 0.2 s falls after the second hits, which
    // clock_moved() adds between 0.14 and 0.18 s.
    if (CombatShip* s = subject_.get()) s->_register_shield_hit(to_world(s, Vec3(0.5f, 0.8f, -4.0f)), 1.0f);
    clocked_ = true;
  });
  start_clock();
  series_of(Mode::SHIELD);
}

void WeaponFxShot::stage_wreck() {
  then([this] {
    subject_ = Weak<CombatShip>(spawn_ship(FIGHTER, Faction::HOSTILE, Vec3(0.0f, 0.0f, -22.0f), "W", false));
    // Raised ahead of the 40-frame wait so that the ship is under way when it is destroyed.
    flying_ = true;
  });
  wait_frames(40);
  then([this] {
    // Throttle input stops before the ship is destroyed, so the physics step no longer steers the
    // wreck.
    flying_ = false;
    CombatShip* w = subject_.get();
    // The camera is aimed before force_destroy(), while the ship's position can still be read.
    if (w) look(Vec3(6.0f, 3.0f, -8.0f), w->world_position());
    if (w) w->force_destroy();
    clocked_ = true;
  });
  start_clock();
  series_of(Mode::WRECK);
}

void WeaponFxShot::stage_ribbon() {
  then([this] {
    CombatShip* r = spawn_ship(FIGHTER, Faction::FRIENDLY, Vec3(40.0f, 0.0f, -30.0f), "R", false);
    subject_ = Weak<CombatShip>(r);
    make_player(r);
    if (r) {
      // Turns the ship west and keeps its position, so that full throttle carries it along -X.
      r->set_world_transform(Transform(facing(WEST), r->world_position()));
      std::vector<std::string> nozzles;
      // The glows are weak references; those already gone are left out of the printed list.
      for (const Weak<MeshNode>& g : r->engine_glows())
        if (MeshNode* glow = g.get()) nozzles.push_back(fmt_vec(glow->position()));
      say("RIBBON nozzles=" + fmt_list(nozzles));
    }
    flying_ = true;
    clocked_ = true;
  });
  start_clock();
  series_of(Mode::RIBBON);
}

void WeaponFxShot::stage_trail() {
  then([this] {
    CombatShip* c = spawn_ship(FIGHTER, Faction::HOSTILE, Vec3(45.0f, 0.0f, -30.0f), "Crippled", false);
    subject_ = Weak<CombatShip>(c);
    make_player(c);
    if (c) {
      // A quarter of full hull puts the ship in the damaged state whose trail this mode records.
      // It is set before the flight begins.
      c->hull = c->hull_max * 0.25f;
      c->set_world_transform(Transform(facing(WEST), c->world_position()));
    }
    look(Vec3(0.0f, 6.0f, 6.0f), Vec3(-5.0f, 0.0f, -30.0f));
    flying_ = true;
    clocked_ = true;
  });
  start_clock();
  series_of(Mode::TRAIL);
}

void WeaponFxShot::stage_dust() {
  then([this] {
    CombatShip* p = spawn_ship(FIGHTER, Faction::FRIENDLY, Vec3(0.0f), "Player", false, true);
    subject_ = Weak<CombatShip>(p);
    make_player(p);
    if (p) {
      // With the player controller off, the throttle and afterburner set in on_physics_step() are
      // not overridden by player input.
      if (auto* pc = p->find<PlayerController>("PlayerController")) pc->set_active(false);
      rig_ = make_child<CameraRig>();
      rig_->target = Weak<CombatShip>(p);
      rig_->snap = true;
      // The chase rig takes over as the current camera, so camera_ and look() play no part in this
      // mode.
      rig_->make_current();
    }
    flying_ = true;
    clocked_ = true;
  });
  start_clock();
  // The pictures come from clock_moved, named after the clock when it lands in a window.
  wait_clock(DUST_RUN);
  then([this] {
    flying_ = false;
    // Stops further dust pictures, even if the clock still moves while the queue finishes.
    dust_done_ = true;
  });
}

void WeaponFxShot::stage_sparks() {
  then([this] {
    look(Vec3(0.0f, 2.0f, 14.0f), Vec3(0.0f));
    // This step fires nothing itself: the flag lets clock_moved() start releasing sparks, the
    // first of them at time 0.
    clocked_ = true;
  });
  start_clock();
  series_of(Mode::SPARKS);
}

void WeaponFxShot::stage_exhaust() {
  then([this] {
    subject_ = Weak<CombatShip>(spawn_ship(FIGHTER, Faction::HOSTILE, Vec3(60.0f, 0.0f, -35.0f), "Shooter", true));
    target_ = Weak<CombatShip>(spawn_ship(FIGHTER, Faction::FRIENDLY, Vec3(-300.0f, 0.0f, -35.0f), "Target", true));
    make_player(target_.get());
    look(Vec3(0.0f, 7.0f, 8.0f), Vec3(-5.0f, 0.0f, -35.0f));
  });
  wait_frames(4);
  then([this] {
    const std::string id = args().text("weapon=", "missile_heat");
    const GameData* data = svc<GameData>();
    const WeaponData* w = data ? data->get_weapon(id) : nullptr;
    // An unknown id is reported, but the clock still starts and the series is taken without a
    // projectile.
    if (!w) {
      say("WFX unknown weapon " + id);
    } else {
      // Only a guided weapon homes; a gun flies as a bolt and an unguided one straight ahead.
      CombatShip* homing = w->lock_type != WeaponData::LockType::NONE ? target_.get() : nullptr;
      if (Bullets* bullets = svc<Bullets>())
        bullets->spawn(w, subject_.get(), Transform(facing(WEST), Vec3(55.0f, 0.0f, -35.0f)),
                       Vec3(0.0f), homing);
    }
    clocked_ = true;
  });
  start_clock();
  series_of(Mode::EXHAUST);
}

// --- every frame ---

void WeaponFxShot::each_frame(double) {
  // The beam is aimed again every frame between its two points.
  if (beam_ && mode_ == Mode::BEAM) beam_->aim(Vec3(180.0f, 0.0f, -30.0f), Vec3(-220.0f, 2.0f, -30.0f));
  // The torpedo camera rides behind the torpedo while it flies, and remembers it.
  if (mode_ == Mode::TORP) {
    Projectile* t = torp_.get();
    // Once the torpedo is gone the camera stays where it was, and torp_pos_ and torp_vel_ keep
    // their last values for torp_shot().
    if (t && t->active) {
      torp_pos_ = t->world_position();
      torp_vel_ = t->velocity;
      look(torp_pos_ + Vec3(6.0f, 4.0f, 18.0f), torp_pos_);
    }
  }
  if (mode_ == Mode::RIBBON)
    if (CombatShip* r = subject_.get()) {
      // The ship flies toward -X, so looking 7 units to its +X side centres the picture on the
      // ribbon behind it.
      const Vec3 p = r->world_position();
      look(p + Vec3(6.0f, 3.5f, 22.0f), p + Vec3(7.0f, 0.0f, 0.0f));
    }
}

void WeaponFxShot::clock_moved() {
  // Ignores clock movement until the stage has made its subject ready and raised the flag.
  if (!clocked_) return;
  const double c = clock();
  switch (mode_) {
    case Mode::SHIELD:
      // The test can hold for more than one frame, and each such frame adds a hit: at 60 frames a
      // second, 0.150 and 0.167 both lie within 0.14 to 0.18.
      if (in_window(c, SHIELD_AGAIN_AT))
        if (CombatShip* s = subject_.get()) s->_register_shield_hit(to_world(s, Vec3(2.2f, 0.2f, 1.5f)), 1.0f);
      break;
    case Mode::DUST:
      // Several frames can fall in one window here as well; the clock in the file name, in
      // hundredths, tells their pictures apart.
      if (!dust_done_ && (in_window(c, DUST_AT[0]) || in_window(c, DUST_AT[1])))
        picture_now(prefix_ + "_dust" + series_suffix(c, SeriesNaming::HUNDREDTHS) + ".png");
      break;
    case Mode::SPARKS: {
      Effects* fx = svc<Effects>();
      for (int n = sparks_.due(c); n > 0; --n) {
        // due() has already raised fired, so fired - n is the spark's own index: with fired at 3
        // and two due, n = 2 gives 1 and n = 1 gives 2. Seeding by index puts each spark in the
        // same place however the frames fall.
        Rng rng(Rng::stream_seed(spark_seed_, uint64_t(sparks_.fired - n)));
        const Vec3 at(float(rng.range(-1.5, 1.5)), float(rng.range(-1.0, 1.0)), 0.0f);
        if (fx) fx->hull_spark(at, glm::normalize(Vec3(1.0f, 0.0f, -0.15f)));
      }
      break;
    }
    default:
      break;
  }
}

void WeaponFxShot::on_physics_step(double dt) {
  if (flying_)
    if (CombatShip* s = subject_.get()) {
      // Inputs are set before the base class's step is called, and again on every step while
      // flying_ is up.
      s->in_throttle = 1.0f;
      if (mode_ == Mode::DUST) s->in_afterburner = true;
      // Past 1.6 s the afterburner is on, so the marks 0.9 and 1.5 show the plain ribbon, and 2.2
      // and 2.9 the boosted one.
      if (mode_ == Mode::RIBBON) s->in_afterburner = clock() > AB_AFTER;
    }
  DevScene::on_physics_step(dt);
}

}  // namespace vx
