/*
 * Plays whole program starts against a temporary folder and checks when Boot relaunches into the
 * renderer saved in the settings file. Each call of start() builds a new Os, SceneTree and
 * Platform, lets Boot act inside them and hands back what happened as an Outcome. Only the folder
 * outlives a start, so the settings file and the marker file carry state from one start to the
 * next. Tests therefore prepare those files first, start, then look at both the Outcome and what
 * is left on disk.
 */
#include "src/core/boot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/core/scene_tree.h"
#include "engine/io/files.h"
#include "engine/io/ini_file.h"
#include "engine/platform/handheld.h"
#include "engine/platform/platform.h"

namespace vx {
namespace {

// What one start did, copied out because the tree, Boot and the fake handheld are gone once
// start() returns.
struct Outcome {
  // One argument list per call of start_instance, including calls that reported failure.
  std::vector<std::vector<std::string>> launches;
  bool quit = false;
  int ticks = 0, max_steps = 0;
  std::string out;
  std::vector<std::string> restart_args;
};

class BootTest : public testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name keeps tests that run in parallel out of each other's files.
    dir = std::filesystem::temp_directory_path() /
          ("vx_boot_" + std::to_string(getpid()) + "_" +
           testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  void save_renderer(const std::string& method) {
    IniFile cfg;
    cfg.set("video", "renderer", method);
    // An unrelated setting, so a test can check that it survives when Boot rewrites the file.
    cfg.set("audio", "music_volume", 0.25);
    ASSERT_TRUE(cfg.save(UserFiles(dir.string()), Boot::CFG).ok);
  }
  bool marker_exists() const { return std::filesystem::exists(dir / Boot::PENDING); }
  std::string marker() const {
    return UserFiles(dir.string()).read_text(Boot::PENDING).value;
  }
  void write_marker(const std::string& m) { UserFiles(dir.string()).write(Boot::PENDING, m); }

  // One start: a platform with these features, this running method, a display or not.
  Outcome start(const std::vector<std::string>& features, const std::string& running,
                bool display = true, bool instance_starts = true, bool apply_now = false,
                bool marker_fails = false) {
    Outcome o;
    // Declared before the tree, which keeps a pointer to it: locals are destroyed in reverse
    // order, so the Os outlives the tree.
    Os os;
    os.set_user_dir(dir.string());
    os.set_display_override(display);
    os.set_running_method(running);
    // An empty feature list means a desktop; naming any feature, such as "web", turns "pc" off.
    os.set_feature("pc", features.empty());
    for (const std::string& f : features) os.set_feature(f, true);
    SceneTree tree;
    tree.set_os(&os);
    auto* platform = tree.services().provide(tree, std::make_unique<Platform>());
    auto fake = std::make_unique<FakeHandheld>();
    // The platform takes ownership below; this pointer stays good until the tree goes, long enough
    // to read restart_args.
    FakeHandheld* handheld = fake.get();
    platform->set_handheld(std::move(fake));
    // The fault and the launch hook must be in place before provide(), because Boot makes its
    // start-up decision during that call.
    auto boot = std::make_unique<Boot>();
    if (marker_fails) boot->set_marker_fault([](WriteStep s) { return s == WriteStep::RENAME; });
    // Starts no process: it records the arguments and reports the result the test asked for.
    boot->start_instance = [&o, instance_starts](const std::vector<std::string>& args) {
      o.launches.push_back(args);
      return SpawnResult{instance_starts, instance_starts ? 4242 : -1, ""};
    };
    testing::internal::CaptureStdout();
    Boot* b = tree.services().provide(tree, std::move(boot));
    if (apply_now) b->apply_now();
    o.out = testing::internal::GetCapturedStdout();
    o.quit = tree.quit_requested();
    o.ticks = tree.ticks_per_second();
    o.max_steps = tree.max_steps_per_frame();
    o.restart_args = handheld->restart_args;
    return o;
  }
  std::filesystem::path dir;
};

TEST_F(BootTest, DesktopRelaunchesIntoTheSavedMethodOnce) {
  save_renderer("gl_compatibility");
  Outcome first = start({}, "forward_plus");
  EXPECT_EQ(first.out, "Boot: relaunching into saved renderer 'gl_compatibility' (was 'forward_plus')\n");
  ASSERT_EQ(first.launches.size(), 1u);
  EXPECT_EQ(first.launches[0][0], "--rendering-method");
  EXPECT_EQ(first.launches[0][1], "gl_compatibility");
  EXPECT_TRUE(first.quit);
  // The marker stays behind so that the next start can tell whether the switch took.
  EXPECT_EQ(marker(), "gl_compatibility");
  EXPECT_EQ(first.ticks, 60);

  Outcome second = start({}, "gl_compatibility");  // it came up: the marker goes, nothing else
  EXPECT_FALSE(marker_exists());
  EXPECT_TRUE(second.launches.empty());
  EXPECT_FALSE(second.quit);
  EXPECT_EQ(second.out, "");
}

TEST_F(BootTest, ASwitchThatDidNotTakeIsRecorded) {
  save_renderer("forward_plus");
  // The padding checks that whitespace around the name is ignored: the message below shows it
  // trimmed.
  write_marker("  forward_plus\n");
  Outcome o = start({}, "gl_compatibility");
  EXPECT_EQ(o.out, "Boot: renderer 'forward_plus' unavailable on this device \u2014 staying on "
                   "'gl_compatibility'\n");
  EXPECT_FALSE(marker_exists());
  EXPECT_TRUE(o.launches.empty());
  IniFile cfg;
  ASSERT_TRUE(cfg.load(UserFiles(dir.string()), Boot::CFG).ok);
  // The running method replaces the saved one, so the next start finds the two equal and does not
  // try the failed one again.
  EXPECT_EQ(cfg.get_string("video", "renderer", ""), "gl_compatibility");
  EXPECT_EQ(cfg.get_string("video", "renderer_failed", ""), "forward_plus");
  EXPECT_EQ(cfg.get_real("audio", "music_volume", 0), 0.25);  // the rest stays
}

// Every row expects no relaunch, each for its own reason; the first test covers the case that does
// relaunch.
TEST_F(BootTest, DecisionTable) {
  struct Case {
    const char* name;
    std::vector<std::string> features;
    const char* saved;  // "" for none
    const char* running;
    bool display;
    bool relaunch;
  };
  const Case cases[] = {
      {"same method", {}, "forward_plus", "forward_plus", true, false},
      {"no saved method", {}, "", "forward_plus", true, false},
      {"started on a non-default method", {}, "forward_plus", "gl_compatibility", true, false},
      {"no display", {}, "gl_compatibility", "forward_plus", false, false},
      {"unknown saved name", {}, "vulkan; rm -rf ~", "forward_plus", true, false},
      {"web never switches", {"web"}, "gl_compatibility", "forward_plus", true, false},
      {"ios never switches", {"ios"}, "gl_compatibility", "forward_plus", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder per row, or the settings saved by one row would decide the next.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    if (*c.saved) save_renderer(c.saved);
    Outcome o = start(c.features, c.running, c.display);
    EXPECT_EQ(!o.launches.empty(), c.relaunch);
    EXPECT_FALSE(marker_exists());
  }
}

TEST_F(BootTest, HandheldsAndBrowsersRunAtThirtyTicks) {
  for (const char* f : {"web", "android", "ios"}) {
    SCOPED_TRACE(f);
    Outcome o = start({f}, "gl_compatibility", true);
    EXPECT_EQ(o.ticks, 30);
    EXPECT_EQ(o.max_steps, 2);
  }
  // A web start leaves an existing marker alone.
  write_marker("forward_plus");
  // Marker and running method differ, which on a desktop start counts as a failed switch and
  // deletes the marker.
  start({"web"}, "gl_compatibility");
  EXPECT_TRUE(marker_exists());
}

TEST_F(BootTest, AndroidRestartsOnExitWithoutComparingTheDefault) {
  save_renderer("mobile");
  // The running method is not the default, which keeps a desktop from relaunching (see the
  // decision table), yet Android still restarts, through the handheld and not start_instance.
  Outcome o = start({"android"}, "gl_compatibility");
  EXPECT_EQ(o.restart_args, (std::vector<std::string>{"--rendering-method", "mobile"}));
  EXPECT_TRUE(o.quit);
  EXPECT_TRUE(o.launches.empty());
}

TEST_F(BootTest, FailuresToStartOrToMarkStopTheRelaunch) {
  save_renderer("gl_compatibility");
  Outcome o = start({}, "forward_plus", true, /*instance_starts=*/false);
  EXPECT_EQ(o.launches.size(), 1u);
  EXPECT_FALSE(o.quit);
  EXPECT_FALSE(marker_exists());  // deleted when the new instance did not start

  // A marker that cannot be written: no relaunch at all, or every start would ask again.
  Outcome blocked = start({}, "forward_plus", true, true, false, /*marker_fails=*/true);
  EXPECT_TRUE(blocked.launches.empty());
  EXPECT_FALSE(blocked.quit);
  EXPECT_FALSE(marker_exists());
}

TEST_F(BootTest, ApplyNowSkipsTheMarkerAndTheDefault) {
  save_renderer("forward_plus");
  // Start-up alone would not relaunch from this non-default method, so the single launch comes
  // from apply_now().
  Outcome o = start({}, "gl_compatibility", true, true, /*apply_now=*/true);
  ASSERT_EQ(o.launches.size(), 1u);
  EXPECT_EQ(o.launches[0][1], "forward_plus");
  EXPECT_EQ(o.out, "");  // no message for apply_now
  // Clears any marker, so the second start cannot take it for a pending switch; remove() accepts a
  // missing file.
  std::filesystem::remove(dir / Boot::PENDING);
  save_renderer("gl_compatibility");
  Outcome same = start({}, "gl_compatibility", true, true, true);
  // Saved and running method are now equal, so even apply_now() launches nothing.
  EXPECT_TRUE(same.launches.empty());
}

}  // namespace
}  // namespace vx
