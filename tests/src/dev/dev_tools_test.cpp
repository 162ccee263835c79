/*
 * Starts a registered tool by name on a tree that has the engine services but not the game's, and
 * checks that the tool ends the run itself. The stub records on its first step which services it
 * found, and the test reads those flags after stepping the world until the quit request. A second
 * test covers the command line option that names a tool.
 */
#include "src/dev/dev_tools.h"

#include <gtest/gtest.h>

#include "engine/input/input_state.h"
#include "engine/os/command_line.h"
#include "src/core/game_data.h"
#include "src/core/screenshot.h"
#include "tests/support/game_world.h"

namespace vx {
namespace {

// A tool that looks for the game's services on its first physics step and ends the run on its
// third.
class StubTool : public Node {
 public:
  StubTool() : Node("StubTool") {}
  void on_physics_step(double) override {
    if (++steps == 1) {
      saw_game_data = svc<GameData>() != nullptr;
      saw_screenshot = svc<Screenshot>() != nullptr;
      saw_input = svc<InputState>() != nullptr;
    }
    if (steps == 3) tree()->quit(0);
  }
  int steps = 0;
  // The flags start as the opposite of what the test expects, so a stub that never stepped fails
  // all three checks.
  bool saw_game_data = true, saw_screenshot = true, saw_input = false;
};

TEST(DevTools, AToolRunsOnTheEngineServicesAloneAndEndsTheRunItself) {
  GameWorld w;
  w.use_os();
  w.tree.make_active();
  EngineOptions opt;
  opt.headless = true;
  provide_engine_services(w.tree, opt);
  StubTool* made = nullptr;
  DevTools::instance().add("stub_for_test", [&made] {
    auto t = std::make_unique<StubTool>();
    made = t.get();
    return t;
  });
  std::string error;
  ASSERT_TRUE(DevTools::instance().start(w.tree, "stub_for_test", &error)) << error;
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(w.tree.current_scene(), nullptr);  // no scene was opened
  // The limit of ten turns a tool that never quits into a failed check, not a hang.
  for (int i = 0; i < 10 && !w.tree.quit_requested(); ++i) w.step();
  EXPECT_TRUE(w.tree.quit_requested());
  EXPECT_EQ(made->steps, 3);
  EXPECT_FALSE(made->saw_game_data);
  EXPECT_FALSE(made->saw_screenshot);
  EXPECT_TRUE(made->saw_input);

  EXPECT_FALSE(DevTools::instance().start(w.tree, "no_such_tool", &error));
  EXPECT_EQ(error, "no tool 'no_such_tool'");
}

TEST(DevTools, TheToolOptionTakesANameAndNoScene) {
  ParsedOptions p = parse_engine_options({"--tool", "probe"});
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.options.tool, "probe");
  EXPECT_TRUE(parse_engine_options({"--tool=probe"}).ok);
  EXPECT_FALSE(parse_engine_options({"--tool"}).ok);
  ParsedOptions both = parse_engine_options({"--tool", "probe", "--scene", "scenes/dev/x"});
  EXPECT_FALSE(both.ok);
  EXPECT_NE(both.error.find("--tool"), std::string::npos);
}

}  // namespace
}  // namespace vx
