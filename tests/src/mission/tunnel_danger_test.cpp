// The tunnel's dangers: gates and fans, the player's collisions, the foes and their fire, the
// wrong-way warning, and the event script's tunnel triggers reading what they leave.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "src/combat/bolt_field.h"
#include "src/combat/projectile_pool.h"
#include "src/core/event_bus.h"
#include "src/core/game_data.h"
#include "src/core/net.h"
#include "src/core/net_game.h"
#include "src/core/registry.h"
#include "src/core/xr_mode.h"
#include "src/mission/tunnel_run.h"
#include "tests/support/fakes.h"
#include "tests/support/math_expect.h"
#include "tests/support/mission_world.h"
#include "tests/support/ship_world.h"
#include "tests/support/tunnel_ship_world.h"

namespace vx {
namespace {

// Drives a real tunnel run with a real ship through each danger and reads back what it leaves:
// position, velocity, hull, recorded blasts, sparks and warnings. Most tests set up a small course
// from a block, put the ship at a chosen offset along it, then call one tick or collision step
// with a chosen time step, so that cool-downs can be traced by hand. The gates follow a clock
// which the tests set, and the gate, wall and fan hits share one cool-down, which is why several
// tests zero it before a check. The last test goes through a whole mission instead, where the
// event script reads the kill count and the progress.
constexpr double DT = TUNNEL_DT;

// --- gates ---

TEST(TunnelGates, OpeningFollowsTheSineAndBlocksBelowFiftyFivePercent) {
  // The period is 5 s, so phase 0.25 means 1.25 s on the clock.
  const TunnelRun::GatePlan g{0.0, 5.0, {}, {}};
  struct Case {
    double phase, open;
    // The table sits close to each edge. The sine reaches 0.3125 at phase 0.0506, where 1.6 *
    // 0.3125 + 0.5 is exactly 1. At 0.005 the opening is 0.5503 and lets a ship through, at 0.496
    // it is 0.5402 and blocks. Phase 1.004 is past one period and must wrap to the same 0.54.
    bool blocks;
  } cases[] = {
      {0.0, 0.5, true},       {0.005, 0.55, false},  {0.0506, 1.0, false}, {0.25, 1.0, false},
      {0.4494, 1.0, false},   {0.494, 0.56, false},  {0.496, 0.54, true},  {0.5, 0.5, true},
      {0.5506, 0.0, true},    {0.75, 0.0, true},     {0.9494, 0.0, true},  {1.004, 0.54, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    const double open = TunnelRun::_gate_open(g, c.phase * g.period);
    // The table is rounded to two decimals, so this check is loose; the next one compares with the
    // full formula.
    EXPECT_NEAR(open, c.open, 0.011);
    EXPECT_NEAR(open, std::clamp(1.6 * std::sin(TAU * c.phase) + 0.5, 0.0, 1.0), 1e-6);
    EXPECT_EQ(open < TunnelRun::GATE_BLOCKS_BELOW, c.blocks);
  }
}

TEST(TunnelGates, HalvesSlideApartOnTheSharedClock) {
  // A fractional at_seg is rounded, so 2.5 must end up under Seg3. Both gates get the same period
  // to show that they share one clock and keep no time of their own.
  TunnelShipWorld w(Dict::parse(R"({"segments": 6, "gates": [{"at_seg": 1, "period": 4}, {"at_seg": 2.5, "period": 4}]})"));
  const TunnelRun::GatePlan& g = w.tunnel->_gates[0];
  WorldNode* holder = g.holder.get();
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->parent(), w.tunnel->find_child("Seg1"));
  ASSERT_NE(w.tunnel->_gates[1].holder.get(), nullptr) << "at_seg 2.5 stands in segment 3";
  EXPECT_EQ(w.tunnel->_gates[1].holder->parent(), w.tunnel->find_child("Seg3"));
  auto* up = holder->find<MeshNode>("Half+");
  auto* down = holder->find<MeshNode>("Half-");
  ASSERT_TRUE(up && down);
  EXPECT_EQ(up->mesh()->surface_material(0), w.tunnel->_machine_mat);
  ASSERT_NE(up->find<MeshNode>("Lip"), nullptr);
  EXPECT_EQ(up->find<MeshNode>("Lip")->mesh()->surface_material(0), w.tunnel->_strip_mat_red);
  const float r = float(w.tunnel->radius_at(g.off));
  struct Case {
    // With a period of 4 s these are phases 0.25, 0.75, 0 and 1.125. The last gives 1.6 * 0.707 +
    // 0.5 = 1.63, clamped to 1, and shows the clock running on past one period.
    double t, open;
  } cases[] = {{1.0, 1.0}, {3.0, 0.0}, {0.0, 0.5}, {4.0 + 0.125 * 4.0, 1.0}};
  for (const Case& c : cases) {
    w.gates.set(c.t);
    w.tunnel->_tick_hazards(DT);
    // A half's centre stands at 0.58 of the radius when shut and at 1.75 when open; half open
    // gives 0.58 + 0.585 = 1.165. The factor 2.0172 used for the second gate below is 1.17 / 0.58,
    // the same line with 0.58 taken out.
    const float y = 0.58f * r + 1.17f * r * float(c.open);
    EXPECT_NEAR(up->position().y, y, 0.05f) << c.t;
    EXPECT_NEAR(down->position().y, -y, 0.05f) << c.t;
    // Gates of one period move in step.
    EXPECT_NEAR(w.tunnel->_gates[1].holder->find<MeshNode>("Half+")->position().y,
                0.58f * float(w.tunnel->radius_at(w.tunnel->_gates[1].off)) * (1.0f + 2.0172f * float(c.open)), 0.1f);
  }
}

TEST(TunnelGates, AClosedGateSetsTheShipBackAndHurtsAtMostEveryPointFourSeconds) {
  TunnelShipWorld w(Dict::parse(R"({"segments": 6, "gates": [{"at_seg": 1}]})"));
  const double off = w.tunnel->_gates[0].off;
  const Vec3 spine = w.tunnel->frame_at(off).origin;
  // The entry names no period, so the default of 5 s puts 3.75 s at phase 0.75.
  w.gates.set(3.75);  // phase 0.75: shut
  // Wherever in the cross-section: here well off the axis, 3 m short of the gate.
  w.place(off - 3.0, Vec3(12.0f, -8.0f, 0.0f));
  const Vec3 fwd = w.fwd(w.poff());  // the course's forward where the ship is
  w.player->velocity = fwd * 80.0f;
  w.collide();
  // The ship is set 10 m before the gate's plane, measured along the course, and thrown back at 20
  // m/s whatever its speed was. Damage is half the forward speed: 80 m/s costs 40.
  EXPECT_NEAR(glm::dot(w.player->world_position() - spine, fwd), -10.0f, 0.05f);
  expect_vec(w.player->velocity, -fwd * 20.0f, 0.01f);
  EXPECT_FLOAT_EQ(w.player->hull, 200.0f - 40.0f);
  ASSERT_EQ(w.blasts.size(), 1u);
  EXPECT_FLOAT_EQ(w.blasts[0].scale, 3.0f);
  expect_vec(w.blasts[0].pos, w.player->world_position(), 0.01f);

  // Pressed again within 0.4 s: held, not hurt; after it, hurt again (clamped 10..90).
  struct Case {
    float speed;
    double dt;
    float damage;
  } cases[] = {{80.0f, 0.2, 0.0f}, {5.0f, 0.21, 10.0f}, {400.0f, 0.41, 90.0f}, {80.0f, 0.1, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    const float hull = w.player->hull;
    w.place(off - 1.0, Vec3(0.0f), fwd * c.speed);
    // The push back happens with or without damage; a cool-down that also skipped the push would
    // let a ship slip through a shut gate.
    w.collide(c.dt);
    EXPECT_NEAR(glm::dot(w.player->world_position() - spine, fwd), -10.0f, 0.05f);
    EXPECT_FLOAT_EQ(hull - w.player->hull, c.damage);
  }

  // Backing away, too far before it, or the gate open: nothing.
  const float hull = w.player->hull;
  // With the cool-down cleared, an unchanged hull can only mean that the gate did not act.
  w.tunnel->_scrape_cd = 0.0;
  w.place(off - 1.0, Vec3(0.0f), -fwd * 30.0f);
  w.collide();
  w.place(off - 7.0, Vec3(0.0f), fwd * 30.0f);
  w.collide();
  // A quarter of the period: fully open. The ship is as near as in the table above, where the shut
  // gate held it.
  w.gates.set(1.25);
  w.place(off - 1.0, Vec3(0.0f), fwd * 30.0f);
  w.collide();
  EXPECT_FLOAT_EQ(w.player->hull, hull);
  // A gate that had acted would have left 20 m/s backwards here.
  expect_vec(w.player->velocity, fwd * 30.0f, 1e-3f);
}

// --- the wall ---

TEST(TunnelWall, ScrapesPutTheShipBackAndHurtOnlyWhenFast) {
  struct Case {
    float outward;
    // Damage is 0.45 of the outward speed, with nothing at 8 m/s and a ceiling of 60: 9 gives
    // 4.05, 100 gives 45, and 133.4 would give 60.03.
    float damage;
  } cases[] = {{8.0f, 0.0f}, {9.0f, 4.05f}, {100.0f, 45.0f}, {133.4f, 60.0f}, {200.0f, 60.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outward);
    // Each case gets its own world, because a cool-down or a hull carried over would spoil the
    // next case's damage.
    TunnelShipWorld w(Dict::parse(R"({"segments": 4})"));
    const double off = 120.0;
    const Transform f = w.tunnel->frame_at(off);
    const float r = float(w.tunnel->radius_at(off));
    const Vec3 out = f.basis[1];  // straight up
    // The ship starts 1 m beyond the wall with 50 m/s along the course, so the checks can tell the
    // outward part of its velocity from the part that must survive.
    w.place(off, Vec3(0.0f, r + 1.0f, 0.0f), out * c.outward + f.forward() * 50.0f);
    w.collide();
    // Back inside by 0.85 of the ship's radius, at the same place along the course.
    EXPECT_NEAR(glm::length(w.player->world_position() - f.origin), r - 0.85f * 4.0f, 0.05f);
    // Only the outward part is turned, to a twentieth of itself: 100 m/s out becomes 5 m/s in. The
    // speed along the course is kept, so a scrape does not stop the ship.
    EXPECT_NEAR(glm::dot(w.player->velocity, out), -0.05f * c.outward, 1e-3f);
    EXPECT_NEAR(glm::dot(w.player->velocity, f.forward()), 50.0f, 1e-3f);
    EXPECT_NEAR(200.0f - w.player->hull, c.damage, 1e-3f);
    // The wall's own spark comes after the ship's hit effects.
    EXPECT_EQ(w.effects->sparks.empty(), c.damage == 0.0f);
    EXPECT_EQ(w.bangs(1.3, 1.6), c.damage > 0.0f ? 1 : 0);
    if (c.damage > 0.0f) {
      expect_vec(w.effects->sparks.back().dir, out, 1e-3f);
      expect_vec(w.effects->sparks.back().pos, w.player->world_position() + out * 2.0f, 0.01f);
    }
  }
}

TEST(TunnelWall, OneCoolDownServesTheWallGatesAndFans) {
  TunnelShipWorld w(Dict::parse(R"({"segments": 6, "gates": [{"at_seg": 1}]})"));
  const double off = w.tunnel->_gates[0].off;
  const Transform f = w.tunnel->frame_at(off - 2.0);
  const float r = float(w.tunnel->radius_at(off - 2.0));
  w.gates.set(3.75);
  // Into the wall and into the shut gate in one step: the wall's hit starts the cool-down.
  w.place(off - 2.0, Vec3(r + 1.0f, 0.0f, 0.0f), f.basis[0] * 100.0f + f.forward() * 60.0f);
  w.collide();
  // The wall takes 0.45 * 100 = 45. The gate, 2 m ahead and met at 60 m/s, would add 30 and a
  // blast if it did not find the cool-down already running.
  EXPECT_NEAR(200.0f - w.player->hull, 45.0f, 1e-3f);
  EXPECT_TRUE(w.blasts.empty());
  EXPECT_DOUBLE_EQ(w.tunnel->_scrape_cd, TunnelRun::WALL_CD);
  // Scraping again within 0.25 s: put back, not hurt.
  w.place(off - 40.0, Vec3(0.0f, r + 1.0f, 0.0f), f.basis[1] * 100.0f);
  w.collide(0.2);
  EXPECT_NEAR(200.0f - w.player->hull, 45.0f, 1e-3f);
  EXPECT_LT(glm::length(w.player->world_position() - w.tunnel->frame_at(off - 40.0).origin), r);
}

// --- fans ---

TEST(TunnelFans, BladesHitAndSlowTheShipButNotNearTheHub) {
  // Speed 0 keeps the blades at their first angles, so the table can place the ship by angle.
  TunnelShipWorld w(Dict::parse(R"({"segments": 6, "fans": [{"at_seg": 1, "speed": 0.0, "blades": 3}]})"));
  TunnelRun::FanPlan& fan = w.tunnel->_fans[0];
  ASSERT_EQ(fan.carriers.size(), 3u);
  ASSERT_NE(fan.node.get(), nullptr);
  EXPECT_NE(fan.node->find<MeshNode>("Hub"), nullptr);
  for (size_t b = 0; b < 3; ++b)
    EXPECT_NEAR(TunnelRun::carrier_angle(*fan.carriers[b].get()), std::remainder(double(b) / 3.0 * TAU, TAU), 1e-5);
  const float r = float(w.tunnel->radius_at(fan.off));
  const Vec3 z = w.tunnel->frame_at(fan.off).basis[2];
  // The angle is from the fan's first axis, dist is a share of the tunnel's radius and along is
  // metres past the fan. The rows bracket the blade's edge between 0.15 and 0.17 rad, the hub's
  // free space between 0.11 and 0.3 of the radius, and the reach along the course between 3.5 and
  // 4.5 m.
  struct Case {
    double angle, dist, along;
    bool hit;
  } cases[] = {
      {0.0, 0.5, 0.0, true},      {0.15, 0.8, 2.0, true},     {0.17, 0.5, 0.0, false},
      {TAU / 3.0, 0.3, -3.5, true}, {0.0, 0.11, 0.0, false},  {0.0, 0.5, 4.5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.angle << " " << c.dist << " " << c.along);
    // Without this the cool-down from the row before would hide a hit. The hull is not restored:
    // five hits of 35 in the whole test take 175 of its 200.
    w.tunnel->_scrape_cd = 0.0;
    w.effects->sparks.clear();
    const float hull = w.player->hull;
    const Vec3 at(float(std::cos(c.angle) * c.dist * r), float(std::sin(c.angle) * c.dist * r), 0.0f);
    // The cross-section uses the fan's own frame even when the ship stands before or after it, so
    // that a bend in the course cannot shift the angle under test.
    w.player->set_world_position(w.tunnel->frame_at(fan.off + c.along).origin +
                                 w.tunnel->frame_at(fan.off).basis * at);
    w.player->velocity = w.fwd(fan.off) * 50.0f;
    w.collide();
    EXPECT_FLOAT_EQ(hull - w.player->hull, c.hit ? 35.0f : 0.0f);
    EXPECT_NEAR(glm::length(w.player->velocity), c.hit ? 20.0f : 50.0f, 1e-3f);
    ASSERT_EQ(w.effects->sparks.empty(), !c.hit);
    if (c.hit) expect_vec(w.effects->sparks.back().dir, z, 1e-4f);
  }
  // A hit holds the next one off for 0.35 s.
  w.tunnel->_scrape_cd = 0.0;
  w.player->set_world_position(w.tunnel->frame_at(fan.off).xform(Vec3(0.5f * r, 0.0f, 0.0f)));
  // This hit starts the cool-down. The ship is not placed again: after 0.3 s there is 0.05 left
  // and no harm, and 0.06 more brings the next hit.
  w.collide();
  const float hull = w.player->hull;
  w.collide(0.3);
  EXPECT_FLOAT_EQ(w.player->hull, hull);
  w.collide(0.06);
  EXPECT_FLOAT_EQ(hull - w.player->hull, 35.0f);
}

TEST(TunnelFans, CarriersTurnAtTheirSpeedAndStartAgainWhenRebuilt) {
  TunnelShipWorld w(Dict::parse(R"({"segments": 12, "fans": [{"at_seg": 1, "speed": -0.9, "blades": 4}]})"));
  TunnelRun::FanPlan& fan = w.tunnel->_fans[0];
  ASSERT_EQ(fan.carriers.size(), 4u);
  // Half a second at -0.9 rad/s turns each carrier by -0.45. The second starts a quarter turn on,
  // so it reads 1.571 - 0.45 = 1.121.
  w.tunnel->_tick_hazards(0.5);
  EXPECT_NEAR(TunnelRun::carrier_angle(*fan.carriers[0].get()), -0.45, 1e-4);
  EXPECT_NEAR(TunnelRun::carrier_angle(*fan.carriers[1].get()), TAU / 4.0 - 0.45, 1e-4);
  // Away past the window and back: a new fan from its first angles.
  w.place(7.5 * 200.0);
  w.tunnel->on_physics_step(DT);
  EXPECT_EQ(fan.node.get(), nullptr);
  EXPECT_TRUE(fan.carriers.empty());
  w.place(1.5 * 200.0);
  // Segments may take several steps to come back, hence the loop. A time step of 0 lets the
  // building go on without turning the new blades, so the angle below is the one they were built
  // with.
  for (int n = 0; n < 12 && !fan.node.get(); ++n) w.tunnel->on_physics_step(0.0);
  ASSERT_EQ(fan.carriers.size(), 4u);
  EXPECT_NEAR(TunnelRun::carrier_angle(*fan.carriers[0].get()), 0.0, 1e-5);
}

// --- foes ---

TEST(TunnelFoes, WallGunsStandEveryFifthSegmentInsideTheWall) {
  TunnelShipWorld w(Dict::object());  // the defaults: 50 segments of 200 m
  std::vector<int> segs;
  for (const TunnelRun::Foe& f : w.tunnel->_foes) segs.push_back(f.seg);
  EXPECT_EQ(segs, std::vector<int>{3}) << "segments 0 to 5 are built at set-up";
  // Calls the spawning directly with each segment's start offset, which covers the rest of the
  // course without flying it.
  for (int i = 6; i < 50; ++i) w.tunnel->_spawn_seg_foes(i, i * 200.0);
  segs.clear();
  for (const TunnelRun::Foe& f : w.tunnel->_foes) {
    ASSERT_EQ(f.kind, TunnelRun::FoeKind::TURRET);
    segs.push_back(f.seg);
    CombatShip* s = f.ship.get();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->pilot_name, "Wall Gun");
    EXPECT_EQ(s->faction, Faction::HOSTILE);
    EXPECT_EQ(s->find_child("AIPilot"), nullptr) << "the tunnel moves its foes itself";
    // The gun's place varies, but stays within the middle 100 m of its segment.
    EXPECT_GE(f.off, f.seg * 200.0 + 50.0);
    EXPECT_LE(f.off, f.seg * 200.0 + 150.0);
    EXPECT_NEAR(glm::length(s->world_position() - w.tunnel->frame_at(f.off).origin),
                w.tunnel->radius_at(f.off) - 3.0, 1e-3);
  }
  // The guns stand where the segment number leaves 3 on division by 5. Segment 48 fits that as
  // well and gets none, so the pattern stops before the end of the course.
  EXPECT_EQ(segs, (std::vector<int>{3, 8, 13, 18, 23, 28, 33, 38, 43}));
  // A rebuilt segment gets its gun at the same place.
  const Vec3 was = w.tunnel->_foes[1].ship->world_position();
  // Spawning segment 8 a second time appends another gun. Its place has to come from the segment
  // and not from a running random sequence, or the guns would jump whenever the player turned
  // back.
  w.tunnel->_spawn_seg_foes(8, 1600.0);
  expect_vec(w.tunnel->_foes.back().ship->world_position(), was, 1e-4f);
}

TEST(TunnelFoes, AWallGunWakesInRangeFiresLedShotsAndSleepsOutOfIt) {
  TunnelShipWorld w(Dict::parse(R"({"segments": 8})"));
  const TunnelRun::Foe* gun = w.first(TunnelRun::FoeKind::TURRET);
  ASSERT_NE(gun, nullptr);
  CombatShip* g = gun->ship.get();
  const Vec3 pvel(0.0f, 0.0f, -60.0f);
  // Sets the range exactly: the player stands d metres to the side of the gun, with a fixed
  // velocity for the lead.
  auto stand = [&](float d) {
    w.player->set_world_position(g->world_position() + Vec3(d, 0.0f, 0.0f));
    w.player->velocity = pvel;
  };
  stand(200.0f);
  w.tunnel->_tick_foes(0.1, 0.0);
  EXPECT_TRUE(gun->awake);
  // Waking sets the wait to 0.9 s and the same tick already takes 0.1 off.
  EXPECT_NEAR(gun->cd, 0.8, 1e-9);
  for (int n = 0; n < 7; ++n) w.tunnel->_tick_foes(0.1, 0.0);
  EXPECT_EQ(w.shots(), 0);
  // The wait stands at about 0.1 after the seven ticks. A step of 0.11 takes it clearly below
  // zero, where 0.1 would rest on rounding.
  w.tunnel->_tick_foes(0.11, 0.0);  // 0.91 s in range
  ASSERT_EQ(w.shots(), 1);
  EXPECT_GE(gun->cd, 1.0);
  EXPECT_LE(gun->cd, 1.6);
  // The shot leads the player by 0.85 of the flight time, from 6 m out.
  const BoltField* b = w.scene->find<BoltField>("Bolts");
  const WeaponData* pulse = w.data->get_weapon("turret_pulse");
  // The flight time is the range over the shot's speed. A shot of 400 m/s would need 0.5 s for 200
  // m, so the aim would lie 0.425 * 60 = 25.5 m ahead of the player.
  const Vec3 aim = w.player->world_position() + pvel * (200.0f / pulse->projectile_speed) * 0.85f;
  const Vec3 dir = normalized(aim - g->world_position());
  expect_vec(normalized(b->_vel[0]), dir, 1e-4f);
  expect_vec(b->_born[0], g->world_position() + dir * 6.0f, 1e-3f);
  // Out of range it sleeps; back in range the 0.9 s start again.
  stand(250.0f);
  w.tunnel->_tick_foes(0.1, 0.0);
  EXPECT_FALSE(gun->awake);
  stand(100.0f);
  w.tunnel->_tick_foes(0.1, 0.0);
  EXPECT_NEAR(gun->cd, 0.8, 1e-9);
  // A dead player freezes it.
  w.player->is_dead = true;
  // Five seconds would be enough for several shots if the gun still ran.
  w.tunnel->_tick_foes(5.0, 0.0);
  EXPECT_NEAR(gun->cd, 0.8, 1e-9);
  EXPECT_EQ(w.shots(), 1);
}

TEST(TunnelFoes, WithoutTheTurretWeaponFoesNeverFire) {
  TunnelShipWorld w(Dict::parse(R"({"segments": 8})"));
  const TunnelRun::Foe* gun = w.first(TunnelRun::FoeKind::TURRET);
  ASSERT_NE(gun, nullptr);
  w.player->set_world_position(gun->ship->world_position() + Vec3(50.0f, 0.0f, 0.0f));
  // Removing the service takes effect when the tree advances. The gun already stands, so what is
  // tested is the firing without weapon data, not the spawning.
  w.tree.services().get("GameData")->free_later();
  w.tree.advance(0.0);
  // Four seconds at 50 m, longer than the first wait of 0.9 s and the longest pause of 1.6 s
  // together.
  for (int n = 0; n < 40; ++n) w.tunnel->_tick_foes(0.1, 0.0);
  EXPECT_EQ(w.shots(), 0);
}

TEST(TunnelFoes, MinesGoOffUncountedWhileShotFoesCount) {
  TunnelShipWorld w(Dict::parse(R"({"segments": 8, "mines": [{"at_seg": 2, "count": 2}, {"count": 5}]})"));
  ASSERT_EQ(w.foes(TunnelRun::FoeKind::MINE), 2) << "a mines entry without at_seg places nothing";
  const TunnelRun::Foe* mine = w.first(TunnelRun::FoeKind::MINE);
  EXPECT_EQ(mine->ship->pilot_name, "Mine");
  const double d = glm::length(mine->ship->world_position() - w.tunnel->frame_at(mine->off).origin);
  // A mine floats between 0.15 and 0.6 of the radius from the spine, here 5.1 to 20.4 m, so it is
  // neither on the axis nor against the wall.
  EXPECT_GE(d, 0.15 * 34.0 - 1e-3);
  EXPECT_LE(d, 0.6 * 34.0 + 1e-3);
  // Segment 2's mines come before segment 3's gun.
  ASSERT_EQ(w.tunnel->_foes[1].kind, TunnelRun::FoeKind::MINE);
  CombatShip* m0 = w.tunnel->_foes[0].ship.get();
  CombatShip* m1 = w.tunnel->_foes[1].ship.get();

  // 27 m off: nothing; 25 m off: it goes off.
  w.player->set_world_position(m0->world_position() + Vec3(0.0f, 0.0f, 27.0f));
  // The two mines' places are not fixed by the test, so the second may be near enough to go off
  // here. The check is made only when it is too far away.
  if (glm::length(m1->world_position() - w.player->world_position()) > 27.0f) {
    w.tunnel->_tick_foes(DT, 0.0);
    EXPECT_TRUE(w.blasts.empty());
  }
  w.player->set_world_position(m0->world_position() + Vec3(0.0f, 0.0f, 25.0f));
  w.tunnel->_tick_foes(DT, 0.0);
  ASSERT_GE(w.blasts.size(), 1u);
  EXPECT_FLOAT_EQ(w.blasts[0].scale, 9.0f);
  expect_vec(w.blasts[0].pos, m0->world_position(), 1e-4f);
  EXPECT_GE(w.bangs(0.8, 1.0), 1);
  // Each blast costs 50. Counting the blasts keeps this true whether one mine went off or both.
  EXPECT_FLOAT_EQ(200.0f - w.player->hull, 50.0f * float(w.blasts.size()));
  EXPECT_TRUE(m0->is_freeing());
  EXPECT_FALSE(w.registry->is_registered(m0));
  EXPECT_EQ(w.tunnel->foes_killed, 0);

  // The other mine shot by the player counts; the gun dying with no killer does not.
  w.tree.advance(0.0);
  const TunnelRun::Foe* gun = w.first(TunnelRun::FoeKind::TURRET);
  ASSERT_NE(gun, nullptr);
  CombatShip* g = gun->ship.get();
  if (!m1->is_freeing()) {  // not set off with the first
    m1->take_damage(0.0f, 1e5f, m1->world_position(), w.player);
    EXPECT_TRUE(m1->is_dead);
    EXPECT_EQ(w.tunnel->foes_killed, 1);
  }
  // The count may be 0 or 1 by now, depending on the second mine, so the gun's death is compared
  // with the count just before it.
  const int before = w.tunnel->foes_killed;
  g->take_damage(0.0f, 1e5f, g->world_position(), nullptr);
  EXPECT_TRUE(g->is_dead);
  EXPECT_EQ(w.tunnel->foes_killed, before);
  // The dead are dropped at the next tick.
  w.player->is_dead = true;
  w.tunnel->_tick_foes(DT, 0.0);
  for (const TunnelRun::Foe& f : w.tunnel->_foes) EXPECT_FALSE(f.ship.get() && f.ship->is_dead);
}

TEST(TunnelFoes, ADronePackSpawnsOnceTwoSegmentsAheadAndHangsAheadOfThePlayer) {
  TunnelShipWorld w(Dict::parse(R"({"segments": 20, "drones": [{"at_seg": 10, "count": 3}, {"at_seg": 20, "count": 2}]})"));
  // Offset 1580 is in segment 7 and 1620 in segment 8, which is two before the pack's segment 10.
  w.place(7.9 * 200.0);
  w.tunnel->on_physics_step(DT);
  EXPECT_EQ(w.foes(TunnelRun::FoeKind::DRONE), 0);
  w.place(8.1 * 200.0);
  w.tunnel->on_physics_step(DT);
  ASSERT_EQ(w.foes(TunnelRun::FoeKind::DRONE), 3);
  std::vector<double> offs;
  for (const TunnelRun::Foe& f : w.tunnel->_foes)
    if (f.kind == TunnelRun::FoeKind::DRONE) {
      offs.push_back(f.path_off);
      EXPECT_EQ(f.ship->pilot_name, "Drone");
      // Drones belong to no segment, so freeing the segments behind the player does not take them
      // along.
      EXPECT_EQ(f.seg, -1);
      EXPECT_GE(f.cd, 1.0 - DT);
      EXPECT_LE(f.cd, 2.0);
    }
  // One step of movement has passed since they were placed at 2100, 2130 and 2160.
  ASSERT_EQ(offs.size(), 3u);
  EXPECT_NEAR(offs[0], 2100.0 - 60.0 * DT, 1e-6) << "more than 140 m ahead: it comes back";
  EXPECT_NEAR(offs[1] - offs[0], 30.0, 1e-6);
  EXPECT_NEAR(offs[2] - offs[1], 30.0, 1e-6);
  w.tunnel->on_physics_step(DT);
  EXPECT_EQ(w.foes(TunnelRun::FoeKind::DRONE), 3) << "a pack spawns once";
  EXPECT_TRUE(w.tunnel->_drone_packs[0].spawned);
  EXPECT_FALSE(w.tunnel->_drone_packs[1].spawned);
  // The pack at the course's end stops 50 m before it.
  w.tunnel->_spawn_drone_pack(w.tunnel->_drone_packs[1]);
  EXPECT_NEAR(w.tunnel->_foes.back().path_off, w.tunnel->_total - 50.0, 1e-9);
  EXPECT_NEAR(w.tunnel->_foes[w.tunnel->_foes.size() - 2].path_off, w.tunnel->_total - 50.0, 1e-9);
  // A drone's velocity takes it to its orbit point, at most 95 m/s; left 320 m behind it goes.
  const TunnelRun::Foe* d = w.first(TunnelRun::FoeKind::DRONE);
  EXPECT_LE(glm::length(d->ship->velocity), 95.0f + 1e-3f);
  w.place(3000.0);
  // The second argument is the player's offset, and it decides who is left behind. The first
  // drone, a little short of 2100, is more than 320 m back; the next, near 2130, is not. So fewer
  // than the five remain.
  w.tunnel->_tick_foes(DT, 2100.0 + 321.0);
  EXPECT_LT(w.foes(TunnelRun::FoeKind::DRONE), 5);
}

TEST(TunnelFoes, ACoopClientMakesNoFoes) {
  // The false makes this world a co-op client's. Both entries lie at the start of the course,
  // where a host would place them at once. The pack must not even be marked as spawned.
  TunnelShipWorld w(Dict::parse(R"({"segments": 12, "mines": [{"at_seg": 1}], "drones": [{"at_seg": 0}]})"), false);
  for (int n = 0; n < 10; ++n) w.tunnel->on_physics_step(DT);
  EXPECT_TRUE(w.tunnel->_foes.empty());
  EXPECT_FALSE(w.tunnel->_drone_packs[0].spawned);
}

// --- the wrong-way warning ---

TEST(TunnelWrongWay, SentOnceWhenTheNoseTurnsAwayAndClearedOnce) {
  TunnelShipWorld w(Dict::parse(R"({"segments": 6})"));
  const Transform f = w.tunnel->frame_at(100.0);
  w.place(100.0);
  auto face = [&](double facing) {
    // A nose at that cosine to the course's forward, turned about the frame's up.
    const double a = std::acos(facing);
    const Vec3 nose = f.forward() * float(std::cos(a)) + f.basis[0] * float(std::sin(a));
    w.player->set_world_transform(Transform(vx::facing(nose, f.up()), w.player->world_position()));
    w.tunnel->_check_wrong_way(w.poff());
  };
  face(1.0);
  // The limit lies at a cosine of -0.25: -0.2 is still allowed and -0.3 warns. The next two calls
  // stay beyond it and must not send the warning again.
  face(-0.2);
  EXPECT_TRUE(w.warns.empty());
  face(-0.3);
  face(-1.0);
  face(-0.26);
  EXPECT_EQ(w.warns, std::vector<std::string>{"WRONG WAY"});
  // Clearing uses the same limit as warning, so -0.24 is already enough after -0.26.
  face(-0.24);
  face(0.5);
  EXPECT_EQ(w.warns, (std::vector<std::string>{"WRONG WAY", ""}));
  // Turned round again, then dead: cleared, and nothing more while dead.
  face(-1.0);
  w.player->is_dead = true;
  // The first check after death takes the standing warning down; the second finds none up and
  // sends nothing.
  face(-1.0);
  face(-1.0);
  EXPECT_EQ(w.warns, (std::vector<std::string>{"WRONG WAY", "", "WRONG WAY", ""}));
}

TEST(TunnelWrongWay, NothingForAPlayerThatIsNoShip) {
  SceneTree tree;
  tree.make_active();
  auto* bus = tree.services().provide(tree, std::make_unique<EventBus>());
  int warns = 0;
  // A plain node in place of a ship. The tunnel must still step along with it, while the warning
  // and the foes need more than a position.
  auto* player = tree.root()->make_child<WorldNode>("Player");
  bus->subscribe(player, bus->hud_warn, [&](const std::string&) { ++warns; });
  auto* tunnel = tree.root()->make_child<TunnelRun>();
  testing::internal::CaptureStderr();
  tunnel->setup(Dict::parse(R"({"segments": 6, "gates": [{"at_seg": 0}], "drones": [{"at_seg": 0}]})"), player);
  player->set_basis(facing(-FORWARD));
  player->set_position(tunnel->frame_at(100.0).origin);
  for (int n = 0; n < 5; ++n) tunnel->on_physics_step(DT);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "") << "without a ship table no foe is tried";
  EXPECT_EQ(warns, 0);
  EXPECT_TRUE(tunnel->_foes.empty());
}

// --- the event script's tunnel triggers ---

Dict banner_on(const Dict& trigger, const char* text) {
  return Dict{{"trigger", trigger}, {"actions", Dict::array({Dict{{"type", "banner"}, {"text", text}}})}};
}

TEST(TunnelTriggers, KillsAndProgressFireFromTheTunnelsResults) {
  MissionWorld w;
  MissionRunner* r = w.open_record(Dict{
      {"id", "tunnel_triggers"},
      {"tunnel", Dict::parse(R"({"segments": 14, "mines": [{"at_seg": 1, "count": 3}]})")},
      {"events", Dict::array({banner_on(Dict{{"type", "tunnel_kills"}, {"count", 2}}, "two down"),
                              banner_on(Dict{{"type", "tunnel_progress"}, {"seg", 10}}, "ten in")})},
  });
  r->_begin_running();
  auto* tunnel = dynamic_cast<TunnelRun*>(r->_tunnel.get());
  ASSERT_NE(tunnel, nullptr);
  CombatShip* own = r->player.get();
  ASSERT_NE(own, nullptr);
  std::vector<CombatShip*> mines;
  // The tunnel also holds a wall gun from segment 3, so the mines are picked by kind and not by
  // index.
  for (const TunnelRun::Foe& f : tunnel->_foes)
    if (f.kind == TunnelRun::FoeKind::MINE) mines.push_back(f.ship.get());
  ASSERT_EQ(mines.size(), 3u);
  auto fired = [&](const std::string& text) {
    // Counts the banners instead of just finding one, so an event that fired on every step would
    // be caught.
    return std::count(w.signals.begin(), w.signals.end(), "hud_banner " + text);
  };
  // The runner reads the tunnel's count in its own steps, so each shot is followed by a few. The
  // count goes 1, 1, 2, and the banner appears with the third mine.
  mines[0]->take_damage(0.0f, 1e5f, mines[0]->world_position(), own);
  w.run(3);
  EXPECT_EQ(fired("two down"), 0);
  mines[1]->take_damage(0.0f, 1e5f, mines[1]->world_position(), nullptr);  // no killer: no kill
  w.run(3);
  EXPECT_EQ(fired("two down"), 0);
  mines[2]->take_damage(0.0f, 1e5f, mines[2]->world_position(), own);
  w.run(3);
  EXPECT_EQ(tunnel->foes_killed, 2);
  EXPECT_EQ(fired("two down"), 1);

  EXPECT_EQ(fired("ten in"), 0);
  // Segment 10 begins at 2000 m, so 2010 is just inside it. Frames are local to the tunnel, hence
  // the step through its world transform before the ship is moved.
  const Vec3 past = tunnel->world_transform().xform(tunnel->frame_at(2010.0).origin);
  own->set_world_position(past);
  own->velocity = Vec3(0.0f);
  w.run(1);
  EXPECT_EQ(fired("ten in"), 1);
}

}  // namespace
}  // namespace vx
