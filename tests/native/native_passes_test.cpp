// The scene passes that run on the native extension: the fighter collision pass and the
// missile field, on ships of the ship tests' world with the library the build made.
#include <gtest/gtest.h>

#include "engine/ext/extensions.h"
#include "engine/render/mesh_node.h"
#include "src/combat/combat_director.h"
#include "src/combat/missile_field.h"
#include "src/combat/bolt_field.h"
#include "src/combat/projectile_pool.h"
#include "src/combat/trail_field.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "src/core/game_data.h"
#include "src/core/native_ext.h"
#include "src/data/weapon_data.h"
#include "tests/support/ship_world.h"

namespace vx {
namespace {

struct NativeWorld : ShipWorld {
  explicit NativeWorld(bool with_library = true) {
    Extensions::clear();
    if (with_library) Extensions::load(VX_NATIVE_LIB);
    data = tree.services().provide(tree, std::make_unique<GameData>());
  }
  ~NativeWorld() { Extensions::clear(); }
  const GameData* data = nullptr;
};

TEST(CombatDirectorPass, RamsHurtAboveSixtyWithTheOtherShipAsAttacker) {
  struct Case {
    float closing;
    float damage;
  } cases[] = {{60.0f, 0.0f}, {70.0f, 6.0f}};
  for (const Case& c : cases)
  for (bool native : {true, false}) {
    NativeWorld w(native);
    auto* dir = w.scene->make_child<CombatDirector>();
    ASSERT_EQ(dir->has_native(), native);
    // With or without the library the pass takes the fighter contacts from the ships.
    EXPECT_TRUE(CombatShip::switches.native_collision);
    EXPECT_EQ(dir->physics_priority(), 100);
    // Head-on, overlapping; each ship's own flight is held still by the test.
    CombatShip* a = w.spawn(Faction::FRIENDLY, Vec3(0, 0, 0));
    CombatShip* b = w.spawn(Faction::HOSTILE, Vec3(6, 0, 0));
    for (CombatShip* s : {a, b}) {
      s->flight_external = true;
      s->shield_max = 0.0f;
      for (float& q : s->shields) q = 0.0f;
    }
    a->velocity = Vec3(c.closing, 0, 0);
    b->velocity = Vec3(0.0f);
    const float hull_a = a->hull;
    w.step();
    EXPECT_NEAR(hull_a - a->hull, c.damage, 1e-3f) << c.closing;
    EXPECT_EQ(b->hull, b->hull_max);  // b did not move into a
    EXPECT_GT(glm::distance(a->world_position(), b->world_position()), 6.0f);
    if (c.damage > 0.0f) {
      EXPECT_EQ(a->last_attacker.get(), b);
    }
  }
}

// The same ram three ways: the ships' own push (a scene without the pass), the pass on the
// game's compiled law, the pass on the library. Only the rammer takes damage, with the rammed
// ship as attacker.
TEST(CombatDirectorPass, TheSameRamDamageWithAndWithoutTheExtension) {
  struct Case {
    float closing, damage;
  } cases[] = {{60.0f, 0.0f}, {70.0f, 6.0f}};
  enum Way { OWN, COMPILED, LIBRARY };
  for (const Case& c : cases) {
    for (Way way : {OWN, COMPILED, LIBRARY}) {
      const bool native = way == LIBRARY;
      NativeWorld w(native);
      if (way != OWN) w.scene->make_child<CombatDirector>();
      CombatShip::switches.native_flight = true;  // the ships hold their velocity; contacts still run
      CombatShip* a = w.spawn(Faction::FRIENDLY, Vec3(0, 0, 0));
      CombatShip* b = w.spawn(Faction::HOSTILE, Vec3(6, 0, 0));
      for (CombatShip* s : {a, b}) {
        s->shield_max = 0.0f;
        for (float& q : s->shields) q = 0.0f;
      }
      a->velocity = Vec3(c.closing, 0, 0);
      const float hull_a = a->hull;
      w.step();
      EXPECT_NEAR(hull_a - a->hull, c.damage, 1e-3f) << c.closing << (native ? " native" : " own");
      EXPECT_EQ(b->hull, b->hull_max) << c.closing << (native ? " native" : " own");
      if (c.damage > 0.0f) {
        EXPECT_EQ(a->last_attacker.get(), b) << (native ? "native" : "own");
      }
      CombatShip::switches.native_flight = false;
    }
  }
}

TEST(CombatDirectorPass, WhatItLeavesAlone) {
  {  // one small ship: nothing to resolve; a ship warping in is neither moved nor hurt
    NativeWorld w;
    w.scene->make_child<CombatDirector>();
    CombatShip* a = w.spawn(Faction::FRIENDLY, Vec3(0.0f));
    CombatShip* b = w.spawn(Faction::HOSTILE, Vec3(2, 0, 0));
    b->warping_in = true;
    a->flight_external = b->flight_external = true;
    a->velocity = Vec3(100, 0, 0);
    w.step();
    EXPECT_EQ(b->world_position(), Vec3(2, 0, 0));
    EXPECT_EQ(b->hull, b->hull_max);
    EXPECT_EQ(a->hull, a->hull_max);
  }
  {  // brains_off: nothing is separated
    NativeWorld w;
    w.scene->make_child<CombatDirector>();
    CombatShip* a = w.spawn(Faction::FRIENDLY, Vec3(0.0f));
    CombatShip* b = w.spawn(Faction::HOSTILE, Vec3(2, 0, 0));
    a->flight_external = b->flight_external = true;
    AIPilot::all.brains_off = true;
    w.step();
    AIPilot::all.brains_off = false;
    EXPECT_EQ(a->world_position(), Vec3(0.0f));
    EXPECT_EQ(b->world_position(), Vec3(2, 0, 0));
  }
}

// Several contacts at once, ships in motion: the pass gives the same positions, velocities
// and rams to the bit with the library and with the game's compiled law, because both push
// from the positions after every ship has moved.
TEST(CombatDirectorPass, ACrowdResolvesTheSameWithAndWithoutTheExtension) {
  struct Ship {
    Vec3 pos, vel;
    float hull, hull_max;
  };
  auto run = [](bool native) {
    NativeWorld w(native);
    w.scene->make_child<CombatDirector>();
    CombatShip::switches.native_flight = true;  // the ships hold their velocity; contacts still run
    std::vector<CombatShip*> crowd;
    for (int i = 0; i < 12; ++i) {
      CombatShip* s = w.spawn(i % 2 ? Faction::HOSTILE : Faction::FRIENDLY,
                              Vec3(float(i % 4) * 7.0f, float(i / 4) * 6.5f, float(i % 3) * 2.0f));
      s->velocity = Vec3(float(i % 5) * 50.0f - 100.0f, float(i % 3) * 40.0f - 40.0f, 0.0f);
      s->shield_max = 0.0f;
      for (float& q : s->shields) q = 0.0f;
      crowd.push_back(s);
    }
    for (int k = 0; k < 20; ++k) w.step();
    std::vector<Ship> out;
    for (CombatShip* s : crowd) out.push_back({s->world_position(), s->velocity, s->hull, s->hull_max});
    CombatShip::switches.native_flight = false;
    return out;
  };
  const std::vector<Ship> own = run(false), lib = run(true);
  ASSERT_EQ(own.size(), lib.size());
  int hurt = 0;
  for (size_t i = 0; i < own.size(); ++i) {
    EXPECT_EQ(own[i].pos, lib[i].pos) << "ship " << i;
    EXPECT_EQ(own[i].vel, lib[i].vel) << "ship " << i;
    EXPECT_EQ(own[i].hull, lib[i].hull) << "ship " << i;
    hurt += own[i].hull < own[i].hull_max;
  }
  EXPECT_GT(hurt, 0);  // the crowd really rammed
}

TEST(MissileFieldPass, CapacityFieldWideFiguresAndTheBodyLayout) {
  NativeWorld w;
  auto* field = w.scene->make_child<MissileField>();
  ASSERT_TRUE(field->has_native());
  const WeaponData* heat = w.data->get_weapon("missile_heat");
  const WeaponData* aspect = w.data->get_weapon("missile_aspect");
  field->add(heat, nullptr, Transform::at(Vec3(0.0f)), Vec3(0.0f), nullptr);
  w.step();
  EXPECT_EQ(field->capacity(), 64);
  field->add(aspect, nullptr, Transform::at(Vec3(10, 0, 0)), Vec3(0.0f), nullptr);
  EXPECT_FLOAT_EQ(field->_max_speed, aspect->projectile_speed);
  EXPECT_FLOAT_EQ(field->_accel, aspect->projectile_speed / 1.4f);
  EXPECT_FLOAT_EQ(field->_homing_rate, aspect->turn_rate);
  w.step();
  EXPECT_EQ(field->bodies()->visible_count(), 2);
  const Transform t = field->bodies()->instance_transform(0);
  EXPECT_NEAR(glm::length(t.basis[0]), 0.18f, 1e-5f);
  EXPECT_NEAR(glm::length(t.basis[1]), 0.42f, 1e-5f);
  EXPECT_NEAR(glm::length(t.basis[2]), 0.18f, 1e-5f);
  // The glow stays dark until the motor lights after 0.5 s.
  EXPECT_EQ(field->glows()->instance_transform(0).basis[0], Vec3(0.0f));
  w.step(40);
  EXPECT_GT(glm::length(field->glows()->instance_transform(0).basis[0]), 0.8f);
}

TEST(MissileFieldPass, SmokePuffsAlongAStep) {
  EXPECT_EQ(MissileField::smoke_puffs(4.0f), 5);
  EXPECT_EQ(MissileField::smoke_puffs(0.5f), 3);
  EXPECT_EQ(MissileField::smoke_puffs(20.0f), 16);
}

TEST(MissileFieldPass, HitsExpiryAndDecoys) {
  NativeWorld w;
  auto* field = w.scene->make_child<MissileField>();
  const WeaponData* heat = w.data->get_weapon("missile_heat");
  CombatShip* shooter = w.spawn(Faction::FRIENDLY, Vec3(0, 0, 300));
  CombatShip* target = w.spawn(Faction::HOSTILE, Vec3(0, 0, -150));
  target->flight_external = true;
  shooter->flight_external = true;
  int explosions = 0;
  w.bus->explosion.connect([&](Vec3, float, Vec3, Vec3) { ++explosions; });
  field->add(heat, shooter, Transform::at(Vec3(0.0f)), Vec3(0, 0, -60), target);
  const float hull = target->hull + target->shields[0] + target->shields[1] + target->shields[2] +
                     target->shields[3];
  for (int i = 0; i < 600 && field->count > 0; ++i) w.step();
  EXPECT_EQ(field->count, 0);
  EXPECT_EQ(explosions, 1);
  EXPECT_LT(target->hull + target->shields[0] + target->shields[1] + target->shields[2] +
                target->shields[3],
            hull);
  EXPECT_EQ(field->bodies()->visible_count(), 0);

  // A missile that runs out of life explodes where it is and harms nobody.
  const float before = target->hull;
  target->set_position(Vec3(0, 0, -5000));
  WeaponData short_life = *heat;
  short_life.projectile_life = 0.2f;
  field->add(&short_life, shooter, Transform::at(Vec3(0.0f)), Vec3(0.0f), nullptr);
  w.step(20);
  EXPECT_EQ(field->count, 0);
  EXPECT_EQ(explosions, 2);
  EXPECT_EQ(target->hull, before);
}

TEST(MissileFieldPass, InertWithoutTheLibrary) {
  NativeWorld w(false);
  auto* field = w.scene->make_child<MissileField>();
  const WeaponData* heat = w.data->get_weapon("missile_heat");
  field->add(heat, nullptr, Transform::at(Vec3(0.0f)), Vec3(0, 0, -50), nullptr);
  w.step(30);
  EXPECT_EQ(field->count, 1);
  EXPECT_EQ(field->_pos[0], Vec3(0.0f));
}

// A hostile fighter flying a curve near the player with its ribbons self-drawn: the field's
// triangles must carry exactly the strip's vertices, on the same points and camera.
struct RibbonWorld : NativeWorld {
  RibbonWorld() {
    CombatShip::visual_maker = box_visual({4, 2, 10});
    player = spawn_player(Vec3(0, 0, 200));
    cam = scene->make_child<Camera>();
    cam->set_position(Vec3(30, 40, 120));
    ship = spawn(Faction::HOSTILE, Vec3(0, 0, -50));
    CombatShip::switches.native_flight = true;  // the test moves it
    ship->in_throttle = 1.0f;
  }
  void fly(int steps) {
    for (int i = 0; i < steps; ++i) {
      const float a = 0.05f * float(k++);
      ship->set_position(Vec3(40.0f * std::sin(a), 5.0f * a, -50.0f - 40.0f * std::cos(a)));
      step();
    }
  }
  CombatShip* player = nullptr;
  CombatShip* ship = nullptr;
  Camera* cam = nullptr;
  int k = 0;
};

TEST(TrailFieldPass, TheFieldDrawsTheShipsOwnRibbonVertices) {
  RibbonWorld w;
  w.ship->_ab_level = 0.5f;
  w.fly(90);
  ASSERT_FALSE(w.ship->_trails.empty());
  // The field claims the switch now; the ship's last self-drawn strips are on the same points.
  auto field = std::make_unique<TrailField>();
  field->set_native(make_native_math());
  TrailField* f = w.scene->add_child(std::move(field));
  ASSERT_TRUE(f->has_native());
  EXPECT_EQ(CombatShip::switches.trail_field.get(), f);
  f->on_physics_step(w.dt());
  const MeshArrays& got = f->mesh_node()->mesh()->surface_arrays(0);
  ASSERT_GT(got.vertex_count(), 0u);
  size_t strips = 0;
  std::vector<const MeshArrays*> own;
  for (const CombatShip::Trail& t : w.ship->_trails)
    if (MeshNode* n = t.node.get(); n && t.pts.size() >= 2) own.push_back(&n->mesh()->surface_arrays(0));
  for (const CombatShip::Trail& t : w.player->_trails)
    if (MeshNode* n = t.node.get(); n && t.pts.size() >= 2) own.push_back(&n->mesh()->surface_arrays(0));
  for (const MeshArrays* a : own) strips += (a->vertex_count() / 2 - 1) * 6;
  EXPECT_EQ(got.vertex_count(), strips);  // two triangles per segment
  auto same = [](const MeshArrays& a, size_t i, const MeshArrays& b, size_t j) {
    return glm::distance(a.positions[i], b.positions[j]) < 1e-3f &&
           glm::distance(a.uvs[i], b.uvs[j]) < 1e-5f &&
           glm::distance(a.colors[i], b.colors[j]) < 1e-4f &&
           glm::distance(a.uv2s[i], b.uv2s[j]) < 1e-5f;
  };
  for (size_t i = 0; i < got.vertex_count(); ++i) {
    bool found = false;
    for (const MeshArrays* a : own)
      for (size_t j = 0; j < a->vertex_count() && !found; ++j) found = same(got, i, *a, j);
    ASSERT_TRUE(found) << "vertex " << i << " at " << got.positions[i].x << ", "
                       << got.positions[i].y << ", " << got.positions[i].z;
  }
}

// A field handed the library's instance, as the benchmark and these tests make it.
TrailField* add_trail_field(Node* scene) {
  auto field = std::make_unique<TrailField>();
  field->set_native(make_native_math());
  return scene->add_child(std::move(field));
}

TEST(TrailFieldPass, OffSwitchDeathCameraAndLeaving) {
  RibbonWorld w;
  TrailField* f = add_trail_field(w.scene);
  w.fly(60);
  const int drawn = f->vertex_count();
  EXPECT_GT(drawn, 0);
  EXPECT_TRUE(w.ship->_trails[0].node.get() == nullptr);  // the ship only records points
  Diag::off.trails = true;
  w.fly(1);
  EXPECT_EQ(f->vertex_count(), 0);
  Diag::off.trails = false;
  w.fly(30);
  EXPECT_GT(f->vertex_count(), 0);
  // No camera: the last mesh stays.
  const int before = f->vertex_count();
  w.cam->free_later();
  w.step();
  w.fly(20);
  EXPECT_EQ(f->vertex_count(), before);
  // A ship that dies drops out.
  auto* cam2 = w.scene->make_child<Camera>();
  cam2->set_position(Vec3(0, 50, 100));
  w.ship->is_dead = true;
  w.player->is_dead = true;
  w.step();
  EXPECT_EQ(f->vertex_count(), 0);
  // Leaving clears the switch only when it is this field's.
  TrailField* other = add_trail_field(w.scene);
  EXPECT_EQ(CombatShip::switches.trail_field.get(), other);
  w.scene->remove_child(f);
  EXPECT_EQ(CombatShip::switches.trail_field.get(), other);
  w.scene->remove_child(other);
  EXPECT_EQ(CombatShip::switches.trail_field.get(), nullptr);
}

// The ships' own ribbons cost less than the field's rebuild of every ribbon every step, so a
// field left to itself stays idle, with the library loaded or not.
TEST(TrailFieldPass, IdleUnlessHandedTheLibrary) {
  for (bool library : {false, true}) {
    NativeWorld w(library);
    auto* f = w.scene->make_child<TrailField>();
    EXPECT_FALSE(f->has_native());
    EXPECT_EQ(CombatShip::switches.trail_field.get(), nullptr);
    EXPECT_EQ(f->mesh_node(), nullptr);
  }
}

// One volley scenario run with and without the extension: the same bolts meet the same
// fighters for the same damage and attacker, to the bit. The fighters keep their hit boxes,
// some turned across the bolts' paths; one dies to the first bolt that reaches it, with a
// second fighter just behind it on the same line.
struct VolleyOutcome {
  std::vector<float> hull, shield;
  std::vector<CombatShip*> attacker;
  std::vector<int> attacker_index;
  int bolts_left = 0, shots_hit = 0;
  bool fragile_died = false;
};

VolleyOutcome run_volley(bool native) {
  NativeWorld w(native);
  w.tree.services().provide(w.tree, std::make_unique<Bullets>());
  w.state->reset_stats();
  CombatShip* player = w.spawn_player(Vec3(0, 0, 0));
  CombatShip* wing = w.spawn(Faction::FRIENDLY, Vec3(60, 0, 0));
  std::vector<CombatShip*> ships{player, wing};
  // Fighters ahead: hostiles and one friend of the player, some moving across, the last one
  // close behind the first.
  const Vec3 at[] = {{0, 0, -150}, {12, 3, -220}, {-20, 0, -300}, {40, -5, -180},
                     {60, 0, -260}, {-45, 8, -120}, {0, 0, -154}};
  const Faction side[] = {Faction::HOSTILE, Faction::HOSTILE, Faction::HOSTILE, Faction::FRIENDLY,
                          Faction::HOSTILE, Faction::HOSTILE, Faction::HOSTILE};
  for (int i = 0; i < 7; ++i) {
    CombatShip* s = w.spawn(side[i], at[i]);
    s->velocity = Vec3(float(i % 3 - 1) * 20.0f, 0, 0);
    if (i % 2 == 1)  // turned side-on to the bolts
      s->set_world_transform(Transform(facing(Vec3(1, 0, 0.3f), Vec3(0, 1, 0)), at[i]));
    ships.push_back(s);
  }
  CombatShip* fragile = ships[2];
  fragile->hull = 0.5f;
  fragile->shield_max = 0.0f;
  for (float& q : fragile->shields) q = 0.0f;
  for (CombatShip* s : ships) {
    s->flight_external = true;
    EXPECT_NE(s->hit_half, Vec3(0.0f));
  }
  w.step();
  auto* field = w.scene->make_child<BoltField>();
  EXPECT_EQ(field->has_native(), native);
  const WeaponData* gun = w.data->get_weapon("pulse_cannon");
  // A fan of bolts from the player and the wingman, some aimed, some wide.
  for (int k = 0; k < 24; ++k) {
    CombatShip* shooter = k % 3 == 2 ? wing : player;
    const Vec3 from = shooter->world_position();
    const Vec3 to = at[k % 6] + Vec3(float(k % 5 - 2) * 1.5f, float(k % 4 - 1.5f), 0.0f);
    Transform x(facing(glm::normalize(to - from), Vec3(0, 1, 0)), from);
    field->add(gun, shooter, x, Vec3(0.0f));
  }
  for (int i = 0; i < 90; ++i) w.step();
  VolleyOutcome o;
  for (CombatShip* s : ships) {
    o.hull.push_back(s->hull);
    o.shield.push_back(s->shields[0] + s->shields[1] + s->shields[2] + s->shields[3]);
    CombatShip* a = s->last_attacker.get();
    o.attacker_index.push_back(a == player ? 0 : a == wing ? 1 : a ? 2 : -1);
  }
  o.bolts_left = field->count;
  o.shots_hit = w.state->stats.shots_hit;
  o.fragile_died = fragile->is_dead;
  return o;
}

TEST(BoltFieldPass, TheSameVolleyHitsTheSameWayWithAndWithoutTheExtension) {
  const VolleyOutcome script = run_volley(false);
  const VolleyOutcome batch = run_volley(true);
  int hits = 0;
  for (size_t i = 0; i < script.hull.size(); ++i) {
    EXPECT_EQ(script.hull[i], batch.hull[i]) << "ship " << i;
    EXPECT_EQ(script.shield[i], batch.shield[i]) << "ship " << i;
    EXPECT_EQ(script.attacker_index[i], batch.attacker_index[i]) << "ship " << i;
    hits += script.attacker_index[i] >= 0;
  }
  EXPECT_GE(hits, 4);  // the volley really met ships
  EXPECT_EQ(script.bolts_left, batch.bolts_left);
  EXPECT_EQ(script.shots_hit, batch.shots_hit);
  EXPECT_GT(script.shots_hit, 0);
  EXPECT_TRUE(script.fragile_died);
  EXPECT_TRUE(batch.fragile_died);
}

}  // namespace
}  // namespace vx
