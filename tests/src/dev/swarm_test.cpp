// The swarm stress scene and the render ceiling test: the top view's projection, the batch
// orders decoded onto ships, the spawn layout and the switches put back, and the test bodies'
// wrap-around box.
#include "src/dev/swarm.h"

#include <gtest/gtest.h>

#include "engine/input/input_state.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_node.h"
#include "engine/render/null_renderer.h"
#include "native/native_math.h"
#include "src/ai/ai_pilot.h"
#include "src/combat/projectile_pool.h"
#include "src/combat/weapon_system.h"
#include "src/dev/mass_render_test.h"
#include "src/dev/swarm_overlay.h"
#include "src/ship/combat_ship.h"
#include "tests/support/game_world.h"
#include "tests/support/math_expect.h"

namespace vx {
namespace {

TEST(SwarmOverlay, OrthographicProjectionAndOrbit) {
  // With no yaw or pitch, world x runs right and world y runs up, while screen y grows downwards.
  // From the centre (960, 540), the point (100, 50, 0) lands at 960 + 100 x 0.36 = 996 and 540 -
  // 50 x 0.36 = 522.
  const auto flat = SwarmOverlay::view_for(Vec2(1920, 1080), 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(flat.scale, 0.36f);
  const Vec2 p = flat.point(Vec3(100, 50, 0));
  EXPECT_NEAR(p.x, 996.0f, 1e-3f);
  EXPECT_NEAR(p.y, 522.0f, 1e-3f);
  const auto start = SwarmOverlay::view_for(Vec2(1920, 1080), SwarmOverlay::START_YAW,
                                            SwarmOverlay::START_PITCH);
  // The orbit turns about the world origin, so the origin stays at the screen's centre at any
  // angle.
  expect_vec(Vec3(start.point(Vec3(0.0f)), 0.0f), Vec3(960, 540, 0));

  SwarmOverlay o;
  // The pointer distance is worked back from the sensitivity, so that the pitch lands just below
  // its limit before the next call pushes past it.
  o.orbit(Vec2(0.0f, (1.4f - SwarmOverlay::START_PITCH) / SwarmOverlay::SENS));
  EXPECT_NEAR(o.pitch(), 1.4f, 1e-5f);
  o.orbit(Vec2(50.0f, 100.0f));  // past the top: held at the limit, the view still valid
  EXPECT_FLOAT_EQ(o.pitch(), 1.5f);
  EXPECT_NEAR(o.yaw(), SwarmOverlay::START_YAW - 50.0f * 0.006f, 1e-5f);
  const auto top = SwarmOverlay::view_for(Vec2(800, 600), o.yaw(), o.pitch());
  // The limit of 1.5 stops short of a right angle (about 1.571), where a view direction parallel
  // to world up would leave no usable right vector. Unit lengths show that the axes are still
  // sound.
  EXPECT_NEAR(glm::length(top.right), 1.0f, 1e-5f);
  EXPECT_NEAR(glm::length(top.up), 1.0f, 1e-5f);
  o.orbit(Vec2(0.0f, -1000.0f));
  EXPECT_FLOAT_EQ(o.pitch(), -1.5f);

  // Nose-on ships point up the screen; others along their projected nose.
  Vec2 t[3];
  // A projected nose of 0.0005 is too short to give a direction, so up the screen is used. The tip
  // lies 6 pixels ahead of the centre, the two rear corners 4 behind it and 3 to either side.
  SwarmOverlay::ship_triangle(Vec2(10, 10), Vec2(0.0005f, 0.0f), t);
  expect_vec(Vec3(t[0], 0), Vec3(10, 4, 0));
  expect_vec(Vec3(t[1], 0), Vec3(13, 14, 0));
  expect_vec(Vec3(t[2], 0), Vec3(7, 14, 0));
  // The nose vector has length 2, yet the tip is still 6 pixels away: only its direction counts.
  SwarmOverlay::ship_triangle(Vec2(0, 0), Vec2(2, 0), t);
  expect_vec(Vec3(t[0], 0), Vec3(6, 0, 0));

  EXPECT_EQ(SwarmOverlay::faction_color(0), Color(0.45f, 0.8f, 1.0f, 1.0f));
  EXPECT_EQ(SwarmOverlay::faction_color(1), Color(1.0f, 0.5f, 0.42f, 1.0f));
  EXPECT_EQ(SwarmOverlay::faction_color(2), Color(0.7f, 0.7f, 0.7f, 1.0f));
  // A faction number outside the known ones gives plain white.
  EXPECT_EQ(SwarmOverlay::faction_color(7), Color(1.0f));
}

// Brains the test writes, a flight that puts ship i at (10 i, 0, 0), and collisions that lift
// ship 3 by a metre.
struct FakeNative : NativeMathApi {
  // Both pointers refer to the test's own locals and must be set before the first step, as the
  // methods below use them without a check. In calls, slot 0 counts the dogfight batch, slot 1 the
  // flight and slot 2 the collisions.
  std::vector<float>* brain = nullptr;
  int* calls = nullptr;
  const char* ping() const override { return "fake"; }
  double vadd(double a, double b) const override { return a + b; }
  void bolt_fighter_hits(const float*, const float*, const int*, const float*, int n,
                         const float*, const float*, const float*, const int*, const float*, int,
                         float, std::vector<float>& out) const override {
    out.assign(size_t(6 * n), -1.0f);
  }
  void missile_homing(const float* pos, const float* vel, const float*, const float*,
                      const int*, const float* life, const float*, int n, float, float, float,
                      float, std::vector<float>& out) const override {
    // Nine floats per missile: position, velocity, remaining life, then two left at zero. The
    // inputs are handed back, so this fake steers no missile.
    out.assign(size_t(9 * n), 0.0f);
    for (int i = 0; i < n; ++i) {
      std::copy(pos + 3 * i, pos + 3 * i + 3, out.data() + 9 * i);
      std::copy(vel + 3 * i, vel + 3 * i + 3, out.data() + 9 * i + 3);
      out[size_t(9 * i + 6)] = life[i];
    }
  }
  void resolve_collisions(const float* pos, const float* vel, const float*, int n, float,
                          std::vector<float>& out) const override {
    // This block is laid out by field and not by ship: all positions first, then all velocities,
    // then 3 n floats left at zero. The flight block below is instead laid out ship by ship.
    out.assign(size_t(9 * n), 0.0f);
    std::copy(pos, pos + 3 * n, out.data());
    std::copy(vel, vel + 3 * n, out.data() + 3 * n);
    // Index 10 is the y of ship 3. The lift is there so that the test can tell the collision
    // result from the flight result.
    if (n > 3) out[3 * 3 + 1] += 1.0f;
    ++calls[2];
  }
  void trail_field_build(const float*, const int*, const float*, const float*, const float*,
                         const float*, int, const float*, std::vector<float>& a,
                         std::vector<float>& b, std::vector<float>& c,
                         std::vector<float>& d) const override {
    a.clear();
    b.clear();
    c.clear();
    d.clear();
  }
  void ai_dogfight(const float*, const float*, const float*, const float*, const float*,
                   const int*, int n, float bolt_speed, float range, float cone, float,
                   std::vector<float>& out) const override {
    EXPECT_FLOAT_EQ(bolt_speed, 320.0f);
    EXPECT_FLOAT_EQ(range, 360.0f);
    EXPECT_FLOAT_EQ(cone, 0.97f);
    // The orders are copied first and then cut or padded with zeros to nine floats per ship, so
    // the result has the full length for any n.
    out = *brain;
    out.resize(size_t(9 * n), 0.0f);
    ++calls[0];
  }
  void integrate_flight(const float*, const float*, const float*, const float*, const float*,
                        const float*, const float*, const float*, const float*, int n,
                        const float* rate, float max_speed, float, float, float,
                        std::vector<float>& out) const override {
    EXPECT_FLOAT_EQ(rate[0], 2.6f);  // the interceptor's record
    EXPECT_FLOAT_EQ(max_speed, 90.0f);
    // Of the 21 floats per ship this fake fills the position (0 to 2), the three basis vectors (3
    // to 11), the velocity (12 to 14), the afterburner level (18) and its fuel (19).
    out.assign(size_t(21 * n), 0.0f);
    for (int i = 0; i < n; ++i) {
      float* o = out.data() + 21 * i;
      o[0] = 10.0f * float(i);
      // The three ones make an identity basis. Left at zero, the block would give the ships no
      // valid orientation.
      o[3] = 1.0f;   // basis x
      o[7] = 1.0f;   // basis y
      o[11] = 1.0f;  // basis z
      o[14] = -float(i);
      o[18] = 0.25f;
      o[19] = 50.0f;
    }
    ++calls[1];
  }
};

struct SwarmWorld : GameWorld {
  SwarmWorld() { start_game(); }
  ~SwarmWorld() { reset_class_switches(); }
  // With choose left true, the given implementation is used. With false, use_native() is never
  // called and the scene settles the matter itself.
  Swarm* enter(std::unique_ptr<NativeMathApi> native, bool choose = true) {
    auto s = std::make_unique<Swarm>();
    // The choice is made before the scene enters the tree, because entering is what builds the
    // ships and sets the switches.
    if (choose) s->use_native(std::move(native));
    Swarm* raw = s.get();
    tree.change_scene(std::move(s));
    // A frame of zero length completes the scene change without running a batch. The order test
    // relies on this: each call count is exactly 1 after its single step.
    tree.advance(0.0);
    return raw;
  }
};

TEST(Swarm, BatchOrdersLandOnTheirShips) {
  SwarmWorld w;
  std::vector<float> brain(9 * 200, 0.0f);
  int calls[3] = {0, 0, 0};
  auto fake = std::make_unique<FakeNative>();
  fake->brain = &brain;
  fake->calls = calls;
  // Nine floats per ship. The test uses slot 5 for guns, 6 for a missile, 7 for the target's index
  // and 8 for a flare. A slot acts only above 0.5, so exactly 0.5 leaves the guns of ship 2
  // silent.
  auto block = [&](int i) { return brain.data() + 9 * i; };
  block(1)[5] = 0.6f;  // guns
  block(2)[5] = 0.5f;  // not above the threshold
  block(4)[5] = 0.6f;
  block(4)[6] = 0.9f;  // a missile at a ship that is not there, guns still on
  block(4)[7] = 250.0f;
  block(5)[6] = 0.9f;  // a missile at ship 37, and a flare
  block(5)[7] = 37.0f;
  block(5)[8] = 0.7f;
  Swarm* s = w.enter(std::move(fake));
  ASSERT_TRUE(s->has_native());
  ASSERT_EQ(s->ship_count(), 200);
  EXPECT_TRUE(CombatShip::switches.native_flight);
  EXPECT_TRUE(CombatShip::switches.native_collision);
  EXPECT_TRUE(w.tree.svc<Bullets>()->use_missile_field);
  EXPECT_EQ(s->ship(0)->find<AIPilot>("AIPilot"), nullptr);  // the batch flies them

  // The counts are read before the step, so the checks below measure what that one step spent.
  const int ammo4 = s->weapons(4)->banks[0].ammo;
  const int ammo5 = s->weapons(5)->banks[0].ammo;
  const int flares5 = s->ship(5)->cm_count;
  w.step();
  EXPECT_EQ(calls[0], 1);
  EXPECT_EQ(calls[1], 1);
  EXPECT_EQ(calls[2], 1);
  EXPECT_FALSE(s->weapons(0)->firing_primary);
  EXPECT_TRUE(s->weapons(1)->firing_primary);
  EXPECT_FALSE(s->weapons(2)->firing_primary);
  EXPECT_TRUE(s->weapons(4)->firing_primary);
  // Target 250 is outside the 200 ships, so the missile order is dropped without using ammunition,
  // while the gun order in the same block still holds.
  EXPECT_EQ(s->weapons(4)->banks[0].ammo, ammo4);
  EXPECT_EQ(s->weapons(5)->banks[0].ammo, ammo5 - 1);
  EXPECT_EQ(s->ship(5)->cm_count, flares5 - 1);
  // Ship 4 had no flare order. It is compared with the count ship 5 started from, as both carry
  // the same load.
  EXPECT_EQ(s->ship(4)->cm_count, flares5);

  // The flight block, then the collision block.
  expect_vec(s->ship(7)->world_position(), Vec3(70, 0, 0));
  expect_vec(s->ship(7)->velocity, Vec3(0, 0, -7));
  EXPECT_FLOAT_EQ(s->ship(7)->_ab_level, 0.25f);
  EXPECT_FLOAT_EQ(s->ship(7)->ab_fuel, 50.0f);
  // The x of 30 comes from the flight block and the y of 1 from the collision block, so collisions
  // work on the positions that flight has just written.
  expect_vec(s->ship(3)->world_position(), Vec3(30, 1, 0));
}

TEST(Swarm, WithoutTheExtensionEveryShipFliesItselfAndLeavingPutsTheSwitchesBack) {
  SwarmWorld w;
  CombatShip::switches.native_collision = true;  // as a mission's collision pass leaves it
  Swarm* s = w.enter(nullptr, false);  // the test run loads no extension
  ASSERT_FALSE(s->has_native());
  ASSERT_EQ(s->ship_count(), 200);
  EXPECT_TRUE(CombatShip::switches.no_visual);
  EXPECT_TRUE(CombatShip::switches.all_invincible);
  EXPECT_FALSE(CombatShip::switches.native_flight);
  EXPECT_TRUE(Diag::PROFILING);
  EXPECT_TRUE(AIPilot::all.combat_active);

  for (int i = 0; i < 200; ++i) {
    const CombatShip* ship = s->ship(i);
    ASSERT_NE(ship, nullptr);
    const bool friendly = i < 100;
    EXPECT_EQ(ship->faction, friendly ? Faction::FRIENDLY : Faction::HOSTILE);
    EXPECT_EQ(ship->pilot_name, "Swarm");
    // Each side fills a box about its own centre, 520 m along Z from the origin. With a half depth
    // of 220 m the sides span 300 to 740 and -300 to -740, so at least 600 m lies between them.
    const Vec3 d = ship->world_position() - Vec3(0, 0, friendly ? 520.0f : -520.0f);
    EXPECT_LE(std::fabs(d.x), 520.0f);
    EXPECT_LE(std::fabs(d.y), 70.0f);
    EXPECT_LE(std::fabs(d.z), 220.0f);
    // Both sides start with the nose along -Z, the hostile ships included.
    expect_vec(-ship->world_transform().basis[2], Vec3(0, 0, -1));
    const auto* pilot = ship->find<AIPilot>("AIPilot");
    ASSERT_NE(pilot, nullptr);
    EXPECT_NEAR(pilot->skill, 0.5f, 0.1001f);  // each pilot's own spread about the given 0.5
    EXPECT_EQ(pilot->order, AIPilot::Order::ENGAGE);
    EXPECT_NE(ship->find<Node>("TargetManager"), nullptr);
    EXPECT_NE(s->weapons(i), nullptr);
  }
  Camera* cam = Camera::current_in(&w.tree);
  ASSERT_NE(cam, nullptr);
  // An empty mask matches no layer, so this camera draws no meshes.
  EXPECT_EQ(cam->render_mask(), 0u);

  // The ships fly and fight on their own.
  const Vec3 before = s->ship(0)->world_position();
  w.step(30);
  EXPECT_GT(glm::length(s->ship(0)->world_position() - before), 1.0f);

  // The overlay orbits on any pointer motion and lets it pass.
  auto* overlay = s->find<SwarmOverlay>("SwarmLayer/SwarmOverlay");
  ASSERT_NE(overlay, nullptr);
  InputEvent motion = mouse_motion_event(Vec2(100, 100), Vec2(10, 0));
  w.tree.svc<InputState>()->router().route(w.tree, motion);
  // Ten pixels at 0.006 each lower the yaw by 0.06.
  EXPECT_NEAR(overlay->yaw(), SwarmOverlay::START_YAW - 0.06f, 1e-5f);
  EXPECT_FALSE(motion.handled);

  // Opening a mission replaces the swarm scene, and leaving is what restores the switches.
  w.open_mission("After");
  EXPECT_FALSE(CombatShip::switches.no_visual);
  EXPECT_FALSE(CombatShip::switches.all_invincible);
  // This was true before the swarm entered, so the earlier value is put back and not a fixed
  // default of false.
  EXPECT_TRUE(CombatShip::switches.native_collision);
  EXPECT_FALSE(CombatShip::switches.native_flight);
  EXPECT_FALSE(w.tree.svc<Bullets>()->use_missile_field);
  EXPECT_TRUE(Diag::PROFILING);  // stays on
}

TEST(MassRenderTest, BodiesWrapInXAndZOnly) {
  const struct {
    Vec3 pos, vel, want;
  } cases[] = {
      {{279.9f, 0, 0}, {9, 0, 0}, {-280, 0, 0}},
      {{-279.9f, 0, 0}, {-9, 0, 0}, {280, 0, 0}},
      {{0, 0, 279.85f}, {0, 0, 1}, {0, 0, 279.95f}},
      {{0, 0, 279.95f}, {0, 0, 9}, {0, 0, -280}},
      {{0, 299.9f, 0}, {0, 3, 0}, {0, 300.2f, 0}},  // height never wraps
  };
  // Every row moves for 0.1 s. In the first, 279.9 + 0.9 = 280.8 passes the edge and the body
  // lands exactly on -280, so the overshoot of 0.8 is dropped. In the third, 279.95 is still
  // inside and stays.
  for (const auto& c : cases) expect_vec(MassRenderTest::advance(c.pos, c.vel, 0.1f), c.want);
}

TEST(MassRenderTest, OneInstancedDrawOfAHundredBodies) {
  GameWorld w;
  w.start_game();
  ASSERT_TRUE(w.tree.go_to_scene(MassRenderTest::PATH));
  w.tree.advance(0.0);
  auto* scene = dynamic_cast<MassRenderTest*>(w.tree.current_scene());
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(scene->bodies(), nullptr);
  EXPECT_EQ(scene->bodies()->instance_count(), 100);
  for (const Vec3& p : scene->positions()) {
    EXPECT_LE(std::fabs(p.x), 280.0f);
    EXPECT_LE(std::fabs(p.y), 90.0f);
  }
  // A half-second frame moves the bodies, so the loop below compares transforms that had to be
  // rewritten, not the ones set at the start.
  w.tree.advance(0.5);
  for (int i = 0; i < 100; ++i)
    expect_vec(scene->bodies()->instance_transform(i).origin, scene->positions()[size_t(i)]);

  NullRenderer r;
  ASSERT_TRUE(r.draw(w.tree));
  // One submission for all hundred bodies is the point of the instancing. The assertion also
  // guards the index on the next line.
  ASSERT_EQ(r.submissions().size(), 1u);
  EXPECT_EQ(r.submissions()[0].instance_count, 100u);

  // The swarm's camera sees nothing of the same world.
  Camera::current_in(&w.tree)->set_render_mask(0);
  ASSERT_TRUE(r.draw(w.tree));
  EXPECT_TRUE(r.submissions().empty());
}

}  // namespace
}  // namespace vx
