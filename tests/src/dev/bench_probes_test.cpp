// The benchmarks and probes: the freeze probe's schedule, log and report; the asteroid bench's
// average and the cap it lifts; the bolt probe's shooters and closing line; the projectile
// layout probe's three modes; the native probe's two answers; the firing bench's label and
// toggle.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/input/input_event.h"
#include "engine/platform/platform.h"
#include "engine/render/null_renderer.h"
#include "engine/render/renderer_window.h"
#include "engine/ui/controls.h"
#include "src/combat/bolt_field.h"
#include "src/combat/weapon_system.h"
#include "src/core/diag.h"
#include "src/core/registry.h"
#include "src/dev/asteroid_bench.h"
#include "src/dev/bolt_load_probe.h"
#include "src/dev/bullet_arch_probe.h"
#include "src/dev/firing_bench.h"
#include "src/dev/freeze_probe.h"
#include "src/dev/test_native.h"
#include "src/effects/asteroid_manager.h"
#include "src/ship/combat_ship.h"
#include "tests/support/game_world.h"

namespace vx {
namespace {

// The process id and the running count in the name keep parallel test processes and repeated calls
// apart. Leftovers at that path are removed, but nothing is created: one freeze test relies on
// this to put a plain file there instead.
std::string temp_folder(const std::string& tag) {
  static int count = 0;
  const std::string f = testing::TempDir() + "bench_probes_" + tag + "_" +
                        std::to_string(getpid()) + "_" + std::to_string(++count);
  std::filesystem::remove_all(f);
  return f;
}

// A file that can't be opened reads as an empty string, so a missing report shows up as a failed
// comparison in the caller.
std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The arguments are the words a probe would get on the command line, such as "frames=40". The
// destructor resets the class switches so that one test's settings don't reach the next.
struct ProbeWorld : GameWorld {
  explicit ProbeWorld(std::vector<std::string> args = {}) { start_game(std::move(args)); }
  ~ProbeWorld() { reset_class_switches(); }
  template <class T>
  T* enter(std::unique_ptr<T> scene) {
    // The pointer is taken before the move because the tree owns the scene afterwards; it stays
    // usable only while that scene lives.
    T* raw = scene.get();
    tree.change_scene(std::move(scene));
    // A zero-length advance makes the scene change take effect without spending a probe frame: the
    // freeze probe still reads frame 1 after the first frame() that follows.
    tree.advance(0.0);
    return raw;
  }
  // One frame of dt; what it printed.
  std::string frame(double dt = 1.0 / 60.0) {
    // Only one stdout capture may be open at a time in googletest, so callers must not wrap
    // frame() in a capture of their own.
    testing::internal::CaptureStdout();
    tree.advance(dt);
    return testing::internal::GetCapturedStdout();
  }
};

// --- freeze probe ---

TEST(FreezeProbe, ScheduleLineFormAndFrameTimeOfALine) {
  using E = FreezeProbe::Event;
  // Explosions fall on 40, 60, ... 580 and deaths ten frames later, on 50, 70, ... 590. Frames 20
  // and 30 would fit the same spacing but come before the start, and 55 fits neither row.
  const struct {
    int frame;
    E event;
  } cases[] = {{0, E::NONE},         {20, E::NONE},       {30, E::NONE},  {31, E::NONE},
               {40, E::EXPLOSION},   {50, E::SHIP_DEATH}, {55, E::NONE},  {580, E::EXPLOSION},
               {590, E::SHIP_DEATH}};
  for (const auto& c : cases) EXPECT_EQ(FreezeProbe::event_at(c.frame), c.event) << c.frame;

  // The time is rounded to two decimals, and the two spaces before the tag are written even when
  // the tag is empty, so untagged lines end in blanks.
  EXPECT_EQ(FreezeProbe::log_line(41, 12.345, "EXPLOSION#1  <FIRST>"),
            "frame 41  frame_ms=12.35  EXPLOSION#1  <FIRST>");
  EXPECT_EQ(FreezeProbe::log_line(33, 6.5, ""), "frame 33  frame_ms=6.50  ");
  // The time is parsed back out of the printed line, so it comes back rounded (12.35, not 12.345).
  // Text without the field counts as 0.
  EXPECT_DOUBLE_EQ(FreezeProbe::frame_ms_of("frame 41  frame_ms=12.35  EXPLOSION#1"), 12.35);
  EXPECT_DOUBLE_EQ(FreezeProbe::frame_ms_of("frame 33  frame_ms=6.50  "), 6.5);
  EXPECT_DOUBLE_EQ(FreezeProbe::frame_ms_of("no time here"), 0.0);
}

TEST(FreezeProbe, SixHundredFramesGiveTwentyEightExplosionsAndEightDeathsThenTheReport) {
  const std::string folder = temp_folder("freeze");
  ProbeWorld w;
  auto made = std::make_unique<FreezeProbe>();
  made->set_report_folder(folder);
  FreezeProbe* p = w.enter(std::move(made));
  ASSERT_EQ(p->ship_count(), FreezeProbe::SHIPS);
  EXPECT_EQ(p->frame_limit(), 600);
  EXPECT_TRUE(AIPilot::all.combat_active);

  // Fake frame times: frame 31 and 32 slow, frame 45 the slowest, the rest quick; the frame
  // after each event a little slower than the one before, so the spikes have an order.
  std::vector<double> ms(600, 1.0);
  ms[31] = 7.0;
  ms[32] = 7.0;
  ms[45] = 50.0;
  // This covers frames 41, 61, ... 581 with 8.41 up to 13.81 ms. All lie between the 7 ms frames
  // and the 50 ms one, and no two are equal, so the order of the top spikes is fixed.
  for (int f = 41; f < 600; f += 20) ms[size_t(f)] = 8.0 + f / 100.0;
  // Calling step() directly hands each frame its time, so the real clock plays no part. The
  // closing line and the quit request are looked for in the tree frame further down.
  for (int f = 0; f < 600; ++f) p->step(ms[size_t(f)]);
  EXPECT_TRUE(p->done());
  // (580 - 40) / 20 + 1 = 28 explosions. Deaths stop at 8 because each one uses up a ship,
  // although the schedule has death frames up to 590.
  EXPECT_EQ(p->explosions(), 28);
  EXPECT_EQ(p->deaths(), 8);

  // The log: frame 31 is not logged, frame 32 is; deaths on 50 ... 190, then explosions only.
  const auto& lines = p->lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "frame 32  frame_ms=7.00  ");
  // Finds the first line starting with head, or gives an empty string. The blank at the end of
  // each head matters: "frame 50 " can't match a longer number such as 500.
  auto find = [&](const std::string& head) {
    for (const auto& l : lines)
      if (l.rfind(head, 0) == 0) return l;
    return std::string();
  };
  // These frames took only 1 ms and are logged for their tag alone. The <FIRST> mark goes to the
  // first event of each kind, so explosions and deaths have one each.
  EXPECT_EQ(find("frame 40 "), "frame 40  frame_ms=1.00  EXPLOSION#1  <FIRST>");
  EXPECT_EQ(find("frame 50 "), "frame 50  frame_ms=1.00  SHIP_DEATH#1  <FIRST>");
  EXPECT_EQ(find("frame 70 "), "frame 70  frame_ms=1.00  SHIP_DEATH#2");
  EXPECT_EQ(find("frame 190 "), "frame 190  frame_ms=1.00  SHIP_DEATH#8");
  EXPECT_EQ(find("frame 210 "), "");  // no ship left: an untagged quick frame
  EXPECT_EQ(find("frame 580 "), "frame 580  frame_ms=1.00  EXPLOSION#28");
  EXPECT_EQ(find("frame 45 "), "frame 45  frame_ms=50.00  ");
  // 2 slow, 28 + 8 tagged, 28 frames after explosions.
  EXPECT_EQ(lines.size(), size_t(2 + 28 + 8 + 28));
  EXPECT_EQ(p->ship_count(), 0);  // every ship taken off the list

  const std::string out = w.frame();
  EXPECT_NE(out.find("FREEZE_PROBE_DONE lines=" + std::to_string(lines.size())), std::string::npos);
  EXPECT_EQ(out.find("WRITE FAILED"), std::string::npos);
  EXPECT_TRUE(w.tree.quit_requested());
  EXPECT_EQ(w.tree.exit_code(), 0);

  std::istringstream report(read_text(folder + "/freeze_probe.txt"));
  std::vector<std::string> got;
  for (std::string l; std::getline(report, l);) got.push_back(l);
  // One heading, 15 spikes, a second heading, then the whole log. The size must be asserted first,
  // since the checks below index into got up to the last timeline line.
  ASSERT_EQ(got.size(), size_t(1 + 15 + 1) + lines.size());
  EXPECT_EQ(got[0], "=== top spikes ===");
  EXPECT_EQ(got[1], "frame 45  frame_ms=50.00  ");
  EXPECT_EQ(got[2], "frame 581  frame_ms=13.81  ");
  // The spikes sit at 1 to 15, so i stops at 14 to keep i + 1 off the timeline heading. The order
  // is largest first.
  for (size_t i = 1; i < 15; ++i)
    EXPECT_GE(FreezeProbe::frame_ms_of(got[i]), FreezeProbe::frame_ms_of(got[i + 1])) << i;
  EXPECT_EQ(got[16], "=== timeline ===");
  // The timeline starts at index 17 and keeps the order of recording, unlike the sorted spikes
  // above it.
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(got[17 + i], lines[i]);
  std::filesystem::remove_all(folder);
}

TEST(FreezeProbe, FortyFramesMeasuredOnItsClockHaveNoEventAndAFewLinesTopFirst) {
  const std::string folder = temp_folder("freeze40");
  ProbeWorld w({"frames=40"});
  uint64_t now = 1000000;
  auto made = std::make_unique<FreezeProbe>();
  made->set_report_folder(folder);
  // The probe reads now by reference, so the test sets each frame's length by moving it on before
  // the frame runs.
  made->set_usec_clock([&] { return now; });
  FreezeProbe* p = w.enter(std::move(made));
  EXPECT_EQ(p->frame_limit(), 40);
  std::string out;
  for (int f = 0; f < 40 && !p->done(); ++f) {
    // f matches the probe's own frame number, so 9000 us shows up as 9.00 ms on frame 35 and 20000
    // us as 20.00 ms on frame 37.
    now += f == 35 ? 9000 : (f == 37 ? 20000 : 7000);  // all slow: 7, 9 and 20 ms
    out += w.frame();
  }
  EXPECT_TRUE(p->done());
  out += w.frame();
  // With a limit of 40 the frames run from 0 to 39, so the first explosion, due on frame 40, is
  // never reached.
  EXPECT_EQ(p->explosions(), 0);
  EXPECT_EQ(p->deaths(), 0);
  ASSERT_EQ(p->lines().size(), 8u);  // frames 32 to 39
  EXPECT_EQ(p->lines().front(), "frame 32  frame_ms=7.00  ");
  EXPECT_NE(out.find("FREEZE_PROBE_DONE lines=8"), std::string::npos);
  const std::string report = read_text(folder + "/freeze_probe.txt");
  // rfind with position 0 tests for a prefix. Six frames tie at 7.00 ms, and the earliest, frame
  // 32, is expected to lead them.
  EXPECT_EQ(report.rfind("=== top spikes ===\nframe 37  frame_ms=20.00  \nframe 35  frame_ms=9.00  \n"
                         "frame 32  frame_ms=7.00  \n", 0), 0u)
      << report;
  std::filesystem::remove_all(folder);
}

TEST(FreezeProbe, NotANumberEndsAtTheFirstFrameAndAnUnwritableFolderSaysSo) {
  const std::string folder = temp_folder("freezefile");
  std::filesystem::create_directories(std::filesystem::path(folder).parent_path());
  // The temporary stream closes at the end of the statement, so the plain file is on disk before
  // the probe tries to use its path as a folder.
  std::ofstream(folder) << "a plain file where the folder should be";
  ProbeWorld w({"frames=abc"});
  auto made = std::make_unique<FreezeProbe>();
  made->set_report_folder(folder);
  FreezeProbe* p = w.enter(std::move(made));
  // Text that isn't a number reads as a limit of 0, and the probe still runs one frame before it
  // is done.
  EXPECT_EQ(p->frame_limit(), 0);
  const std::string out = w.frame();
  EXPECT_TRUE(p->done());
  EXPECT_EQ(p->frame(), 1);
  const std::string failed = "FREEZE_PROBE WRITE FAILED " + folder + "/freeze_probe.txt err=2\n";
  // The whole output is compared: the failure line comes first and the closing line still follows.
  // A failed write doesn't change the exit code, which stays 0.
  EXPECT_EQ(out, failed + "FREEZE_PROBE_DONE lines=0\n");
  EXPECT_TRUE(w.tree.quit_requested());
  EXPECT_EQ(w.tree.exit_code(), 0);
  std::filesystem::remove_all(folder);
}

// --- asteroid bench ---

TEST(AsteroidBench, OnlyFrames31To210AreAveraged) {
  AsteroidBench::Average a;
  for (int f = 1; f <= 30; ++f) EXPECT_FALSE(a.add(1000.0));  // warm-up, left out
  // Odd frames 31 to 209 give 90 times 3 ms and even frames 32 to 208 give 89 times 5 ms; the last
  // call adds the 90th. (270 + 450) / 180 = 4 ms. add() returns true only on that last frame.
  for (int f = 31; f < 210; ++f) EXPECT_FALSE(a.add(f % 2 ? 3.0 : 5.0));
  EXPECT_TRUE(a.add(5.0));  // frame 210: 90 frames of 3 ms, 90 of 5 ms
  EXPECT_EQ(a.summed, 180);
  EXPECT_DOUBLE_EQ(a.avg_ms(), 4.0);
  // The rate is 1000 / average, so 4 ms gives 250.0. An average of 0 prints 0.0 instead of
  // dividing by zero.
  EXPECT_EQ(AsteroidBench::line("full", 260, a.avg_ms()), "BENCH mode=full count=260 avg=4.00ms fps=250.0");
  EXPECT_EQ(AsteroidBench::line("lite", 0, 0.0), "BENCH mode=lite count=0 avg=0.00ms fps=0.0");
}

TEST(AsteroidBench, LiftsTheCapAndVsyncWhileItRunsAndReportsOnItsClock) {
  ProbeWorld w({"count=x", "mode=bare"});
  auto* platform = w.tree.svc<Platform>();
  ASSERT_NE(platform, nullptr);
  // Vsync on and a cap of 60 are set before the bench enters, so that both its override and the
  // later restore can be seen.
  platform->window().set_vsync(true);
  w.tree.set_max_fps(60.0);
  uint64_t now = 0;
  auto made = std::make_unique<AsteroidBench>();
  made->set_usec_clock([&] { return now; });
  AsteroidBench* b = w.enter(std::move(made));
  EXPECT_EQ(b->count(), 0);
  ASSERT_NE(b->field(), nullptr);
  EXPECT_EQ(b->field()->config().count, 0);
  EXPECT_FALSE(platform->window().vsync());
  EXPECT_EQ(w.tree.max_fps(), 0.0);

  std::string out;
  for (int f = 1; f <= 210; ++f) {
    // The 30 warm-up frames take 50 ms and the rest 2.5 ms. Any warm-up frame in the average would
    // lift it above 2.50 ms and break the expected 400 fps.
    now += f <= 30 ? 50000 : 2500;
    out += w.frame();
  }
  EXPECT_EQ(out, "BENCH mode=bare count=0 avg=2.50ms fps=400.0\n");
  EXPECT_TRUE(w.tree.quit_requested());
  // Opening a mission replaces the bench as the current scene; the earlier vsync and frame cap
  // must be back once it has left.
  w.open_mission("After");
  EXPECT_TRUE(platform->window().vsync());
  EXPECT_EQ(w.tree.max_fps(), 60.0);
}

TEST(AsteroidBench, DefaultsBuildTheBelt) {
  ProbeWorld w;
  AsteroidBench* b = w.enter(std::make_unique<AsteroidBench>());
  // With no count argument the bench uses 260, whereas an unreadable one ("count=x" above) gives
  // 0.
  EXPECT_EQ(b->count(), 260);
  EXPECT_EQ(b->mode(), "full");
  ASSERT_NE(b->field(), nullptr);
  EXPECT_EQ(b->field()->config().count, 260);
  EXPECT_EQ(b->field()->config().seed, 21);
}

// --- bolt probe ---

TEST(BoltLoadProbe, ClosingLine) {
  // Both sums are divided by the 161 measured steps: 140 bolts and 2.10 ms. The cost per bolt is
  // 2.10 ms / 140 = 15 us.
  EXPECT_EQ(BoltLoadProbe::line("none", 161 * 140.0, 161 * 2.1, 161),
            "BOLT_LOAD skip=none          bolts=140 phys=2.10ms/frame phys_per_bolt=15.00us");
  // No bolt: the time is divided by 1.
  EXPECT_EQ(BoltLoadProbe::line("boltskip=all", 0.0, 161 * 0.5, 161),
            "BOLT_LOAD skip=boltskip=all  bolts=0 phys=0.50ms/frame phys_per_bolt=500.00us");
}

TEST(BoltLoadProbe, FourteenBoltsAStepFromShooterKMod9AndTheLineAfterStep201) {
  ProbeWorld w({"boltskip=ast", "boltskip=cap"});
  BoltLoadProbe* p = w.enter(std::make_unique<BoltLoadProbe>());
  ASSERT_EQ(p->shooter_count(), 9);
  EXPECT_EQ(w.tree.svc<Registry>()->player(), p->shooter(0));
  // When boltskip is given twice, the last one wins.
  EXPECT_EQ(p->skip_text(), "boltskip=cap");
  EXPECT_EQ(p->shooter(0)->find<Node>("AIPilot"), nullptr);
  BoltField* field = p->field();
  ASSERT_NE(field, nullptr);

  // Driven straight, so the bolts stay where they were put.
  p->step(1.0);
  // 14 bolts over 9 shooters means that shooters 0 to 4 fire twice in a step and 5 to 8 once.
  ASSERT_EQ(field->count, 14);
  for (int k = 0; k < 14; ++k) {
    EXPECT_EQ(field->_shooter[size_t(k)].get(), p->shooter(k % 9)) << k;
    EXPECT_EQ(field->_pos[size_t(k)], p->shooter(k % 9)->world_position());
    EXPECT_NEAR(glm::length(field->_vel[size_t(k)]), 400.0f, 1e-2f);  // nothing inherited
  }
  // A shooter that is gone fires nothing.
  p->shooter(8)->free_later();
  // free_later() only marks the ship, and this advance carries the removal out. Shooter 8 has one
  // bolt per step (k = 8), so the next step adds 13 instead of 14.
  w.tree.advance(0.0);
  p->step(1.0);
  EXPECT_EQ(field->count, 14 + 13);
  // Steps before 40 get 100 ms and must stay out of the sum. Steps 40 to 200 are the 161 measured
  // ones, at 2 ms each, which makes 322 ms.
  for (int s = 3; s <= 200; ++s) p->step(s >= 40 ? 2.0 : 100.0);
  EXPECT_NEAR(p->phys_sum(), 161 * 2.0, 1e-9);
  const std::string out = w.frame(0.0);
  EXPECT_EQ(out, "");
  p->step(2.0);  // step 201
  // Step 201 ends the measurement, and the line is printed by the tree frame after it. The number
  // of bolts is left open; only the text around it is checked.
  const std::string end = w.frame(0.0);
  EXPECT_EQ(end.rfind("BOLT_LOAD skip=boltskip=cap  bolts=", 0), 0u) << end;
  EXPECT_NE(end.find(" phys=2.00ms/frame phys_per_bolt="), std::string::npos) << end;
  EXPECT_TRUE(w.tree.quit_requested());
}

// --- projectile layout probe ---

TEST(BulletArchProbe, ThreeModesMoveEveryObjectAndReportOver125Steps) {
  // 250 us spread over 1000 objects is 0.250 us each. Short mode names are padded to four
  // characters so that the N column lines up, as the "x" case shows.
  EXPECT_EQ(BulletArchProbe::line("node", 1000, 125 * 250.0, 125 * 0.5, 125),
            "BULLET_ARCH mode=node N=1000  move_loop=250.0us/frame (0.250us/obj)  "
            "TIME_PHYSICS_PROCESS=0.50ms/frame");
  EXPECT_EQ(BulletArchProbe::line("x", 1000, 0, 0, 125).rfind("BULLET_ARCH mode=x    N=1000", 0), 0u);

  for (const char* mode : {"area", "node", "flat"}) {
    SCOPED_TRACE(mode);
    GameWorld w;
    w.os.set_user_args({std::string("mode=") + mode});
    w.use_os();
    auto tool = std::make_unique<BulletArchProbe>();
    uint64_t now = 0;
    // Each reading moves the clock on by 100 us, so two readings around a loop differ by exactly
    // that, whatever the real speed.
    tool->set_usec_clock([&] { return now += 100; });  // every loop takes 100 us
    BulletArchProbe* p = w.tree.root()->add_child(std::move(tool));
    EXPECT_EQ(p->mode(), std::string(mode) == "area"   ? BulletArchProbe::Mode::AREA
                         : std::string(mode) == "node" ? BulletArchProbe::Mode::NODE
                                                       : BulletArchProbe::Mode::ARRAY);
    const int children = int(p->holder()->children().size());
    // In the area and node modes each of the 1000 objects is a child node; the flat mode keeps
    // them out of the tree, leaving the 30 other children.
    EXPECT_EQ(children, std::string(mode) == "flat" ? 30 : 1030);
    testing::internal::CaptureStdout();
    // The bound of 200 only stops the loop if the probe fails to ask for the quit; it should do so
    // at step 140.
    for (int s = 0; s < 200 && !w.tree.quit_requested(); ++s) w.tree.advance(w.tree.physics_dt());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(p->steps(), 140);
    EXPECT_TRUE(w.tree.quit_requested());
    // The first and last objects must end in the same places in all three modes, so the layouts
    // differ in cost but not in motion.
    EXPECT_EQ(p->position(0), Vec3(-50.0f, 0.0f, -280.0f));
    EXPECT_EQ(p->position(999), Vec3(49.0f, 9.0f, -280.0f));
    // The line as printed, the wall-clock physics figure aside. (No std::regex: g++ 12 warns
    // inside it under the sanitizers.)
    const std::string head = std::string("BULLET_ARCH mode=") + mode +
                             " N=1000  move_loop=100.0us/frame (0.100us/obj)  "
                             "TIME_PHYSICS_PROCESS=";
    const std::string tail = "ms/frame\n";
    // The output must be longer than head and tail together, or the unsigned subtractions below
    // would wrap around.
    ASSERT_GT(out.size(), head.size() + tail.size()) << out;
    EXPECT_EQ(out.substr(0, head.size()), head) << out;
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
    const std::string figure = out.substr(head.size(), out.size() - head.size() - tail.size());
    EXPECT_FALSE(figure.empty());
    // Only digits and a point may remain, so a negative figure, "nan" or a second printed line
    // fails here.
    EXPECT_EQ(figure.find_first_not_of("0123456789."), std::string::npos) << out;
  }
}

// --- native probe ---

TEST(NativeCheck, BothAnswers) {
  // A default probe stands for the class not being registered; the first field set to true selects
  // the other answer.
  NativeProbe missing;
  EXPECT_EQ(NativeCheck::line(missing), "NATIVE_MISSING: NativeMath class not registered");
  NativeProbe present{true, "pong", "5"};
  EXPECT_EQ(NativeCheck::line(present), "NATIVE_OK ping=pong vadd=5");
}

// --- firing bench ---

TEST(FiringBench, LabelLines) {
  FiringBench::Figures f;
  f.firing = false;
  f.fps_now = 58;
  f.fps_avg = 59;
  f.fps_min = 41;
  f.live = 120;
  f.created = 70;
  f.created_since = 6;
  f.materials = 40;
  f.materials_since = 3;
  f.seconds = 2.0;
  // The rate is materials since the start over the elapsed seconds: 3 / 2.0 = 1.5 per second.
  EXPECT_EQ(FiringBench::label_text(f),
            "FIRING: off   (SPACE to toggle)\nFPS now 58   avg 59   min 41\nlive bolts 120\n"
            "Projectile.new() total 70  (+6 since start)\nmaterials built 40  (+3 since start, 1.5/s)");
  f.seconds = 0.0;  // the rate's divisor is at least 0.001 s
  EXPECT_NE(FiringBench::label_text(f).find("(+3 since start, 3000.0/s)"), std::string::npos);
}

TEST(FiringBench, FiresAtTheDummiesUntilSpaceTogglesIt) {
  ProbeWorld w;
  FiringBench* b = w.enter(std::make_unique<FiringBench>());
  CombatShip* ship = b->shooter();
  ASSERT_NE(ship, nullptr);
  EXPECT_TRUE(ship->is_player);
  EXPECT_TRUE(ship->invulnerable);
  // The shooter carries the is_player flag but isn't registered as the player, unlike shooter 0 of
  // the bolt probe.
  EXPECT_EQ(w.tree.svc<Registry>()->player(), nullptr);
  int dummies = 0;
  for (const auto& c : b->children())
    if (auto* s = dynamic_cast<CombatShip*>(c.get()); s && s->pilot_name == "Dummy") {
      ++dummies;
      EXPECT_TRUE(s->invulnerable);
      EXPECT_EQ(s->find<Node>("AIPilot"), nullptr);
      EXPECT_EQ(s->find<Node>("WeaponSystem"), nullptr);
    }
  EXPECT_EQ(dummies, 4);

  w.step(30);
  auto* ws = ship->find<WeaponSystem>("WeaponSystem");
  ASSERT_NE(ws, nullptr);
  EXPECT_TRUE(ws->firing_primary);
  EXPECT_GT(b->figures().live, 0);
  ASSERT_NE(b->label(), nullptr);
  // Only the start of the label is compared, since the frame rates after it depend on the machine.
  EXPECT_EQ(b->label()->text().rfind("FIRING: ON   (SPACE to toggle)\nFPS now ", 0), 0u);

  // The last argument marks a key repeat. Holding SPACE sends these, and they must not flip the
  // switch again.
  InputEvent repeat = key_event(Key::SPACE, true, true);
  b->on_input(repeat);
  EXPECT_TRUE(b->firing());
  InputEvent press = key_event(Key::SPACE, true);
  b->on_input(press);
  EXPECT_FALSE(b->firing());
  // The key changes only the bench's own flag; the weapon system takes it over, and the label is
  // rewritten, on the next step.
  w.step();
  EXPECT_FALSE(ws->firing_primary);
  EXPECT_EQ(b->label()->text().rfind("FIRING: off", 0), 0u);
  InputEvent release = key_event(Key::SPACE, false);
  b->on_input(release);
  EXPECT_FALSE(b->firing());
}

// --- the window's vsync switch ---

TEST(WindowVsync, KeptAndRendererWindowsReportWhatTheyAreTold) {
  KeptWindow kept;
  EXPECT_FALSE(kept.vsync());
  kept.set_vsync(true);
  EXPECT_TRUE(kept.vsync());
  RendererOptions o;
  o.headless = true;
  o.vsync = true;
  RendererStart started = start_renderer(o);
  EXPECT_TRUE(started.renderer->vsync());  // the start option
  // The window holds no switch of its own: setting it changes the renderer, and both then report
  // the same. Declared after the renderer, it is also destroyed before it.
  RendererWindow window(*started.renderer);
  window.set_vsync(false);
  EXPECT_FALSE(started.renderer->vsync());
  EXPECT_FALSE(window.vsync());
}

}  // namespace
}  // namespace vx
