// The end of the tunnel escape: the reactor and its barrier, the escape, the finale outside
// the station, and a mission whose script waits for the reactor and the way out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/render/light.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "src/core/registry.h"
#include "src/mission/tunnel_run.h"
#include "tests/support/math_expect.h"
#include "tests/support/mission_world.h"
#include "tests/support/tunnel_ship_world.h"

namespace vx {
namespace {

// Follows the end of the tunnel from the reactor to the way out, mostly by calling the building,
// collision and step methods directly on a small course. The reactor and its barrier come and go
// with their segment, while the flag for a destroyed reactor stays in the tunnel and decides what
// a rebuild makes. The timed parts run on two clocks: warnings and blasts in physics steps, the
// fog in frame steps. The last test flies a ship through a whole mission, where the event script
// waits for both results.
constexpr double DT = TUNNEL_DT;

// Compares addresses, so a rebuilt reactor is told apart from the one it replaces.
bool listed(const Registry* reg, const AsteroidBody* body) {
  for (AsteroidBody* rock : reg->asteroids())
    if (rock == body) return true;
  return false;
}

// Effects explosions (started directly) with a scale in [lo, hi].
int effect_blasts(const RecordingEffects* fx, float lo, float hi) {
  int n = 0;
  // The recording keeps an explosion's scale in the x of its direction. Each comparison adds 0 or
  // 1.
  for (const RecordingEffects::Call& c : fx->explosions) n += c.dir.x >= lo && c.dir.x <= hi;
  return n;
}

TEST(TunnelReactor, StandsOnTheSpineWithItsBarrier38MetresOn) {
  struct Case {
    const char* block;
    int seg;
    double reactor, barrier;  // barrier < 0: _total + barrier
  } cases[] = {
      {R"({"reactor": {}})", -1, 0.0, 0.0},
      {R"({"segments": 30, "reactor": {"at_seg": 25}})", 25, 5100.0, 5138.0},
      {R"({"segments": 4, "seg_len": 60, "reactor": {"at_seg": 3}})", 3, 210.0, -5.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    TunnelShipWorld w(Dict::parse(c.block));
    EXPECT_EQ(w.tunnel->_reactor_seg, c.seg);
    if (c.seg < 0) {
      EXPECT_EQ(w.tunnel->find_child("Seg0")->find_child("Barrier"), nullptr);
      EXPECT_EQ(w.tunnel->_reactor.get(), nullptr);
      continue;
    }
    EXPECT_DOUBLE_EQ(w.tunnel->_reactor_off, c.reactor);
    EXPECT_NEAR(w.tunnel->_barrier_off, c.barrier < 0 ? w.tunnel->_total + c.barrier : c.barrier, 1e-9);
  }
}

TEST(TunnelReactor, BuiltWithItsSegmentAsARockAndPulses) {
  TunnelShipWorld w(Dict::parse(R"({"segments": 8, "reactor": {"at_seg": 2, "hp": 500}})"));
  TunnelRun::TunnelReactor* r = w.tunnel->_reactor.get();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->parent(), w.tunnel->find_child("Seg2"));
  // The middle of segment 2, at 2.5 * 200 m.
  expect_vec(r->world_position(), w.tunnel->frame_at(500.0).origin, 1e-3f);
  EXPECT_FLOAT_EQ(r->radius, 15.0f);
  EXPECT_FLOAT_EQ(r->hp, 500.0f);
  // The reactor is kept among the asteroids, so whatever looks for rocks there finds it too.
  EXPECT_TRUE(listed(w.registry, r));
  for (const char* part : {"Orb", "Ring", "Strut0", "Strut1", "Strut2"}) EXPECT_NE(r->find_child(part), nullptr) << part;
  MeshNode* barrier = w.tunnel->_barrier.get();
  ASSERT_NE(barrier, nullptr);
  EXPECT_EQ(barrier->parent(), w.tunnel->find_child("Seg2"));
  expect_vec(barrier->world_position(), w.tunnel->frame_at(538.0).origin, 1e-3f);
  EXPECT_EQ(barrier->mesh()->surface_material(0), w.tunnel->_barrier_mat);
  // The struts reach from the ring out past the wall.
  const float rad = float(w.tunnel->radius_at(500.0));
  const auto* strut = r->find<WorldNode>("Strut1");
  EXPECT_NEAR(glm::length(strut->position()), (rad + 16.0f) * 0.5f, 1e-3f);
  // A strut's long axis is its local y and must point straight away from the reactor's centre.
  expect_vec(normalized(strut->transform().basis[1]), normalized(strut->position()), 1e-4f);

  struct Pulse {
    double t;
    // At PI / 13 the slower wave is at its top and adds the full 0.18, while the faster one gives
    // 0.06 * -0.823, so the scale is about 0.951.
    float scale;
  } pulses[] = {{0.0, 0.82f}, {PI / 13.0, 0.82f + 0.18f + 0.06f * float(std::sin(17.0 * PI / 13.0))}};
  for (const Pulse& p : pulses) EXPECT_NEAR(TunnelRun::TunnelReactor::pulse(p.t), p.scale, 1e-5f);
  // Ten frames of 0.05 s must add up to the pulse at 0.5 s: the orb's scale depends on the time
  // passed, not on the number of frames.
  for (int n = 0; n < 10; ++n) r->on_frame(0.05);
  EXPECT_NEAR(r->find<WorldNode>("Orb")->transform().basis[0].x, TunnelRun::TunnelReactor::pulse(0.5), 1e-5f);
}

TEST(TunnelReactor, TheBarrierHoldsTheShipBackWithoutHarmAndWarns) {
  TunnelShipWorld w(Dict::parse(R"({"segments": 8, "reactor": {"at_seg": 2}})"));
  const double b = w.tunnel->_barrier_off;
  const Vec3 spine = w.tunnel->frame_at(b).origin;
  // Off the axis, to show that the barrier closes the whole cross-section.
  w.place(b - 2.0, Vec3(10.0f, 5.0f, 0.0f));
  const Vec3 fwd = w.fwd(w.poff());
  w.player->velocity = fwd * 50.0f;
  w.collide();
  // Set back 9 m before the barrier and sent back at 15 m/s, where a shut gate uses 10 m and 20
  // m/s and also hurts.
  EXPECT_NEAR(glm::dot(w.player->world_position() - spine, fwd), -9.0f, 0.05f);
  expect_vec(w.player->velocity, -fwd * 15.0f, 1e-3f);
  EXPECT_FLOAT_EQ(w.player->hull, 200.0f);
  EXPECT_EQ(w.warns, std::vector<std::string>{"DESTROY THE REACTOR"});
  ASSERT_EQ(w.blasts.size(), 1u);
  EXPECT_FLOAT_EQ(w.blasts[0].scale, 2.5f);
  // Within 0.5 s: held again, no second warning.
  w.place(b + 1.0, Vec3(0.0f), fwd * 50.0f);
  w.collide(0.3);
  EXPECT_NEAR(glm::dot(w.player->world_position() - spine, fwd), -9.0f, 0.05f);
  EXPECT_EQ(w.warns.size(), 1u);
  // Cleared 1.5 s later while the reactor stands (the tree's timers, in physics steps).
  w.place(100.0);
  // At 60 steps a second, 80 steps are 1.33 s and the next 12 make 1.53 s. The collision calls
  // above do not move the tree's timers, so the 1.5 s start counting here.
  w.step(80);
  EXPECT_EQ(w.warns.size(), 1u);
  w.step(12);
  EXPECT_EQ(w.warns, (std::vector<std::string>{"DESTROY THE REACTOR", ""}));
}

TEST(TunnelReactor, DestroyedItOpensTheBarrierWithABlastAndSixFollowUps) {
  TunnelShipWorld w(Dict::parse(R"({"segments": 12, "reactor": {"at_seg": 2}})"));
  TunnelRun::TunnelReactor* r = w.tunnel->_reactor.get();
  ASSERT_NE(r, nullptr);
  const Vec3 hit = r->world_position() + Vec3(0.0f, 9.0f, 0.0f);
  // The default strength is 850, so 849 leaves one point. The return value says whether this hit
  // destroyed it.
  EXPECT_FALSE(r->damage(849.0f, hit, UP));
  EXPECT_EQ(w.effects->sparks.size(), 1u);
  EXPECT_EQ(effect_blasts(w.effects, 3.0f, 3.0f), 1) << "each hit: a small blast, no shake";
  EXPECT_TRUE(w.blasts.empty());
  EXPECT_TRUE(r->damage(1.0f, hit, UP));
  EXPECT_TRUE(w.tunnel->reactor_destroyed);
  EXPECT_TRUE(r->is_freeing());
  EXPECT_FALSE(listed(w.registry, r));
  EXPECT_EQ(w.tunnel->_barrier.get(), nullptr);
  // The big blast goes out over the bus, unlike the small ones of the hits, which are found only
  // among the effects.
  ASSERT_EQ(w.blasts.size(), 1u);
  EXPECT_FLOAT_EQ(w.blasts[0].scale, 40.0f);
  expect_vec(w.blasts[0].pos, w.tunnel->frame_at(500.0).origin, 1e-3f);
  EXPECT_FALSE(r->damage(100.0f, hit, UP)) << "once dead, hits are ignored";
  // Six follow-ups 0.1 s apart, started directly, within 12 m on each axis.
  w.place(100.0);
  // Steps are about 0.017 s and the follow-ups 0.1 s apart, so one step can hold the first of them
  // but not all six. The range 10 to 22 leaves out the hits' blasts of scale 3.
  w.step(1);
  const int first = effect_blasts(w.effects, 10.0f, 22.0f);
  EXPECT_GE(first, 1);
  EXPECT_LE(first, 2);
  // 37 steps are 0.62 s, enough for the five gaps between six blasts.
  w.step(36);
  EXPECT_EQ(effect_blasts(w.effects, 10.0f, 22.0f), 6);
  EXPECT_GE(w.bangs(0.7, 1.0), 6);
  for (const RecordingEffects::Call& c : w.effects->explosions)
    if (c.dir.x >= 10.0f) {
      const Vec3 d = c.pos - w.tunnel->frame_at(500.0).origin;
      EXPECT_LE(std::max({std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)}), 12.0f + 1e-3f);
    }
  // The way is free, and the reactor is never built again.
  w.tunnel->_scrape_cd = 0.0;
  // One metre before the place where the barrier stood, flying at it: with the barrier up the ship
  // would be set back.
  w.place(w.tunnel->_barrier_off - 1.0, Vec3(0.0f), w.fwd(w.tunnel->_barrier_off) * 40.0f);
  const Vec3 before = w.player->world_position();
  w.collide();
  expect_vec(w.player->world_position(), before, 1e-4f);
  // Freeing and building the segment again is what happens when a player leaves it and returns.
  // The destroyed flag has to outlive the nodes, or a second reactor would close the way again.
  w.tunnel->_free_segment(2);
  w.tree.advance(0.0);
  w.tunnel->_build_segment(2);
  EXPECT_EQ(w.tunnel->_reactor.get(), nullptr);
  EXPECT_EQ(w.tunnel->find_child("Seg2")->find_child("Barrier"), nullptr);
}

TEST(TunnelReactor, AStandingReactorRebuiltComesBackWhole) {
  TunnelShipWorld w(Dict::parse(R"({"segments": 12, "reactor": {"at_seg": 2}})"));
  TunnelRun::TunnelReactor* r = w.tunnel->_reactor.get();
  ASSERT_NE(r, nullptr);
  // Takes 500 of 850. The strength lives in the node, so this damage is lost with it and the new
  // reactor starts at 850.
  r->damage(500.0f, r->world_position(), UP);
  w.tunnel->_free_segment(2);
  EXPECT_FALSE(listed(w.registry, r));
  EXPECT_EQ(w.tunnel->_reactor.get(), nullptr);
  EXPECT_EQ(w.tunnel->_barrier.get(), nullptr);
  w.tunnel->_build_segment(2);  // before the old one is gone at the end of the frame
  TunnelRun::TunnelReactor* again = w.tunnel->_reactor.get();
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, r);
  EXPECT_FLOAT_EQ(again->hp, 850.0f);
  EXPECT_TRUE(listed(w.registry, again));
  w.tree.advance(0.0);
  // The old node is deleted during that advance. Its end must not clear the handles, which by now
  // belong to the new reactor and barrier.
  EXPECT_EQ(w.tunnel->_reactor.get(), again);
  EXPECT_NE(w.tunnel->_barrier.get(), nullptr);
}

// --- the escape and the finale ---

TEST(TunnelEscape, OnceThirtyMetresBeforeTheEndWithTheRadioCallAndThinningFog) {
  TunnelShipWorld w(Dict::parse(R"({"segments": 6})"));
  // The fog belongs to the scene and not to the tunnel, so the test has to supply an environment
  // for the escape to thin out.
  auto* env = w.scene->make_child<SceneEnvironment>();
  env->fog_enabled = true;
  env->fog_density = 0.004f;
  std::vector<std::string> radio;
  w.bus->subscribe(w.scene, w.bus->radio_message, [&](const std::string& who, const std::string& text, Color c) {
    radio.push_back(who + ": " + text);
    expect_vec(Vec3(c.r, c.g, c.b), Vec3(0.5f, 1.0f, 0.6f), 1e-6f);
  });
  const double total = w.tunnel->_total;
  w.tunnel->_wrong_way = true;  // a warning up: the escape clears it
  w.place(total - 31.0);
  w.tunnel->on_physics_step(DT);
  EXPECT_FALSE(w.tunnel->escaped);
  // Drops what the first step sent, so the check after the escape sees only the escape's own
  // message.
  w.warns.clear();
  w.place(total - 29.5);
  w.tunnel->on_physics_step(DT);
  EXPECT_TRUE(w.tunnel->escaped);
  EXPECT_EQ(radio, std::vector<std::string>{"Command: You're out! Burn hard — she's coming apart behind you!"});
  ASSERT_FALSE(w.warns.empty());
  EXPECT_EQ(w.warns.back(), "");
  EXPECT_NE(w.tunnel->find_child("StationFace"), nullptr);
  w.place(total - 10.0);
  w.tunnel->on_physics_step(DT);
  EXPECT_EQ(radio.size(), 1u) << "the escape happens once";
  // Collisions and the wrong-way check have stopped: outside the wall, facing back, it stays.
  const Transform f = w.tunnel->frame_at(total - 40.0);
  // Both checks would act here if they still ran: the wall would pull the ship in from 60 m, and
  // the nose pointing back would bring up the warning.
  w.place(total - 40.0, Vec3(0.0f, 60.0f, 0.0f), f.basis[1] * 90.0f);
  w.player->set_basis(facing(-f.forward()));
  const size_t warned = w.warns.size();
  w.tunnel->on_physics_step(DT);
  EXPECT_NEAR(glm::length(w.player->world_position() - f.origin), 60.0f, 1e-3f);
  EXPECT_EQ(w.warns.size(), warned);
  // The fog thins to almost nothing over 2.5 s (frame steps of the tree).
  for (int n = 0; n < 80; ++n) w.tree.advance(1.0 / 30.0);
  EXPECT_NEAR(env->fog_density, 0.00002f, 1e-7f);
}

TEST(TunnelEscape, TheStationFaceStandsAcrossTheWayOutWithTheSameBlocksEveryRun) {
  TunnelShipWorld w(Dict::parse(R"({"segments": 6})"));
  const Transform mouth = w.tunnel->frame_at(w.tunnel->_total);
  const Vec3 out = normalized(mouth.forward());
  WorldNode* face = w.tunnel->_build_exterior(mouth.origin, out);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->name(), "StationFace");
  // The slab is 800 m thick and its centre lies 420 m back, so its outer face is at 420 - 400 = 20
  // m behind the mouth. Its local y points along the way out.
  expect_vec(face->world_position(), mouth.origin - out * 420.0f, 1e-2f);
  expect_vec(face->world_transform().basis[1], out, 1e-4f);
  // The outer face: 400 m up from the slab's centre, 20 m behind the mouth.
  EXPECT_NEAR(glm::dot(face->world_position() + out * 400.0f - mouth.origin, out), -20.0f, 1e-2f);
  auto* slab = face->find<MeshNode>("Slab");
  ASSERT_NE(slab, nullptr);
  const Bounds sb = slab->mesh()->bounds();
  expect_vec(sb.size, Vec3(16000.0f, 800.0f, 16000.0f), 1e-2f);
  auto* blocks = slab->find<InstancedMesh>("Blocks");
  ASSERT_NE(blocks, nullptr);
  ASSERT_EQ(blocks->instance_count(), 320);
  for (int k = 0; k < 320; ++k) {
    const Transform t = blocks->instance_transform(k);
    // A circle of 1200 m about the way out stays free of blocks.
    EXPECT_GE(std::hypot(t.origin.x, t.origin.z), 1200.0f) << k;
    // The instance's origin is the block's middle and its y axis carries the height, so half of it
    // below the origin is the foot, which must meet the slab's top at 400.
    EXPECT_NEAR(t.origin.y - 0.5f * t.basis[1].y, 400.0f, 1e-2f) << "standing on the outer face";
  }
  // Another run, and a touch device's 140.
  WorldNode* face2 = w.tunnel->_build_exterior(mouth.origin, out);
  auto* blocks2 = face2->find<MeshNode>("Slab")->find<InstancedMesh>("Blocks");
  // A tolerance of zero: the scatter must repeat exactly, so the blocks cannot depend on a random
  // state shared with other code.
  for (int k = 0; k < 320; ++k) expect_vec(blocks2->instance_transform(k).origin, blocks->instance_transform(k).origin, 0.0f);
  w.tunnel->_low = true;
  EXPECT_EQ(w.tunnel->_build_exterior(mouth.origin, out)->find<MeshNode>("Slab")->find<InstancedMesh>("Blocks")->instance_count(), 140);
}

TEST(TunnelEscape, NineChainedBlastsFromSixTenthsOfASecond) {
  TunnelShipWorld w(Dict::parse(R"({"segments": 6})"));
  const Vec3 mouth(0.0f, 0.0f, -5000.0f);
  w.tunnel->_chain_blasts(mouth, FORWARD);
  auto count = [&] { return int(w.effects->explosions.size()); };
  // The first blast is due at 0.6 s: none after 35 steps, one after 37, which is 0.617 s. The
  // second comes 0.55 s later; with that gap kept, the ninth falls at 5.0 s, within the 310 steps
  // run in all.
  w.step(35);  // 0.583 s
  EXPECT_EQ(count(), 0);
  w.step(2);
  EXPECT_EQ(count(), 1);
  w.step(33);  // 1.167 s: the second at 1.15 s
  EXPECT_EQ(count(), 2);
  w.step(240);
  ASSERT_EQ(count(), 9);
  for (int k = 0; k < 9; ++k) {
    const RecordingEffects::Call& c = w.effects->explosions[size_t(k)];
    EXPECT_GE(c.dir.x, 14.0f);
    // The upper limit grows by 4 with each blast, from 30 for the first to 62 for the last, so the
    // series can swell towards its end.
    EXPECT_LE(c.dir.x, 30.0f + 4.0f * float(k));
    const Vec3 d = c.pos - mouth;
    EXPECT_LE(std::fabs(d.x), 900.0f);
    EXPECT_LE(std::fabs(d.y), 900.0f);
    // With FORWARD as the way out, -d.z is the distance outward: from 50 m back inside the mouth
    // to 120 m beyond it.
    EXPECT_GE(-d.z, -50.0f);
    EXPECT_LE(-d.z, 120.0f);
  }
  EXPECT_TRUE(w.blasts.empty()) << "started directly: no shake";
}

// --- a mission that waits for the reactor and the way out ---

TEST(TunnelEscape, AMissionEndsOnItsEscapeAfterTheReactor) {
  MissionWorld w;
  MissionRunner* r = w.open_record(Dict{
      {"id", "tunnel_out"},
      {"tunnel", Dict::parse(R"({"segments": 6, "seg_len": 120, "reactor": {"at_seg": 3}})")},
      {"events", Dict::array({
          Dict{{"trigger", Dict{{"type", "tunnel_reactor"}}},
               {"actions", Dict::array({Dict{{"type", "banner"}, {"text", "core down"}}})}},
          Dict{{"trigger", Dict{{"type", "tunnel_escaped"}}},
               {"actions", Dict::array({Dict{{"type", "end"}, {"result", "success"}}})}},
      })},
  });
  r->_begin_running();
  auto* tunnel = dynamic_cast<TunnelRun*>(r->_tunnel.get());
  ASSERT_NE(tunnel, nullptr);
  CombatShip* own = r->player.get();
  ASSERT_NE(own, nullptr);
  // The flight is slow and meets whatever the tunnel does to a ship; a lost ship would end the
  // mission before the escape could.
  own->invulnerable = true;
  // Along the spine 3 m a step; held at the barrier until the reactor is shot.
  double o = 10.0;
  bool shot = false;
  // The reactor is at 3.5 * 120 = 420 m, the barrier at 458 and the escape at about 690 m. The
  // limit of 400 steps stops the loop if the way never opens.
  for (int n = 0; n < 400 && !tunnel->escaped; ++n) {
    const Transform f = tunnel->world_transform() * tunnel->frame_at(o);
    own->set_world_transform(Transform(f.basis, f.origin));
    own->velocity = f.forward() * 180.0f;
    w.run(1);
    // The offset is read back from where the ship really is, and not just counted up, so a push by
    // the barrier holds the flight back as it would a player's.
    o = tunnel->nearest_offset(tunnel->world_transform().apply_inverse(own->world_position())) + 3.0;
    if (!shot && o > tunnel->_barrier_off - 2.0) ADD_FAILURE() << "passed the barrier at " << o;
    // By step 150 the ship has had time to reach the barrier and be held there, so the check that
    // follows tests the hold before 900 points of damage destroy a reactor of 850.
    if (!shot && n == 150) {
      TunnelRun::TunnelReactor* core = tunnel->_reactor.get();
      ASSERT_NE(core, nullptr);
      EXPECT_LT(o, tunnel->_barrier_off);
      core->damage(900.0f, core->world_position(), UP);
      shot = true;
    }
  }
  EXPECT_TRUE(tunnel->reactor_destroyed);
  EXPECT_TRUE(tunnel->escaped);
  // The runner reads the tunnel's results in its own steps, so it gets a few more to act on the
  // escape.
  w.run(3);
  EXPECT_NE(std::find(w.signals.begin(), w.signals.end(), "hud_banner core down"), w.signals.end());
  EXPECT_NE(w.out.find("[VOXMERION] mission tunnel_out ended: success"), std::string::npos) << w.out;
}

}  // namespace
}  // namespace vx
