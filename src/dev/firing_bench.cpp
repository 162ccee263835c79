/*
 * Measures the running cost of sustained primary fire and shows it on a label. build makes the
 * shooter, the dummies and the label and notes how many projectiles and materials exist by then.
 * Each frame passes the trigger state to the weapons, adds a frame rate reading to a short history
 * and fills figures_, which label_text turns into the text. on_input flips firing_ and leaves the
 * rest to the next frame. Ship, weapons and label are held weakly, so each use checks that they
 * still exist.
 */
#include "src/dev/firing_bench.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/canvas_layer.h"
#include "engine/core/scene_tree.h"
#include "engine/input/input_event.h"
#include "engine/platform/perf_counters.h"
#include "engine/ui/controls.h"
#include "src/combat/projectile_pool.h"
#include "src/combat/weapon_system.h"
#include "src/core/game_data.h"
#include "src/dev/dev_setups.h"
#include "src/ship/combat_ship.h"
#include "src/util/proc_mesh.h"

namespace vx {

FiringBench::FiringBench() : DevScene("FiringBench") {}

void FiringBench::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<FiringBench>(); });
}

CombatShip* FiringBench::shooter() const { return ship_.get(); }
Label* FiringBench::label() const { return label_.get(); }

// The rate is the materials made since the start over the seconds run: 12 in 4 s reads 3.0/s. The
// floor of 0.001 s keeps a call at zero seconds from dividing by zero.
std::string FiringBench::label_text(const Figures& f) {
  char buf[512];
  const double rate = double(f.materials_since) / std::max(f.seconds, 0.001);
  std::snprintf(buf, sizeof buf,
                "FIRING: %s   (SPACE to toggle)\n"
                "FPS now %d   avg %d   min %d\n"
                "live bolts %d\n"
                "Projectile.new() total %d  (+%d since start)\n"
                "materials built %d  (+%d since start, %.1f/s)",
                f.firing ? "ON" : "off", f.fps_now, f.fps_avg, f.fps_min, f.live, f.created,
                f.created_since, f.materials, f.materials_since, rate);
  return buf;
}

void FiringBench::build() {
  dev::SpaceSetup space;
  space.with_planet = false;
  dev::build_space(this, space);
  dev::add_camera(this, 70.0f, 20000.0f, Vec3(0.0f, 6.0f, 22.0f), Vec3(0.0f, 0.0f, -40.0f));
  Bullets* bullets = svc<Bullets>();
  // Prewarming has to come before start_created_ is read below, or the pool's first stock would
  // count as made by firing.
  if (bullets) bullets->prewarm(PREWARM);

  const GameData* data = svc<GameData>();
  const ShipData* assault = data ? data->get_ship("fighter_assault") : nullptr;
  const ShipData* dummy = data ? data->get_ship("fighter_interceptor") : nullptr;
  // Made here rather than by the factory (no pilots, no registration as the player), so the
  // model maker the factory would install is installed here.
  if (!CombatShip::visual_maker) CombatShip::visual_maker = CombatShip::procedural_visual();
  // If no ship is made, ship_ and weapons_ stay empty; the bench still runs and each_frame skips
  // the trigger.
  if (std::unique_ptr<CombatShip> made = CombatShip::create(assault, Faction::FRIENDLY, "Bench")) {
    made->ship_kind = "fighter_assault";
    made->is_player = true;  // by flag: the registry's player stays unset
    made->invulnerable = true;
    CombatShip* s = add_child(std::move(made));
    weapons_ = s->make_child<WeaponSystem>();  // arms itself from the record
    ship_ = s;
  }
  // The dummies stand in a row across the line of fire, 12 m apart. If one cannot be made the loop
  // ends, since the others would come from the same record.
  for (float x : {-18.0f, -6.0f, 6.0f, 18.0f}) {
    std::unique_ptr<CombatShip> made = CombatShip::create(dummy, Faction::HOSTILE, "Dummy");
    if (!made) break;
    made->ship_kind = "fighter_interceptor";
    made->invulnerable = true;
    CombatShip* d = add_child(std::move(made));
    d->set_world_transform(Transform(Mat3(1.0f), Vec3(x, 0.0f, -120.0f)));
  }

  // The baselines are read once the ships are in the scene, so whatever their building added is
  // left out of the "since start" figures. Anything new that makes materials during set-up belongs
  // above this line.
  start_materials_ = ProcMesh::material_count();
  start_created_ = bullets ? bullets->total_created : 0;

  auto* layer = make_child<CanvasLayer>("BenchLayer", 1);
  auto* label = layer->make_child<Label>("", "BenchLabel");
  label->set_offsets(16.0f, 16.0f, 900.0f, 200.0f);
  label->set_font_size(18);
  label->set_outline(2, Color(0.0f, 0.0f, 0.0f, 1.0f));
  label_ = label;
}

void FiringBench::on_input(InputEvent& event) {
  // Held keys send repeats; without the repeat test, holding Space would flip the fire on and off.
  if (event.kind != InputKind::KEY || event.key != Key::SPACE || !event.pressed || event.repeat)
    return;
  firing_ = !firing_;
  event.handled = true;
}

void FiringBench::each_frame(double dt) {
  elapsed_ += dt;
  // Written every frame, so a toggle needs no call to the weapons: it takes effect at the next
  // frame.
  if (WeaponSystem* ws = weapons_.get()) ws->firing_primary = firing_;

  const PerfCounters* perf = svc<PerfCounters>();
  const double fps = perf ? perf->fps() : 0.0;
  // The new reading goes in before the history is trimmed and read, so readings_ holds at least
  // one value and both front() and the division by its size are valid. Readings of 60, 60 and 30
  // give an average of 50 and a minimum of 30. Without the counters service the reading is 0.
  readings_.push_back(fps);
  while (int(readings_.size()) > KEPT_READINGS) readings_.pop_front();
  double sum = 0.0, least = readings_.front();
  for (double r : readings_) {
    sum += r;
    least = std::min(least, r);
  }

  const Bullets* bullets = svc<Bullets>();
  Figures& f = figures_;
  f.firing = firing_;
  f.fps_now = int(std::lround(fps));
  f.fps_avg = int(std::lround(sum / double(readings_.size())));
  f.fps_min = int(std::lround(least));
  f.live = bullets ? bullets->active_count() : 0;
  f.created = bullets ? bullets->total_created : 0;
  // Counted against the baseline from build: a total of 70 with 64 at the start shows as +6.
  f.created_since = f.created - start_created_;
  f.materials = ProcMesh::material_count();
  f.materials_since = f.materials - start_materials_;
  f.seconds = elapsed_;
  if (Label* l = label_.get()) l->set_text(label_text(f));
}

}  // namespace vx
