// Diag's profiler: spikes near marks, the report lines and their number formats, periods,
// prefixes and the web build's output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "engine/physics/physics_body.h"
#include "engine/physics/physics_space.h"
#include "engine/physics/trigger_volume.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "engine/ui/controls.h"
#include "src/core/diag.h"
#include "src/data/weapon_data.h"
#include "tests/src/core/dev_test_tree.h"

namespace vx {
namespace {

constexpr double FRAME_MS = 15.625;  // 64 fps: every sum below is exact in binary

// The wall-clock figures (process and physics time, and what is derived from them) and the
// allocator's bytes differ from run to run; everything else is compared as printed. (No
// std::regex: g++ 12 warns inside it under the sanitizers.)
std::string mask_wall_clock(std::string line) {
  auto is_number = [](char c) { return (c >= '0' && c <= '9') || c == '.'; };
  for (const char* key :
       {"cpu=", "phys=", "proc=", "render=", "engine=", "sum=", "smem=", "cpu ", "phys "}) {
    const std::string k = key;
    for (size_t at = line.find(k); at != std::string::npos; at = line.find(k, at + 1)) {
      if (at > 0 && line[at - 1] != ' ' && line[at - 1] != '(') continue;
      // The label's "phys" is its second word after "cpu"; "phys 7 obj" counts objects.
      if (k == "phys " && line.compare(at < 6 ? 0 : at - 6, 6, "cpu * ") != 0) continue;
      size_t from = at + k.size(), to = from;
      while (to < line.size() && is_number(line[to])) ++to;
      if (k == "smem=" && to < line.size() && (line[to] == 'k' || line[to] == 'M')) ++to;
      if (to > from && (k.back() == '=' || to == line.size() || line[to] == ' '))
        line.replace(from, to - from, "*");
    }
  }
  return line;
}

std::vector<std::string> starting_with(const std::vector<std::string>& lines,
                                       const std::string& head) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.rfind(head, 0) == 0) out.push_back(l);
  return out;
}

struct ProfTree : DevTree {
  ProfTree() {
    start();
    tree.set_ticks_per_second(64);  // one physics step per frame
    printed([&] { frame(0.0); });   // the start-up lines
    Diag::PROFILING = true;
  }
};

TEST(DiagSpikes, ThresholdsAndTheMarkWindow) {
  struct Case {
    const char* name;
    const char* mark;  // "" none; set just before the frames
    std::vector<double> frames_ms;
    const char* spike;  // the SPIKE line expected after the last frame, or ""
  } cases[] = {
      {"119.9 ms untagged", "", {16.0, 119.9}, ""},
      {"120.0 ms untagged", "", {16.0, 120.0}, "SPIKE 120.0ms near=-"},
      {"24.0 ms after a mark", "explosion", {24.0}, ""},
      {"24.1 ms after a mark", "explosion", {24.1}, "SPIKE 24.1ms near=explosion"},
      {"mark at age 3", "debris", {16.0, 16.0, 16.0, 30.0}, "SPIKE 30.0ms near=debris"},
      {"mark at age 4", "debris", {16.0, 16.0, 16.0, 16.0, 30.0}, ""},
      {"120 ms long after a mark",
       "debris",
       {16.0, 16.0, 16.0, 16.0, 130.0},
       "SPIKE 130.0ms near=-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProfTree g;
    g.frame(16.0);  // the first profiled frame only sets the stamp
    if (*c.mark) g.diag->mark(c.mark);
    std::vector<std::string> out = printed([&] {
      for (double ms : c.frames_ms) g.frame(ms);
    });
    std::vector<std::string> spikes = starting_with(out, "[DIAG] SPIKE");
    if (*c.spike) {
      ASSERT_EQ(spikes.size(), 1u);
      EXPECT_EQ(spikes[0], std::string("[DIAG] ") + c.spike);
      EXPECT_EQ(g.diag->lines().back().substr(9), c.spike);  // an event line: stamped, kept
    } else {
      EXPECT_TRUE(spikes.empty()) << spikes[0];
    }
  }
}

TEST(DiagSpikes, TheFirstProfiledFrameMeasuresNothingAndTheRunStopsAt200) {
  ProfTree g;
  auto out = printed([&] { g.frame(500.0); });
  EXPECT_TRUE(starting_with(out, "[DIAG] SPIKE").empty());
  printed([&] { g.frames(205, 130.0); });
  EXPECT_EQ(g.diag->spike_count(), Diag::MAX_SPIKES);
}

TEST(DiagFormats, CountsBytesAndWholeNumbers) {
  struct Case {
    int64_t value;
    const char* count;
    const char* bytes;
  } cases[] = {
      {0, "0", "0"},
      {999, "999", "999"},
      {1000, "1.0k", "1000"},
      {1023, "1.0k", "1023"},
      {1024, "1.0k", "1k"},
      {1536, "1.5k", "2k"},  // half a step rounds up
      {999949, "999.9k", "977k"},
      {1000000, "1.0M", "977k"},
      {1048575, "1.0M", "1024k"},
      {1048576, "1.0M", "1M"},
      {3500000, "3.5M", "3M"},
      {5 * 1048576 + 524288, "5.8M", "6M"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Diag::count_text(c.value), c.count);
    EXPECT_EQ(Diag::bytes_text(c.value), c.bytes);
  }
  EXPECT_EQ(Diag::whole_text(2.5), "3");
  EXPECT_EQ(Diag::whole_text(0.49), "0");
  EXPECT_EQ(Diag::whole_text(99999.0), "99999");
}

TEST(DiagReport, PerfProfFrameAndGpuLinesAsPrinted) {
  ProfTree g;
  g.open_scene("scenes/test/diag_probe");
  g.perf->render = RenderFigures{12, 1234567, 40, 3 * 1048576, 1536, 512, "llvmpipe", "Mesa"};
  // Five gun bolts in the scene's bolt field, alive for longer than the report takes.
  WeaponData gun;
  gun.projectile_life = 100.0f;
  for (int i = 0; i < 5; ++i) g.bullets->spawn(&gun, nullptr, Transform(), Vec3(0.0f));
  // The bolts hang still, so their field times no "bolt" section of its own into the lines.
  Diag::off.bolts = true;
  struct Restore {
    ~Restore() { Diag::off.bolts = false; }
  } restore;
  std::vector<std::string> out = printed([&] {
    // The report comes when 3.0 s of profiled frames have passed.
    for (int i = 0; i < 192; ++i) {
      g.diag->prof("ship", 2.0);
      g.diag->prof("s_fly", 1.5);  // a part of "ship": shown, not added again
      g.diag->prof("ai", 0.5);
      g.frame(FRAME_MS);
    }
  });
  std::vector<std::string> perf = starting_with(out, "[PERF] ");
  ASSERT_EQ(perf.size(), 4u) << (out.empty() ? "" : out.back());

  char gpu[256];
  std::snprintf(gpu, sizeof gpu,
                "[PERF] GPUINFO os=Linux model=? renderer=forward_plus gpu=llvmpipe vendor=Mesa "
                "cores=%d phz=64 vp=1280x720 win=1280x720 xr=false ver=%s",
                PerfCounters::processor_count(), PerfCounters::version().c_str());
  EXPECT_EQ(perf[0], gpu);

  char expected[512];
  std::snprintf(expected, sizeof expected,
                "[PERF] PERF scn=diag_probe fps=64 min=64 worst=16ms cpu=*ms phys=*ms steps=1.0 "
                "draw=12 tri=1.2M robj=40 vmem=3M tex=2k buf=512 nodes=%lld orph=%lld res=%lld "
                "smem=* pact=0 ppair=0 pisl=0 bullets=5 prom=0",
                (long long)g.perf->node_count(), (long long)g.perf->orphan_count(),
                (long long)g.perf->resource_count());
  EXPECT_EQ(mask_wall_clock(perf[1]), expected);
  EXPECT_EQ(perf[2], "[PERF] PROF ship=2.0 s_fly=1.5 ai=0.5 ");
  EXPECT_EQ(mask_wall_clock(perf[3]),
            "[PERF] FRAME frame=15.6 fps=64.0 | proc=* phys=* render=* || scripts=2.5 engine=* "
            "render=* (sum=*)");

  // The split adds up to the frame: render and engine are what the others leave.
  double proc = 0, phys = 0, render = 0, scripts = 0, engine = 0, render2 = 0, sum = 0;
  ASSERT_EQ(std::sscanf(perf[3].c_str(),
                        "[PERF] FRAME frame=%*f fps=%*f | proc=%lf phys=%lf render=%lf || "
                        "scripts=%lf engine=%lf render=%lf (sum=%lf)",
                        &proc, &phys, &render, &scripts, &engine, &render2, &sum),
            7);
  EXPECT_NEAR(render, std::max(15.625 - proc - phys, 0.0), 0.11);
  EXPECT_NEAR(engine, std::max(proc + phys - 2.5, 0.0), 0.11);
  EXPECT_NEAR(sum, 2.5 + engine + render, 0.11);

  // The performance label, two lines on the overlay.
  const std::string label = mask_wall_clock(g.diag->perf_label()->text());
  EXPECT_EQ(label.substr(0, label.find('\n')), "fps 64/64  16ms  cpu * phys *  draw 12  tri 1.2M");
  char second[128];
  std::snprintf(second, sizeof second, "vmem 3M tex 2k  nodes %lld  phys 0 obj / 0 pair",
                (long long)g.perf->node_count());
  EXPECT_EQ(label.substr(label.find('\n') + 1), second);

  // The next period: no GPU line, the sums start again, and with no section timed no PROF.
  // Its end is also 6 s of profiling: the first census.
  out = printed([&] { g.frames(192, FRAME_MS); });
  std::vector<std::string> heads;
  for (const std::string& l : starting_with(out, "[PERF] ")) heads.push_back(l.substr(7, 5));
  EXPECT_EQ(heads, (std::vector<std::string>{"PERF ", "FRAME", "SCENE"}));
}

TEST(DiagReport, APeriodWithoutFramesCarriesItsSums) {
  ProfTree g;
  g.diag->prof("fx", 6.4);
  // One 3 s frame: it reaches the period but measures nothing (it is the first profiled one).
  std::vector<std::string> out = printed([&] { g.frame(3000.0); });
  std::vector<std::string> perf = starting_with(out, "[PERF] ");
  ASSERT_EQ(perf.size(), 2u);
  EXPECT_EQ(perf[0].substr(0, 15), "[PERF] GPUINFO ");
  EXPECT_EQ(mask_wall_clock(perf[1]).substr(0, 47),
            "[PERF] PERF scn=- fps=0 min=0 worst=0ms cpu=*ms");
  // The sums carried over are reported with the frames of the next period.
  out = printed([&] { g.frames(64, 46.875); });  // 3.0 s
  perf = starting_with(out, "[PERF] PROF");
  ASSERT_EQ(perf.size(), 1u);
  EXPECT_EQ(perf[0], "[PERF] PROF fx=0.1 ");
}

TEST(DiagReport, LowestRateStaysAtItsMarkWithoutReadings) {
  DevTree g;
  // Without the counters service no rate is ever read.
  g.tree.services().destroy_all(g.tree);
  g.platform = nullptr, g.page = nullptr, g.handheld = nullptr, g.perf = nullptr, g.input = nullptr;
  g.start();
  Diag::PROFILING = true;
  std::vector<std::string> out = printed([&] { g.frames(193, FRAME_MS); });
  std::vector<std::string> perf = starting_with(out, "[PERF] PERF");
  ASSERT_EQ(perf.size(), 1u);
  EXPECT_NE(perf[0].find(" fps=64 min=99999 "), std::string::npos) << perf[0];
}

TEST(DiagReport, BenchAndAblationPrefixesAndPeriods) {
  ProfTree g;
  g.open_scene("scenes/test/diag_probe");
  g.diag->bench_tag = "low";
  g.ablate->stand_in_tag = "fog";
  std::vector<std::string> out = printed([&] {
    for (int i = 0; i < 64; ++i) {  // 1.0 s: the benchmark's report period
      g.diag->prof("ship", 1.0);
      g.frame(FRAME_MS);
    }
  });
  // The scene timer (at 6.0, already past the benchmark's 4.0) fired on the first frame.
  std::vector<std::string> scene = starting_with(out, "[PERF] SCENE");
  ASSERT_EQ(scene.size(), 1u);
  EXPECT_EQ(scene[0],
            "[PERF] SCENE bench=low scn=diag_probe meshinst=0 surf=0 umesh=0 umat=0 shader=0 "
            "lights=0 parts=0 bodies=0 shapes=0");
  ASSERT_EQ(starting_with(out, "[PERF] PERF bench=low abl=fog scn=diag_probe fps=").size(), 1u);
  EXPECT_EQ(starting_with(out, "[PERF] PROF bench=low abl=fog ship=1.0 ").size(), 1u);
  EXPECT_EQ(starting_with(out, "[PERF] FRAME bench=low abl=fog frame=15.6 fps=64.0 |").size(), 1u);

  // Without a benchmark the census comes every 12 s, its first 6 s into profiling.
  ProfTree h;
  h.open_scene("scenes/test/diag_probe");
  auto census_times = [&](int frames) {
    std::vector<double> at;
    for (int i = 0; i < frames; ++i) {
      auto lines = printed([&] { h.frame(FRAME_MS); });
      if (!starting_with(lines, "[PERF] SCENE scn=diag_probe ").empty()) at.push_back(i + 1);
    }
    return at;
  };
  // Frame 384 ends 6.0 s of profiled frames, frame 1152 ends 18.0 s.
  EXPECT_EQ(census_times(1200), (std::vector<double>{384, 1152}));
}

// Every node class the census knows, and some it skips. Mesh A has two surfaces with their
// own materials (one lit, one GLSL); mesh B has one surface without a material.
std::unique_ptr<Node> census_scene() {
  auto scene = std::make_unique<Node>("CensusScene");
  auto lit = SurfaceMaterial::make(), lit_override = SurfaceMaterial::make();
  auto glsl = std::make_shared<GlslMaterial>(), glsl_surface = std::make_shared<GlslMaterial>();
  auto a = Mesh::make();
  a->add_surface(make_box({1, 1, 1}), lit);
  a->add_surface(make_box({2, 1, 1}), glsl);
  auto b = Mesh::from_arrays(make_box({1, 1, 1}));

  scene->make_child<MeshNode>("Plain", a);  // lit, glsl
  scene->make_child<MeshNode>("Overridden", a)->set_material_override(lit_override);
  scene->make_child<MeshNode>("OneSurfaceOwn", a)->set_surface_material(1, glsl_surface);
  scene->make_child<MeshNode>("NoMaterial", b);  // drawn with the plain material: none counted
  // A mesh node without a mesh counts nowhere, but its children are walked.
  scene->make_child<MeshNode>("NoMesh")->make_child<SunLight>();
  auto* rocks = scene->make_child<InstancedMesh>("Rocks", b);
  rocks->set_instance_count(500);  // still one instance of one mesh
  rocks->set_material_override(glsl);
  scene->make_child<Camera>();

  auto* holder = scene->make_child<WorldNode>("Bodies");
  holder->make_child<StaticBody>()->set_shape(Shape::box({1, 1, 1}));
  holder->make_child<DynamicBody>()->set_shape(Shape::sphere(1));
  holder->make_child<TriggerVolume>();  // a body without a shape
  return scene;
}

TEST(DiagReport, SceneCensusCountsEachNodeInTheFirstClassThatFits) {
  SceneRegistry::instance().add("scenes/test/census", census_scene);
  ProfTree g;
  g.open_scene("scenes/test/census");
  g.diag->bench_tag = "low";  // the census at the first profiled frame
  std::vector<std::string> out = printed([&] { g.frame(FRAME_MS); });
  // Mesh instances: the four mesh nodes with a mesh and the instanced one; surfaces 2+2+2+1+1;
  // materials lit, glsl, lit_override, glsl_surface (two of them GLSL).
  EXPECT_EQ(starting_with(out, "[PERF] SCENE"),
            std::vector<std::string>{"[PERF] SCENE bench=low scn=census meshinst=5 surf=8 umesh=2 "
                                     "umat=4 shader=2 lights=1 parts=0 bodies=3 shapes=2"});
}

// Boxes that stay awake on a static floor: two stacked (one island, two contacts), one alone
// (one island, one contact) and two floating apart without gravity (an island each).
std::unique_ptr<Node> box_scene() {
  auto scene = std::make_unique<Node>("Boxes");
  auto* floor = scene->make_child<StaticBody>("Floor");
  floor->set_shape(Shape::box({40, 1, 40}));
  floor->set_position({0, -0.5f, 0});
  struct Box {
    Vec3 at;
    float gravity;
  } boxes[] = {{{0, 0.5f, 0}, 1}, {{0, 1.5f, 0}, 1}, {{8, 0.5f, 0}, 1}, {{-8, 5, 0}, 0},
               {{-14, 5, 0}, 0}};
  for (const Box& b : boxes) {
    auto* box = scene->make_child<DynamicBody>();
    box->set_shape(Shape::box({1, 1, 1}));
    box->set_position(b.at);
    box->set_gravity_scale(b.gravity);
    box->set_can_sleep(false);
  }
  return scene;
}

TEST(DiagReport, PhysicsFiguresOfTheLastStepReachTheReport) {
  SceneRegistry::instance().add("scenes/test/boxes", box_scene);
  ProfTree g;
  g.open_scene("scenes/test/boxes");
  std::vector<std::string> out = printed([&] { g.frames(192, FRAME_MS); });
  EXPECT_EQ(g.perf->physics.active_objects, 5);
  EXPECT_EQ(g.perf->physics.collision_pairs, 3);
  EXPECT_EQ(g.perf->physics.islands, 4);
  std::vector<std::string> perf = starting_with(out, "[PERF] PERF ");
  ASSERT_EQ(perf.size(), 1u);
  EXPECT_NE(perf[0].find(" pact=5 ppair=3 pisl=4 "), std::string::npos) << perf[0];
  const std::string label = g.diag->perf_label()->text();
  EXPECT_EQ(label.substr(label.size() - 19), "phys 5 obj / 3 pair");

  // The boxes gone, the next step counts nothing, and neither does the next report.
  g.tree.current_scene()->free_later();
  out = printed([&] { g.frames(192, FRAME_MS); });
  perf = starting_with(out, "[PERF] PERF ");
  ASSERT_EQ(perf.size(), 1u);
  EXPECT_NE(perf[0].find(" pact=0 ppair=0 pisl=0 "), std::string::npos) << perf[0];
}

TEST(DiagReport, NoCensusWithoutAScene) {
  ProfTree g;
  std::vector<std::string> out = printed([&] { g.frames(400, FRAME_MS); });
  EXPECT_TRUE(starting_with(out, "[PERF] SCENE").empty());
  EXPECT_FALSE(starting_with(out, "[PERF] PERF scn=- ").empty());
}

TEST(DiagReport, ProfilingOffCostsNothingAndKeepsTheTimers) {
  ProfTree g;
  Diag::PROFILING = false;
  g.diag->prof("ship", 5.0);  // dropped
  std::vector<std::string> out = printed([&] { g.frames(400, FRAME_MS); });
  EXPECT_TRUE(starting_with(out, "[PERF]").empty());
  Diag::PROFILING = true;
  out = printed([&] { g.frames(193, FRAME_MS); });
  EXPECT_TRUE(starting_with(out, "[PERF] PROF").empty());
  EXPECT_EQ(starting_with(out, "[PERF] PERF").size(), 1u);
}

TEST(DiagWebReport, LinesGoToThePageAndAreNeverPrinted) {
  DevTree g({}, {"web"});
  g.page->functions = {"__vxlogA"};
  g.start();
  printed([&] { g.frame(0.0); });
  Diag::PROFILING = true;  // a benchmark run with diagnostics off: the page drops them
  std::vector<std::string> out = printed([&] { g.frames(193, FRAME_MS); });
  EXPECT_TRUE(starting_with(out, "[PERF]").empty());
  std::vector<std::string> sent;
  for (const auto& c : g.page->calls)
    if (c.kind == "call" && c.name == "__vxlogA") sent.push_back(c.value[0].get<std::string>());
  ASSERT_EQ(sent.size(), 3u);  // GPUINFO, PERF, FRAME
  EXPECT_EQ(sent[0].substr(0, 35), "GPUINFO os=Web model=? renderer=gl_");
  EXPECT_NE(sent[0].find("renderer=gl_compat(web) "), std::string::npos);
  EXPECT_EQ(sent[1].substr(0, 5), "PERF ");
  EXPECT_EQ(sent[2].substr(0, 6), "FRAME ");
}

}  // namespace
}  // namespace vx
