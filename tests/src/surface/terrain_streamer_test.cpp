// The terrain streamer headless: its index data, the want set around the camera, and the life
// of a chunk from queued to built, obsolete, reused and freed, with the workers' builds counted
// and held on a gate. The suites named ...Threads start workers; they also run under
// ThreadSanitizer.
#include "src/surface/terrain_streamer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <set>
#include <thread>

#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/null_renderer.h"
#include "src/core/touch.h"
#include "tests/support/terrain_streamer_rig.h"

namespace vx {
namespace {

using test_support::StreamerRig;

ChunkKey key(int l, int cx, int cz) { return TerrainStreamer::key_of(l, cx, cz); }

// The chunk nodes under the streamer that are alive now, with their recorded rectangles.
struct Rect {
  double x, z, w, h;
};
std::vector<Rect> chunk_rects(const TerrainStreamer& s) {
  std::vector<Rect> out;
  for (const auto& c : s.children()) {
    const Dict& r = c->meta()["rect"];
    if (r.is_array() && r.size() == 4) out.push_back({r[0].get<double>(), r[1].get<double>(), r[2].get<double>(), r[3].get<double>()});
  }
  return out;
}
// Whether a chunk node (built or still shown as obsolete) lies under every point of a grid over
// the square of half-width r around (x, z).
bool no_hole(const TerrainStreamer& s, double x, double z, double r) {
  const std::vector<Rect> rects = chunk_rects(s);
  for (double pz = z - r; pz <= z + r; pz += r / 16)
    for (double px = x - r; px <= x + r; px += r / 16) {
      bool in = false;
      for (const Rect& q : rects) in |= px >= q.x && px < q.x + q.w && pz >= q.z && pz < q.z + q.h;
      if (!in) {
        ADD_FAILURE() << "hole at " << px << ", " << pz;
        return false;
      }
    }
  return true;
}

TEST(TerrainStreamer, IndexDataForSixtyFourQuads) {
  const std::vector<uint32_t> p = TerrainStreamer::make_perimeter(64);
  ASSERT_EQ(p.size(), 256u);
  const std::pair<size_t, uint32_t> expect[] = {{0, 0},       {64, 64},     {65, 129},   {128, 4224},
                                                {129, 4223}, {192, 4160}, {193, 4095}, {255, 65}};
  for (auto [k, v] : expect) EXPECT_EQ(p[k], v) << "P[" << k << "]";
  EXPECT_EQ(std::set<uint32_t>(p.begin(), p.end()).size(), 256u) << "each edge vertex once";

  const std::vector<uint32_t> idx = TerrainStreamer::make_indices(64, p);
  ASSERT_EQ(idx.size(), 26112u);
  // The first grid quad, counter-clockwise seen from above, and the first skirt quad.
  EXPECT_EQ(std::vector<uint32_t>(idx.begin(), idx.begin() + 6), (std::vector<uint32_t>{0, 65, 1, 1, 65, 66}));
  const size_t skirt = 6u * 64 * 64;
  EXPECT_EQ(std::vector<uint32_t>(idx.begin() + skirt, idx.begin() + skirt + 6),
            (std::vector<uint32_t>{0, 1, 4226, 0, 4226, 4225}));
  // The last skirt quad closes the ring back to P[0].
  EXPECT_EQ(std::vector<uint32_t>(idx.end() - 6, idx.end()), (std::vector<uint32_t>{65, 0, 4225, 65, 4225, 4480}));

  EXPECT_NEAR(TerrainStreamer::skirt_drop(256.0), 11.68, 1e-9);
  EXPECT_NEAR(TerrainStreamer::skirt_drop(4096.0), 126.88, 1e-9);

  // The build: 4481 vertices, the grid on the generator's raw heights, the skirt under the edge.
  const TerrainGen gen(1, "earth");
  ChunkJob job;
  job.l = 0, job.cx = -3, job.cz = 2, job.size = 256.0, job.ox = -768.0, job.oz = 512.0;
  const ChunkData d = TerrainStreamer::_build_arrays(gen, job, 64, 65, p, true);
  ASSERT_EQ(d.verts.size(), 4481u);
  ASSERT_EQ(d.normals.size(), 4481u);
  EXPECT_EQ(d.verts[65 * 3 + 7], Vec3(28.0f, gen.height(-768.0f + 28.0f, 512.0f + 12.0f), 12.0f));
  EXPECT_EQ(d.verts[4225 + 65], d.verts[p[65]] - Vec3(0.0f, 11.68f, 0.0f));
  EXPECT_EQ(d.normals[4225 + 65], d.normals[p[65]]);
  EXPECT_GT(d.normals[0].y, 0.0f);
  EXPECT_NEAR(glm::length(d.normals[0]), 1.0f, 1e-5f);
  EXPECT_TRUE(d.has_scatter);
  job.l = 2, job.size = 1024.0;
  EXPECT_FALSE(TerrainStreamer::_build_arrays(gen, job, 4, 5, TerrainStreamer::make_perimeter(4), true).has_scatter);

  // Keys round-trip negative cells and name the node.
  EXPECT_EQ(TerrainStreamer::key_name(key(3, -5, 12)), "3:-5:12");
  const ChunkJob back = TerrainStreamer::job_of(key(1, -7, -1), 256.0);
  EXPECT_EQ(back.l, 1);
  EXPECT_EQ(back.cx, -7);
  EXPECT_EQ(back.cz, -1);
  EXPECT_EQ(back.ox, -3584.0);
}

TEST(TerrainStreamerThreads, WantSetAroundTheCamera) {
  StreamerRig rig;
  TerrainStreamer* s = rig.add();
  s->update_for(Vec3(0.0f, 300.0f, 0.0f));
  const std::vector<std::string> names = s->wanted_names();
  ASSERT_EQ(names.size(), 84u);
  std::vector<int> per_level(5, 0);
  for (const std::string& n : names) ++per_level[size_t(n[0] - '0')];
  EXPECT_EQ(per_level, (std::vector<int>{16, 12, 12, 12, 32}));
  std::set<std::string> finest, expect;
  for (const std::string& n : names)
    if (n[0] == '0') finest.insert(n);
  for (int z = -2; z <= 1; ++z)
    for (int x = -2; x <= 1; ++x) expect.insert(TerrainStreamer::key_name(key(0, x, z)));
  EXPECT_EQ(finest, expect);  // "0:-2:-2" ... "0:1:1"
  EXPECT_EQ(s->block(0), IVec2(-2, -2));
  EXPECT_EQ(s->block(4), IVec2(-2, -2));

  // At x = 2ks the camera lies in the third cell of each level's block.
  for (int l = 0; l < 5; ++l) {
    const double sz = 256.0 * (1 << l);
    s->update_for(Vec3(float(2 * 3 * sz), 0.0f, 0.0f));
    const IVec2 b = *s->block(l);
    EXPECT_EQ(b.x + 2, int(std::floor(2 * 3 * sz / sz))) << "level " << l;
  }

  // Inside one 512 m cell nothing is rebuilt; crossing a multiple of 512 m rebuilds.
  s->update_for(Vec3(10.0f, 0.0f, 10.0f));
  const int64_t rebuilds = s->want_rebuilds();
  for (float x : {20.0f, 300.0f, 511.9f}) s->update_for(Vec3(x, 50.0f, 400.0f));
  EXPECT_EQ(s->want_rebuilds(), rebuilds);
  s->update_for(Vec3(512.0f, 0.0f, 400.0f));
  EXPECT_EQ(s->want_rebuilds(), rebuilds + 1);
  s->update_for(Vec3(512.0f, 0.0f, -0.5f));
  EXPECT_EQ(s->want_rebuilds(), rebuilds + 2);

  // Four levels: the coarsest is then level 3, 72 chunks.
  StreamerRig four;
  TerrainStreamer* f = four.add([](TerrainStreamer& t) { t.levels = 4; });
  f->update_for(Vec3(0.0f));
  EXPECT_EQ(f->wanted_count(), 72u);
}

TEST(TerrainStreamerThreads, FirstUpdateInTheFirstFrameThenEveryQuarterSecond) {
  StreamerRig rig;
  rig.gate.close();
  auto* cam = rig.tree.root()->make_child<Camera>();
  cam->set_position(Vec3(0.0f, 300.0f, 0.0f));
  TerrainStreamer* s = rig.add();
  EXPECT_EQ(s->wanted_count(), 0u);
  rig.tree.advance(0.125);
  EXPECT_EQ(s->wanted_count(), 84u);
  EXPECT_EQ(s->want_rebuilds(), 1);
  cam->set_position(Vec3(5000.0f, 300.0f, 0.0f));
  rig.tree.advance(0.125);
  EXPECT_EQ(s->want_rebuilds(), 1);
  rig.tree.advance(0.125);  // 0.25 s after the first
  EXPECT_EQ(s->want_rebuilds(), 2);
  rig.gate.open();
}

// One table over the null renderer: each row sets up a streamer, drives it and checks what the
// tables and the scene hold.
struct LifecycleCase {
  const char* name;
  std::function<void(StreamerRig&)> run;
};

const LifecycleCase LIFECYCLE[] = {
    {"a key unwanted while queued is never built",
     [](StreamerRig& rig) {
       rig.gate.close();
       TerrainStreamer* s = rig.add();
       s->update_for(Vec3(0.0f));
       rig.gate.wait_entered(2);  // both workers hold one coarsest key each
       std::vector<ChunkKey> first;
       for (int l = 0; l < 5; ++l)
         for (int z = -3; z <= 2; ++z)
           for (int x = -3; x <= 2; ++x) first.push_back(key(l, x, z));
       s->update_for(Vec3(60000.0f, 0.0f, 60000.0f));  // every first key unwanted
       rig.gate.open();
       ASSERT_TRUE(rig.pump_settled());
       int built_first = 0;
       for (ChunkKey k : first) built_first += rig.builds_of(k);
       EXPECT_EQ(built_first, 2) << "only the two already in a worker's hands";
       EXPECT_EQ(s->built_count(), 84u);
       for (const auto& [k, n] : rig.counts) EXPECT_EQ(n, 1) << TerrainStreamer::key_name(k);
       EXPECT_EQ(s->builds(), 86);
     }},
    {"a chunk wanted again while obsolete is reused, not rebuilt",
     [](StreamerRig& rig) {
       TerrainStreamer* s = rig.add();
       s->update_for(Vec3(0.0f));
       ASSERT_TRUE(rig.pump_settled());
       MeshNode* corner = s->chunk(key(0, -2, -2));
       ASSERT_NE(corner, nullptr);
       EXPECT_EQ(corner->name(), "0:-2:-2");
       rig.gate.close();
       s->update_for(Vec3(600.0f, 0.0f, 0.0f));  // the finest block moves one cell pair east
       EXPECT_GT(s->obsolete_count(), 0u);
       EXPECT_EQ(s->chunk(key(0, -2, -2)), corner) << "still shown";
       s->update_for(Vec3(0.0f));
       EXPECT_EQ(s->obsolete_count(), 0u);
       EXPECT_EQ(s->built_count(), 84u);
       EXPECT_EQ(s->chunk(key(0, -2, -2)), corner);
       rig.gate.open();
       ASSERT_TRUE(rig.pump_settled());
       EXPECT_EQ(rig.builds_of(key(0, -2, -2)), 1);
       EXPECT_EQ(s->chunk(key(0, -2, -2)), corner);
     }},
    {"an obsolete chunk stays until every overlapping wanted chunk is built",
     [](StreamerRig& rig) {
       TerrainStreamer* s = rig.add();
       s->update_for(Vec3(0.0f));
       ASSERT_TRUE(rig.pump_settled());
       const Weak<MeshNode> old(s->chunk(key(0, -2, -2)));
       rig.gate.close();
       const int before = rig.gate.entered();
       s->update_for(Vec3(600.0f, 0.0f, 0.0f));
       // Level 1 now covers the old finest corner with cell (-1, -1), which was left out
       // before. One build at a time: the corner stays until that cell is built, and no point
       // of the ground is ever uncovered.
       for (int i = 0;; ++i) {
         ASSERT_LT(i, 100);
         ASSERT_TRUE(rig.pump([&] { return rig.gate.entered() > before + i || s->pending_count() == 0; }));
         EXPECT_TRUE(old.is_alive() || s->chunk(key(1, -1, -1))) << "freed before its cover was built";
         EXPECT_TRUE(no_hole(*s, 0.0, 0.0, 1500.0)) << "after build " << i;
         if (s->pending_count() == 0) break;
         rig.gate.allow(1);
       }
       rig.gate.open();
       ASSERT_TRUE(rig.pump_settled());
       rig.tree.advance(0.0);  // frees land at the end of a frame
       EXPECT_FALSE(old.is_alive());
       EXPECT_EQ(s->obsolete_count(), 0u);
       EXPECT_EQ(chunk_rects(*s).size(), 84u);
       EXPECT_TRUE(no_hole(*s, 600.0, 0.0, 10000.0));
     }},
    {"has_ground_at: nothing before the first chunk, low edges in, high edges out",
     [](StreamerRig& rig) {
       TerrainStreamer* s = rig.add([](TerrainStreamer& t) { t.levels = 1; });
       EXPECT_FALSE(s->has_ground_at(0.0, 0.0));
       s->update_for(Vec3(0.0f));
       EXPECT_FALSE(s->has_ground_at(0.0, 0.0)) << "wanted, not built";
       ASSERT_TRUE(rig.pump_settled());
       ASSERT_EQ(s->built_count(), 36u);  // the one level is the coarsest: 6 x 6
       EXPECT_TRUE(s->has_ground_at(-768.0, -768.0));
       EXPECT_TRUE(s->has_ground_at(767.9, 767.9));
       EXPECT_FALSE(s->has_ground_at(768.0, 0.0));
       EXPECT_FALSE(s->has_ground_at(0.0, 768.0));
       EXPECT_FALSE(s->has_ground_at(-768.1, 0.0));
     }},
    {"shadows off above level 1 and on touch; trees only on level 0",
     [](StreamerRig& rig) {
       TerrainStreamer* s = rig.add([](TerrainStreamer& t) { t.scatter = true; });
       s->update_for(Vec3(-12000.0f, 0.0f, 9000.0f));
       ASSERT_TRUE(rig.pump_settled());
       int trees = 0;
       for (const auto& c : s->children()) {
         auto* m = dynamic_cast<MeshNode*>(c.get());
         ASSERT_NE(m, nullptr);
         const int l = m->name()[0] - '0';
         EXPECT_EQ(m->casts_shadow(), l <= 1) << m->name();
         EXPECT_EQ(m->mesh()->surface(0).shared_indices, s->shared_indices());
         EXPECT_TRUE(m->mesh()->surface(0).valid);
         for (const auto& item : m->children()) {
           auto* inst = dynamic_cast<InstancedMesh*>(item.get());
           ASSERT_NE(inst, nullptr);
           EXPECT_LE(l, 1) << "scatter only on the two finest levels";
           EXPECT_GT(inst->instance_count(), 0);
           if (inst->name() == "Trees") {
             ++trees;
             EXPECT_EQ(l, 0);
             EXPECT_TRUE(inst->casts_shadow());
           } else {
             EXPECT_FALSE(inst->casts_shadow()) << inst->name();
           }
         }
       }
       EXPECT_GT(trees, 0) << "no tree near the forest spot";

       StreamerRig touch;
       touch.tree.services().provide(touch.tree, std::make_unique<Touch>())->active = true;
       TerrainStreamer* t = touch.add([](TerrainStreamer& st) { st.scatter = true; });
       EXPECT_EQ(t->active_res(), 48);
       EXPECT_EQ(t->active_levels(), 4);
       EXPECT_EQ(t->worker_threads(), 2);
       t->update_for(Vec3(-12000.0f, 0.0f, 9000.0f));
       ASSERT_TRUE(touch.pump_settled());
       EXPECT_EQ(t->built_count(), 72u);
       for (const auto& c : t->children()) {
         EXPECT_FALSE(static_cast<GeometryNode*>(c.get())->casts_shadow()) << c->name();
         for (const auto& item : c->children()) EXPECT_FALSE(static_cast<GeometryNode*>(item.get())->casts_shadow());
       }
     }},
    {"web: no thread, at most one chunk a frame, res 40",
     [](StreamerRig& rig) {
       rig.os.set_feature("web", true);
       rig.tree.root()->make_child<Camera>()->set_position(Vec3(0.0f, 300.0f, 0.0f));
       TerrainStreamer* s = rig.add([](TerrainStreamer& t) { t.processor_count = 8; });
       EXPECT_EQ(s->worker_threads(), 0);
       EXPECT_EQ(s->active_res(), 40);
       for (int frame = 1; frame <= 5; ++frame) {
         rig.tree.advance(1.0 / 60.0);
         EXPECT_EQ(s->built_count(), size_t(frame));
         EXPECT_EQ(s->builds(), frame);
       }
       // The first are the coarsest.
       for (const auto& c : s->children()) EXPECT_EQ(c->name()[0], '4') << c->name();
       EXPECT_EQ(static_cast<MeshNode*>(s->children()[0].get())->mesh()->surface_arrays(0).vertex_count(), 41u * 41u + 160u);
     }},
    {"a streamer taken out of the tree joins its workers and adds nothing after",
     [](StreamerRig& rig) {
       TerrainStreamer* s = rig.add();
       s->update_for(Vec3(0.0f));
       rig.gate.wait_entered(1);
       std::unique_ptr<Node> held = rig.tree.root()->remove_child(s);
       EXPECT_EQ(s->worker_threads(), 0);
       const size_t children = s->children().size();
       const int64_t builds = s->builds();
       for (int i = 0; i < 5; ++i) rig.tree.advance(0.1);  // any posted flush runs now
       EXPECT_EQ(s->children().size(), children);
       s->flush();
       EXPECT_EQ(s->children().size(), children);
       EXPECT_EQ(s->builds(), builds);
     }},
};

TEST(TerrainStreamerThreads, Lifecycle) {
  for (const LifecycleCase& c : LIFECYCLE) {
    SCOPED_TRACE(c.name);
    StreamerRig rig;
    c.run(rig);
    // Every case ends with a frame on the null renderer: the chunks draw with one index list.
    rig.tree.root()->make_child<Camera>()->set_position(Vec3(0.0f, 400.0f, 0.0f));
    NullRenderer r;
    EXPECT_TRUE(r.draw(rig.tree));
  }
}

TEST(TerrainStreamerThreads, WorkerCountFromTheCores) {
  const struct {
    int cores;
    bool touch;
    int workers;
  } rows[] = {{1, false, 2}, {4, false, 2}, {6, false, 4}, {8, false, 4}, {8, true, 2}, {1, true, 2}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.cores << " cores, touch " << r.touch);
    EXPECT_EQ(TerrainStreamer::worker_count(r.cores, r.touch), r.workers);
  }
  StreamerRig rig;
  EXPECT_EQ(rig.add([](TerrainStreamer& t) { t.processor_count = 6; })->worker_threads(), 4);
}

TEST(TerrainStreamer, NoGeneratorStreamsNothing) {
  StreamerRig rig;
  rig.gen = nullptr;
  rig.tree.root()->make_child<Camera>();
  TerrainStreamer* s = rig.add();
  rig.tree.advance(1.0);
  EXPECT_EQ(s->worker_threads(), 0);
  EXPECT_EQ(s->wanted_count(), 0u);
  EXPECT_FALSE(s->has_ground_at(0.0, 0.0));
}

// Stopping and a long flight with 4 workers.
class StreamerWithHook : public TerrainStreamer {
 public:
  std::latch* stopping = nullptr;
  void on_detach() override {
    if (stopping) stopping->count_down();
    TerrainStreamer::on_detach();
  }
};

TEST(TerrainStreamerThreads, StoppingWhileEveryWorkerIsHeldJoinsAll) {
  StreamerRig rig;
  rig.gate.close();
  std::latch stopping(1);
  auto made = std::make_unique<StreamerWithHook>();
  made->stopping = &stopping;
  TerrainStreamer* s = rig.add([](TerrainStreamer& t) { t.processor_count = 8; }, std::move(made));
  ASSERT_EQ(s->worker_threads(), 4);
  s->update_for(Vec3(0.0f));
  rig.gate.wait_entered(4);
  // The gate opens only once the stop has begun: every worker is inside a build then.
  std::thread opener([&] {
    stopping.wait();
    rig.gate.open();
  });
  std::unique_ptr<Node> gone = rig.tree.root()->remove_child(s);
  opener.join();
  EXPECT_EQ(s->worker_threads(), 0);
  EXPECT_GE(s->builds(), 4);
  gone.reset();  // the streamer is freed; its workers' posted flushes are still queued
  for (int i = 0; i < 3; ++i) rig.tree.advance(0.1);
  EXPECT_TRUE(rig.tree.root()->children().empty());
}

TEST(TerrainStreamerThreads, FreedInTheTreeWithWorkBuilding) {
  StreamerRig rig;
  TerrainStreamer* s = rig.add([](TerrainStreamer& t) { t.processor_count = 8; });
  s->update_for(Vec3(0.0f));
  rig.gate.wait_entered(6);
  s->free_later();
  rig.tree.advance(0.0);
  for (int i = 0; i < 3; ++i) rig.tree.advance(0.1);
  EXPECT_TRUE(rig.tree.root()->children().empty());
}

TEST(TerrainStreamerThreads, SoakFlyingOverManyCells) {
  StreamerRig rig;
  TerrainStreamer* s = rig.add([](TerrainStreamer& t) {
    t.processor_count = 8;
    t.res = 8;
    t.scatter = true;
    t.build_fn = nullptr;  // the real build
  });
  ASSERT_EQ(s->worker_threads(), 4);
  Vec3 p(-12000.0f, 300.0f, 9000.0f);
  for (int step = 0; step < 60; ++step) {
    p += Vec3(700.0f, 0.0f, step % 2 ? 300.0f : -450.0f);
    s->update_for(p);
    for (int f = 0; f < 3; ++f) rig.tree.advance(0.0);
  }
  ASSERT_TRUE(rig.pump_settled());
  rig.tree.advance(0.0);
  EXPECT_EQ(s->built_count(), 84u);
  EXPECT_EQ(s->obsolete_count(), 0u);
  EXPECT_EQ(s->children().size(), 84u);
  EXPECT_TRUE(s->has_ground_at(p.x, p.z));
  EXPECT_TRUE(no_hole(*s, p.x, p.z, 4000.0));  // the camera is at least a coarsest cell from the edge
}

}  // namespace
}  // namespace vx
