#include "src/mission/tunnel_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "src/mission/tunnel_run_textures.h"
#include "tests/support/math_expect.h"

namespace vx {
namespace {

// A tunnel in a bare tree around a plain node for the player; the test drives its physics
// step directly and ends frames on its own, so what a step leaves pending can be seen.
struct TunnelWorld {
  explicit TunnelWorld(const Dict& block = Dict::object()) {
    tree.make_active();
    player = tree.root()->make_child<WorldNode>("Player");
    tunnel = tree.root()->make_child<TunnelRun>();
    tunnel->setup(block, player);
  }
  void fly_to(double offset) { player->set_position(tunnel->frame_at(offset).origin); }
  void physics_step() { tunnel->on_physics_step(1.0 / 60.0); }
  void end_frame() { tree.advance(0.0); }
  std::vector<int> built() const {
    std::vector<int> out;
    for (const auto& [i, node] : tunnel->_active) out.push_back(i);
    return out;
  }
  WorldNode* seg(int i) const { return tunnel->find<WorldNode>("Seg" + std::to_string(i)); }
  MeshNode* mesh_of(int i, const char* name) const {
    WorldNode* s = seg(i);
    return s ? s->find<MeshNode>(name) : nullptr;
  }

  SceneTree tree;
  WorldNode* player = nullptr;
  TunnelRun* tunnel = nullptr;
};

std::vector<int> range(int a, int b) {
  std::vector<int> out;
  for (int i = a; i <= b; ++i) out.push_back(i);
  return out;
}

// --- the block ---

TEST(TunnelBlock, WholeNumberKeysAreCutToWholeNumbers) {
  const TunnelBlock b = TunnelBlock::read(Dict::parse(R"({
    "segments": 12.9, "seed": 41.7, "turret_from": 2.5, "vistas": [3.6, "x", 5],
    "fans": [{"blades": 4.8}], "mines": [{"at_seg": 4.2}], "reactor": {"at_seg": 9.9}
  })"));
  EXPECT_EQ(b.segments, 12);
  EXPECT_EQ(b.seed, 41);
  EXPECT_EQ(b.turret_from, 2);
  EXPECT_EQ(b.vistas, (std::vector<int>{3, 5}));
  ASSERT_EQ(b.fans.size(), 1u);
  EXPECT_EQ(b.fans[0].blades, 4);
  EXPECT_DOUBLE_EQ(b.fans[0].at_seg, 16.0);
  ASSERT_EQ(b.mines.size(), 1u);
  EXPECT_EQ(b.mines[0].at_seg, 4);
  EXPECT_EQ(b.mines[0].count, 3);
  EXPECT_TRUE(b.has_reactor);
  EXPECT_EQ(b.reactor_seg, 9);
  EXPECT_DOUBLE_EQ(b.reactor_hp, 850.0);
  // An empty reactor object means none, as does anything but an object for the block.
  EXPECT_FALSE(TunnelBlock::read(Dict::parse(R"({"reactor": {}})")).has_reactor);
  EXPECT_EQ(TunnelBlock::read(Dict::parse("[1, 2]")).segments, TunnelBlock::SEGMENTS);
}

TEST(TunnelBlock, ValuesThatWouldNeverEndALoopFallBackWithOneWarning) {
  struct Case {
    const char* block;
    const char* key;
  } cases[] = {
      {R"({"seg_len": 0})", "\"seg_len\""},
      {R"({"seg_len": -5})", "\"seg_len\""},
      {R"({"radius": 0})", "\"radius\""},
      {R"({"segments": 0})", "\"segments\""},
      {R"({"segments": 0.9})", "\"segments\""},
      {R"({"turret_every": 0})", "\"turret_every\""},
      {R"({"gates": [{"at_seg": 3}, {"period": 0}]})", "gates[1].\"period\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    testing::internal::CaptureStderr();
    const TunnelBlock b = TunnelBlock::read(Dict::parse(c.block));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("TunnelRun: " + std::string(c.key) + " = ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_DOUBLE_EQ(b.seg_len, TunnelBlock::SEG_LEN);
    EXPECT_DOUBLE_EQ(b.radius, TunnelBlock::RADIUS);
    EXPECT_EQ(b.segments, TunnelBlock::SEGMENTS);
    EXPECT_EQ(b.turret_every, TunnelBlock::TURRET_EVERY);
    for (const TunnelGateRecord& g : b.gates) EXPECT_DOUBLE_EQ(g.period, 5.0);
  }
  testing::internal::CaptureStderr();
  TunnelBlock::read(Dict::parse(R"({"seg_len": 120, "radius": 20, "segments": 1, "turret_every": 1})"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// --- the course ---

TEST(TunnelRun, RadiusBlendsIntoEachZoneInTurn) {
  TunnelWorld w(Dict::parse(R"({"segments": 12, "narrows": [{}]})"));
  struct Case {
    double off, want;
  } narrow[] = {{1700, 17.0}, {1540, 34.0}, {1570, 25.5}, {1600, 17.0}, {1800, 17.0},
                {1830, 25.5}, {1860, 34.0}, {0, 34.0}};
  for (const Case& c : narrow) {
    SCOPED_TRACE(c.off);
    EXPECT_NEAR(w.tunnel->radius_at(c.off), c.want, 1e-9);
  }
  // Overlapping zones: the hall blends from what the narrow left, not from the base.
  TunnelWorld two(Dict::parse(R"({"segments": 12, "narrows": [{}],
                                  "halls": [{"at_seg": 8.5, "radius": 50}]})"));
  ASSERT_EQ(two.tunnel->_zones.size(), 2u);
  EXPECT_DOUBLE_EQ(two.tunnel->_zones[1].s, 1700.0);
  EXPECT_DOUBLE_EQ(two.tunnel->_zones[1].e, 2000.0);
  // At 1670 the narrow is full (17) and the hall halfway in: 17 + (50 - 17) / 2.
  EXPECT_NEAR(two.tunnel->radius_at(1670), 33.5, 1e-9);
  EXPECT_NEAR(two.tunnel->radius_at(1750), 50.0, 1e-9);
}

TEST(TunnelRun, FramesStartAtTheOriginAndFollowTheCourseToItsEnd) {
  TunnelWorld w;
  TunnelRun& t = *w.tunnel;
  // With the defaults the bends make the spine some tens of metres longer than 50 x 200.
  EXPECT_GT(t._total, 10000.0);
  EXPECT_LT(t._total, 10200.0);
  EXPECT_EQ(t._curve.point_count(), 51);

  // Facing -Z with up +Y, to within the spine's bend over its first 2 m.
  const Transform f0 = t.frame_at(0.0);
  expect_vec(f0.origin, Vec3(0.0f), 1e-4f);
  expect_vec(f0.forward(), FORWARD, 0.02f);
  expect_vec(f0.up(), UP, 0.02f);
  expect_vec(t.frame_at(-50.0).origin, Vec3(0.0f), 1e-4f);  // clamped

  const Transform end = t.frame_at(t._total);
  const Vec3 last = glm::normalize(t._curve.point_at(float(t._total)) -
                                   t._curve.point_at(float(t._total) - 2.0f));
  expect_vec(end.forward(), last, 1e-4f);
  expect_vec(t.frame_at(t._total + 100.0).origin, end.origin, 1e-4f);

  // Every frame is a rotation whose -Z runs along the spine.
  for (double off = 0.0; off < t._total; off += 777.0) {
    SCOPED_TRACE(off);
    const Transform f = t.frame_at(off);
    EXPECT_NEAR(glm::determinant(f.basis), 1.0f, 1e-4f);
    EXPECT_NEAR(glm::dot(f.right(), f.up()), 0.0f, 1e-4f);
    const Vec3 ahead = glm::normalize(t._curve.point_at(float(off) + 2.0f) - f.origin);
    expect_vec(f.forward(), ahead, 1e-4f);
    EXPECT_NEAR(t.nearest_offset(f.origin + f.up() * 5.0f), off, 0.2);
  }

  // The exit iris stands 2 m before the course's end, past the last ring at 10,000 m.
  MeshNode* iris = nullptr;
  w.tunnel->_build_segment(49);
  iris = w.mesh_of(49, "ExitIris");
  ASSERT_NE(iris, nullptr);
  expect_vec(iris->position(), t.frame_at(t._total - 2.0).origin, 1e-3f);
  EXPECT_GT(t.nearest_offset(iris->position()), 10010.0);
  expect_vec(iris->basis()[1], t.frame_at(t._total - 2.0).basis[2], 1e-4f);  // axis along it
  EXPECT_FALSE(iris->casts_shadow());
}

TEST(TunnelRun, TheSameSeedGivesTheSameCourseInAnotherProcess) {
  // The spine and the arrays of the first segments, hashed (FNV-1a over their bytes).
  auto course_hash = [](const Dict& block) {
    TunnelWorld w(block);
    uint64_t h = 1469598103934665603ull;
    auto eat = [&](const void* data, size_t n) {
      for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const uint8_t*>(data)[i]) * 1099511628211ull;
    };
    const auto& pts = w.tunnel->_curve.baked_points();
    eat(pts.data(), pts.size() * sizeof(Vec3));
    for (int i = 0; i < 6; ++i) {
      MeshArrays a;
      w.tunnel->tube_arrays(i, a);
      eat(a.positions.data(), a.positions.size() * sizeof(Vec3));
      eat(a.colors.data(), a.colors.size() * sizeof(Color));
      eat(a.indices.data(), a.indices.size() * sizeof(uint32_t));
    }
    return h;
  };
  const Dict block = Dict::parse(R"({"seed": 1234, "vistas": [2, 4]})");
  const uint64_t here = course_hash(block);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const uint64_t there = course_hash(block);
    (void)!write(fds[1], &there, sizeof there);
    _exit(0);
  }
  close(fds[1]);
  uint64_t there = 0;
  EXPECT_EQ(read(fds[0], &there, sizeof there), ssize_t(sizeof there));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(here, there);
  EXPECT_NE(here, course_hash(Dict::parse(R"({"seed": 1235, "vistas": [2, 4]})")));
}

// --- the wall textures ---

TEST(TunnelWalls, PixelsFollowTheirFormulas) {
  using K = TunnelWalls::Kind;
  struct Case {
    K kind;
    int x, y;
    Vec3 want;
  } cases[] = {
      {K::PANEL, 0, 0, Vec3(0.37662f)},      // a seam
      {K::PANEL, 10, 10, Vec3(1.12885f)},    // a rivet, saturating
      {K::PLATING, 0, 0, Vec3(0.2184f)},     // a seam
      {K::PLATING, 150, 150, Vec3(0.52479f)},  // a bolt's dark head
      {K::ROCK, 0, 0, Vec3(0.53649f, 0.52039f, 0.49357f)},
      {K::RIBBED, 0, 0, Vec3(0.32324f)},     // a groove
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.kind) << " at " << c.x << "," << c.y);
    expect_vec(TunnelWalls::pixel(c.kind, c.x, c.y), c.want, 1e-5f);
    const std::vector<uint8_t> px = TunnelWalls::bytes(c.kind);
    ASSERT_EQ(px.size(), size_t(256 * 256 * 4));
    const size_t at = (size_t(c.y) * 256 + size_t(c.x)) * 4;
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_NEAR(px[at + size_t(ch)], std::min(c.want[ch], 1.0f) * 255.0f, 1.0f) << ch;
    EXPECT_EQ(px[at + 3], 255);
  }
}

// --- the segments ---

TEST(TunnelRun, TubeRingsCornersAndTextureCoordinates) {
  TunnelWorld w;
  TunnelRun& t = *w.tunnel;
  MeshArrays a;
  t.tube_arrays(2, a);
  const int steps = 16;  // ceil(200 / 13)
  ASSERT_EQ(t.ring_steps(2), steps);
  ASSERT_EQ(a.positions.size(), size_t((steps + 1) * 9));
  EXPECT_EQ(a.indices.size(), size_t(steps * 8 * 6));
  EXPECT_EQ(a.normals.size(), a.positions.size());
  for (int k : {0, 7, steps}) {
    const double off = 400.0 + 200.0 * k / steps;
    const Transform f = t.frame_at(off);
    const float r = float(t.radius_at(off));
    for (int s : {0, 3, 8}) {
      SCOPED_TRACE(testing::Message() << "ring " << k << " side " << s);
      const float ang = (float(s % 8) + 0.5f) / 8.0f * TAU;
      const float wob = 1.0f + 0.03f * std::sin(4.0f * ang + 0.11f * float(off));
      const size_t v = size_t(k * 9 + s);
      expect_vec(a.positions[v], f.xform(Vec3(std::cos(ang), std::sin(ang), 0.0f) * r * wob), 2e-3f);
      EXPECT_FLOAT_EQ(a.uvs[v].x, float(s) / 8.0f * 3.0f);  // 0 to 3 round the ring
      EXPECT_NEAR(a.uvs[v].y, 0.05f * float(off), 1e-4f);
    }
  }
  // The faces look into the tube: the first triangle's normal points at the spine.
  const Vec3 p0 = a.positions[a.indices[0]], p1 = a.positions[a.indices[1]], p2 = a.positions[a.indices[2]];
  const Vec3 n = glm::cross(p1 - p0, p2 - p0);
  EXPECT_GT(glm::dot(n, t.frame_at(400.0).origin - p0), 0.0f);

  // Each 600 m of course has its own wall, cycling panel, plating, rock, ribbed.
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    MeshNode* tube = w.mesh_of(i, "Tube");
    ASSERT_NE(tube, nullptr);
    const int wall = (i * 200 / 600) % 4;
    EXPECT_EQ(tube->mesh()->surface_material(0), t._wall_mats[size_t(wall)]);
    EXPECT_EQ(t._wall_mats[size_t(wall)]->state.cull, CullMode::BACK);
    for_each_geometry(w.seg(i), [](GeometryNode& g) { EXPECT_FALSE(g.casts_shadow()) << g.name(); });
  }
  w.tunnel->_build_segment(12);  // 2400 m: the fifth section is panel again
  EXPECT_EQ(w.mesh_of(12, "Tube")->mesh()->surface_material(0), t._wall_mats[0]);
}

TEST(TunnelRun, GuideStripsTurnRedOnlyNearAGateOrFan) {
  TunnelWorld w(Dict::parse(R"({"gates": [{"at_seg": 2}], "fans": [{"at_seg": 4}]})"));
  const bool red[] = {false, false, true, false, true, false};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    MeshNode* strips = w.mesh_of(i, "GuideStrips");
    ASSERT_NE(strips, nullptr);
    EXPECT_EQ(strips->mesh()->surface_material(0), red[i] ? w.tunnel->_strip_mat_red : w.tunnel->_strip_mat);
  }
  // Two ribbons over the tube's 17 rings, at 0.93 of the radius, at angles 0 and pi.
  const MeshArrays& a = w.mesh_of(0, "GuideStrips")->mesh()->surface_arrays(0);
  ASSERT_EQ(a.positions.size(), size_t(2 * 17 * 2));
  const Transform f = w.tunnel->frame_at(0.0);
  expect_vec(a.positions[0], f.xform(Vec3(0.93f * 34.0f, 0.0f, 0.0f)), 2e-3f);
  expect_vec(a.positions[34], f.xform(Vec3(-0.93f * 34.0f, 0.0f, 0.0f)), 2e-3f);
}

TEST(TunnelRun, LampBandsEvery52MetresFrom13) {
  TunnelWorld w(Dict::parse(R"({"seg_len": 30, "segments": 8})"));
  // Bands at 13, 65, 117, 169: segments [0, 30), [60, 90), [90, 120), [150, 180) get one each.
  const bool lamps[] = {true, false, true, true, false, true};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    MeshNode* l = w.mesh_of(i, "Lamps");
    ASSERT_EQ(l != nullptr, lamps[i]);
    if (!l) continue;
    const MeshArrays& a = l->mesh()->surface_arrays(0);
    ASSERT_EQ(a.positions.size(), 18u);  // one band: 9 corners, two edges
    Vec3 mid(0.0f);  // the eight corners (the ninth closes the loop), both edges
    for (size_t v = 0; v < 16; ++v) mid += a.positions[v] / 16.0f;
    const double want = i == 0 ? 13 : i == 2 ? 65 : i == 3 ? 117 : 169;
    EXPECT_NEAR(w.tunnel->nearest_offset(mid), want, 0.3);
    // The first corner at angle 0, at 0.965 of the radius.
    EXPECT_NEAR(glm::length(a.positions[0] - w.tunnel->frame_at(want).origin),
                std::hypot(0.965 * 34.0, 0.6), 2e-3);
    EXPECT_EQ(l->mesh()->surface_material(0), w.tunnel->_lamp_mat);
  }
  MeshArrays a;
  TunnelWorld d;
  EXPECT_TRUE(d.tunnel->lamp_arrays(0, a));
  EXPECT_EQ(a.positions.size(), size_t(4 * 18));  // 13, 65, 117 and 169 in the first 200 m
}

TEST(TunnelRun, AVistaOpensTwoSidesWithAGrateAndEdges) {
  TunnelWorld w(Dict::parse(R"({"vistas": [1, 1, -1, 99, 50]})"));
  TunnelRun& t = *w.tunnel;
  const int full = 16 * 8 * 6;
  // Listed twice: one window of two sides over ring intervals 4 to 9.
  EXPECT_EQ(w.mesh_of(1, "Tube")->mesh()->surface_arrays(0).indices.size(), size_t(full - 2 * 6 * 6));
  for (int i : {0, 2, 3, 4, 5}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(w.mesh_of(i, "Tube")->mesh()->surface_arrays(0).indices.size(), size_t(full));
    EXPECT_EQ(w.mesh_of(i, "Grate"), nullptr);
  }
  const int s0 = t.vista_side(1);
  EXPECT_GE(s0, 0);
  EXPECT_LT(s0, 8);
  MeshNode* grate = w.mesh_of(1, "Grate");
  ASSERT_NE(grate, nullptr);
  EXPECT_EQ(grate->mesh()->surface_arrays(0).positions.size(), size_t(5 * 24));  // five boxes
  EXPECT_EQ(grate->mesh()->surface_material(0), t._machine_mat);
  ASSERT_NE(w.mesh_of(1, "VistaEdge0"), nullptr);
  ASSERT_NE(w.mesh_of(1, "VistaEdge1"), nullptr);
  // Each edge has a material of its own.
  EXPECT_NE(w.mesh_of(1, "VistaEdge0")->mesh()->surface_material(0),
            w.mesh_of(1, "VistaEdge1")->mesh()->surface_material(0));
  // The bars cross the window's middle angle just inside the wall.
  const float m = (float(s0) + 1.5f) / 8.0f * TAU;
  const MeshArrays& g = grate->mesh()->surface_arrays(0);
  Vec3 c(0.0f);
  for (size_t v = 0; v < 24; ++v) c += g.positions[v] / 24.0f;
  const double off = t.nearest_offset(c);
  const Transform f = t.frame_at(off);
  const Vec3 local = f.affine_inverse_rotation().xform(c);
  EXPECT_NEAR(std::atan2(local.y, local.x), std::remainder(m, TAU), 1e-3);
  EXPECT_NEAR(glm::length(Vec3(local.x, local.y, 0.0f)), 0.99 * t.radius_at(off), 0.05);
}

TEST(TunnelRun, AShortSegmentsVistaOpensToItsEndWhileTheGrateRunsPast) {
  // 100 m segments have 8 ring steps: the opening covers intervals 4 to 7, the grate and
  // edges still lie out over rings 4 to 10.
  TunnelWorld w(Dict::parse(R"({"seg_len": 100, "segments": 8, "vistas": [2]})"));
  TunnelRun& t = *w.tunnel;
  ASSERT_EQ(t.ring_steps(2), 8);
  EXPECT_EQ(w.mesh_of(2, "Tube")->mesh()->surface_arrays(0).indices.size(), size_t((8 * 8 - 2 * 4) * 6));
  const MeshArrays& g = w.mesh_of(2, "Grate")->mesh()->surface_arrays(0);
  Vec3 last(0.0f);
  for (size_t v = 4 * 24; v < 5 * 24; ++v) last += g.positions[v] / 24.0f;
  EXPECT_GT(t.nearest_offset(last), 300.0);  // past the segment's end
  EXPECT_NEAR(t.ring_offset(2, 10), 325.0, 1e-9);
}

// --- streaming ---

TEST(TunnelRun, StreamsOneSegmentPerStepInQueueOrder) {
  TunnelWorld w;
  EXPECT_EQ(w.built(), range(0, 5));
  for (int i = 0; i < 6; ++i) EXPECT_NE(w.seg(i), nullptr) << i;
  // At the start the window runs to segment 6: the first step builds it.
  w.physics_step();
  EXPECT_EQ(w.built(), range(0, 6));
  w.physics_step();
  EXPECT_EQ(w.built(), range(0, 6));

  // Far faster than a segment a step: one build a step, the queue's oldest first.
  w.fly_to(20 * 200 + 10);
  w.physics_step();  // queues 18..26, builds 18, frees 0..6
  EXPECT_EQ(w.built(), std::vector<int>{18});
  EXPECT_EQ(w.tunnel->_build_queue, range(19, 26));
  for (int i = 0; i <= 6; ++i) EXPECT_TRUE(w.seg(i) == nullptr) << i;  // renamed, going
  w.end_frame();
  EXPECT_EQ(w.tunnel->find_child("Seg0 freed"), nullptr);

  // By its turn 19 has left the window (38..46): built, then freed in the same step.
  w.fly_to(40 * 200 + 10);
  w.physics_step();
  EXPECT_TRUE(w.built().empty());
  Node* gone = w.tunnel->find_child("Seg19 freed");
  ASSERT_NE(gone, nullptr);
  EXPECT_TRUE(gone->is_freeing());
  EXPECT_EQ(w.tunnel->_build_queue.front(), 20);
  EXPECT_EQ(w.tunnel->_build_queue.back(), 46);
  w.end_frame();
  for (int n = 0; n < 7 + 9; ++n) w.physics_step();  // 20..26 come and go, then 38..46
  EXPECT_EQ(w.built(), range(38, 46));
  EXPECT_TRUE(w.tunnel->_build_queue.empty());
  w.end_frame();

  // Flying back builds the freed ones again, nearest the queue's order: lowest index first.
  w.fly_to(35 * 200 + 10);
  w.physics_step();
  EXPECT_EQ(w.built(), (std::vector<int>{33, 38, 39, 40, 41}));
  w.end_frame();
  for (int n = 0; n < 4; ++n) w.physics_step();
  EXPECT_EQ(w.built(), range(33, 41));
  w.end_frame();
  for (int i = 33; i <= 41; ++i) EXPECT_NE(w.seg(i), nullptr) << i;
  EXPECT_EQ(w.tunnel->child_count(), 9u);
}

TEST(TunnelRun, NearTheEndTheWindowStopsAtTheLastSegment) {
  TunnelWorld w(Dict::parse(R"({"segments": 3})"));
  EXPECT_EQ(w.built(), range(0, 2));  // fewer than six
  w.fly_to(w.tunnel->_total);         // past the last segment's end
  w.physics_step();
  EXPECT_EQ(w.built(), range(1, 2));  // cur is 3: two behind is 1
  EXPECT_TRUE(w.tunnel->_build_queue.empty());
  // A missing player stops the streaming.
  w.player->free_later();
  w.end_frame();
  w.physics_step();
  EXPECT_EQ(w.built(), range(1, 2));
}

}  // namespace
}  // namespace vx
