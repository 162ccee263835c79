// Capital ships and their parts: the build, sections and spill, hit routing, the capital
// shield, destroyed parts, the turret brains and the manoeuvre modes.
#include <gtest/gtest.h>

#include "src/core/game_data.h"
#include "src/data/weapon_data.h"
#include "src/ship/ship_part.h"
#include "src/ship/target_manager.h"
#include "tests/support/ship_world.h"

namespace vx {
namespace {

struct CapWorld : ShipWorld {
  CapWorld() {
    data = tree.services().provide(tree, std::make_unique<GameData>());
    cap.id = "test_capital";
    cap.display_name = "Test Capital";
    cap.is_capital = true;
    cap.radius = 200.0f;
    cap.hull_hp = 1.0f;
    cap.shield_per_sector = 0.0f;
    cap.capital_shield = 0.0f;
    cap.max_speed = 20.0f;
    cap.accel = 5.0f;
    cap.turn_rate = Vec3(0.2f);
    cap.armor_sections = {{"bow", 1200.0f, Vec3(0, 0, -120), std::nullopt},
                          {"center", 1800.0f, Vec3(0, 0, 0), std::nullopt},
                          {"stern", 1200.0f, Vec3(0, 0, 120), std::nullopt}};
    auto sub = [](const char* id, const char* type, Vec3 at, float hp, bool turret = false) {
      SubsystemEntry e;
      e.id = id;
      e.type = type;
      e.offset = at;
      e.hp = hp;
      e.is_turret = turret;
      return e;
    };
    cap.subsystems = {sub("turret_1", "turret", Vec3(0, 30, -60), 100.0f, true),
                      sub("turret_2", "turret", Vec3(0, 30, 60), 100.0f, true),
                      sub("turret_3", "turret", Vec3(30, 0, 0), 100.0f, true),
                      sub("turret_4", "turret", Vec3(-30, 0, 0), 100.0f, true),
                      sub("engine_1", "engine", Vec3(0, 0, 180), 150.0f),
                      sub("shield_1", "shield_gen", Vec3(0, -30, 0), 150.0f)};
  }
  CombatShip* spawn_cap(Faction f = Faction::HOSTILE, Vec3 pos = Vec3(0.0f),
                        const std::function<void(CombatShip&)>& setup = {}) {
    return spawn(f, pos, setup, &cap);
  }
  static ShipPart* part(CombatShip* s, const std::string& id) {
    for (const Weak<ShipPart>& w : s->_parts)
      if (ShipPart* p = w.get(); p && p->sub_id == id) return p;
    return nullptr;
  }
  GameData* data = nullptr;
  ShipData cap;
};

TEST(CapitalBuild, SectionsSubsystemsTurretLimitAndBeamTurret) {
  CapWorld w;
  CombatShip* s = w.spawn_cap(Faction::FRIENDLY, Vec3(0), [](CombatShip& c) {
    c.turret_limit = 2;
    c.hull_scale = 0.5f;
  });
  ASSERT_EQ(s->section_hp.size(), 3u);
  EXPECT_EQ(s->section_hp[0].first, "bow");
  EXPECT_FLOAT_EQ(s->section_hp[1].second, 900.0f);
  EXPECT_FLOAT_EQ(s->hull_max, 2100.0f);
  EXPECT_FLOAT_EQ(s->hull, 2100.0f);
  // Sections in record order, then subsystems without the skipped turrets.
  std::vector<std::string> ids;
  for (const Weak<ShipPart>& p : s->_parts) ids.push_back(p->sub_id);
  EXPECT_EQ(ids, (std::vector<std::string>{"bow", "center", "stern", "turret_1", "turret_2",
                                           "engine_1", "shield_1"}));
  ShipPart* beam = CapWorld::part(s, "turret_1");
  ShipPart* gun = CapWorld::part(s, "turret_2");
  EXPECT_TRUE(beam->is_beam_turret);
  EXPECT_FALSE(gun->is_beam_turret);
  EXPECT_EQ(gun->turret_index, 1);
  EXPECT_FLOAT_EQ(gun->hp_max, 200.0f);    // x 2 on a friendly capital
  EXPECT_FLOAT_EQ(beam->hp_max, 2000.0f);  // and x 10 for the beam turret
  EXPECT_EQ(gun->layer(), LAYER_CAPITAL_PART);
  EXPECT_EQ(gun->mask(), 0u);
  EXPECT_NE(gun->turret_weapon, nullptr);  // "turret_pulse"
  EXPECT_EQ(s->get_subsystems().size(), 4u);
  EXPECT_EQ(s->armor_parts().size(), 3u);

  // Hard difficulty doubles a hostile capital's subsystems again; no_beam_turret keeps all guns.
  w.set_difficulty("Hard");
  CombatShip* h = w.spawn_cap(Faction::HOSTILE, Vec3(0), [](CombatShip& c) { c.no_beam_turret = true; });
  EXPECT_FALSE(CapWorld::part(h, "turret_1")->is_beam_turret);
  EXPECT_FLOAT_EQ(CapWorld::part(h, "turret_1")->hp_max, 400.0f);
}

TEST(CapitalBuild, CollidersBySlabsAndTurretsSnappedOntoTheHull) {
  CapWorld w;
  w.cap.armor_sections.erase(w.cap.armor_sections.begin() + 1);  // bow and stern: two slabs
  CombatShip::visual_maker = box_visual(Vec3(100, 60, 400));
  CombatShip* s = w.spawn_cap(Faction::FRIENDLY);
  ASSERT_EQ(s->_hull_tris.size(), 36u);
  ASSERT_NE(s->hull_body(), nullptr);
  ShipPart* t1 = CapWorld::part(s, "turret_1");
  EXPECT_EQ(t1->position(), Vec3(0, 30, -60));  // snapped once the scene has settled
  w.step();
  // Slot direction (0, 30, -60) normalised meets the top face; the base (1 m high, centred)
  // sinks 0.3 m into it; up is the face normal, forward the ship's -Z.
  const Vec3 p = t1->position();
  EXPECT_NEAR(p.y, 30.0f + 0.5f - 0.3f, 1e-3f);
  EXPECT_NEAR(p.z, -60.0f, 0.5f);  // where the ray from the slot towards the centre meets y = 30
  EXPECT_NEAR(glm::length(t1->transform().basis[1] - Vec3(0, 1, 0)), 0.0f, 1e-4f);
  EXPECT_NEAR(glm::length(t1->transform().forward() - Vec3(0, 0, -1)), 0.0f, 1e-4f);
  // A side turret lands on the side face, turned outward.
  EXPECT_NEAR(CapWorld::part(s, "turret_3")->position().x, 50.2f, 1e-3f);
  // Each slab holds an end cap and half the long faces' triangles: a convex shape each.
  EXPECT_EQ(CapWorld::part(s, "bow")->shape().kind(), ShapeKind::CONVEX_HULL);
  EXPECT_EQ(CapWorld::part(s, "stern")->shape().kind(), ShapeKind::CONVEX_HULL);
}

TEST(CapitalHits, SpillRunsIntoTheOtherSectionsInRecordOrder) {
  struct Case {
    bool spill;
    float bow, center, hull;
  } cases[] = {{true, 0.0f, 1500.0f, 2700.0f}, {false, 0.0f, 1800.0f, 3000.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spill);
    CapWorld w;
    CombatShip* s = w.spawn_cap();
    s->_part_hit(CapWorld::part(s, "bow"), 0.0f, 1500.0f, nullptr, c.spill);
    EXPECT_FLOAT_EQ(s->section_hp[0].second, c.bow);
    EXPECT_FLOAT_EQ(s->section_hp[1].second, c.center);
    EXPECT_FLOAT_EQ(s->hull, c.hull);
  }
}

// Damage dealt to the hull directly (take_damage: splash, shockwaves, rams, co-op reports)
// survives the next armour hit: it is carried onto the sections in proportion to their hit
// points before the hit lands.
TEST(CapitalHits, DirectHullDamageIsKeptThroughTheNextSectionHit) {
  struct Case {
    const char* name;
    std::vector<float> splashes;
    const char* hit_on;
    float hit;
    bool spill;
    float bow, center, stern, hull;
  } cases[] = {
      // 4200 x 3700/4200 = 3700 over the three; the stern hit takes 100 more.
      {"one splash", {500.0f}, "stern", 100.0f, false, 1057.143f, 1585.714f, 957.143f, 3600.0f},
      // Two splashes compose: 4200 x 3000/4200 = 3000 over the three before the hit.
      {"two splashes", {500.0f, 700.0f}, "stern", 100.0f, false, 857.143f, 1285.714f, 757.143f,
       2900.0f},
      // Without spill a hit cannot take more than its section holds after the splash: the bow
      // keeps 1200 x 700/4200 = 200 and loses it all, the 300 beyond is lost as before.
      {"splash then a deep hit", {3500.0f}, "bow", 500.0f, false, 0.0f, 300.0f, 200.0f, 500.0f},
      // With spill the rest runs on into the others, so the sum is still the whole loss.
      {"splash then a spilling hit", {3500.0f}, "bow", 500.0f, true, 0.0f, 0.0f, 200.0f, 200.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CapWorld w;
    CombatShip* s = w.spawn_cap();
    for (float splash : c.splashes) s->take_damage(0.0f, splash, s->world_position(), nullptr);
    s->_part_hit(CapWorld::part(s, c.hit_on), 0.0f, c.hit, nullptr, c.spill);
    EXPECT_NEAR(s->section_hp[0].second, c.bow, 0.01f);
    EXPECT_NEAR(s->section_hp[1].second, c.center, 0.01f);
    EXPECT_NEAR(s->section_hp[2].second, c.stern, 0.01f);
    EXPECT_NEAR(s->hull, c.hull, 0.01f);
    EXPECT_FALSE(s->is_dead);
  }
}

TEST(CapitalHits, RoutingSpheresSubtargetAndNearestArmour) {
  CapWorld w;
  CombatShip* s = w.spawn_cap();
  CombatShip* shooter = w.spawn(Faction::FRIENDLY, Vec3(0, 0, -500));
  auto* tm = shooter->make_child<TargetManager>();
  ShipPart* t3 = CapWorld::part(s, "turret_3");  // at (30, 0, 0), sphere 6 m
  EXPECT_EQ(s->route_capital_hit(Vec3(33, 0, 0), shooter), t3);
  // Inside no sphere: without a subtarget the nearest armour, with one 12 m away the turret.
  EXPECT_EQ(s->route_capital_hit(Vec3(42, 0, 0), shooter), CapWorld::part(s, "center"));
  tm->subtarget = Weak<ShipPart>(t3);
  EXPECT_EQ(s->route_capital_hit(Vec3(42, 0, 0), shooter), t3);
  // Beyond reach max(16, 0.18 x 200 = 36): armour again; a destroyed turret is never chosen.
  EXPECT_EQ(s->route_capital_hit(Vec3(70, 0, -100), shooter), CapWorld::part(s, "bow"));
  t3->apply_damage(1e6f);
  EXPECT_EQ(s->route_capital_hit(Vec3(33, 0, 0), shooter), CapWorld::part(s, "center"));
}

TEST(CapitalHits, ShieldAbsorbsAndArmourHitsReportFrontAlsoAtZero) {
  CapWorld w;
  w.cap.capital_shield = 600.0f;
  CombatShip* s = w.spawn_cap();
  std::vector<std::pair<float, int>> dealt;
  w.bus->damage_dealt.connect(s, [&](Weak<CombatShip>, float a, int sec) { dealt.push_back({a, sec}); });
  s->_part_hit(CapWorld::part(s, "stern"), 100.0f, 80.0f, nullptr);
  ASSERT_EQ(dealt.size(), 1u);
  EXPECT_FLOAT_EQ(dealt[0].first, 0.0f);
  EXPECT_EQ(dealt[0].second, int(CombatShip::Sector::FRONT));
  EXPECT_FLOAT_EQ(s->cap_shield, 500.0f);
  EXPECT_FLOAT_EQ(s->hull, 4200.0f);
  // Half absorbed lets half the hull damage through; at 0 the 30 s lock-out starts.
  s->cap_shield = 50.0f;
  s->_part_hit(CapWorld::part(s, "stern"), 100.0f, 80.0f, nullptr);
  EXPECT_FLOAT_EQ(s->hull, 4160.0f);
  EXPECT_FLOAT_EQ(s->cap_shield, 0.0f);
  w.step(60);
  EXPECT_FLOAT_EQ(s->cap_shield, 0.0f);
  w.step(int(30.0f / w.dt()) + 60);
  EXPECT_GT(s->cap_shield, 0.0f);
  // A subsystem hit lands on the part.
  s->cap_shield = 0.0f;
  ShipPart* eng = CapWorld::part(s, "engine_1");
  s->_part_hit(eng, 0.0f, 100.0f, nullptr);
  EXPECT_FLOAT_EQ(eng->hp, 200.0f);
}

TEST(CapitalShield, NoGeneratorNoRegenAndLosingGeneratorsCutsTheMax) {
  CapWorld w;
  w.cap.capital_shield = 600.0f;
  w.cap.subsystems.pop_back();  // no shield generator
  CombatShip* s = w.spawn_cap();
  s->cap_shield = 100.0f;
  w.step(120);
  EXPECT_FLOAT_EQ(s->cap_shield, 100.0f);

  CapWorld w2;
  w2.cap.capital_shield = 600.0f;
  CombatShip* g = w2.spawn_cap();
  g->cap_shield = 100.0f;
  w2.step(60);
  EXPECT_NEAR(g->cap_shield, 125.0f, 0.5f);
  CapWorld::part(g, "shield_1")->apply_damage(1e6f);
  EXPECT_FLOAT_EQ(g->cap_shield_max, 0.0f);
  EXPECT_FLOAT_EQ(g->cap_shield, 0.0f);
}

TEST(CapitalParts, DestroyedOnceWithItsConsequences) {
  CapWorld w;
  CombatShip* s = w.spawn_cap(Faction::FRIENDLY);
  int explosions = 0;
  std::vector<std::string> radio;
  w.bus->explosion.connect(s, [&](Vec3, float scale, Vec3, Vec3) { explosions += scale == 4.0f; });
  w.bus->radio_message.connect(s, [&](const std::string& who, const std::string& text, Color) {
    radio.push_back(who + "|" + text);
  });
  ShipPart* eng = CapWorld::part(s, "engine_1");
  eng->apply_damage(299.0f);
  EXPECT_TRUE(eng->alive);
  eng->apply_damage(5.0f);
  eng->apply_damage(5.0f);
  EXPECT_FALSE(eng->alive);
  EXPECT_FALSE(eng->is_visible());
  EXPECT_EQ(explosions, 1);
  EXPECT_EQ(radio, (std::vector<std::string>{"Tactical|Test Capital: engine_1 offline"}));
  EXPECT_FLOAT_EQ(s->_engine_factor, 0.4f);
  w.step();
  EXPECT_FALSE(eng->is_detectable());  // after the step it died in

  // hp_fraction divides by at least 1.
  ShipPart p;
  p.hp_max = 0.5f;
  p.hp = 0.5f;
  EXPECT_FLOAT_EQ(p.hp_fraction(), 0.5f);
  p.hp_max = 0.0f;
  EXPECT_FLOAT_EQ(p.hp_fraction(), 0.5f);
}

TEST(CapitalParts, AReactorCostsAQuarterOfTheHullForGood) {
  CapWorld w;
  w.cap.subsystems.push_back({"reactor_1", "reactor", Vec3(0, 10, 0), 100.0f, std::nullopt, false});
  CombatShip* s = w.spawn_cap();
  CapWorld::part(s, "reactor_1")->apply_damage(1e6f);
  EXPECT_FLOAT_EQ(s->hull, 3150.0f);
  EXPECT_FLOAT_EQ(s->section_hp[0].second, 1200.0f);  // the sections take it at the next hit
  s->_part_hit(CapWorld::part(s, "bow"), 0.0f, 100.0f, nullptr);
  EXPECT_NEAR(s->hull, 3050.0f, 0.01f);
  EXPECT_NEAR(s->section_hp[0].second, 800.0f, 0.01f);  // 1200 x 3/4, less the hit

  // A reactor that takes the last of the hull kills nothing by itself; the next hit does.
  CapWorld w2;
  w2.cap.subsystems.push_back({"reactor_1", "reactor", Vec3(0, 10, 0), 100.0f, std::nullopt, false});
  CombatShip* d = w2.spawn_cap();
  d->take_damage(0.0f, 3700.0f, d->world_position(), nullptr);
  CapWorld::part(d, "reactor_1")->apply_damage(1e6f);
  EXPECT_FLOAT_EQ(d->hull, 0.0f);
  EXPECT_FALSE(d->is_doomed());
  d->_part_hit(CapWorld::part(d, "stern"), 0.0f, 1.0f, nullptr);
  EXPECT_TRUE(d->is_doomed());
}

// Turrets fire through the recording sink.
struct Shot {
  const WeaponData* weapon;
  CombatShip* shooter;
  Transform at;
};

struct TurretWorld : CapWorld {
  TurretWorld() {
    ShipPart::shot_sink = [this](const WeaponData* wd, CombatShip* s, const Transform& t) {
      shots.push_back({wd, s, t});
    };
  }
  ~TurretWorld() { ShipPart::shot_sink = nullptr; }
  std::vector<Shot> shots;
};

TEST(Turrets, FourGunsSpreadOverThreeEnemiesAndKeepTheirCooldown) {
  TurretWorld w;
  CombatShip* s = w.spawn_cap(Faction::FRIENDLY, Vec3(0), [](CombatShip& c) { c.no_beam_turret = true; });
  CombatShip* e1 = w.spawn(Faction::HOSTILE, Vec3(0, 0, -300));
  CombatShip* e2 = w.spawn(Faction::HOSTILE, Vec3(400, 0, 0));
  CombatShip* e3 = w.spawn(Faction::HOSTILE, Vec3(0, 500, 0));
  w.spawn(Faction::HOSTILE, Vec3(0, 0, 1300));  // out of range
  w.step();
  ASSERT_EQ(w.shots.size(), 4u);
  CombatShip* expect[4] = {e1, e2, e3, e1};
  for (int i = 0; i < 4; ++i) {
    ShipPart* t = CapWorld::part(s, "turret_" + std::to_string(i + 1));
    const Vec3 to = normalized(expect[i]->world_position() - t->world_position());
    EXPECT_GT(glm::dot(w.shots[i].at.forward(), to), 0.9999f) << i;
    EXPECT_EQ(w.shots[i].shooter, s);
    EXPECT_EQ(w.shots[i].at.origin, t->world_position());
  }
  const float cd = 1.0f / std::max(w.shots[0].weapon->fire_rate, 0.1f);
  w.step(int(cd / w.dt()) - 2);
  EXPECT_EQ(w.shots.size(), 4u);
  w.step(3);
  EXPECT_EQ(w.shots.size(), 8u);
}

TEST(Turrets, SilentWhenDisarmedArrivingOrBeforeTheStart) {
  struct Case {
    const char* name;
    std::function<void(CombatShip&)> set;
  } cases[] = {
      {"unarmed", [](CombatShip& s) { s.disarmed = true; }},
      {"warping in", [](CombatShip& s) { s.warping_in = true; }},
      {"before the start", [](CombatShip&) { AIPilot::all.combat_active = false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TurretWorld w;
    CombatShip* s = w.spawn_cap(Faction::FRIENDLY);
    w.spawn(Faction::HOSTILE, Vec3(0, 0, -300));
    w.spawn_cap(Faction::HOSTILE, Vec3(600, 0, 0), [](CombatShip& c) { c.disarmed = true; });
    w.step();
    ShipPart* beam = CapWorld::part(s, "turret_1");
    EXPECT_EQ(beam->beam_state(), ShipPart::BeamState::CHARGE);
    ASSERT_NE(beam->charge_fx(), nullptr);
    c.set(*s);
    w.shots.clear();
    w.step(90);
    EXPECT_TRUE(w.shots.empty());
    EXPECT_EQ(beam->beam_state(), ShipPart::BeamState::IDLE);
    EXPECT_EQ(beam->charge_fx(), nullptr);
  }
}

TEST(Turrets, BeamChargesFiresTicksAndAbortsWhenTheTargetLeaves) {
  TurretWorld w;
  CombatShip* s = w.spawn_cap(Faction::FRIENDLY);
  auto unarmed = [](CombatShip& c) { c.disarmed = true; };
  CombatShip* far = w.spawn_cap(Faction::HOSTILE, Vec3(1000, 0, 0), unarmed);
  ShipPart* beam = CapWorld::part(s, "turret_1");
  w.step();
  ASSERT_EQ(beam->beam_state(), ShipPart::BeamState::CHARGE);
  EXPECT_EQ(beam->beam_target(), far);
  EXPECT_GE(beam->phase_length(), 4.0f);
  EXPECT_LE(beam->phase_length(), 6.0f);
  Node* charge = beam->charge_fx();
  ASSERT_NE(charge, nullptr);
  // The target leaves 1200 m during the charge: abort, and charge again at the next capital.
  far->set_position(Vec3(1300, 0, 0));
  CombatShip* next = w.spawn_cap(Faction::HOSTILE, Vec3(-900, 0, 0), unarmed);
  w.step();
  EXPECT_EQ(beam->beam_state(), ShipPart::BeamState::IDLE);
  EXPECT_EQ(beam->charge_fx(), nullptr);
  w.step();
  EXPECT_EQ(beam->beam_state(), ShipPart::BeamState::CHARGE);
  EXPECT_EQ(beam->beam_target(), next);
  EXPECT_EQ(w.effects->charges.size(), 2u);
  // Charge, then fire: a tick at once and every 0.3 s, 21 shield and 28.5 hull through the
  // beam entry (the target's capital shield is 0, so its sections pay).
  w.step(int(beam->phase_length() / w.dt()) + 1);
  ASSERT_EQ(beam->beam_state(), ShipPart::BeamState::FIRE);
  EXPECT_NE(beam->beam(), nullptr);
  EXPECT_TRUE(w.effects->scorches.empty());
  w.step();  // the first firing step ticks
  const size_t ticks0 = w.effects->scorches.size();
  EXPECT_EQ(ticks0, 1u);
  w.step(int(0.6f / w.dt()) + 1);
  EXPECT_EQ(w.effects->scorches.size(), ticks0 + 2);
  EXPECT_NEAR(next->hull, 4200.0f - 28.5f * float(ticks0 + 2), 0.01f);
  // Fire length 5..10 s, then cooldown 1.5..3.5 s, then idle.
  int steps = 0;
  while (beam->beam_state() == ShipPart::BeamState::FIRE && steps < 700) {
    w.step();
    ++steps;
  }
  EXPECT_LE(float(steps) * w.dt(), 10.0f);
  EXPECT_EQ(beam->beam_state(), ShipPart::BeamState::COOLDOWN);
  EXPECT_EQ(beam->beam(), nullptr);
}

TEST(CapitalManoeuvres, CruiseAdvanceAndDrift) {
  CapWorld w;
  CombatShip* s = w.spawn_cap(Faction::FRIENDLY, Vec3(0), [](CombatShip& c) {
    c.cruise = true;
    c.advance = true;
    c.cruise_speed = 0.3f;
  });
  w.step();
  EXPECT_FLOAT_EQ(s->in_throttle, 0.3f);
  EXPECT_EQ(s->in_turn, Vec3(0.0f));
  s->cruise = false;
  // An enemy capital far ahead and slightly left: full throttle, turning left.
  CombatShip* e = w.spawn_cap(Faction::HOSTILE, Vec3(-50, 0, -2000));
  e->set_position(Vec3(-50, 0, -2000));
  s->set_position(Vec3(0));
  w.step();
  EXPECT_FLOAT_EQ(s->in_throttle, 1.0f);
  EXPECT_GT(s->in_turn.y, 0.0f);
  // None left: drift about the centre, a slow circle within 160 m.
  e->force_destroy();
  w.registry->unregister(e);
  s->advance = false;
  s->drift_active = true;
  s->drift_center = s->world_position();
  w.step();
  EXPECT_FLOAT_EQ(s->in_throttle, 0.16f);
  EXPECT_FLOAT_EQ(s->in_turn.y, 0.28f);
}

}  // namespace
}  // namespace vx
