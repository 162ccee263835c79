#pragma once
// The weapon tests' mission with what the bolt field meets: still targets (no flight of their
// own, so a test knows where they are), rock bodies that record their damage, a dormant rock
// field, capital parts with their areas, and torpedoes in flight. Test weapons are made here
// so each case picks its own speed and size.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/physics/physics_layers.h"
#include "engine/physics/trigger_volume.h"
#include "src/combat/beam_visual.h"
#include "src/core/ablate.h"
#include "src/effects/asteroid_manager.h"
#include "src/ship/ship_part.h"
#include "tests/support/combat_world.h"

namespace vx {

class RecordingRock : public AsteroidBody {
 public:
  struct Hit {
    float amount;
    Vec3 point, dir;
  };
  RecordingRock() : AsteroidBody("Rock") {}
  bool damage(float amount, const Vec3& point, const Vec3& dir) override {
    hits.push_back({amount, point, dir});
    return false;
  }
  std::vector<Hit> hits;
};

// A beam that draws nothing, keeps what it was told, and frees itself when stopped.
class PlainBeam : public WorldNode, public BeamVisual {
 public:
  PlainBeam(const Color& color, float width, bool slim)
      : WorldNode("Beam"), color(color), width(width), slim(slim) {}

  void set_intensity(float i) override { intensity = i; }
  void aim(const Vec3& f, const Vec3& t) override {
    from = f;
    to = t;
    ++aims;
  }
  void fire_pulse() override { ++pulses; }
  void stop() override {
    stopped = true;
    free_later();
  }

  Color color;
  float width;
  bool slim;
  float intensity = 0.0f;
  Vec3 from{0.0f}, to{0.0f};
  int aims = 0, pulses = 0;
  bool stopped = false;
};

inline void reset_bolt_switches() {
  BoltField::skip = {};
  Diag::off.bolts = false;
  WeaponSystem::beam_maker = nullptr;
}

struct BoltWorld : CombatWorld {
  BoltWorld() {
    reset_bolt_switches();
    ablate = provide(std::make_unique<Ablate>());
    fighter.shield_regen = 0.0f;  // a hit's damage stays readable
    capital.shield_regen = 0.0f;
    field = bullets->bolt_field();
  }
  ~BoltWorld() { reset_bolt_switches(); }

  // A gun of the given speed (m/s) and size; 1 shield, 2 hull damage unless changed.
  WeaponData& gun(float speed, float size = 0.4f, float life = 4.0f) {
    auto w = std::make_unique<WeaponData>();
    w->id = "test_gun_" + std::to_string(guns.size());
    w->projectile_speed = speed;
    w->projectile_size = size;
    w->projectile_life = life;
    w->damage_shield = 1.0f;
    w->damage_hull = 2.0f;
    guns.push_back(std::move(w));
    return *guns.back();
  }
  // One bolt from `from` along dir.
  void fire(const WeaponData& w, CombatShip* shooter, Vec3 from, Vec3 dir = Vec3(0, 0, -1)) {
    field->add(&w, shooter, Transform(facing(dir, glm::abs(dir.y) > 0.9f ? Vec3(1, 0, 0) : UP), from),
               Vec3(0.0f));
  }
  // A target that keeps its place: another part "moves" it, so its flight never runs.
  CombatShip* still(Vec3 pos, Faction side = Faction::HOSTILE, bool sphere = false) {
    CombatShip* s = target(pos, side);
    s->flight_external = true;
    if (sphere) s->hit_half = Vec3(0.0f);
    return s;
  }
  // The player's ship, unarmed, well out of the way.
  CombatShip* player(Vec3 pos = Vec3(0, 500, 0)) {
    CombatShip* p = spawn(Faction::FRIENDLY, pos, {}, {}, true);
    p->flight_external = true;
    return p;
  }
  RecordingRock* rock(Vec3 pos, float radius) {
    auto* r = scene->make_child<RecordingRock>();
    r->radius = radius;
    r->set_position(pos);
    registry->add_asteroid(r);
    return r;
  }
  // A dormant belt of one rock (its place is drawn from the seed; read it back).
  AsteroidManager* belt() {
    auto* m = scene->make_child<AsteroidManager>();
    m->build(Dict{{"count", 1}, {"inner", 400.0}, {"outer", 401.0}, {"min_size", 10.0},
                  {"max_size", 10.0}});
    registry->asteroid_field = m;
    return m;
  }
  // A capital with one part: a box of half extent 5 at part_pos (parts are areas on their
  // own layer).
  ShipPart* capital_part(Vec3 cap_pos, Vec3 part_pos, Faction side = Faction::HOSTILE) {
    CombatShip* cap = spawn(side, cap_pos, {}, {}, false, &capital);
    cap->flight_external = true;
    auto* part = cap->make_child<ShipPart>("Part");
    part->ship = cap;
    part->set_position(part_pos - cap_pos);
    part->set_shape(Shape::box(Vec3(10.0f)));
    cap->_parts.push_back(part);
    return part;
  }
  // A torpedo of shooter's side at pos, flying along dir.
  Projectile* torpedo(CombatShip* shooter, Vec3 pos, Vec3 dir = Vec3(0, 0, 1)) {
    return bullets->spawn(weapon("torpedo"), shooter, Transform(facing(dir, UP), pos), Vec3(0.0f));
  }
  float shield_sum(const CombatShip* s) const {
    return s->shields[0] + s->shields[1] + s->shields[2] + s->shields[3];
  }

  Ablate* ablate = nullptr;
  BoltField* field = nullptr;
  std::vector<std::unique_ptr<WeaponData>> guns;
};

}  // namespace vx
