/*
 * Covers the platform services and the process-level code around them, from page access and script
 * escaping to engine options, relaunch arguments and performance counters. Much of it pins down
 * quiet fallbacks: a missing feature gives an empty result, and an unknown option value gives a
 * warning instead of a failure. Platform and PerfCounters are provided through a SceneTree's
 * services, and the counter test moves time by hand so that its frame rate does not depend on the
 * machine.
 */
#include <gtest/gtest.h>

#include "engine/core/clock.h"
#include "engine/core/resource.h"
#include "engine/core/scene_tree.h"
#include "engine/os/command_line.h"
#include "engine/os/os.h"
#include "engine/platform/js_literal.h"
#include "engine/platform/perf_counters.h"
#include "engine/platform/platform.h"

namespace vx {
namespace {

TEST(Platform, DesktopStandInsSayNotAvailable) {
  SceneTree tree;
  auto* p = tree.services().provide(tree, std::make_unique<Platform>());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(p->page().available());
  EXPECT_EQ(p->page().evaluate("alert(1)"), "");
  EXPECT_FALSE(p->page().has_function("__vxlog"));
  p->page().set_global("__vx_x", 1);
  EXPECT_FALSE(p->handheld().available());
  p->handheld().vibrate(30);

  Node owner("owner");
  int ran = 0;
  PageCallback cb = p->page().make_callback(&owner, [&](const Dict&) { ++ran; });
  EXPECT_FALSE(cb);  // no page to call it
  // An empty handle may be stored like any other; with no page it has no effect.
  p->page().set_global("__vx_back", cb);
  p->page().reload();

  EXPECT_FALSE(p->back().available());
  int backs = 0;
  p->back().requested.connect([&] { ++backs; });
  p->back().set_quits_on_back(false);
  EXPECT_EQ(p->plugins().find("ApkUpdater"), nullptr);
  // Both counters only ever go up from 0, so a zero sum proves that neither function ran.
  EXPECT_EQ(ran + backs, 0);

  // Putting in null brings the stand-ins back rather than leaving nothing.
  p->set_back(std::make_unique<FakeBackRequest>());
  // The fake went in first so that null has something to replace.
  p->set_back(nullptr);
  p->set_plugins(nullptr);
  EXPECT_FALSE(p->back().available());
  EXPECT_EQ(p->plugins().find("ApkUpdater"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Platform, FakePageRecordsInOrder) {
  FakePageBridge page;
  page.functions = {"__vxlogA"};
  page.evaluate("1+1");
  EXPECT_TRUE(page.has_function("__vxlogA"));
  page.call("__vxlogA", Dict::array({"id", "line"}));
  page.set_global("__vx_diag", true);
  // The has_function query is recorded as well, which puts the call at index 2.
  ASSERT_EQ(page.calls.size(), 4u);
  EXPECT_EQ(page.calls[0].kind, "evaluate");
  EXPECT_EQ(page.calls[2].name, "__vxlogA");
  EXPECT_EQ(page.calls[2].value[1], "line");
  EXPECT_EQ(page.globals["__vx_diag"], true);
}

TEST(Platform, JsLiteralRoundTripsThroughJson) {
  // JSON allows U+2028 and U+2029 raw inside a string, but older JavaScript treats them as line
  // ends, which would break the literal. They must therefore come out escaped.
  const std::string nasty = "a \"quote\", a \\ backslash,\na newline,\ta tab, \u2028 and \u2029 "
                            "</script><script>alert(1)</script> \x01";
  std::string lit = js_string_literal(nasty);
  EXPECT_EQ(lit.find('\n'), std::string::npos);
  EXPECT_EQ(lit.find("\u2028"), std::string::npos);  // escaped, not raw
  EXPECT_EQ(lit.find("\u2029"), std::string::npos);
  // Reading the literal back as JSON undoes the escapes, so equality shows that nothing was lost,
  // the control character included.
  Dict back = Dict::parse(lit);
  EXPECT_EQ(back.get<std::string>(), nasty);
}

TEST(Platform, RenderingMethodOptions) {
  for (const char* m : {"forward_plus", "gl_compatibility", "mobile"}) {
    ParsedOptions p = parse_engine_options({"--rendering-method", m});
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.options.rendering_method, m);
    EXPECT_TRUE(p.options.warning.empty());
  }
  // An unknown value is dropped, not stored: the method stays empty and the reason goes into
  // warning.
  ParsedOptions bad = parse_engine_options({"--rendering-method", "vulkan; rm -rf /"});
  EXPECT_TRUE(bad.ok);  // the game still starts, on the default
  EXPECT_TRUE(bad.options.rendering_method.empty());
  EXPECT_NE(bad.options.warning.find("unknown rendering method"), std::string::npos);
  ParsedOptions path = parse_engine_options({"--path", "/srv/game"});
  EXPECT_EQ(path.options.data_path, "/srv/game");
}

TEST(Platform, DisplayPresenceAndRelaunchVector) {
  Os os;
  os.set_headless(true);
  EXPECT_FALSE(os.has_display());
  os.set_headless(false);
  // This affects the whole process, so it is unset right after the check to keep it from swaying
  // later ones.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  EXPECT_TRUE(os.has_display());  // the offscreen driver counts as a display
  unsetenv("SDL_VIDEODRIVER");
  // The override settles the answer, whether or not the machine running the test has a display.
  os.set_display_override(false);
  EXPECT_FALSE(os.has_display());

  os.set_source_folder("/tmp");
  os.set_data_root("/tmp");
  EXPECT_TRUE(os.is_development_run());
  EXPECT_EQ(os.relaunch_arguments("gl_compatibility"),
            (std::vector<std::string>{"--rendering-method", "gl_compatibility", "--path", "/tmp"}));
  // The data root now differs from the source folder, and the relaunch arguments lose --path.
  os.set_data_root("/");
  EXPECT_EQ(os.relaunch_arguments("mobile"),
            (std::vector<std::string>{"--rendering-method", "mobile"}));
  EXPECT_STREQ(Os::default_method(), "forward_plus");
}

TEST(PerfCounters, FramesNodesOrphansAndResources) {
  SceneTree tree;
  ManualClock clock;
  tree.set_clock(&clock);
  auto* perf = tree.services().provide(tree, std::make_unique<PerfCounters>());
  // Two simulated seconds in 120 frames. The clock and the tree advance by the same 1/60, which
  // gives one physics step per frame.
  for (int i = 0; i < 120; ++i) {
    clock.advance(1.0 / 60.0);
    tree.advance(1.0 / 60.0);
  }
  EXPECT_NEAR(perf->fps(), 60.0, 0.01);
  EXPECT_EQ(perf->physics_steps(), 120u);

  // Later checks compare with these readings, so nodes that already exist do not matter.
  int64_t nodes = perf->node_count(), orphans = perf->orphan_count();
  Node* n = tree.root()->make_child<Node>("n");
  EXPECT_EQ(perf->node_count(), nodes + 1);
  // remove_child hands over ownership, so the node lives on outside the tree and counts as an
  // orphan until the reset deletes it.
  std::unique_ptr<Node> detached = tree.root()->remove_child(n);
  EXPECT_EQ(perf->node_count(), nodes);
  EXPECT_EQ(perf->orphan_count(), orphans + 1);
  detached.reset();
  EXPECT_EQ(perf->orphan_count(), orphans);

  int64_t res = perf->resource_count();
  {
    // Deriving from CountedResource is enough to be counted, from construction until m is
    // destroyed at the closing brace.
    struct Mesh : CountedResource {};
    Mesh m;
    EXPECT_EQ(perf->resource_count(), res + 1);
  }
  EXPECT_EQ(perf->resource_count(), res);
  EXPECT_GT(PerfCounters::static_memory(), 0);
  EXPECT_EQ(PerfCounters::os_name(), "Linux");
  EXPECT_GE(PerfCounters::processor_count(), 1);
}

}  // namespace
}  // namespace vx
